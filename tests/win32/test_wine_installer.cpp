// The installer, pathwick-VERSION-setup.exe, under wine as a user runs it
// silently: what it puts where, the program started as its shortcut starts
// it, the Explorer entry, autostart on and off, and the uninstaller, which
// ends the running copy and keeps the notes and settings.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "shell_link.h"
#include "support/fixture_db.h"
#include "wine_pathwick.h"

namespace pathwick::testkit {
namespace {

// Runs the built setup program silently in a wine prefix and checks what it leaves on disk, in the
// shortcuts and in the registry. Each test calls install() first, since the rest depends on the
// files it puts down, then start_from() brings up the installed program the way a shortcut would.
// That running copy lives in the fixture's app_, so a later installer or uninstaller run finds it
// still there to end. Processes stop and folders vanish with some delay, so such checks poll with
// a time limit, while files and registry keys are read directly.
constexpr const char* kUninstallKey =
    "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\pathwick";
// Under Classes, the * key applies to files of every type and the Directory key to folders, so the
// menu entry needs both.
constexpr const char* kFileEntryKey = "HKCU\\Software\\Classes\\*\\shell\\pathwick.note";
constexpr const char* kFolderEntryKey = "HKCU\\Software\\Classes\\Directory\\shell\\pathwick.note";
// Written before uninstalling and compared character for character afterwards, so any rewrite of
// the file shows up, not just its removal.
constexpr const char* kSettings = R"({"hotkey": "alt+j"})";

// "C:\path\program.exe" /S as the uninstall entry gives it: the quoted program, then words.
std::vector<std::string> words_of(const std::string& command_line) {
    std::vector<std::string> words;
    std::size_t at = 0;
    while (at < command_line.size()) {
        if (command_line[at] == ' ') {
            ++at;
        } else if (command_line[at] == '"') {
            const std::size_t end = command_line.find('"', at + 1);
            words.push_back(command_line.substr(at + 1, end - at - 1));
            at = end + 1;
        } else {
            // The last word has no space after it, so find gives npos; the minimum turns that into
            // the end of the line, and the loop stops there.
            const std::size_t end = std::min(command_line.find(' ', at), command_line.size());
            words.push_back(command_line.substr(at, end - at));
            at = end;
        }
    }
    return words;
}

class WineInstaller : public ::testing::Test {
  protected:
    // A failed ASSERT returns from this helper alone, not from the test that called it. Callers
    // therefore wrap the call in ASSERT_NO_FATAL_FAILURE, or they would go on without an
    // installation.
    void install(const std::vector<std::string>& options = {}) {
        std::vector<std::string> command = {windows_setup().string(), "/S"};
        command.insert(command.end(), options.begin(), options.end());
        const CommandResult run = prefix_.run_program(command);
        ASSERT_EQ(run.status, 0) << run.out << run.err;
    }

    std::filesystem::path program_folder() const {
        return prefix_.local_app_data() / "Programs" / "pathwick";
    }
    std::filesystem::path installed_program() const { return program_folder() / "pathwick.exe"; }
    std::filesystem::path menu_shortcut() const {
        return prefix_.start_menu_programs() / "pathwick.lnk";
    }
    // Windows starts what lies in the StartUp folder when the user logs in, so autostart is on
    // exactly when this file exists.
    std::filesystem::path startup_shortcut() const {
        return prefix_.start_menu_programs() / "StartUp" / "pathwick.lnk";
    }

    // The installed program, started as `shortcut` starts it: its target,
    // its arguments, in its "Start in" folder.
    WinePathwick& start_from(const std::filesystem::path& shortcut) {
        // Only the arguments come from the link; program and folder are the expected ones, which
        // the first test compares with the link's own. The arguments are passed on as one word,
        // which fits the single --show or nothing at all.
        const auto link = read_shell_link(shortcut);
        EXPECT_TRUE(link) << shortcut;
        std::vector<std::string> arguments;
        if (link && !link->arguments.empty()) arguments.push_back(link->arguments);
        // emplace destroys the WinePathwick of an earlier start before it builds the new one, so a
        // reference from a previous call must not be used after this.
        app_.emplace(session_, prefix_, installed_program(), arguments, data_folder(prefix_));
        return *app_;
    }

