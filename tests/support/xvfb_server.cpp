#include "support/xvfb_server.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <optional>
#include <stdexcept>

namespace pathwick::testkit {
namespace {

// What Xvfb writes to its -displayfd once it accepts clients: the display
// number and a newline.
std::optional<std::string> read_display_number(int fd, Clock::time_point deadline) {
    std::string number;
    while (Clock::now() < deadline) {
        pollfd readable{fd, POLLIN, 0};
        if (poll(&readable, 1, 50) <= 0) continue;
        char byte = 0;
        const ssize_t got = read(fd, &byte, 1);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return std::nullopt;  // Xvfb exited
        if (byte == '\n') return number;
        number += byte;
    }
    return std::nullopt;
}

// Both ends are closed however the constructor is left.
class DisplayPipe {
  public:
    DisplayPipe() {
        if (pipe2(fds_.data(), O_CLOEXEC) != 0) {
            throw std::runtime_error("pipe: " + std::string(std::strerror(errno)));
        }
        // Only the write end is inherited by Xvfb.
        fcntl(fds_[1], F_SETFD, 0);
    }
    ~DisplayPipe() {
        close_write_end();
        close(fds_[0]);
    }
    DisplayPipe(const DisplayPipe&) = delete;
    DisplayPipe& operator=(const DisplayPipe&) = delete;

    int read_end() const { return fds_[0]; }
    int write_end() const { return fds_[1]; }
    // Once Xvfb has its copy: a read then ends when Xvfb exits.
    void close_write_end() {
        if (fds_[1] >= 0) close(fds_[1]);
        fds_[1] = -1;
    }

  private:
    std::array<int, 2> fds_{-1, -1};
};

}  // namespace

XvfbServer::XvfbServer(const XvfbOptions& options) {
    DisplayPipe display_pipe;
    const std::string screen =
        std::to_string(options.screen_width) + "x" + std::to_string(options.screen_height) + "x24";
    ProcessOptions xvfb;
    xvfb.arguments = {
        "Xvfb",      "-screen", "0",          screen,
        "-nolisten", "tcp",     "-displayfd", std::to_string(display_pipe.write_end())};
    xvfb.environment = options.environment;
    xvfb.working_directory = options.log_dir;
    xvfb.stdout_file = options.log_dir / "Xvfb.out";
    xvfb.stderr_file = options.log_dir / "Xvfb.err";
    process_ = std::make_unique<ChildProcess>(xvfb);
    display_pipe.close_write_end();
    const auto number = read_display_number(display_pipe.read_end(), Clock::now() + kStartupWait);
    if (!number || number->empty()) {
        throw std::runtime_error("Xvfb did not report a display; its output:\n" +
                                 process_->stdout_text() + process_->stderr_text());
    }
    display_ = ":" + *number;
}

}  // namespace pathwick::testkit
