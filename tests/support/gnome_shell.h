#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/session_bus.h"
#include "support/x_display_session.h"

// GNOME 43 as Debian 12 ships it, for one test: GNOME Shell nested in the
// session's Xvfb (a window there, a Wayland compositor inside), dconf's
// service for the settings, and gnome-settings-daemon's media-keys plugin,
// which asks the shell to grab the keys of the keyboard shortcuts and runs
// their commands; all on the test's private session bus, and the shell on a
// private bus of its own as the system bus (it needs one to start).
namespace pathwick::testkit {

class GnomeShell {
  public:
    // Whether the packages are installed (gnome-shell, gnome-settings-daemon).
    static bool available();

    // Starts the settings (dconf). Throws std::runtime_error, with the logs,
    // when a part does not come up.
    GnomeShell(XDisplaySession& session, SessionBus& bus);
    // Starts the shell and the media-keys daemon. Once the nested shell runs
    // it may hold the X keyboard and pointer: drive pathwick's windows before.
    void start_shell();
    ~GnomeShell();

    // What a program of a GNOME Wayland session has: the desktop's name,
    // the session type and the bus.
    std::vector<std::string> environment() const;

    // `gsettings get SCHEMA KEY` on the session's settings ("" on failure).
    std::string get(const std::string& schema, const std::string& key);
    // Types `keys` (xdotool's names) into the nested shell, as a user at the
    // GNOME desktop does.
    void press(const std::string& keys);
    // What the shell and the media-keys daemon wrote, for a failure's message.
    std::string logs() const;

  private:
    XDisplaySession& session_;
    SessionBus& bus_;
    std::vector<std::string> environment_;
    std::unique_ptr<SessionBus> system_bus_;
    ChildProcess* shell_ = nullptr;       // owned by the session
    ChildProcess* media_keys_ = nullptr;  // owned by the session
};

}  // namespace pathwick::testkit
