#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/pathwick_driver.h"  // TrayMenuItem
#include "support/x_client.h"
#include "wine_session.h"

// Driving the Windows pathwick.exe under wine the way a user does. Under wine
// the docked tray icon is a window of wine's systray (explorer.exe), not of
// the program; the program's own windows and menus carry its process id.
namespace pathwick::testkit {

// The Windows build's pathwick.exe, from the folder CMake was given; its
// installer; and the stand-in for what a console and Explorer do
// (shell_stand_in.cpp).
std::filesystem::path windows_program();
std::filesystem::path windows_setup();
std::filesystem::path shell_stand_in();

inline constexpr const char* kProgramTitle = "pathwick";

// The program's data folder in the prefix (%LOCALAPPDATA%\Tessilune\pathwick)
// and its database, on the Linux side.
std::filesystem::path data_folder(const WinePrefix& prefix);
std::filesystem::path database_file(const WinePrefix& prefix);

class WinePathwick {
  public:
    // Starts pathwick.exe in `prefix`; the working directory is the
    // session's work_dir() when empty. It is not waited for.
    WinePathwick(XSession& session, WinePrefix& prefix,
                 const std::filesystem::path& working_directory = {},
                 const std::string& debug = "-all");
    // Starts `program` (pathwick.exe where it was installed) with `arguments`
    // in `working_directory`, as a shortcut starts it.
    WinePathwick(XSession& session, WinePrefix& prefix, const std::filesystem::path& program,
                 const std::vector<std::string>& arguments,
                 const std::filesystem::path& working_directory, const std::string& debug = "-all");

    Process& process() { return process_; }
    // What the program printed, for failure messages.
    std::string output() const;

    // The tray icon docked in trayer, now or once it docks.
    std::optional<WindowInfo> wait_for_tray_icon(milliseconds timeout = kWineWait);
    bool wait_until_no_tray_icon(milliseconds timeout = kWineWait);

    // A viewable top-level window of this program with this title.
    std::optional<WindowInfo> window(const std::string& title);
    std::optional<WindowInfo> wait_for_window(const std::string& title,
                                              milliseconds timeout = kWineWait);
    bool wait_until_no_window(const std::string& title, milliseconds timeout = kWineWait);
    // True once the window manager has made `window` the active one.
    bool wait_until_active(const WindowInfo& window, milliseconds timeout = kWineWait);
    // Makes `window` active, so that typed keys go to it.
    void activate(const WindowInfo& window);
    // Closes the message box `box` as a user does, with Return on its default
    // button; true once no window of its title is left.
    bool close_box(const WindowInfo& box);

    // The main window, shown through the tray menu (with no wine window
    // focused yet, wine would not deliver the hotkey) and returned once it
    // has the focus, so that clicks and keys reach it on a loaded machine too.
    std::optional<WindowInfo> show_main_window();
    // Types `text` at the end of the note dialog's text and presses "Save".
    void type_into_note_dialog_and_save(const WindowInfo& dialog, const std::string& text);
    // Ctrl+F in the shown main window, `text` into the find field, then Enter:
    // the first matching row opens as a double-click opens it.
    void find_and_open(const std::string& text);

    // Right-clicks the tray icon until its menu stays open (wine closes it
    // again now and then), then clicks `item`. Throws std::runtime_error when
    // there is no icon or no menu.
    void choose_from_tray_menu(TrayMenuItem item);

    // Presses "Create/Edit Current Notes" or "Set Hotkey" of the shown main
    // window from the keyboard, starting in the hotkey entry.
    void press_button(const std::string& label);
    // Replaces the hotkey entry's text with `hotkey`.
    void type_hotkey(const std::string& hotkey);

  private:
    std::optional<WindowInfo> tray_icon();
    std::optional<WindowInfo> tray_menu();
    WindowInfo require_window(const std::string& title);
    void focus_hotkey_entry();

    XSession& session_;
    Process& process_;
};

}  // namespace pathwick::testkit
