#pragma once

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/session_bus.h"

// A private Wayland desktop for one test: headless sway (which refuses to run
// as root, so everything here runs as a user made for the test and deleted
// after it), a session bus, and waybar with its tray, a StatusNotifier host.
// Everything it starts is ended by process id, newest first.
namespace pathwick::testkit {

// An account of the test's own (a name prefix and a range of user ids of its
// own) that exists for the life of the object; one left behind by a killed
// test is deleted when the next one is made. Needs root.
class TemporaryUser {
  public:
    explicit TemporaryUser(const std::filesystem::path& home);
    ~TemporaryUser();
    TemporaryUser(const TemporaryUser&) = delete;
    TemporaryUser& operator=(const TemporaryUser&) = delete;

    const std::string& name() const { return name_; }
    uid_t uid() const { return uid_; }
    gid_t gid() const { return gid_; }
    // Put before a command to run it as this user (setpriv execs it, so the
    // process id stays the program's own).
    std::vector<std::string> command_prefix() const;

  private:
    std::string name_;
    uid_t uid_ = 0;
    gid_t gid_ = 0;
};

class WaylandSession {
  public:
    // Throws std::runtime_error, with the output of what did not come up.
    WaylandSession();
    ~WaylandSession();
    WaylandSession(const WaylandSession&) = delete;
    WaylandSession& operator=(const WaylandSession&) = delete;

    std::filesystem::path home() const { return root_ / "home"; }
    std::filesystem::path work_dir() const { return root_ / "work"; }
    std::filesystem::path runtime_dir() const { return root_ / "runtime"; }
    std::filesystem::path log_dir() const { return root_ / "logs"; }

    SessionBus& bus() { return *bus_; }
    // WAYLAND_DISPLAY, XDG_SESSION_TYPE=wayland, the bus and the directories;
    // no DISPLAY.
    const std::vector<std::string>& environment() const { return environment_; }

    // A copy of `program`, with the icon it looks for beside itself, in a
    // folder of the session that its user can read: the build folder may lie
    // where that user cannot enter (a checkout in root's home, mode 0700).
    std::filesystem::path reachable_program(const std::filesystem::path& program);

    // Runs `arguments` as the session's user in work_dir(); `overrides` as
    // XDisplaySession::start takes them.
    ChildProcess& start(const std::vector<std::string>& arguments,
                        const std::vector<std::string>& overrides = {});

    // Whether the compositor shows a window titled `title` now (swaymsg get_tree).
    bool shows_window(const std::string& title);
    // The titles of the compositor's windows, or why swaymsg could not say,
    // for failure messages.
    std::string window_titles();

  private:
    CommandResult window_tree();
    void make_directories();
    void start_compositor();
    void start_bar();
    [[noreturn]] void fail(const std::string& what, const ChildProcess& process);

    std::filesystem::path root_;
    std::unique_ptr<TemporaryUser> user_;
    std::unique_ptr<SessionBus> bus_;
    std::vector<std::string> environment_;
    std::vector<std::unique_ptr<ChildProcess>> processes_;
    int log_counter_ = 0;
};

}  // namespace pathwick::testkit
