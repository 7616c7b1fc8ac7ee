// The Windows pathwick.exe under wine, on Xvfb + openbox + trayer, each test
// in a fresh wine prefix: start-up, the tray menu, a note that outlives a
// restart, "Set Hotkey", and the start-up errors with their message box.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "support/fixture_db.h"
#include "wine_pathwick.h"

namespace pathwick::testkit {
namespace {

// Drives the built program from outside, through mouse clicks, key presses and command-line
// switches, and judges it by its windows, its exit status, its output and the files it writes.
// Tests with a window wait for the tray icon first, because the menu that shows the window and
// ends the program opens from it. Most use the WineProgram fixture for their desktop; the start-up
// error test builds one for each case instead. The database is read through short-lived
// connections of the test's own, apart from the program's.
constexpr const char* kSettingsFile = "pathwick_settings.json";
constexpr const char* kNoteTitle = "Add Current Note";
constexpr const char* kHotkeySetTitle = "Hotkey Set";
constexpr const char* kNote = "Call the printer people (before Friday!)";
// The program decides 3 s after start-up whether a tray is there.
constexpr milliseconds kPastTrayCheck{5000};

// Each call opens its own connection and closes it on return, so the result is what has reached
// the database file, and no connection stays open while the program goes on.
std::vector<std::string> query(const std::filesystem::path& database, const std::string& sql) {
    FixtureDb db(database);
    return db.rows(sql);
}

// The line of `text` that holds `marker`; empty when none does.
std::string line_with(const std::string& text, const std::string& marker) {
    const std::size_t at = text.find(marker);
    if (at == std::string::npos) return {};
    // In "a\npathwick: x\nb" the marker "pathwick: " is at 2, the newline before it at 1 and the
    // one after at 13, so the 11 characters from 2 on are returned.
    const std::size_t start = text.rfind('\n', at);
    const std::size_t end = text.find('\n', at);
    // On the first line rfind gives npos, and npos + 1 wraps round to 0, so the length in the
    // second argument is still right. A last line without a newline is taken to the end of the
    // text.
    return text.substr(start == std::string::npos ? 0 : start + 1,
                       end == std::string::npos ? std::string::npos : end - (start + 1));
}

// The ASSERT returns from this helper only, so tests call it inside ASSERT_NO_FATAL_FAILURE. An
// exit status other than 0 fails as well as a program that does not end in time.
void exit_through_tray(WinePathwick& app) {
    app.choose_from_tray_menu(TrayMenuItem::exit);
    ASSERT_EQ(app.process().wait_for_exit(kWineWait), 0) << app.output();
}

class WineProgram : public ::testing::Test {
  protected:
    // Declared before the two references, which are taken from it and are valid as long as it
    // lives.
    WineDesktop desktop_;
    XSession& session_ = desktop_.session();
    WinePrefix& prefix_ = desktop_.prefix();
};

TEST_F(WineProgram, StartsInTheTrayWithItsDatabaseUnderLocalAppDataAndNoSettingsFile) {
    WinePathwick app(session_, prefix_);
    ASSERT_TRUE(app.wait_for_tray_icon()) << app.output();

    // Past the moment the program looks for a tray, which it finds here.
    EXPECT_FALSE(app.wait_for_window(kProgramTitle, kPastTrayCheck))
        << "the main window showed after start-up\n"
        << app.output();
    EXPECT_EQ(query(database_file(prefix_),
                    "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE "
                    "'sync_%' ORDER BY name"),
              (std::vector<std::string>{"Current_notes", "file_groups", "file_identity", "groups",
                                        "note_times", "notes"}));
    EXPECT_FALSE(std::filesystem::exists(session_.dirs().work_dir() / kSettingsFile));
}

TEST_F(WineProgram, TrayMenuShowsTheWindowAndExitEndsWithStatusZero) {
    WinePathwick app(session_, prefix_);
    ASSERT_TRUE(app.wait_for_tray_icon()) << app.output();

    ASSERT_TRUE(app.show_main_window()) << app.output();
    ASSERT_NO_FATAL_FAILURE(exit_through_tray(app));
    EXPECT_TRUE(app.wait_until_no_tray_icon()) << "the tray icon stayed after Exit";
}

TEST_F(WineProgram, CurrentNoteSavedThroughItsDialogIsThereAfterARestart) {
    // Rows come back with their columns joined by a bar. The prefix is fresh, so the first note
    // saved gets id 1.
    const std::vector<std::string> expected = {std::string("1|") + kNote};
    {
        WinePathwick app(session_, prefix_);
        ASSERT_TRUE(app.wait_for_tray_icon()) << app.output();
        ASSERT_TRUE(app.show_main_window()) << app.output();
        // The button is reached by keyboard: a click into the hotkey entry, two steps back with
        // shift+Tab, then space. The main window must therefore be up and have the focus, which
        // show_main_window sees to.
        app.press_button("Create/Edit Current Notes");
        const auto dialog = app.wait_for_window(kNoteTitle);
        ASSERT_TRUE(dialog) << "no \"" << kNoteTitle << "\" dialog\n" << app.output();
        app.type_into_note_dialog_and_save(*dialog, kNote);
        // The click on "Save" returns at once; the dialog closing is the sign that the program has
        // handled it.
        ASSERT_TRUE(app.wait_until_no_window(kNoteTitle)) << "the note dialog is still open";
        // The first copy must be gone before the second starts: the tray lookup takes the first
        // icon it finds and cannot tell two copies apart.
        ASSERT_NO_FATAL_FAILURE(exit_through_tray(app));
    }
    WinePathwick again(session_, prefix_);
    ASSERT_TRUE(again.wait_for_tray_icon()) << again.output();
    // Read once while the second copy runs and once after it has ended, so neither start-up nor
    // exit may drop, change or double the note.
    EXPECT_EQ(query(database_file(prefix_), "SELECT id, note_text FROM Current_notes"), expected);
    ASSERT_NO_FATAL_FAILURE(exit_through_tray(again));
    EXPECT_EQ(query(database_file(prefix_), "SELECT id, note_text FROM Current_notes"), expected);
}

// Wine hands a registered hotkey over only while a wine window has the X
// focus: pathwick's own window at first, then wine's notepad once it hid.
TEST_F(WineProgram, SetHotkeyWritesTheSettingsAndTheNewCombinationTogglesTheWindow) {
    WinePathwick app(session_, prefix_);
    ASSERT_TRUE(app.wait_for_tray_icon()) << app.output();
    ASSERT_TRUE(app.show_main_window()) << app.output();

    app.type_hotkey("ctrl+alt+k");
    app.press_button("Set Hotkey");
    const auto box = app.wait_for_window(kHotkeySetTitle);
    ASSERT_TRUE(box) << "no \"" << kHotkeySetTitle << "\" box\n" << app.output();
    ASSERT_TRUE(app.close_box(*box));
    EXPECT_EQ(read_text_file(session_.dirs().work_dir() / kSettingsFile),
              R"({"hotkey": "ctrl+alt+k"})");

    const auto main = app.wait_for_window(kProgramTitle);
    ASSERT_TRUE(main);
    app.activate(*main);
    ASSERT_TRUE(app.wait_until_active(*main)) << "the main window did not take the focus";
    session_.key("ctrl+shift+f");
    EXPECT_FALSE(app.wait_until_no_window(kProgramTitle, milliseconds(1500)))
        << "the old combination still toggles the window";
    session_.key("ctrl+alt+k");
    ASSERT_TRUE(app.wait_until_no_window(kProgramTitle)) << "the new combination did not hide it";

    prefix_.start({"notepad"});
    std::optional<WindowInfo> notepad_window;
    ASSERT_TRUE(wait_until(
        [&] {
            for (const WindowInfo& window : session_.x().window_tree()) {
                if (window.viewable && !window.override_redirect &&
                    window.class_instance == "notepad.exe") {
                    notepad_window = window;
                }
            }
            return notepad_window.has_value();
        },
        kWineWait))
        << "notepad did not come up";
    app.activate(*notepad_window);
    session_.key("ctrl+alt+k");
    EXPECT_TRUE(app.wait_for_window(kProgramTitle)) << "the new combination did not show it";
    ASSERT_NO_FATAL_FAILURE(exit_through_tray(app));
}

// The notes in and out as JSON from the command line, in the Windows
// program's own data folder, a relative file name in its working folder;
// another spelling of a stored file (case, separators) is that file.
TEST_F(WineProgram, ImportAndExportWorkFromTheCommandLine) {
    {
        FixtureDb db(database_file(prefix_));
        db.create_schema();
        db.exec("INSERT INTO notes (file_path, note_text) VALUES ('C:\\data\\a.txt', 'kept')");
    }
    std::ofstream(session_.dirs().work_dir() / "more.json")
        << R"({"format": "pathwick", "version": 1, "notes": [{"id": 1, "file_path": "C:\\data\\b.txt", "note_text": "added"}, {"id": 2, "file_path": "c:/DATA/A.TXT", "note_text": "kept"}], "groups": [], "memberships": [], "current_notes": []})";

    Process& imported = prefix_.start({windows_program().string(), "--import", "more.json"});
    EXPECT_EQ(imported.wait_for_exit(kWineWait), 0) << imported.stderr_text();
    std::string report = imported.stdout_text();
    std::erase(report, '\r');  // the standard output of Windows programs is text
    EXPECT_EQ(report, "added 1, skipped 1, conflicting 0\n");

    Process& exported = prefix_.start({windows_program().string(), "--export", "-"});
    EXPECT_EQ(exported.wait_for_exit(kWineWait), 0) << exported.stderr_text();
    const std::string text = exported.stdout_text();
    EXPECT_NE(text.find(R"("file_path":"C:\\data\\a.txt","note_text":"kept")"), std::string::npos)
        << text;
    EXPECT_NE(text.find(R"("file_path":"C:\\data\\b.txt","note_text":"added")"), std::string::npos)
        << text;
    EXPECT_EQ(text.find("A.TXT"), std::string::npos) << text;
}

// The control channel is a named pipe on Windows, in the user's temporary folder.
TEST_F(WineProgram, ToggleFromASecondStartShowsTheRunningCopysWindow) {
    WinePathwick app(session_, prefix_);
    ASSERT_TRUE(app.wait_for_tray_icon()) << app.output();

    // This second process passes the request on and ends with status 0 by itself. The running copy
    // starts hidden in the tray, so one toggle has to show its window.
    Process& toggle = prefix_.start({windows_program().string(), "--toggle"});
    EXPECT_EQ(toggle.wait_for_exit(kWineWait), 0) << toggle.stderr_text();
    EXPECT_TRUE(app.wait_for_window(kProgramTitle)) << "the running copy did not show its window";
    ASSERT_NO_FATAL_FAILURE(exit_through_tray(app));
}

// --quit ends the copy that holds the channel and a second one started by
// hand, which each copy's own pipe reaches.
TEST_F(WineProgram, QuitEndsEveryCopyASecondOneToo) {
    WinePathwick first(session_, prefix_);
    ASSERT_TRUE(first.wait_for_tray_icon()) << first.output();
    WinePathwick second(session_, prefix_);
    // Each copy holds a lock beside its pipe while it lives, in the user's
    // temporary folder, beside the channel's.
    std::filesystem::path temporary;
    ASSERT_TRUE(wait_until(
        [&] {
            for (const auto& entry : std::filesystem::recursive_directory_iterator(
                     prefix_.path() / "drive_c" / "users")) {
                if (entry.path().filename() == "pathwick-control.lock") {
                    temporary = entry.path().parent_path();
                    return true;
                }
            }
            return false;
        },
        kWineWait));
    const auto copies = [&] {
        int count = 0;
        for (const auto& entry : std::filesystem::directory_iterator(temporary)) {
            const std::string name = entry.path().filename().string();
            count += name.starts_with("pathwick-copy-") && name.ends_with(".lock");
        }
        return count;
    };
    ASSERT_TRUE(wait_until([&] { return copies() == 2; }, kWineWait)) << second.output();

    Process& quit = prefix_.start({windows_program().string(), "--quit"});
    EXPECT_EQ(quit.wait_for_exit(kWineWait), 0) << quit.stderr_text();
    EXPECT_EQ(first.process().wait_for_exit(kWineWait), 0) << first.output();
    EXPECT_EQ(second.process().wait_for_exit(kWineWait), 0) << second.output();
    EXPECT_EQ(copies(), 0);
}

// One way to make start-up fail. The fault is arranged in a desktop of the case's own, and the
// same message part must turn up in both places where the program reports the error.
struct StartupErrorCase {
    const char* name;
    // Puts the fault in place before the start.
    std::function<void(const XSession&, const WinePrefix&)> arrange;
    // Part of the message on standard error and in the message box.
    const char* message;
};

TEST(WineStartupErrors, EndWithStatusOneAfterTheirMessageBox) {
    const std::vector<StartupErrorCase> cases = {
        {"a directory where the database should be",
         [](const XSession&, const WinePrefix& prefix) {
             // A directory cannot be opened as an SQLite file. The call also creates the parent
             // folders, which a fresh prefix does not have yet.
             std::filesystem::create_directories(database_file(prefix));
         },
         "cannot open the database"},
        {"a settings file that is not JSON",
         [](const XSession& session, const WinePrefix&) {
             // The text breaks off after the colon, so parsing fails. The message is expected to
             // name the file, which tells the user what to repair.
             std::ofstream(session.dirs().work_dir() / kSettingsFile) << R"({"hotkey": )";
         },
         kSettingsFile},
    };
    for (const StartupErrorCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Built inside the loop, so a fault arranged for one case cannot reach the next.
        WineDesktop desktop;
        XSession& session = desktop.session();
        WinePrefix& prefix = desktop.prefix();
        c.arrange(session, prefix);
        // wine reports each message box's text on its msgbox channel.
        WinePathwick app(session, prefix, {}, "-all,trace+msgbox");

        // The message box has the same title as the main window; the checks on its text below tell
        // the two apart.
        const auto box = app.wait_for_window(kProgramTitle);
        ASSERT_TRUE(box) << "no message box\n" << app.output();
        EXPECT_TRUE(app.process().running()) << "the program did not wait for the box";
        // Read while the box is still open, so the error must have been written before the user
        // answers it.
        const std::string err = app.process().stderr_text();
        const std::string stderr_line = line_with(err, "pathwick: ");
        // line_with returns an empty string when no line has the marker, so a message that was not
        // written fails the checks below, which then print the whole output.
        const std::string box_text = line_with(err, "MSGBOX_OnInit L\"pathwick could not start.");
        EXPECT_NE(stderr_line.find(c.message), std::string::npos) << err;
        EXPECT_NE(box_text.find(c.message), std::string::npos) << err;
        // With a limit of zero this does not wait for an icon to appear: by the time the box is
        // up, there must be none.
        EXPECT_FALSE(app.wait_for_tray_icon(milliseconds(0)));

        app.activate(*box);
        session.key("Return");
        // Status 1 tells a failed start from the 0 of a normal exit, and it comes only once the
        // box has been answered.
        EXPECT_EQ(app.process().wait_for_exit(kWineWait), 1) << app.output();
    }
}

}  // namespace
}  // namespace pathwick::testkit
