#pragma once

#include <string>

#include "support/desktop/session_bus.h"
#include "x_session.h"

// Our stand-in GlobalShortcuts portal (tests/portal_stand_in) on a test's
// private session bus: what it was asked is in its log, one line a call, and
// activate() presses a bound shortcut as the desktop would.
namespace pathwick::e2e {

class PortalStandIn {
  public:
    // Starts it and waits until it owns the portal's name.
    PortalStandIn(XSession& session, SessionBus& bus);

    // Everything it has written: "CreateSession PATH", "BindShortcuts SESSION
    // ID description=... preferred_trigger=... parent=...", "Close SESSION".
    std::string log() const { return process_->stdout_text(); }
    // The first line that starts with `prefix`, once it is there; empty if not.
    std::string wait_for_line(const std::string& prefix, milliseconds timeout = kDefaultWait);

    // Sends Activated for the session that bound `shortcut_id`; false when none did.
    bool activate(const std::string& shortcut_id);

  private:
    SessionBus& bus_;
    Process* process_;  // owned by the session
};

}  // namespace pathwick::e2e
