#pragma once

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/temp_home.h"
#include "support/x_client.h"
#include "support/xvfb_server.h"

// A private X desktop for one test: a temporary home (TempHome) that every
// program started here gets, its own Xvfb on a display it picks itself (so
// tests run in parallel), and, as the options say, a window manager and a
// system tray. Everything it starts is ended by process id, newest first and
// Xvfb last, when the session ends.
//
// Other parts of a desktop are started beside the window manager and the
// tray host, each in a file of its own (window_manager.h, tray_host.h), and
// chosen through SessionOptions.
namespace pathwick::testkit {

struct SessionOptions {
    int screen_width = 1280;
    int screen_height = 800;
    // openbox (window_manager.h).
    bool window_manager = true;
    // trayer (tray_host.h); without one now, start_tray_host() may bring one up later.
    bool tray_host = true;
};

// A screen with room for the whole 1400x600 main window, so that the window
// (its tree, a selected row) can be read from a capture of it.
inline SessionOptions wide_screen() {
    SessionOptions options;
    options.screen_width = 1600;
    options.screen_height = 900;
    return options;
}

class XDisplaySession {
  public:
    // Throws std::runtime_error, with the logs of what did not come up.
    explicit XDisplaySession(SessionOptions options = {});
    ~XDisplaySession();
    XDisplaySession(const XDisplaySession&) = delete;
    XDisplaySession& operator=(const XDisplaySession&) = delete;

    // The session's directories, removed at the end unless the environment
    // variable PATHWICK_E2E_KEEP is set (to look at the logs).
    const TempHome& dirs() const { return dirs_; }
    std::filesystem::path log_dir() const { return dirs_.root() / "logs"; }

    // ":N"
    const std::string& display() const { return xvfb_->display(); }
    // The environment of every program started here: the test's own, with
    // the session's DISPLAY and directories, the xcb platform for Qt, no
    // session bus (Qt then docks through XEmbed instead of looking for a
    // StatusNotifierItem host) and no desktop name.
    const std::vector<std::string>& environment() const { return environment_; }

    // Starts `arguments` in the session (working directory: dirs().work_dir()
    // unless given); its output goes to log_dir()/NAME.out and NAME.err.
    // The process is owned by the session; `stop()` it to end it early.
    // `overrides` ("NAME=value", or "NAME" to unset) change environment()
    // for this program only.
    ChildProcess& start(const std::vector<std::string>& arguments,
                        const std::filesystem::path& working_directory = {},
                        const std::vector<std::string>& overrides = {});

    // Runs a short-lived command in the session to its end.
    CommandResult run(const std::vector<std::string>& arguments,
                      milliseconds time_limit = kDefaultWait);

    // Brings up the tray host and waits until it owns the tray selection.
    void start_tray_host();
    bool tray_host_running() const { return tray_host_ != nullptr; }

    XClient& x() { return *x_; }

    // Input, through xdotool (XTEST), as a user's keyboard and mouse would.
    void key(const std::string& keys);  // e.g. "ctrl+shift+f", "Down Down Return"
    // Characters beyond ASCII are bound to keys of their own first (xmodmap):
    // xdotool would otherwise rebind a spare key for each one and bind it back
    // at once, and a busy client that reads the key after that sees nothing.
    void type_text(const std::string& text);
    // The same keys `times` times over, `apart` from one press to the next.
    void key_repeatedly(const std::string& keys, int times, milliseconds apart);
    void click(xcb_window_t window, int x, int y, int button = 1);
    // Two left clicks well inside the double-click interval.
    void double_click(xcb_window_t window, int x, int y);
    // A drag in two halves, so that the screen can be read in between: the
    // left button goes down at (x, ys.front()) in `window` and the pointer
    // moves through every height in `ys`, pausing at each; then it comes up
    // where the pointer is.
    void press_and_move(xcb_window_t window, int x, const std::vector<int>& ys);
    void release_button();

    // The whole screen as a PNG (ImageMagick's import).
    void screenshot(const std::filesystem::path& png_file);

    // Throws std::runtime_error with `what` and the output of `process`.
    [[noreturn]] void fail(const std::string& what, const ChildProcess& process) const;

  private:
    std::string unique_log_name(const std::string& program);
    void check(const CommandResult& result, const std::string& what);
    void shut_down();

    TempHome dirs_{TempHome::Scope::children_only};
    std::vector<std::string> environment_;
    std::unique_ptr<XvfbServer> xvfb_;
    std::unique_ptr<XClient> x_;
    std::vector<std::unique_ptr<ChildProcess>> processes_;  // in start order
    ChildProcess* tray_host_ = nullptr;
    int log_counter_ = 0;
    std::set<char32_t> bound_characters_;  // by type_text, for the session's life
};

}  // namespace pathwick::testkit