    bool no_copy_runs() {
        return wait_until([&] { return prefix_.running("pathwick.exe").empty(); }, kWineWait);
    }

    // How many copies listen on sockets of their own: each holds a lock
    // file in the user's temporary folder while it runs.
    std::size_t copies_listening() const {
        const std::filesystem::path temporary =
            prefix_.local_app_data().parent_path().parent_path() / "Temp";
        std::size_t count = 0;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(temporary, error)) {
            const std::string name = entry.path().filename().string();
            if (name.rfind("pathwick-copy-", 0) == 0 && entry.path().extension() == ".lock")
                ++count;
        }
        return count;
    }

    // The first copy from the Start menu, and a second started by hand
    // while it runs (a copy of its own, listening only on its own socket).
    void start_two_copies() {
        WinePathwick& first = start_from(menu_shortcut());
        ASSERT_TRUE(first.wait_for_tray_icon()) << first.output();
        second_.emplace(session_, prefix_, installed_program(), std::vector<std::string>{},
                        data_folder(prefix_));
        ASSERT_TRUE(wait_until([&] { return copies_listening() == 2; }, kWineWait))
            << second_->output();
        ASSERT_EQ(prefix_.running("pathwick.exe").size(), 2u);
    }

    // The installed program file made different from the one the installer
    // carries (a PE file runs with bytes after its end): an update that
    // replaced it makes it the same again.
    void mark_installed_program() {
        std::ofstream(installed_program(), std::ios::binary | std::ios::app) << "not updated";
    }
    bool program_was_replaced() const {
        return std::filesystem::file_size(installed_program()) ==
               std::filesystem::file_size(windows_program());
    }

    // A silent uninstall as "Apps & features" runs it, waited for to its end:
    // it goes on from a copy of itself in the temporary folder.
    void uninstall_silently() {
        const auto uninstall = prefix_.registry_value(kUninstallKey, "QuietUninstallString");
        ASSERT_TRUE(uninstall);
        const CommandResult run = prefix_.run_program(words_of(*uninstall));
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(wait_until([&] { return prefix_.running("Au_.exe").empty(); }, kWineWait));
    }

