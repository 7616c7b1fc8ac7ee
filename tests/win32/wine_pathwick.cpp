#include "wine_pathwick.h"

#include <array>
#include <stdexcept>
#include <utility>

#include "support/pathwick_driver.h"

namespace pathwick::testkit {
namespace {

// Where the pointer goes on the tray icon for the menu's right click.
constexpr int kIconClickOffset = 8;
// Pop-up menus are override-redirect windows; tooltips are too, but smaller.
constexpr int kMenuMinimumSide = 30;
// The menu has two items of one height: "Show PathWick Window", then "Exit".
constexpr int kTrayMenuItems = 2;
constexpr int kTrayMenuAttempts = 6;
// How long an opened menu must stay up to count as open.
constexpr milliseconds kMenuSettle{300};

// A point inside the hotkey entry, from the main window's bottom-left
// corner: the hotkey bar is the window's bottom strip, and the entry starts
// right of the "Hotkey:" label.
constexpr int kHotkeyEntryX = 120;
constexpr int kHotkeyEntryFromBottom = 23;

// Tab steps from the hotkey entry along the main window's focus chain (the
// button bar, the tree, the hotkey entry, "Set Hotkey").
constexpr std::array<std::pair<const char*, int>, 2> kStepsFromHotkeyEntry = {{
    {"Create/Edit Current Notes", -2},
    {"Set Hotkey", 1},
}};

std::optional<WindowInfo> first(const std::vector<WindowInfo>& windows) {
    if (windows.empty()) return std::nullopt;
    return windows.front();
}

}  // namespace

std::filesystem::path windows_program() {
    return std::filesystem::path(PATHWICK_WINDOWS_PROGRAM);
}

std::filesystem::path windows_setup() {
    return std::filesystem::path(PATHWICK_WINDOWS_SETUP);
}

std::filesystem::path shell_stand_in() {
    return std::filesystem::path(PATHWICK_SHELL_STAND_IN);
}

namespace {

// The note dialog's "Save" sits in its bottom-right corner; its text box
// fills the dialog above the buttons.
constexpr int kSaveFromRight = 40;
constexpr int kSaveFromBottom = 22;
constexpr int kTextBoxY = 60;

}  // namespace

std::filesystem::path data_folder(const WinePrefix& prefix) {
    return prefix.local_app_data() / "Tessilune" / "pathwick";
}

std::filesystem::path database_file(const WinePrefix& prefix) {
    return data_folder(prefix) / "pathwick.db";
}

std::optional<WindowInfo> WinePathwick::show_main_window() {
    choose_from_tray_menu(TrayMenuItem::show_window);
    const auto shown = wait_for_window(kProgramTitle);
    if (!shown) return std::nullopt;
    activate(*shown);
    const auto active = wait_for_window(kProgramTitle);
    if (!active || !wait_until_active(*active)) return std::nullopt;
    return active;
}

void WinePathwick::type_into_note_dialog_and_save(const WindowInfo& dialog,
                                                  const std::string& text) {
    session_.click(dialog.id, dialog.width / 2, kTextBoxY);
    session_.key("ctrl+End");
    session_.type_text(text);
    session_.click(dialog.id, dialog.width - kSaveFromRight, dialog.height - kSaveFromBottom);
}

void WinePathwick::find_and_open(const std::string& text) {
    session_.key("ctrl+f");
    session_.type_text(text);
    session_.key("Return");
}

namespace {

std::vector<std::string> command_of(const std::filesystem::path& program,
                                    const std::vector<std::string>& arguments) {
    std::vector<std::string> command = {program.string()};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return command;
}

}  // namespace

WinePathwick::WinePathwick(XSession& session, WinePrefix& prefix,
                           const std::filesystem::path& working_directory, const std::string& debug)
    : WinePathwick(session, prefix, windows_program(), {}, working_directory, debug) {}

WinePathwick::WinePathwick(XSession& session, WinePrefix& prefix,
                           const std::filesystem::path& program,
                           const std::vector<std::string>& arguments,
                           const std::filesystem::path& working_directory, const std::string& debug)
    : session_(session),
      process_(prefix.start(command_of(program, arguments), working_directory, debug)) {}

std::string WinePathwick::output() const {
    return "stdout:\n" + process_.stdout_text() + "\nstderr:\n" + process_.stderr_text();
}

std::optional<WindowInfo> WinePathwick::tray_icon() {
    // One program per prefix, so the one icon in the tray is this program's.
    XClient& x = session_.x();
    const auto panel = find_tray_panel(x);
    if (!panel) return std::nullopt;
    for (const WindowInfo& window : x.window_tree(panel->id)) {
        if (window.viewable && !window.class_instance.empty()) return window;
    }
    return std::nullopt;
}

std::optional<WindowInfo> WinePathwick::wait_for_tray_icon(milliseconds timeout) {
    std::optional<WindowInfo> icon;
    wait_until([&] { return (icon = tray_icon()).has_value(); }, timeout);
    return icon;
}

bool WinePathwick::wait_until_no_tray_icon(milliseconds timeout) {
    return wait_until([&] { return !tray_icon(); }, timeout);
}

std::optional<WindowInfo> WinePathwick::window(const std::string& title) {
    return first(visible_windows(session_.x(), process_.pid(), title));
}

std::optional<WindowInfo> WinePathwick::wait_for_window(const std::string& title,
                                                        milliseconds timeout) {
    std::optional<WindowInfo> found;
    wait_until([&] { return (found = window(title)).has_value(); }, timeout);
    return found;
}

bool WinePathwick::wait_until_no_window(const std::string& title, milliseconds timeout) {
    return wait_until([&] { return !window(title); }, timeout);
}

bool WinePathwick::wait_until_active(const WindowInfo& window, milliseconds timeout) {
    XClient& x = session_.x();
    return wait_until(
        [&] { return x.window_property(x.root(), "_NET_ACTIVE_WINDOW") == window.id; }, timeout);
}

void WinePathwick::activate(const WindowInfo& window) {
    session_.run({"xdotool", "windowactivate", "--sync", std::to_string(window.id)});
}

bool WinePathwick::close_box(const WindowInfo& box) {
    activate(box);
    session_.key("Return");
    return wait_until_no_window(box.title);
}

WindowInfo WinePathwick::require_window(const std::string& title) {
    // Waited for: showing re-creates the main window's native window, and for
    // a moment none is viewable.
    const auto found = wait_for_window(title);
    if (!found) throw std::runtime_error("no \"" + title + "\" window is shown");
    return *found;
}

std::optional<WindowInfo> WinePathwick::tray_menu() {
    for (const WindowInfo& window : session_.x().window_tree()) {
        if (window.pid == process_.pid() && window.viewable && window.override_redirect &&
            window.width >= kMenuMinimumSide && window.height >= kMenuMinimumSide) {
            return window;
        }
    }
    return std::nullopt;
}

void WinePathwick::choose_from_tray_menu(TrayMenuItem item) {
    for (int attempt = 0; attempt < kTrayMenuAttempts; ++attempt) {
        const auto icon = wait_for_tray_icon();
        if (!icon) throw std::runtime_error("no tray icon to open the menu from");
        session_.click(icon->id, kIconClickOffset, kIconClickOffset, 3);
        if (!wait_until([&] { return tray_menu().has_value(); })) continue;
        // A menu that wine closes again goes within moments of opening.
        if (wait_until([&] { return !tray_menu(); }, kMenuSettle)) continue;
        const auto menu = tray_menu();
        if (!menu) continue;
        const int row = item == TrayMenuItem::show_window ? 0 : 1;
        const int item_height = menu->height / kTrayMenuItems;
        session_.click(menu->id, menu->width / 2, row * item_height + item_height / 2);
        return;
    }
    throw std::runtime_error("the tray menu did not stay open");
}

void WinePathwick::focus_hotkey_entry() {
    const WindowInfo main = require_window(kProgramTitle);
    session_.click(main.id, kHotkeyEntryX, main.height - kHotkeyEntryFromBottom);
}

void WinePathwick::press_button(const std::string& label) {
    for (const auto& [button, steps] : kStepsFromHotkeyEntry) {
        if (label != button) continue;
        focus_hotkey_entry();
        std::string keys;
        for (int step = 0; step < std::abs(steps); ++step)
            keys += steps > 0 ? "Tab " : "shift+Tab ";
        session_.key(keys + "space");
        return;
    }
    throw std::invalid_argument("no way to press \"" + label + "\" here");
}

void WinePathwick::type_hotkey(const std::string& hotkey) {
    focus_hotkey_entry();
    session_.key("ctrl+a BackSpace");
    session_.type_text(hotkey);
}

}  // namespace pathwick::testkit
