#pragma once

#include <filesystem>
#include <string>

#include "support/session_bus.h"
#include "support/x_display_session.h"

// Our stand-in GlobalShortcuts portal (tests/portal_stand_in) on a test's
// private session bus: what it was asked is in its log, one line a call, and
// activate() presses a bound shortcut as the desktop would.
namespace pathwick::testkit {

class PortalStandIn {
  public:
    // Starts `program` (the stand-in CMake built) behaving as `mode` says
    // (documented, kde-5.27, refuse-session, silent: see the program) and
    // waits until it owns the portal's name.
    PortalStandIn(XDisplaySession& session, SessionBus& bus, const std::filesystem::path& program,
                  const std::string& mode = "documented");

    // Everything it has written: "CreateSession PATH [ID=TRIGGER...]",
    // "ListShortcuts SESSION", "BindShortcuts SESSION ID description=...
    // preferred_trigger=... parent=...", "System Settings opened", "Close SESSION".
    std::string log() const { return process_->stdout_text(); }
    // The first line that starts with `prefix`, once it is there; empty if not.
    std::string wait_for_line(const std::string& prefix, milliseconds timeout = kDefaultWait);

    // Sends Activated for the session that bound `shortcut_id`; false when none did.
    bool activate(const std::string& shortcut_id);

  private:
    SessionBus& bus_;
    ChildProcess* process_;  // owned by the session
};

}  // namespace pathwick::testkit