    WineDesktop desktop_;
    XSession& session_ = desktop_.session();
    WinePrefix& prefix_ = desktop_.prefix();
    std::optional<WinePathwick> app_;
    std::optional<WinePathwick> second_;
};

TEST_F(WineInstaller, InstallsForTheUserWithShortcutsThatStartInTheDataFolder) {
    ASSERT_NO_FATAL_FAILURE(install({"/AUTOSTART"}));

    for (const char* file : {"pathwick.exe", "pathwick_icon.ico", "Qt6Core.dll",
                             "platforms/qwindows.dll", "imageformats/qico.dll", "uninstall.exe"}) {
        EXPECT_TRUE(std::filesystem::is_regular_file(program_folder() / file)) << file;
    }
    // Nothing on Windows uses the session bus.
    EXPECT_FALSE(std::filesystem::exists(program_folder() / "Qt6DBus.dll"));
    const std::string program = prefix_.windows_path(installed_program());
    const std::string data = prefix_.windows_path(data_folder(prefix_));
    const struct {
        std::filesystem::path file;
        const char* arguments;
    } shortcuts[] = {{menu_shortcut(), "--show"}, {startup_shortcut(), ""}};
    for (const auto& shortcut : shortcuts) {
        SCOPED_TRACE(shortcut.file);
        const auto link = read_shell_link(shortcut.file);
        ASSERT_TRUE(link);
        EXPECT_EQ(link->target, program);
        EXPECT_EQ(link->arguments, shortcut.arguments);
        EXPECT_EQ(link->working_directory, data);
    }

    EXPECT_EQ(prefix_.registry_value(kUninstallKey, "DisplayName"), "pathwick");
    EXPECT_EQ(prefix_.registry_value(kUninstallKey, "Publisher"), "Tessilune");
    EXPECT_EQ(prefix_.registry_value(kUninstallKey, "DisplayVersion"), PATHWICK_VERSION);
    for (const char* key : {kFileEntryKey, kFolderEntryKey}) {
        SCOPED_TRACE(key);
        EXPECT_EQ(prefix_.registry_value(key), "Add pathwick Note");
        EXPECT_EQ(prefix_.registry_value(std::string(key) + "\\command"),
                  "\"" + program + "\" --note \"%1\"");
    }

    // Started from the Start menu: shown, docked, in the data folder.
    WinePathwick& app = start_from(menu_shortcut());
    EXPECT_TRUE(app.wait_for_tray_icon()) << app.output();
    EXPECT_TRUE(app.wait_for_window(kProgramTitle)) << app.output();
    const std::vector<int> running = prefix_.running("pathwick.exe");
    ASSERT_EQ(running.size(), 1u);
    EXPECT_EQ(std::filesystem::read_symlink("/proc/" + std::to_string(running[0]) + "/cwd"),
              data_folder(prefix_));
}

// Explorer's "Add pathwick Note" on a file and on a folder runs the entry's
// command, which hands the path to the running copy.
TEST_F(WineInstaller, TheExplorerEntryOpensTheNoteInTheRunningCopy) {
    ASSERT_NO_FATAL_FAILURE(install());
    // drive_c is the prefix's C: drive, so these items have plain Windows paths such as
    // C:\data\two words.
    const std::filesystem::path data = prefix_.path() / "drive_c" / "data";
    std::filesystem::create_directories(data / "two words");
    // The name has letters outside ASCII as well as a space, so a wrong conversion anywhere
    // between the shell, the running copy and the database changes the stored path.
    std::ofstream(data / "Ünïcødé plan.txt") << "x";
    WinePathwick& app = start_from(menu_shortcut());
    ASSERT_TRUE(app.wait_for_tray_icon()) << app.output();

    std::vector<std::string> expected;
    for (const std::filesystem::path& item : {data / "Ünïcødé plan.txt", data / "two words"}) {
        SCOPED_TRACE(item);
        const CommandResult chosen = prefix_.run_program(
            {shell_stand_in().string(), "verb", "pathwick.note", prefix_.windows_path(item)});
        EXPECT_EQ(chosen.status, 0) << chosen.err;
        const auto editor = app.wait_for_window("Edit Note");
        ASSERT_TRUE(editor) << app.output();
        app.activate(*editor);
        ASSERT_TRUE(app.wait_until_active(*editor));
        app.type_into_note_dialog_and_save(*editor, "from Explorer");
        // Both rounds use the same window title. Without this wait the second round could pick up
        // the first dialog while it is still closing.
        ASSERT_TRUE(app.wait_until_no_window("Edit Note"));
        // Qt names the path with forward slashes, as the pickers do.
        std::string stored = prefix_.windows_path(item);
        // C:\data\two words is expected in the database as C:/data/two words.
        std::replace(stored.begin(), stored.end(), '\\', '/');
        expected.push_back(stored + "|from Explorer");
    }
    FixtureDb db(database_file(prefix_));
    // Ordering by id gives the rows in the order they were saved, which is the order expected was
    // filled in.
    EXPECT_EQ(db.rows("SELECT file_path, note_text FROM notes ORDER BY id"), expected);
}

// Explorer runs the entry's command once for each of several files chosen
// together, all at once, each in the folder it shows. With no copy running,
// one of them becomes the copy, in the data folder, and the others hand
// their paths to it: one copy, every note opened.
TEST_F(WineInstaller, FiveFilesFromExplorerAtOnceOpenInOneCopy) {
    ASSERT_NO_FATAL_FAILURE(install());
    const std::filesystem::path folder = prefix_.path() / "drive_c" / "data" / "five";
    std::filesystem::create_directories(folder);
    const auto command = prefix_.registry_value(std::string(kFileEntryKey) + "\\command");
    ASSERT_TRUE(command);
    const std::vector<std::string> words = words_of(*command);
    ASSERT_GT(words.size(), 1u) << *command;

    std::vector<std::string> expected;
    std::vector<std::unique_ptr<WinePathwick>> starts;
    for (int i = 0; i < 5; ++i) {
        const std::filesystem::path file = folder / ("part " + std::to_string(i) + ".txt");
        std::ofstream(file) << "x";
        std::string stored = prefix_.windows_path(file);
        std::vector<std::string> arguments(words.begin() + 1, words.end());
        for (std::string& word : arguments) {
            if (word == "%1") word = stored;
        }
        std::replace(stored.begin(), stored.end(), '\\', '/');
        expected.push_back(stored + "|noted");
        starts.push_back(std::make_unique<WinePathwick>(session_, prefix_, installed_program(),
                                                        arguments, folder));
    }
    const auto running = [&] {
        std::vector<WinePathwick*> still;
        for (const auto& start : starts) {
            if (start->process().running()) still.push_back(start.get());
        }
        return still;
    };
    ASSERT_TRUE(wait_until([&] { return running().size() <= 1; }, kWineWait * 3))
        << running().size() << " copies run";
    ASSERT_EQ(running().size(), 1u) << "the copy that opened the notes has ended";
    WinePathwick& app = *running().front();
    for (const auto& start : starts) {
        if (start.get() != &app) {
            EXPECT_EQ(start->process().exit_status(), 0) << start->output();
        }
    }
    ASSERT_EQ(prefix_.running("pathwick.exe").size(), 1u);
    // The editors come one after another; each is told from the last by its window.
    std::optional<WindowInfo> last;
    for (int i = 0; i < 5; ++i) {
        std::optional<WindowInfo> editor;
        ASSERT_TRUE(wait_until(
            [&] {
                editor = app.window("Edit Note");
                return editor && (!last || editor->id != last->id);
            },
            kWineWait))
            << "editor " << i + 1 << " of 5 did not open\n"
            << app.output();
        app.activate(*editor);
        ASSERT_TRUE(app.wait_until_active(*editor));
        app.type_into_note_dialog_and_save(*editor, "noted");
        last = editor;
    }
    ASSERT_TRUE(app.wait_until_no_window("Edit Note"));
    FixtureDb db(database_file(prefix_));
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(db.rows("SELECT file_path, note_text FROM notes ORDER BY file_path"), expected);

    // It works in the data folder, not in the folder Explorer showed: the
    // setting goes there (wine keeps a program's current folder to itself,
    // so /proc cannot tell).
    const auto main = app.wait_for_window(kProgramTitle);
    ASSERT_TRUE(main);
    app.activate(*main);
    ASSERT_TRUE(app.wait_until_active(*main));
    app.type_hotkey("ctrl+alt+k");
    app.press_button("Set Hotkey");
    const auto box = app.wait_for_window("Hotkey Set");
    ASSERT_TRUE(box) << app.output();
    ASSERT_TRUE(app.close_box(*box));
    EXPECT_EQ(read_text_file(data_folder(prefix_) / "pathwick_settings.json"),
              R"({"hotkey": "ctrl+alt+k"})");
    EXPECT_FALSE(std::filesystem::exists(folder / "pathwick_settings.json"));
}

// Explorer's entry has no console to print to: a request it cannot hand
// over (the running copy is stopped) is told in a box, and the note is
// not silently lost.
TEST_F(WineInstaller, ARequestFromExplorerThatCannotBeHandedOverIsToldInABox) {
    ASSERT_NO_FATAL_FAILURE(install());
    const std::filesystem::path file = prefix_.path() / "drive_c" / "data" / "plan.txt";
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << "x";
    WinePathwick& app = start_from(menu_shortcut());
    ASSERT_TRUE(app.wait_for_tray_icon()) << app.output();
    app.process().send_signal(SIGSTOP);

    // wine reports each message box's text on its msgbox channel.
    Process& chosen = prefix_.start(
        {shell_stand_in().string(), "verb", "pathwick.note", prefix_.windows_path(file)}, {},
        "-all,trace+msgbox");
    std::optional<WindowInfo> box;
    const bool shown = wait_until(
        [&] {
            for (const int pid : prefix_.running("pathwick.exe")) {
                if (pid == app.process().pid()) continue;
                const auto windows = visible_windows(session_.x(), pid, kProgramTitle);
                if (!windows.empty()) {
                    box = windows.front();
                    return true;
                }
            }
            return false;
        },
        kWineWait * 2);
    app.process().send_signal(SIGCONT);
    ASSERT_TRUE(shown) << "no box\n" << chosen.stderr_text();
    session_.run({"xdotool", "windowactivate", "--sync", std::to_string(box->id)});
    session_.key("Return");
    EXPECT_EQ(chosen.wait_for_exit(kWineWait), 1) << chosen.stderr_text();
    // The program's own standard error goes nowhere; wine's report of the box
    // comes through the stand-in's.
    const std::string err = chosen.stderr_text();
    EXPECT_NE(err.find("MSGBOX_OnInit L\"the running pathwick did not answer within 5 seconds; "
                       "it may be busy or hung"),
              std::string::npos)
        << err;
}

// An update ends every copy, the first and one started by hand while it
// ran, replaces the program, starts it again as autostart does, and keeps
// autostart as the user chose it.
TEST_F(WineInstaller, AnUpdateEndsEveryCopyAndStartsTheProgramAgain) {
    ASSERT_NO_FATAL_FAILURE(install({"/AUTOSTART"}));
    mark_installed_program();
    ASSERT_NO_FATAL_FAILURE(start_two_copies());
    const std::vector<int> before = prefix_.running("pathwick.exe");

    ASSERT_NO_FATAL_FAILURE(install());
    EXPECT_TRUE(program_was_replaced());
    EXPECT_TRUE(std::filesystem::exists(startup_shortcut())) << "a silent update took autostart";
    std::vector<int> now;
    ASSERT_TRUE(wait_until(
        [&] {
            now = prefix_.running("pathwick.exe");
            return now.size() == 1 &&
                   std::find(before.begin(), before.end(), now[0]) == before.end();
        },
        kWineWait))
        << now.size() << " copies run after the update";
    // Started again as the Startup shortcut starts it: in the data folder, with its icon.
    EXPECT_EQ(std::filesystem::read_symlink("/proc/" + std::to_string(now[0]) + "/cwd"),
              data_folder(prefix_));
    EXPECT_TRUE(app_->wait_for_tray_icon());
}

// A copy that does not answer (stopped here) is not ended: the update says
// so, exits 2 and leaves the program as it was; the uninstaller removes
// nothing, its entry included.
TEST_F(WineInstaller, ACopyThatCannotBeEndedStopsTheUpdateAndTheUninstall) {
    ASSERT_NO_FATAL_FAILURE(install());
    mark_installed_program();
    ASSERT_NO_FATAL_FAILURE(start_two_copies());
    second_->process().send_signal(SIGSTOP);

    const CommandResult update = prefix_.run_program({windows_setup().string(), "/S"});
    EXPECT_EQ(update.status, 2) << update.out << update.err;
    EXPECT_FALSE(program_was_replaced());
    EXPECT_TRUE(second_->process().running());

    uninstall_silently();
    EXPECT_TRUE(std::filesystem::is_regular_file(installed_program()));
    EXPECT_TRUE(std::filesystem::is_regular_file(program_folder() / "Qt6Core.dll"));
    EXPECT_TRUE(prefix_.registry_has_key(kUninstallKey));
    EXPECT_TRUE(std::filesystem::exists(menu_shortcut()));
    second_->process().send_signal(SIGCONT);
    EXPECT_TRUE(second_->process().running());
}

// A note being typed when an update or uninstall comes: the copy is not
// ended, the text stays in its editor, and the installer stops (exit 2);
// once the note is saved, the update goes through.
TEST_F(WineInstaller, ANoteBeingTypedStopsTheUpdateAndIsKept) {
    ASSERT_NO_FATAL_FAILURE(install());
    const std::filesystem::path file = prefix_.path() / "drive_c" / "data" / "plan.txt";
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << "x";
    WinePathwick& app = start_from(menu_shortcut());
    ASSERT_TRUE(app.wait_for_tray_icon()) << app.output();
    Process& note =
        prefix_.start({installed_program().string(), "--note", prefix_.windows_path(file)});
    EXPECT_EQ(note.wait_for_exit(kWineWait), 0) << note.stderr_text();
    const auto editor = app.wait_for_window("Edit Note");
    ASSERT_TRUE(editor) << app.output();
    app.activate(*editor);
    ASSERT_TRUE(app.wait_until_active(*editor));
    // The editor opens with its text box focused.
    session_.type_text("typed before the update");
    mark_installed_program();

    const CommandResult update = prefix_.run_program({windows_setup().string(), "/S"});
    EXPECT_EQ(update.status, 2) << update.out << update.err;
    EXPECT_FALSE(program_was_replaced());
    uninstall_silently();
    EXPECT_TRUE(prefix_.registry_has_key(kUninstallKey));
    ASSERT_TRUE(app.process().running());
    ASSERT_TRUE(app.window("Edit Note"));

    app.activate(*editor);
    ASSERT_TRUE(app.wait_until_active(*editor));
    app.type_into_note_dialog_and_save(*editor, "");
    ASSERT_TRUE(app.wait_until_no_window("Edit Note"));
    std::string stored = prefix_.windows_path(file);
    std::replace(stored.begin(), stored.end(), '\\', '/');
    {
        FixtureDb db(database_file(prefix_));
        EXPECT_EQ(db.rows("SELECT file_path, note_text FROM notes"),
                  std::vector<std::string>{stored + "|typed before the update"});
    }
    // Saved: nothing holds the copy any more.
    const CommandResult quit = prefix_.run_program({installed_program().string(), "--quit"});
    EXPECT_EQ(quit.status, 0) << quit.err;
    ASSERT_NO_FATAL_FAILURE(install());
    EXPECT_TRUE(program_was_replaced());
}

TEST_F(WineInstaller, AutostartGoesOffAgainAndTheUninstallerKeepsTheNotes) {
    ASSERT_NO_FATAL_FAILURE(install({"/AUTOSTART"}));
    ASSERT_TRUE(std::filesystem::exists(startup_shortcut()));
    {
        WinePathwick& app = start_from(startup_shortcut());
        ASSERT_TRUE(app.wait_for_tray_icon()) << app.output();
    }
    // Installing again (an update) with /NOAUTOSTART ends the running copy,
    // starts it again and takes autostart away; the Start menu's shortcut stays.
    ASSERT_NO_FATAL_FAILURE(install({"/NOAUTOSTART"}));
    EXPECT_FALSE(std::filesystem::exists(startup_shortcut()));
    EXPECT_TRUE(read_shell_link(menu_shortcut()));
    WinePathwick& app = *app_;
    ASSERT_TRUE(app.process().wait_for_exit(kWineWait)) << "the installer left the running copy";
    ASSERT_TRUE(wait_until([&] { return prefix_.running("pathwick.exe").size() == 1; }, kWineWait))
        << "it was not started again";
    ASSERT_TRUE(app.wait_for_tray_icon()) << app.output();
    {
        FixtureDb db(database_file(prefix_));
        db.exec("INSERT INTO notes (file_path, note_text) VALUES ('C:\\data\\a.txt', 'kept')");
    }
    std::ofstream(data_folder(prefix_) / "pathwick_settings.json") << kSettings;

    // As "Apps & features" runs it, silently.
    const auto uninstall = prefix_.registry_value(kUninstallKey, "QuietUninstallString");
    ASSERT_TRUE(uninstall);
    const CommandResult run = prefix_.run_program(words_of(*uninstall));
    EXPECT_EQ(run.status, 0) << run.err;
    // The uninstaller runs on from a copy of itself in the temporary folder.
    EXPECT_TRUE(wait_until([&] { return !std::filesystem::exists(program_folder()); }, kWineWait))
        << "the program folder is still there";
    EXPECT_TRUE(no_copy_runs()) << "the uninstaller left the running copy";
    EXPECT_FALSE(std::filesystem::exists(menu_shortcut()));
    for (const char* key : {kUninstallKey, kFileEntryKey, kFolderEntryKey}) {
        EXPECT_FALSE(prefix_.registry_has_key(key)) << key;
    }
    FixtureDb db(database_file(prefix_));
    EXPECT_EQ(db.rows("SELECT file_path, note_text FROM notes"),
              std::vector<std::string>{"C:\\data\\a.txt|kept"});
    EXPECT_EQ(read_text_file(data_folder(prefix_) / "pathwick_settings.json"), kSettings);
}

}  // namespace
}  // namespace pathwick::testkit
