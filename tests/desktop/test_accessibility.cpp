// What a screen reader finds, through AT-SPI (at-spi2-core's bus, pyatspi):
// the program's windows are frames, the tree is named by what it is and its
// path rows by their paths, the move window's list by its label, every button
// by its text; the note editor says which path it is for and where it stands
// among several.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <thread>

#include "desktop_checks.h"
#include "support/fixture_db.h"
#include "support/pathwick_driver.h"

namespace pathwick::testkit {
namespace {

struct AccessibleDesktop {
    XDisplaySession session;
    SessionBus bus{session.dirs().root() / "bus", session.environment()};

    AccessibleDesktop() { start_accessibility_bus(session, bus); }

    // The program, its window shown, on a database holding what `inserts`
    // put in (with none, no database is made beforehand).
    PathwickProcess start_shown(const std::vector<std::string>& inserts = {}) {
        if (!inserts.empty()) {
            FixtureDb db(session.dirs().db_path());
            db.create_schema();
            for (const std::string& insert : inserts) db.exec(insert);
        }
        PathwickProcess::Options options;
        options.environment_overrides = {bus.environment_entry(),
                                         "QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1"};
        return PathwickProcess::start_shown(session, options);
    }

    // The program's accessible objects, "ROLE | NAME" a line, after pressing
    // `buttons` through their accessible action.
    std::vector<std::string> tree_after(const std::vector<std::string>& buttons) {
        std::vector<std::string> arguments = {"/usr/bin/python3", PATHWICK_ATSPI_TREE, "pathwick"};
        arguments.insert(arguments.end(), buttons.begin(), buttons.end());
        std::vector<std::string> environment = session.environment();
        environment.push_back(bus.environment_entry());
        const CommandResult result =
            run_command(arguments, environment, session.dirs().root(), milliseconds(30000));
        // This check does not end the helper: the lines read so far still go back, and the
        // script's error text appears in the report.
        EXPECT_EQ(result.status, 0) << result.err;
        std::vector<std::string> lines;
        std::istringstream text(result.out);
        for (std::string line; std::getline(text, line);) {
            // The leading spaces are dropped, so has() can match a whole line whatever its depth
            // in the tree.
            lines.push_back(line.substr(line.find_first_not_of(' ')));
        }
        return lines;
    }
};

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

TEST(Accessibility, WindowsAreFramesAndControlsAreNamedByWhatTheyAre) {
    AccessibleDesktop desktop;
    PathwickProcess app = desktop.start_shown(
        {"INSERT INTO groups (name) VALUES ('Work')",
         "INSERT INTO notes (note_text, file_path) VALUES ('a note', '/gone/a')"});

    const std::vector<std::string> main = desktop.tree_after({});
    EXPECT_TRUE(has(main, "frame | pathwick")) << joined(main);
    EXPECT_TRUE(has(main, "tree | Paths and notes")) << joined(main);
    EXPECT_TRUE(has(main, "text | Hotkey:")) << joined(main);
    for (const std::string& line : main) {
        if (line.starts_with("push button")) {
            EXPECT_NE(line, "push button | ");
        }
    }

    const std::vector<std::string> browse = desktop.tree_after({"Browse Filepath"});
    EXPECT_TRUE(has(browse, "frame | Browse Filepath")) << joined(browse);

    app.select_tree_row(1);
    ASSERT_TRUE(app.wait_for_selected_tree_row());
    const std::vector<std::string> move = desktop.tree_after({"Move Filepath Btwn Groups"});
    EXPECT_TRUE(has(move, "frame | Move Filepath")) << joined(move);
}

// The path row's cells: the first one, where the keyboard lands, shows no text
// of its own and is named by the path, as the path's own cell is.
TEST(Accessibility, APathRowsFirstCellIsNamedByItsPath) {
    AccessibleDesktop desktop;
    PathwickProcess app = desktop.start_shown(
        {"INSERT INTO notes (note_text, file_path) VALUES ('a note', '/gone/a')"});
    ASSERT_TRUE(app.process().running());

    const std::vector<std::string> main = desktop.tree_after({});
    // Nothing exists at the path: its mark is said after it.
    EXPECT_TRUE(has(main, "table cell | /gone/a \u2014 Nothing exists at this path."))
        << joined(main);
    EXPECT_TRUE(has(main, "table cell | /gone/a")) << joined(main);
    EXPECT_TRUE(has(main, "table cell | a note")) << joined(main);
}

// The move window's list is Qt's own: its items and its action to open are
// there, its label names it, and a new choice is announced as the group
// chosen.
TEST(Accessibility, TheMoveWindowsListShowsItsItemsAndAnnouncesTheChoice) {
    AccessibleDesktop desktop;
    PathwickProcess app = desktop.start_shown(
        {"INSERT INTO groups (name) VALUES ('Work'), ('Home')",
         "INSERT INTO notes (note_text, file_path) VALUES ('a note', '/gone/a')"});
    app.select_tree_row(1);
    ASSERT_TRUE(app.wait_for_selected_tree_row());

    // Down in the list, which has the keyboard when the window opens; then
    // its action opens it, showing its items.
    const std::vector<std::string> move =
        desktop.tree_after({"--details", "--keys", "Down", "--act", "combo box:ShowMenu",
                            "Move Filepath Btwn Groups"});
    const auto list = std::find(move.begin(), move.end(), "combo box | Home");
    ASSERT_NE(list, move.end()) << joined(move);
    // Its own lines follow it: its actions and its label.
    const std::vector<std::string> about(list + 1, std::find_if(list + 1, move.end(), [](auto& l) {
                                             return !l.starts_with("action | ") &&
                                                    !l.starts_with("labelled by | ");
                                         }));
    EXPECT_TRUE(has(about, "labelled by | Select a group:")) << joined(move);
    EXPECT_TRUE(has(about, "action | ShowMenu")) << joined(move);
    for (const char* item : {"list item | Work", "list item | Home", "list item | Ungrouped"}) {
        EXPECT_TRUE(has(move, item)) << item << "\n" << joined(move);
    }
    EXPECT_TRUE(has(move, "name changed | combo box | Home")) << joined(move);
    EXPECT_FALSE(has(move, "name changed | combo box | Group")) << joined(move);
}

// `pathwick --note a b c` in the running copy: the first editor names its
// path and says "1 of 3"; from the keyboard, Tab reaches "Skip the rest",
// Space presses it and Ctrl+Enter saves. Only the first note is stored and
// no other editor opens.
TEST(Accessibility, NoteEditorShowsItsPlaceAndSkipsTheRest) {
    AccessibleDesktop desktop;
    PathwickProcess app = desktop.start_shown();
    const std::filesystem::path folder = desktop.session.dirs().root() / "picked";
    std::filesystem::create_directories(folder);
    std::vector<std::string> command{pathwick_executable().string(), "--note"};
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
        std::ofstream(folder / name) << "text\n";
        command.push_back((folder / name).string());
    }

