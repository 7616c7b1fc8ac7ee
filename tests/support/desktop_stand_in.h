#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "support/session_bus.h"
#include "support/x_display_session.h"

// Our stand-in desktop services (tests/desktop_stand_in) on a test's private
// session bus: a StatusNotifier watcher whose host registers when told, or a
// file manager's FileManager1. What each was asked is in its log, one line a
// call.
namespace pathwick::testkit {

class DesktopStandIn {
  public:
    // Starts `program` (the stand-in CMake built) as `service` (watcher,
    // file-manager, failing-file-manager: see the program) and waits until it
    // owns its name.
    DesktopStandIn(XDisplaySession& session, SessionBus& bus, const std::filesystem::path& program,
                   const std::string& service);

    // Everything it has written: "ready", "RegisterStatusNotifierItem ITEM",
    // "host registered", "ShowItems URI... startup=ID", ...
    std::string log() const { return process_->stdout_text(); }
    // The lines that start with `prefix`, once at least `count` are there
    // (fewer when they do not come in time).
    std::vector<std::string> wait_for_lines(const std::string& prefix, std::size_t count = 1,
                                            milliseconds timeout = kDefaultWait);

    // The watcher: a host registers with it now.
    void register_host();

  private:
    SessionBus& bus_;
    ChildProcess* process_;  // owned by the session
};

}  // namespace pathwick::testkit
