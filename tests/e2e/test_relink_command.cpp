// `pathwick --relink OLD NEW` after a folder was renamed: a running copy
// moves the folder's notes and those under it and shows them where they
// went; with none running the command does it on the database and starts
// no copy. A refusal is one line on standard error (and a box, since no
// terminal shows it), status 1, with nothing changed.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/fixture_db.h"
#include "support/pathwick_driver.h"

namespace pathwick::testkit {
namespace {

namespace fs = std::filesystem;

constexpr const char* kNotes = "SELECT file_path, note_text FROM notes ORDER BY id";
constexpr const char* kMemberships = "SELECT file_path, group_id FROM file_groups ORDER BY id";

// Notes on the folder "old" in `work`, on a file in it and on a folder beside
// it whose name starts alike; the file in a group. The folder is then moved
// to "new", as `mv` does.
void store_and_move(const XDisplaySession& session) {
    const fs::path work = session.dirs().work_dir();
    FixtureDb db(session.dirs().db_path());
    db.create_schema();
    db.exec("INSERT INTO groups (name) VALUES ('Work')");
    db.exec(
        "INSERT INTO notes (note_text, file_path) VALUES ('the folder', ?), ('a file', ?), "
        "('beside', ?), ('in the way', ?)",
        {(work / "old").string(), (work / "old" / "a.txt").string(), (work / "older").string(),
         (work / "taken" / "b.txt").string()});
    db.exec("INSERT INTO file_groups (file_path, group_id) VALUES (?, 1)",
            {(work / "old" / "a.txt").string()});
    fs::create_directories(work / "new");
    fs::create_directories(work / "taken");
    std::ofstream(work / "new" / "a.txt") << "x";
}

std::vector<std::string> relinked_notes(const XDisplaySession& session) {
    const fs::path work = session.dirs().work_dir();
    return {(work / "new").string() + "|the folder", (work / "new" / "a.txt").string() + "|a file",
            (work / "older").string() + "|beside",
            (work / "taken" / "b.txt").string() + "|in the way"};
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

TEST(RelinkCommand, ARunningCopyRelinksTheFolderAndShowsItsRowsWhereTheyWent) {
    XDisplaySession session({.screen_width = 1600, .screen_height = 900});
    store_and_move(session);
    const fs::path work = session.dirs().work_dir();
    PathwickProcess app = PathwickProcess::start_shown(session);
    ASSERT_TRUE(app.wait_for_main_window()) << app.process().stderr_text();
    // Work, its row, Ungrouped, its three rows, Current Notes.
    ASSERT_TRUE(wait_until([&] { return app.shown_tree_rows() == 7; }));

    // Named from the command's folder, not the running copy's.
    const CommandResult relinked = run_closing_the_box(session, {"--relink", "old", "new"});
    EXPECT_EQ(relinked.status, 0) << relinked.err;
    EXPECT_EQ(relinked.out, "Relinked '" + (work / "old").string() + "' to '" +
                                (work / "new").string() + "': 2 stored paths moved.\n");
    FixtureDb db(session.dirs().db_path());
    EXPECT_EQ(db.rows(kNotes), relinked_notes(session));
    EXPECT_EQ(db.rows(kMemberships),
              std::vector<std::string>{(work / "new" / "a.txt").string() + "|1"});

    // A place that holds notes is refused, naming them; nothing moves.
    const CommandResult refused = run_closing_the_box(session, {"--relink", "new", "taken"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err, "'" + (work / "taken").string() +
                               "' holds notes already; nothing was relinked. Stored there:\n  " +
                               (work / "taken" / "b.txt").string() + "\n");
    EXPECT_EQ(db.rows(kNotes), relinked_notes(session));

    // The copy shows the same rows and goes on.
    EXPECT_EQ(app.shown_tree_rows(), 7);
    EXPECT_TRUE(app.process().running());
    app.choose_from_tray_menu(TrayMenuItem::exit);
    EXPECT_EQ(app.process().wait_for_exit(), 0) << app.process().stderr_text();
}

TEST(RelinkCommand, WithNoCopyRunningTheCommandRelinksTheDatabaseAndStartsNone) {
    XDisplaySession session;
    store_and_move(session);
    const fs::path work = session.dirs().work_dir();

    const CommandResult relinked = session.run({pathwick_executable().string(), "--relink",
                                                (work / "old").string(), (work / "new").string()});
    EXPECT_EQ(relinked.status, 0) << relinked.err;
    EXPECT_EQ(FixtureDb(session.dirs().db_path()).rows(kNotes), relinked_notes(session));
    EXPECT_TRUE(docked_tray_icons(session.x(), "pathwick").empty());

    // A new place where nothing is (a typo, or the move not done yet) is refused.
    const CommandResult refused = run_closing_the_box(session, {"--relink", "new", "nowhere"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "pathwick: nothing exists at " + (work / "nowhere").string() +
                               "; move the file or folder there first, then relink it\n");
    EXPECT_EQ(FixtureDb(session.dirs().db_path()).rows(kNotes), relinked_notes(session));
    EXPECT_TRUE(docked_tray_icons(session.x(), "pathwick").empty());
}

}  // namespace
}  // namespace pathwick::testkit
