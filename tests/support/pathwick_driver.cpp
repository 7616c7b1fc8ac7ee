#include "support/pathwick_driver.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <optional>
#include <set>
#include <stdexcept>

namespace pathwick::testkit {
namespace {

constexpr const char* kProgramClass = "pathwick";
constexpr const char* kTrayPanelInstance = "panel";
constexpr const char* kTrayPanelClass = "trayer";
// Where the pointer goes on the tray icon for the menu's right click.
constexpr int kIconClickOffset = 8;

// The main window's keyboard focus chain, in the order the widgets are made
// (src/ui/main_window_layout.cpp): the button bar, the tree, the hotkey entry
// and "Set Hotkey". The tree does not take Tab itself, so Tab and Shift+Tab
// walk straight along this list.
constexpr std::array<const char*, 10> kFocusChain = {"Browse Filepath",
                                                     "Create/Edit Filepath Note",
                                                     "Create New Group",
                                                     "Delete Group",
                                                     "Move Filepath Btwn Groups",
                                                     "Delete Filepath",
                                                     "Create/Edit Current Notes",
                                                     "(tree)",
                                                     "(hotkey entry)",
                                                     "Set Hotkey"};
constexpr int kHotkeyEntryIndex = 8;

// A point inside the hotkey entry, from the main window's bottom-left corner:
// the hotkey bar is the window's bottom strip (10 px padding around a line
// edit about 20 px high), and the entry starts right of the "Hotkey:" label
// and runs for hundreds of pixels.
constexpr int kHotkeyEntryX = 120;
constexpr int kHotkeyEntryFromBottom = 23;
// Above the entry's lower edge, clear of its frame.
constexpr int kHotkeyEntryInset = 5;

// Inside the tree (10 px in from the window's edge), in its first column,
// past the indentation of the rows below a section. A row takes a click
// anywhere along its width.
constexpr int kTreeRowClickX = 80;

// Pop-up menus are override-redirect windows; tooltips are too, but smaller.
constexpr int kMenuMinimumSide = 30;

std::optional<WindowInfo> first(const std::vector<WindowInfo>& windows) {
    if (windows.empty()) return std::nullopt;
    return windows.front();
}

std::optional<WindowInfo> tray_panel_in(const std::vector<WindowInfo>& tree) {
    for (const WindowInfo& window : tree) {
        if (window.class_instance == kTrayPanelInstance && window.class_name == kTrayPanelClass) {
            return window;
        }
    }
    return std::nullopt;
}

std::optional<WindowInfo> shown_menu(XClient& x, pid_t pid) {
    return popup_window(x, pid, kMenuMinimumSide);
}

std::filesystem::path compiled_path(const char* path) {
    return std::filesystem::path(path);
}

}  // namespace

std::optional<WindowInfo> popup_window(XClient& x, pid_t pid, int minimum_side) {
    for (const WindowInfo& window : x.window_tree()) {
        if (window.pid == pid && window.viewable && window.override_redirect &&
            window.width >= minimum_side && window.height >= minimum_side) {
            return window;
        }
    }
    return std::nullopt;
}

std::filesystem::path pathwick_executable() {
    return compiled_path(PATHWICK_E2E_PROGRAM);
}

std::filesystem::path tray_floor_executable() {
    return compiled_path(PATHWICK_E2E_TRAY_FLOOR);
}

std::optional<WindowInfo> find_tray_panel(XClient& x) {
    return tray_panel_in(x.window_tree());
}

std::vector<WindowInfo> docked_tray_icons(XClient& x, const std::string& class_instance,
                                          std::optional<pid_t> pid) {
    const auto panel = find_tray_panel(x);
    if (!panel) return {};
    std::vector<WindowInfo> icons;
    for (const WindowInfo& window : x.window_tree(panel->id)) {
        if (window.viewable && window.class_instance == class_instance &&
            (!pid || window.pid == pid)) {
            icons.push_back(window);
        }
    }
    return icons;
}

std::vector<WindowInfo> visible_windows(XClient& x, pid_t pid,
                                        const std::optional<std::string>& title) {
    const std::vector<WindowInfo> tree = x.window_tree();
    std::set<xcb_window_t> in_panel;
    if (const auto panel = tray_panel_in(tree)) {
        for (const WindowInfo& window : x.window_tree(panel->id)) in_panel.insert(window.id);
    }
    std::vector<WindowInfo> windows;
    std::copy_if(tree.begin(), tree.end(), std::back_inserter(windows),
                 [&](const WindowInfo& window) {
                     return window.viewable && !window.override_redirect && window.pid == pid &&
                            (!title || window.title == *title) && !in_panel.count(window.id);
                 });
    return windows;
}

PathwickProcess PathwickProcess::start(XDisplaySession& session, const Options& options) {
    ChildProcess& process = session.start({options.executable.string()}, options.working_directory,
                                          options.environment_overrides);
    return PathwickProcess(session, process);
}

PathwickProcess PathwickProcess::start_shown(XDisplaySession& session, const Options& options) {
    PathwickProcess app = start(session, options);
    const auto fail = [&](const std::string& what) {
        throw std::runtime_error(what + "; the program's standard error:\n" +
                                 app.process().stderr_text());
    };
    if (!app.wait_for_tray_icon()) fail("no tray icon docked");
    session.key(kDefaultHotkey);
    if (!app.wait_for_main_window()) fail("the hotkey showed no main window");
    return app;
}

std::optional<WindowInfo> PathwickProcess::tray_icon() {
    return first(docked_tray_icons(session_->x(), kProgramClass, pid()));
}

std::optional<WindowInfo> PathwickProcess::wait_for_tray_icon(milliseconds timeout) {
    std::optional<WindowInfo> icon;
    wait_until([&] { return (icon = tray_icon()).has_value(); }, timeout);
    return icon;
}

bool PathwickProcess::wait_until_no_tray_icon(milliseconds timeout) {
    return wait_until([&] { return !tray_icon(); }, timeout);
}

std::optional<WindowInfo> PathwickProcess::main_window() {
    return first(visible_windows(session_->x(), pid(), kMainWindowTitle));
}

std::optional<WindowInfo> PathwickProcess::wait_for_main_window(milliseconds timeout) {
    return wait_for_window(kMainWindowTitle, timeout);
}

bool PathwickProcess::wait_until_main_window_hidden(milliseconds timeout) {
    return wait_until([&] { return !main_window(); }, timeout);
}

std::optional<WindowInfo> PathwickProcess::wait_for_window(const std::string& title,
                                                           milliseconds timeout) {
    std::optional<WindowInfo> window;
    wait_until(
        [&] {
            return (window = first(visible_windows(session_->x(), pid(), title))) != std::nullopt;
        },
        timeout);
    return window;
}

bool PathwickProcess::save_in_note_editor(const std::string& text) {
    const auto editor = wait_for_window("Edit Note");
    if (!editor) return false;
    // The text box fills the dialog above its buttons; "Save" is in its
    // bottom-right corner.
    session_->click(editor->id, editor->width / 2, 60);
    session_->type_text(text);
    session_->click(editor->id, editor->width - 40, editor->height - 22);
    // The next path's editor has the same title: this one is told by its id.
    return wait_until([&] {
        for (const WindowInfo& shown : visible_windows(session_->x(), pid(), "Edit Note")) {
            if (shown.id == editor->id) return false;
        }
        return true;
    });
}

bool PathwickProcess::wait_until_active(const WindowInfo& window, milliseconds timeout) {
    XClient& x = session_->x();
    return wait_until(
        [&] { return x.window_property(x.root(), "_NET_ACTIVE_WINDOW") == window.id; }, timeout);
}

void PathwickProcess::select_tree_row(int index) {
    focus_hotkey_entry();
    std::string keys = "shift+Tab Home";
    for (int step = 0; step < index; ++step) keys += " Down";
    session_->key(keys);
}

std::optional<RowBand> PathwickProcess::wait_for_selected_tree_row(milliseconds timeout) {
    std::optional<RowBand> row;
    wait_until(
        [&] {
            const auto window = main_window();
            const auto image = window ? session_->x().capture(*window) : std::nullopt;
            return (row = image ? find_selected_row(*image) : std::nullopt).has_value();
        },
        timeout);
    return row;
}

std::optional<int> PathwickProcess::shown_tree_rows() {
    const auto window = main_window();
    const auto image = window ? session_->x().capture(*window) : std::nullopt;
    return image ? count_tree_text_rows(*image) : std::nullopt;
}

void PathwickProcess::double_click_tree_row(const RowBand& row) {
    session_->double_click(require_main_window().id, kTreeRowClickX, row.middle());
}

bool PathwickProcess::open_row_menu(const RowBand& row) {
    const auto window = main_window();
    if (!window) return false;
    session_->click(window->id, 300, row.middle(), 3);
    return wait_until([&] { return shown_menu(session_->x(), pid()).has_value(); });
}

bool PathwickProcess::open_tray_menu() {
    const auto icon = tray_icon();
    if (!icon) throw std::runtime_error("pathwick has no docked tray icon");
    session_->click(icon->id, kIconClickOffset, kIconClickOffset, 3);
    return wait_until([&] { return shown_menu(session_->x(), pid()).has_value(); });
}

void PathwickProcess::choose_from_tray_menu(TrayMenuItem item) {
    if (!open_tray_menu()) throw std::runtime_error("the tray menu did not open");
    // The menu opens with nothing selected: the first Down selects the first item.
    session_->key(item == TrayMenuItem::show_window ? "Down Return" : "Down Down Return");
    // The item runs as the menu closes: once it is gone, its requests are out.
    wait_until([&] { return !shown_menu(session_->x(), pid()).has_value(); });
}

WindowInfo PathwickProcess::require_main_window() {
    const auto window = main_window();
    if (!window) throw std::runtime_error("the main window is not shown");
    return *window;
}

namespace {

constexpr std::uint32_t kEntryBackground = 0x3A3A3A;

// A notice line under the hotkey bar (no tray, no global hotkey) lifts the
// entry: find its lower edge in the window's pixels, from the bottom up.
std::optional<int> hotkey_entry_bottom(const Image& image) {
    if (kHotkeyEntryX >= image.width) return std::nullopt;
    for (int y = image.height - 1; y >= 0; --y) {
        if (image.at(kHotkeyEntryX, y) == kEntryBackground) return y;
    }
    return std::nullopt;
}

}  // namespace

void PathwickProcess::focus_hotkey_entry() {
    const WindowInfo window = require_main_window();
    const auto image = session_->x().capture(window);
    const auto bottom = image ? hotkey_entry_bottom(*image) : std::nullopt;
    const int y = bottom ? *bottom - kHotkeyEntryInset : window.height - kHotkeyEntryFromBottom;
    session_->click(window.id, kHotkeyEntryX, y);
}

void PathwickProcess::press_button(const std::string& label) {
    const auto found = std::find(kFocusChain.begin(), kFocusChain.end(), label);
    if (found == kFocusChain.end() || label.front() == '(') {
        throw std::invalid_argument("no button \"" + label + "\" in the main window");
    }
    const int steps = static_cast<int>(found - kFocusChain.begin()) - kHotkeyEntryIndex;
    focus_hotkey_entry();
    std::string keys;
    for (int step = 0; step < std::abs(steps); ++step) keys += steps > 0 ? "Tab " : "shift+Tab ";
    session_->key(keys + "space");
}

void PathwickProcess::set_hotkey(const std::string& hotkey) {
    focus_hotkey_entry();
    session_->key("ctrl+a BackSpace");
    session_->type_text(hotkey);
    press_button("Set Hotkey");
    if (!wait_for_window("Hotkey Set")) throw std::runtime_error("no \"Hotkey Set\" box");
    session_->key("Return");
}

}  // namespace pathwick::testkit
