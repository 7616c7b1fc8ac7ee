#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "process.h"
#include "x_client.h"

// A private desktop for one end-to-end test: its own Xvfb on a display it
// picks itself (so tests run in parallel), a window manager, a system tray,
// and a temporary HOME, XDG directories and working directory that every
// program started here gets. Everything it starts is ended by process id,
// newest first and Xvfb last, when the session ends.
namespace pathwick::e2e {

struct SessionOptions {
    int screen_width = 1280;
    int screen_height = 800;
    bool window_manager = true;
    // Without one now, start_tray_host() may bring one up later.
    bool tray_host = true;
};

class XSession {
  public:
    // Throws std::runtime_error, with the logs of what did not come up.
    explicit XSession(SessionOptions options = {});
    ~XSession();
    XSession(const XSession&) = delete;
    XSession& operator=(const XSession&) = delete;

    // Inside one temporary directory, removed at the end unless the
    // environment variable PATHWICK_E2E_KEEP is set (to look at the logs).
    const std::filesystem::path& root() const { return root_; }
    std::filesystem::path home() const { return root_ / "home"; }
    std::filesystem::path data_home() const { return root_ / "data"; }
    std::filesystem::path config_home() const { return root_ / "config"; }
    std::filesystem::path cache_home() const { return root_ / "cache"; }
    std::filesystem::path runtime_dir() const { return root_ / "runtime"; }
    std::filesystem::path work_dir() const { return root_ / "work"; }
    std::filesystem::path log_dir() const { return root_ / "logs"; }

    // ":N"
    const std::string& display() const { return display_; }
    // The environment of every program started here: the test's own, with
    // the session's DISPLAY and directories, the xcb platform for Qt, no
    // session bus (Qt then docks through XEmbed instead of looking for a
    // StatusNotifierItem host) and no desktop name.
    const std::vector<std::string>& environment() const { return environment_; }

    // Starts `arguments` in the session (working directory: work_dir()
    // unless given); its output goes to log_dir()/NAME.out and NAME.err.
    // The process is owned by the session; `stop()` it to end it early.
    // `overrides` ("NAME=value", or "NAME" to unset) change environment()
    // for this program only.
    Process& start(const std::vector<std::string>& arguments,
                   const std::filesystem::path& working_directory = {},
                   const std::vector<std::string>& overrides = {});

    // Runs a short-lived command in the session to its end.
    CommandResult run(const std::vector<std::string>& arguments,
                      milliseconds time_limit = kDefaultWait);

    // Brings up trayer and waits until it owns the tray selection.
    void start_tray_host();
    bool tray_host_running() const { return tray_host_ != nullptr; }

    XClient& x() { return *x_; }

    // Input, through xdotool.
    void key(const std::string& keys);  // e.g. "ctrl+shift+f", "Down Down Return"
    void type_text(const std::string& text);
    void click(xcb_window_t window, int x, int y, int button = 1);
    // Two left clicks well inside the double-click interval.
    void double_click(xcb_window_t window, int x, int y);

    // The whole screen as a PNG (ImageMagick's import).
    void screenshot(const std::filesystem::path& png_file);

  private:
    void make_directories();
    void build_environment();
    void start_xvfb(const SessionOptions& options);
    void start_window_manager();
    std::string unique_log_name(const std::string& program);
    void check(const CommandResult& result, const std::string& what);
    [[noreturn]] void fail(const std::string& what, const Process& process);
    void shut_down();

    std::filesystem::path root_;
    std::string display_;
    std::vector<std::string> environment_;
    std::unique_ptr<Process> xvfb_;
    std::unique_ptr<XClient> x_;
    std::vector<std::unique_ptr<Process>> processes_;  // in start order
    Process* tray_host_ = nullptr;
    int log_counter_ = 0;
};

}  // namespace pathwick::e2e
