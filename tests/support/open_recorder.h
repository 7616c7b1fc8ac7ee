#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "support/x_display_session.h"

// Stands in for the desktop's default application in an XDisplaySession. Qt opens a
// path by running xdg-open, which (with no desktop named) picks the program
// for the path's MIME type from $XDG_CONFIG_HOME/mimeapps.list; here that is
// a script that writes down every argument it gets, byte for byte.
namespace pathwick::testkit {

class OpenRecorder {
  public:
    // Registers the script for `mime_types` ("text/plain", ...) in the
    // session's config and data directories; call before the program starts.
    OpenRecorder(const XDisplaySession& session, const std::vector<std::string>& mime_types);

    // Every argument the script has been given so far, in order.
    std::vector<std::string> opened() const;
    // True once at least `count` arguments have arrived.
    bool wait_for(std::size_t count, milliseconds timeout = kDefaultWait) const;

  private:
    std::filesystem::path log_file_;
};

}  // namespace pathwick::testkit