    const CommandResult sent = desktop.session.run(command);
    ASSERT_EQ(sent.status, 0) << sent.err;
    const auto editor = app.wait_for_window("Edit Note");
    ASSERT_TRUE(editor) << app.process().stderr_text();
    ASSERT_TRUE(app.wait_until_active(*editor));
    const std::vector<std::string> first = desktop.tree_after({});
    EXPECT_TRUE(has(first, "label | " + (folder / "a.txt").string())) << joined(first);
    EXPECT_TRUE(has(first, "label | 1 of 3")) << joined(first);
    EXPECT_TRUE(has(first, "push button | Skip the rest")) << joined(first);

    // The text box has the focus: type, then Save, Cancel, "Skip the rest".
    desktop.session.type_text("first note");
    desktop.session.key("Tab Tab Tab space");
    std::vector<std::string> skipped;
    EXPECT_TRUE(wait_until([&] {
        skipped = desktop.tree_after({});
        return has(skipped, "label | 1 of 3, the rest skipped");
    })) << joined(skipped);
    EXPECT_FALSE(has(skipped, "push button | Skip the rest")) << joined(skipped);
    desktop.session.key("ctrl+KP_Enter");  // the keypad's Enter; Return is tested offscreen

    FixtureDb db(desktop.session.dirs().db_path());
    EXPECT_TRUE(wait_until([&] {
        return db.rows("SELECT file_path, note_text FROM notes") ==
               std::vector<std::string>{(folder / "a.txt").string() + "|first note"};
    })) << ::testing::PrintToString(db.rows("SELECT file_path, note_text FROM notes"));
    EXPECT_TRUE(wait_until(
        [&] { return visible_windows(desktop.session.x(), app.pid(), "Edit Note").empty(); }));
    // The skipped paths never open.
    std::this_thread::sleep_for(milliseconds(1000));
    EXPECT_TRUE(visible_windows(desktop.session.x(), app.pid(), "Edit Note").empty());
}

}  // namespace
}  // namespace pathwick::testkit
