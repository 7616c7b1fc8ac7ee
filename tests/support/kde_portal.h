#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "support/session_bus.h"
#include "support/x_display_session.h"

// The real GlobalShortcuts portal of KDE Plasma 5.27, as Debian 12 ships it,
// for one test: kwin_wayland nested in the session's Xvfb (kglobalaccel runs
// inside it), xdg-desktop-portal-kde on kwin's Wayland display, and
// xdg-desktop-portal, all on the test's private session bus.
namespace pathwick::testkit {

class KdePortal {
  public:
    // Whether the packages are installed (kwin-wayland, xdg-desktop-portal,
    // xdg-desktop-portal-kde, qtwayland5).
    static bool available();

    // Throws std::runtime_error, with the logs, when a part does not come up.
    KdePortal(XDisplaySession& session, SessionBus& bus);

    // What a program of a Plasma Wayland session has: the desktop's name, the
    // session type and the bus.
    std::vector<std::string> environment() const;

    // The kglobalaccel components ("/component/NAME").
    std::vector<std::string> components();
    // Presses a component's shortcut as kglobalaccel does when its key is typed.
    bool invoke(const std::string& component, const std::string& shortcut);
    // Every method call to the portal's GlobalShortcuts interface so far, by
    // name, in order ("CreateSession", "ListShortcuts", "BindShortcuts", ...).
    std::vector<std::string> shortcut_calls() const;
    // Stops xdg-desktop-portal (SIGSTOP), as a portal stuck while it starts:
    // calls to it wait, unanswered, until `resume()`.
    void pause();
    void resume();

  private:
    SessionBus& bus_;
    std::vector<std::string> environment_;
    ChildProcess* monitor_;   // owned by the session
    ChildProcess* frontend_;  // owned by the session
};

}  // namespace pathwick::testkit
