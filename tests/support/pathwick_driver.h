#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/tree_image.h"
#include "support/x_display_session.h"

// Driving the real pathwick program in an XDisplaySession the way a user does: its
// tray icon, its tray menu, the global hotkey and the main window's keyboard
// focus. Windows are looked up afresh on every call, so that a window that
// has been closed or withdrawn is never taken for a shown one.
namespace pathwick::testkit {

// The program CMake built, and a minimal Qt program with only a tray icon.
std::filesystem::path pathwick_executable();
std::filesystem::path tray_floor_executable();

inline constexpr const char* kMainWindowTitle = "pathwick";
inline constexpr const char* kDefaultHotkey = "ctrl+shift+f";

enum class TrayMenuItem { show_window, exit };

// trayer's panel, the window that docked icons live in.
std::optional<WindowInfo> find_tray_panel(XClient& x);

// The icons docked in the session's tray (viewable windows inside trayer's
// panel) whose WM_CLASS instance is `class_instance`, of process `pid` when
// given.
std::vector<WindowInfo> docked_tray_icons(XClient& x, const std::string& class_instance,
                                          std::optional<pid_t> pid = std::nullopt);

// Viewable, window-manager-managed windows of `pid` (titled `title` when
// given); trayer's panel (where the tray icon carries the program's title
// too) and pop-up menus are left out.
std::vector<WindowInfo> visible_windows(XClient& x, pid_t pid,
                                        const std::optional<std::string>& title = std::nullopt);

// A pop-up (override-redirect) window of `pid` at least `minimum_side`
// pixels each way, such as an open menu.
std::optional<WindowInfo> popup_window(XClient& x, pid_t pid, int minimum_side);

class PathwickProcess {
  public:
    struct Options {
        std::filesystem::path executable = pathwick_executable();
        // The session's work_dir() when empty; pathwick_settings.json lives here.
        std::filesystem::path working_directory;
        // Changes to the session's environment, as XDisplaySession::start takes them.
        std::vector<std::string> environment_overrides;
    };

    // Starts the program; it is not waited for.
    static PathwickProcess start(XDisplaySession& session, const Options& options);
    static PathwickProcess start(XDisplaySession& session) { return start(session, Options{}); }
    // How most tests begin: starts the program, waits for its tray icon,
    // presses the default hotkey and waits for the main window. Throws
    // std::runtime_error, with the program's standard error, when a step
    // does not come about.
    static PathwickProcess start_shown(XDisplaySession& session, const Options& options);
    static PathwickProcess start_shown(XDisplaySession& session) {
        return start_shown(session, Options{});
    }
    // A program started some other way (a command that became the running copy).
    static PathwickProcess of(XDisplaySession& session, ChildProcess& process) {
        return PathwickProcess(session, process);
    }

    pid_t pid() const { return process_->pid(); }
    ChildProcess& process() { return *process_; }
    XDisplaySession& session() { return *session_; }

    // The docked tray icon, now or once it docks.
    std::optional<WindowInfo> tray_icon();
    std::optional<WindowInfo> wait_for_tray_icon(milliseconds timeout = kDefaultWait);
    bool wait_until_no_tray_icon(milliseconds timeout = kDefaultWait);

    // The main window while it is viewable.
    std::optional<WindowInfo> main_window();
    std::optional<WindowInfo> wait_for_main_window(milliseconds timeout = kDefaultWait);
    bool wait_until_main_window_hidden(milliseconds timeout = kDefaultWait);
    // A viewable window of this program with this title (a dialog, say).
    std::optional<WindowInfo> wait_for_window(const std::string& title,
                                              milliseconds timeout = kDefaultWait);

    // Types `text` into the note editor once it opens and saves it; true
    // once that editor has closed (false when none opened or it stayed).
    bool save_in_note_editor(const std::string& text);

    // True once the window manager has made `window` the active window, so
    // that keys typed now go to it.
    bool wait_until_active(const WindowInfo& window, milliseconds timeout = kDefaultWait);

    // Selects row `index` of the tree from the keyboard (0 is the first
    // section, "Ungrouped"): focus goes back from the hotkey entry to the
    // tree, Home selects the first row and Down moves on.
    void select_tree_row(int index);
    // The selected row's lines in the main window, once its highlight shows.
    std::optional<RowBand> wait_for_selected_tree_row(milliseconds timeout = kDefaultWait);
    // The rows of text the main window's tree shows now (sections and rows
    // alike); nothing when no main window or tree is on screen.
    std::optional<int> shown_tree_rows();
    // Double-clicks inside `row` of the main window's tree.
    void double_click_tree_row(const RowBand& row);
    // Right-clicks `row` of the main window's tree; true once its menu is
    // open, so that keys sent next reach the menu.
    bool open_row_menu(const RowBand& row);

    // Right-clicks the tray icon, waits for the menu, picks `item` with the
    // keyboard and waits for the menu to close. Throws std::runtime_error when there is no icon or
    // the menu does not open.
    void choose_from_tray_menu(TrayMenuItem item);
    // Opens the tray menu only; true when it appeared.
    bool open_tray_menu();

    // Presses a button of the main window's button bar ("Create New Group",
    // ...) or "Set Hotkey" from the keyboard: focus goes to the hotkey entry
    // with a click, then moves along the focus chain to the button, which
    // Space presses. The main window must be viewable.
    void press_button(const std::string& label);
    // Clicks into the hotkey entry, so that typed keys go there.
    void focus_hotkey_entry();
    // Replaces the hotkey entry's text with `hotkey`, presses "Set Hotkey"
    // and dismisses the "Hotkey Set" box. Throws when the box does not come.
    void set_hotkey(const std::string& hotkey);

  private:
    PathwickProcess(XDisplaySession& session, ChildProcess& process)
        : session_(&session), process_(&process) {}
    WindowInfo require_main_window();

    XDisplaySession* session_;
    ChildProcess* process_;
};

}  // namespace pathwick::testkit
