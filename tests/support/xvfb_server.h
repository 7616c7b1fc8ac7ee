#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/child_process.h"

namespace pathwick::testkit {

struct XvfbOptions {
    int screen_width = 1280;
    int screen_height = 800;
    // The whole environment of the server, "NAME=value" each.
    std::vector<std::string> environment;
    // Xvfb.out and Xvfb.err go here.
    std::filesystem::path log_dir;
};

// An Xvfb on a display it picks itself (-displayfd), so that tests run in
// parallel without agreeing on numbers; it only listens on its local socket.
// Ended by process id on destruction.
class XvfbServer {
  public:
    // Waits until the server accepts clients. Throws std::runtime_error, with
    // the server's output, when it does not come up.
    explicit XvfbServer(const XvfbOptions& options);

    // ":N", for DISPLAY.
    const std::string& display() const { return display_; }
    ChildProcess& process() { return *process_; }

  private:
    std::unique_ptr<ChildProcess> process_;
    std::string display_;
};

}  // namespace pathwick::testkit
