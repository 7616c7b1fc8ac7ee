#pragma once

#include <QString>
#include <ostream>
#include <sstream>
#include <string>

namespace pathwick::testkit {

// Captures what the program writes to `stream` (std::cout or std::cerr)
// while it lives, and puts the stream's own buffer back at the end.
class StreamCapture {
  public:
    explicit StreamCapture(std::ostream& stream)
        : stream_(stream), old_(stream.rdbuf(buffer_.rdbuf())) {}
    ~StreamCapture() { stream_.rdbuf(old_); }
    StreamCapture(const StreamCapture&) = delete;
    StreamCapture& operator=(const StreamCapture&) = delete;

    QString text() const { return QString::fromStdString(buffer_.str()); }

  private:
    std::ostream& stream_;
    std::ostringstream buffer_;
    std::streambuf* old_;
};

}  // namespace pathwick::testkit
