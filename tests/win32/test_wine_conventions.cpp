// The Windows program keeps Windows' conventions, under wine: a program or
// batch file it opens runs in its own folder, a path the shell cannot open
// gets the shell's reason, another spelling of a stored path is that path,
// the command line answers in the console it was typed in, "Open Containing
// Folder" shows the file in Explorer, and the program carries its version and
// manifest.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/fixture_db.h"
#include "wine_pathwick.h"

namespace pathwick::testkit {
namespace {

void write_file(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Stores notes for `paths` (as Windows names them) before the program starts.
void store_paths(const WinePrefix& prefix, const std::vector<std::string>& paths) {
    FixtureDb db(database_file(prefix));
    db.create_schema();
    for (const std::string& path : paths) {
        db.exec("INSERT INTO notes (file_path, note_text) VALUES ('" + path + "', 'kept')");
    }
}

std::vector<std::string> stored_notes(const WinePrefix& prefix) {
    FixtureDb db(database_file(prefix));
    return db.rows("SELECT file_path, note_text FROM notes ORDER BY id");
}

class WineConventions : public ::testing::Test {
  protected:
    // The program, started with its window shown and focused.
    WinePathwick& start_shown() {
        app_.emplace(session_, prefix_);
        EXPECT_TRUE(app_->wait_for_tray_icon()) << app_->output();
        EXPECT_TRUE(app_->show_main_window()) << app_->output();
        return *app_;
    }

    WineDesktop desktop_;
    XSession& session_ = desktop_.session();
    WinePrefix& prefix_ = desktop_.prefix();
    std::optional<WinePathwick> app_;
};

TEST_F(WineConventions, AnOpenedBatchFileRunsInItsOwnFolder) {
    const std::filesystem::path jobs = prefix_.path() / "drive_c" / "data" / "jobs";
    write_file(jobs / "where.bat", "@cd > here.txt\r\n");
    store_paths(prefix_, {prefix_.windows_path(jobs / "where.bat")});
    WinePathwick& app = start_shown();
    if (HasFailure()) return;

    app.find_and_open("where.bat");
    ASSERT_TRUE(wait_until([&] { return !read_text_file(jobs / "here.txt").empty(); }, kWineWait))
        << "the batch file did not run\n"
        << app.output();
    EXPECT_EQ(read_text_file(jobs / "here.txt"), prefix_.windows_path(jobs) + "\r\n");
    EXPECT_FALSE(std::filesystem::exists(session_.dirs().work_dir() / "here.txt"));
}

// A file type with no program, and a path past Windows' 260 characters: the
// "Error" box and the printed line give the shell's reason.
TEST_F(WineConventions, APathTheShellCannotOpenGetsTheShellsReason) {
    const std::filesystem::path data = prefix_.path() / "drive_c" / "data";
    const std::filesystem::path no_program = data / "plain.zzq";
    std::filesystem::path long_path = data;
    for (int level = 0; level < 6; ++level) long_path /= std::string(40, 'a' + level);
    long_path /= "far-down.zzq";
    write_file(no_program, "x");
    write_file(long_path, "x");
    ASSERT_GT(prefix_.windows_path(long_path).size(), 260u);
    store_paths(prefix_, {prefix_.windows_path(no_program), prefix_.windows_path(long_path)});
    WinePathwick& app = start_shown();
    if (HasFailure()) return;

    // The shell's reasons in wine's words: ERROR_NO_ASSOCIATION, and
    // ERROR_FILE_NOT_FOUND for the long path, with the program's note on its
    // length.
    const struct {
        const char* typed;
        std::string printed;  // the line on standard output
    } cases[] = {
        {"plain.zzq", "Error in on_double_click: No associated application."},
        {"far-down", "Error in on_double_click: File not found. (the path has " +
                         std::to_string(prefix_.windows_path(long_path).size()) +
                         " characters; many Windows programs open no path longer than 259)"},
    };
    bool first = true;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        const auto main = app.wait_for_window(kProgramTitle);
        ASSERT_TRUE(main);
        app.activate(*main);
        ASSERT_TRUE(app.wait_until_active(*main));
        if (!first) session_.key("Escape");  // clears the find field of the case before
        first = false;
        app.find_and_open(c.typed);
        const auto box = app.wait_for_window("Error");
        ASSERT_TRUE(box) << "no \"Error\" box\n" << app.output();
        EXPECT_TRUE(wait_until([&] {
            return app.process().stdout_text().find(c.printed + "\r\n") != std::string::npos;
        })) << app.output();
        ASSERT_TRUE(app.close_box(*box));
    }
}

// "Open Containing Folder": Explorer's window of the file's folder. (Wine's
// shell has no SHOpenFolderAndSelectItems; its Explorer gets /select.)
TEST_F(WineConventions, OpenContainingFolderShowsTheFolderInExplorer) {
    const std::filesystem::path folder = prefix_.path() / "drive_c" / "data" / "Reports 2026";
    // A type with no program: Enter in the find field selects the row and
    // opens it, and the "Error" box is all that comes of it.
    write_file(folder / "plan a.zzq", "x");
    store_paths(prefix_, {prefix_.windows_path(folder / "plan a.zzq")});
    WinePathwick& app = start_shown();
    if (HasFailure()) return;

    app.find_and_open("plan a");
    const auto box = app.wait_for_window("Error");
    ASSERT_TRUE(box) << app.output();
    ASSERT_TRUE(app.close_box(*box));
    // From the find field back to the tree, and the selected row's menu.
    session_.key("shift+Tab");
    session_.key("Menu");
    std::this_thread::sleep_for(milliseconds(1000));
    session_.key("Down Down Return");
    const auto explorer_window = [&] {
        for (const WindowInfo& window : session_.x().window_tree()) {
            if (window.viewable && window.title == "Reports 2026" &&
                window.class_instance == "explorer.exe") {
                return true;
            }
        }
        return false;
    };
    EXPECT_TRUE(wait_until(explorer_window, kWineWait)) << app.output();
    EXPECT_FALSE(app.window("Error")) << app.output();
}

// Windows names one file by either separator and in any case: the note
// command finds the stored row, and no second row is made.
TEST_F(WineConventions, AnotherSpellingOfAStoredPathEditsItsNote) {
    const std::filesystem::path data = prefix_.path() / "drive_c" / "data";
    write_file(data / "plain.txt", "x");
    write_file(data / "Ünïcødé.txt", "x");
    {
        FixtureDb db(database_file(prefix_));
        db.create_schema();
        db.exec(
            "INSERT INTO notes (file_path, note_text) VALUES "
            "('C:/data/plain.txt', 'first'), ('C:\\data\\Ünïcødé.txt', 'second')");
    }
    WinePathwick& app = start_shown();
    if (HasFailure()) return;

    for (const char* spelling : {"c:/DATA/PLAIN.TXT", "c:\\DATA\\ÜNÏCØDÉ.TXT"}) {
        SCOPED_TRACE(spelling);
        Process& note = prefix_.start({windows_program().string(), "--note", spelling});
        EXPECT_EQ(note.wait_for_exit(kWineWait), 0) << note.stderr_text();
        const auto editor = app.wait_for_window("Edit Note");
        ASSERT_TRUE(editor) << app.output();
        app.activate(*editor);
        ASSERT_TRUE(app.wait_until_active(*editor));
        app.type_into_note_dialog_and_save(*editor, " again");
        ASSERT_TRUE(app.wait_until_no_window("Edit Note"));
    }
    EXPECT_EQ(stored_notes(prefix_),
              (std::vector<std::string>{"C:/data/plain.txt|first again",
                                        "C:\\data\\Ünïcødé.txt|second again"}));
}

// The spellings Windows gives one path: its short 8.3 name, and a folder
// typed in a console with its backslash before the closing quote (which
// Windows' rule reads as a quote kept in the word). Each --note opens the
// stored path's note; none makes a second note.
TEST_F(WineConventions, EachWindowsSpellingOfAPathOpensItsOneNote) {
    const std::filesystem::path data = prefix_.path() / "drive_c" / "data";
    write_file(data / "A long folder name" / "plain.txt", "x");
    std::filesystem::create_directories(data / "Dir");
    {
        FixtureDb db(database_file(prefix_));
        db.create_schema();
        db.exec(
            "INSERT INTO notes (file_path, note_text) VALUES "
            "('C:/data/A long folder name/plain.txt', 'first'), ('C:/data/Dir', 'second')");
    }
    const CommandResult short_name =
        prefix_.run_program({shell_stand_in().string(), "short",
                             prefix_.windows_path(data / "A long folder name" / "plain.txt")});
    ASSERT_EQ(short_name.status, 0) << short_name.err;
    std::string short_path = short_name.out.substr(0, short_name.out.find_first_of("\r\n"));
    ASSERT_NE(short_path.find('~'), std::string::npos) << short_path;
    WinePathwick& app = start_shown();
    if (HasFailure()) return;

    const std::filesystem::path screen = session_.dirs().work_dir() / "console.txt";
    // The console's quotes go round each word as typed ("C:\data\Dir\").
    for (const std::string& typed : {short_path, std::string("C:\\data\\Dir\\")}) {
        SCOPED_TRACE(typed);
        const CommandResult note =
            prefix_.run_program({shell_stand_in().string(), "console", prefix_.windows_path(screen),
                                 prefix_.windows_path(windows_program()), "--note", typed});
        EXPECT_EQ(note.status, 0) << read_text_file(screen);
        const auto editor = app.wait_for_window("Edit Note");
        ASSERT_TRUE(editor) << app.output();
        app.activate(*editor);
        ASSERT_TRUE(app.wait_until_active(*editor));
        app.type_into_note_dialog_and_save(*editor, " again");
        ASSERT_TRUE(app.wait_until_no_window("Edit Note"));
    }
    EXPECT_EQ(stored_notes(prefix_),
              (std::vector<std::string>{"C:/data/A long folder name/plain.txt|first again",
                                        "C:/data/Dir|second again"}));
}

// Explorer passes a file dropped on the program as a bare argument, with no
// console to print to: the refusal comes in a box.
TEST_F(WineConventions, AnArgumentWithNoConsoleIsRefusedInABox) {
    const std::filesystem::path file = prefix_.path() / "drive_c" / "data" / "dropped.txt";
    write_file(file, "x");
    // wine reports each message box's text on its msgbox channel.
    Process& dropped = prefix_.start({shell_stand_in().string(), "drop",
                                      prefix_.windows_path(windows_program()),
                                      prefix_.windows_path(file)},
                                     {}, "-all,trace+msgbox");
    std::optional<WindowInfo> box;
    ASSERT_TRUE(wait_until(
        [&] {
            for (const int pid : prefix_.running("pathwick.exe")) {
                const auto windows = visible_windows(session_.x(), pid, kProgramTitle);
                if (!windows.empty()) {
                    box = windows.front();
                    return true;
                }
            }
            return false;
        },
        kWineWait))
        << dropped.stderr_text();
    session_.run({"xdotool", "windowactivate", "--sync", std::to_string(box->id)});
    session_.key("Return");
    EXPECT_EQ(dropped.wait_for_exit(kWineWait), 2) << dropped.stderr_text();
    const std::string err = dropped.stderr_text();
    // (wine doubles the backslashes of the path it reports.)
    EXPECT_NE(err.find("MSGBOX_OnInit L\"Unexpected argument 'C:"), std::string::npos) << err;
    EXPECT_NE(err.find("dropped.txt'."), std::string::npos) << err;
}

// A console starts a GUI-subsystem program with no standard handles; what
// the command line prints must still show in that console.
TEST_F(WineConventions, TheCommandLineAnswersInTheConsoleItWasTypedIn) {
    const struct {
        const char* option;
        int status;
        const char* shown;
    } cases[] = {
        {"--help", 0, "Usage: pathwick [options] [--note PATH... [--text TEXT]]\n"},
        {"--version", 0, "pathwick " PATHWICK_VERSION "\n"},
        {"/?", 0, "Usage: pathwick [options] [--note PATH... [--text TEXT]]\n"},
        {"--bogus", 2, "pathwick: Unknown option '--bogus'.\nTry 'pathwick --help'.\n"},
    };
    const std::filesystem::path screen = session_.dirs().work_dir() / "console.txt";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.option);
        std::filesystem::remove(screen);
        const CommandResult run =
            prefix_.run_program({shell_stand_in().string(), "console", prefix_.windows_path(screen),
                                 prefix_.windows_path(windows_program()), c.option});
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_EQ(read_text_file(screen).rfind(c.shown, 0), 0u) << read_text_file(screen);
    }
}

TEST_F(WineConventions, TheProgramCarriesItsVersionAndManifest) {
    const CommandResult run = prefix_.run_program(
        {shell_stand_in().string(), "resources", prefix_.windows_path(windows_program())});
    ASSERT_EQ(run.status, 0) << run.err;
    for (const std::string line :
         {"CompanyName=Tessilune", "ProductName=pathwick",
          "FileDescription=pathwick: notes about files and folders",
          "ProductVersion=" PATHWICK_VERSION, "OriginalFilename=pathwick.exe"}) {
        EXPECT_NE(run.out.find(line + "\r\n"), std::string::npos) << line << "\n" << run.out;
    }
    for (const std::string setting :
         {"<dpiAwareness xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">"
          "PerMonitorV2</dpiAwareness>",
          "name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\"",
          "<activeCodePage xmlns=\"http://schemas.microsoft.com/SMI/2019/WindowsSettings\">UTF-8"
          "</activeCodePage>"}) {
        EXPECT_NE(run.out.find(setting), std::string::npos) << setting << "\n" << run.out;
    }
}

}  // namespace
}  // namespace pathwick::testkit
