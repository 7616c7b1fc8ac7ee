// Backups and restore on the real program: `--restore` while a copy runs
// (which restores through its own connection and shows the notes) and while
// none does, a wrong file refused with nothing changed, and a daily backup
// that fails said in the window's line, leaving nothing behind, and made
// once its cause is gone.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "desktop_checks.h"
#include "support/file_size_limit.h"
#include "support/fixture_db.h"
#include "support/pathwick_driver.h"

namespace pathwick::testkit {
namespace {

namespace fs = std::filesystem;

constexpr const char* kToday =
    "INSERT INTO notes (note_text, file_path) VALUES ('typed today', '/srv/today.txt');";
// Two ungrouped notes, a group with one and a Current note: with the three
// section rows, seven rows of text.
constexpr const char* kBackedUp =
    "INSERT INTO groups (name) VALUES ('Work');"
    "INSERT INTO notes (note_text, file_path) VALUES ('read first', '/srv/docs/readme.txt'),"
    " ('old photos', '/srv/photos'), ('the plan', '/srv/work/plan.odt');"
    "INSERT INTO file_groups (file_path, group_id) VALUES ('/srv/work/plan.odt', 1);"
    "INSERT INTO Current_notes (note_text) VALUES ('call the bank');";
constexpr int kBackedUpTreeRows = 7;
const std::string kRestored =
    "restored 3 notes, 1 group, 1 group membership and 1 Current note from ";
constexpr const char* kNotes = "SELECT file_path, note_text FROM notes ORDER BY id";
const std::vector<std::string> kBackedUpNotes = {
    "/srv/docs/readme.txt|read first", "/srv/photos|old photos", "/srv/work/plan.odt|the plan"};
const std::string kBackupFailed = "The daily backup failed: ";

void write_database(const fs::path& file, const char* inserts) {
    FixtureDb db(file);
    db.create_schema();
    db.exec(inserts);
}

fs::path backups_of(const XDisplaySession& session) {
    return session.dirs().db_path().parent_path() / "backups";
}

std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
        names.push_back(entry->path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A failing command shows a box too when its standard error is no terminal:
// it is closed as the user would, and the outcome given.
CommandResult run_closing_the_box(XDisplaySession& session, const std::vector<std::string>& words) {
    std::vector<std::string> arguments{pathwick_executable().string()};
    arguments.insert(arguments.end(), words.begin(), words.end());
    ChildProcess& command = session.start(arguments);
    wait_until(
        [&] {
            const auto shown = visible_windows(session.x(), command.pid(), "pathwick");
            if (!shown.empty()) {
                session.click(shown.front().id, shown.front().width / 2, 20);
                session.key("Return");
            }
            return !command.running();
        },
        milliseconds(40000));
    return {command.wait_for_exit().value_or(-1), command.stdout_text(), command.stderr_text()};
}

TEST(Restore, ARunningCopyRestoresThroughItsConnectionAndShowsTheNotes) {
    XDisplaySession session({.screen_width = 1600, .screen_height = 900});
    write_database(session.dirs().db_path(), kToday);
    const fs::path backup = session.dirs().work_dir() / "backup.db";
    write_database(backup, kBackedUp);
    std::ofstream(session.dirs().work_dir() / "notes.json") << "{}\n";
    PathwickProcess app = PathwickProcess::start(session);
    ASSERT_TRUE(app.wait_for_tray_icon()) << app.process().stderr_text();

    // Named from the command's folder, not the running copy's.
    const CommandResult refused = run_closing_the_box(session, {"--restore", "notes.json"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "pathwick: cannot restore " +
                               (session.dirs().work_dir() / "notes.json").string() +
                               ": not a pathwick database: it is no SQLite database\n");
    EXPECT_EQ(FixtureDb(session.dirs().db_path()).rows(kNotes),
              std::vector<std::string>{"/srv/today.txt|typed today"});

    const CommandResult restored = run_closing_the_box(session, {"--restore", "backup.db"});
    EXPECT_EQ(restored.status, 0) << restored.err;
    EXPECT_NE(restored.out.find(kRestored + backup.string() + "\n"), std::string::npos)
        << restored.out;
    EXPECT_EQ(restored.err, "");
    ASSERT_TRUE(app.wait_for_main_window());
    EXPECT_TRUE(wait_until([&] { return app.shown_tree_rows() == kBackedUpTreeRows; }))
        << "rows: " << app.shown_tree_rows().value_or(-1);
    EXPECT_EQ(FixtureDb(session.dirs().db_path()).rows(kNotes), kBackedUpNotes);

    // What was there before is kept, under a name the daily rotation leaves alone.
    std::vector<std::string> kept;
    for (const std::string& name : names_in(backups_of(session))) {
        if (name.starts_with("pathwick-before-restore-")) kept.push_back(name);
    }
    ASSERT_EQ(kept.size(), 1u) << ::testing::PrintToString(names_in(backups_of(session)));
    EXPECT_NE(restored.out.find((backups_of(session) / kept[0]).string()), std::string::npos);
    EXPECT_EQ(FixtureDb(backups_of(session) / kept[0]).rows(kNotes),
              std::vector<std::string>{"/srv/today.txt|typed today"});

    // The running copy goes on with the restored notes.
    EXPECT_TRUE(app.process().running());
    app.choose_from_tray_menu(TrayMenuItem::exit);
    EXPECT_EQ(app.process().wait_for_exit(), 0) << app.process().stderr_text();
}

TEST(Restore, WithNoCopyRunningTheCommandRestoresAndStartsNone) {
    XDisplaySession session;
    write_database(session.dirs().db_path(), kToday);
    const fs::path backup = session.dirs().work_dir() / "backup.db";
    write_database(backup, kBackedUp);

    const CommandResult restored =
        session.run({pathwick_executable().string(), "--restore", backup.string()});
    EXPECT_EQ(restored.status, 0) << restored.err;
    EXPECT_NE(restored.out.find(kRestored + backup.string() + "\n"), std::string::npos)
        << restored.out;
    EXPECT_EQ(FixtureDb(session.dirs().db_path()).rows(kNotes), kBackedUpNotes);
    EXPECT_TRUE(docked_tray_icons(session.x(), "pathwick").empty());

    // The next start shows them.
    PathwickProcess app = PathwickProcess::start_shown(session);
    EXPECT_TRUE(wait_until([&] { return app.shown_tree_rows() == kBackedUpTreeRows; }))
        << "rows: " << app.shown_tree_rows().value_or(-1);
}

// The program with a screen reader's bus, so that the window's lines can be read.
struct ReadableDesktop {
    XDisplaySession session;
    SessionBus bus{session.dirs().root() / "bus", session.environment()};

    ReadableDesktop() { start_accessibility_bus(session, bus); }

    PathwickProcess start() {
        PathwickProcess::Options options;
        options.environment_overrides = {bus.environment_entry(),
                                         "QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1"};
        return PathwickProcess::start(session, options);
    }

    // The labels' texts that a screen reader finds in pathwick's windows.
    std::vector<std::string> labels() {
        std::vector<std::string> environment = session.environment();
        environment.push_back(bus.environment_entry());
        const CommandResult result =
            run_command({"/usr/bin/python3", PATHWICK_ATSPI_TREE, "pathwick"}, environment,
                        session.dirs().root(), milliseconds(30000));
        std::vector<std::string> found;
        std::istringstream lines(result.out);
        for (std::string line; std::getline(lines, line);) {
            const auto at = line.find("label | ");
            if (at != std::string::npos) found.push_back(line.substr(at + 8));
        }
        return found;
    }

    // The window's line about the daily backup, once it shows; empty when none does.
    std::string backup_line(milliseconds timeout = kDefaultWait) {
        std::string line;
        wait_until(
            [&] {
                for (const std::string& label : labels()) {
                    if (label.starts_with(kBackupFailed)) line = label;
                }
                return !line.empty();
            },
            timeout);
        return line;
    }
};

TEST(DailyBackupFailure, IsSaidInTheWindowAndTriedAgainAtTheNextShow) {
    ReadableDesktop desktop;
    XDisplaySession& session = desktop.session;
    write_database(session.dirs().db_path(), kToday);
    // A file where the folder of backups goes.
    std::ofstream(backups_of(session)) << "not a folder\n";
    PathwickProcess app = desktop.start();
    ASSERT_TRUE(app.wait_for_tray_icon()) << app.process().stderr_text();
    ASSERT_EQ(session.run({pathwick_executable().string(), "--show"}).status, 0);
    ASSERT_TRUE(app.wait_for_main_window());

    const std::string line = desktop.backup_line();
    EXPECT_NE(line, "") << ::testing::PrintToString(desktop.labels());
    EXPECT_TRUE(
        line.ends_with(". It is tried again in 10 minutes and each time the window is shown."))
        << line;
    EXPECT_TRUE(contains(app.process().stderr_text(), "pathwick: the daily backup "))
        << app.process().stderr_text();

    // The user makes room for the folder; the next show makes the copy and
    // the line goes.
    fs::remove(backups_of(session));
    ASSERT_EQ(session.run({pathwick_executable().string(), "--show"}).status, 0);
    // The line goes once the copy is whole; the copy is written under a
    // ".part" name and renamed then.
    EXPECT_TRUE(wait_until([&] { return desktop.backup_line(milliseconds(0)).empty(); }))
        << ::testing::PrintToString(desktop.labels());
    EXPECT_TRUE(wait_until([&] {
        const std::vector<std::string> names = names_in(backups_of(session));
        return names.size() == 1 && !contains(names[0], ".part");
    })) << ::testing::PrintToString(names_in(backups_of(session)));
    const std::vector<std::string> made = names_in(backups_of(session));
    ASSERT_EQ(made.size(), 1u);
    EXPECT_TRUE(made[0].starts_with("pathwick-20")) << made[0];
    EXPECT_EQ(FixtureDb(backups_of(session) / made[0]).rows(kNotes),
              std::vector<std::string>{"/srv/today.txt|typed today"});
}

TEST(DailyBackupFailure, AFullDiskLeavesNeitherThePartNorItsJournal) {
    ReadableDesktop desktop;
    XDisplaySession& session = desktop.session;
    {
        FixtureDb db(session.dirs().db_path());
        db.create_schema();
        for (int i = 0; i < 200; ++i) {
            db.exec("INSERT INTO notes (file_path, note_text) VALUES (?, ?)",
                    {"/srv/" + std::to_string(i), std::string(400, 'x')});
        }
        // With their times, so that start-up has nothing to write: on this
        // disk only the backup needs room.
        db.exec("INSERT INTO note_times (file_path, created, changed) SELECT file_path, "
                "'2027-01-01T00:00:00.000Z', '2027-01-01T00:00:00.000Z' FROM notes");
    }
    fs::create_directories(backups_of(session));
    std::optional<PathwickProcess> app;
    {
        // Inherited by the program: no file of it may grow past a third of the database.
        const FileSizeLimit disk_full(fs::file_size(session.dirs().db_path()) / 3);
        app.emplace(desktop.start());
    }
    ASSERT_TRUE(app->wait_for_tray_icon()) << app->process().stderr_text();
    ASSERT_EQ(session.run({pathwick_executable().string(), "--show"}).status, 0);
    ASSERT_TRUE(app->wait_for_main_window());

    // The engine's reason, as standard error has it.
    const std::string line = desktop.backup_line();
    const std::string err = app->process().stderr_text();
    const auto reason_at = err.find(" failed: ");
    ASSERT_NE(reason_at, std::string::npos) << err;
    const std::string reason = err.substr(reason_at + 9, err.find('\n', reason_at) - reason_at - 9);
    EXPECT_EQ(line, kBackupFailed + reason +
                        ". It is tried again in 10 minutes and each time the window is shown.")
        << ::testing::PrintToString(desktop.labels());
    EXPECT_EQ(names_in(backups_of(session)), std::vector<std::string>{});
    EXPECT_TRUE(app->process().running());
}

}  // namespace
}  // namespace pathwick::testkit
