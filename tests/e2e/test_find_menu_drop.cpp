// The ways to a note beside the buttons, driven as a user does: the find
// field (Ctrl+F, typing, Enter), a row's menu (right-click), and files
// dragged onto the window from another program over XDND (a stand-in and
// real Thunar).
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <thread>

#include "support/fixture_db.h"
#include "support/open_recorder.h"
#include "support/pathwick_driver.h"
#include "support/x_selection.h"

namespace pathwick::testkit {
namespace {

namespace fs = std::filesystem;

// Files of their own in the session, stored with a note each, in order.
std::vector<fs::path> store_files(const XDisplaySession& session,
                                  const std::vector<std::string>& names) {
    const fs::path folder = session.dirs().root() / "files";
    fs::create_directories(folder);
    FixtureDb db(session.dirs().db_path());
    db.create_schema();
    std::vector<fs::path> paths;
    for (const std::string& name : names) {
        paths.push_back(folder / name);
        std::ofstream(paths.back()) << "some text\n";
        db.exec("INSERT INTO notes (note_text, file_path) VALUES ('a note', ?)",
                {paths.back().string()});
    }
    return paths;
}

// The find narrows the tree to the second path: Enter opens it, not the
// first row of the whole tree.
TEST(FindField, EnterOpensTheFirstRowThatHoldsTheText) {
    XDisplaySession session(wide_screen());
    const OpenRecorder recorder(session, {"text/plain"});
    const auto paths = store_files(session, {"alpha.txt", "Quarterly REPORT.txt"});
    PathwickProcess app = PathwickProcess::start_shown(session);

    session.key("ctrl+f");
    session.type_text("report");
    session.key("Return");
    ASSERT_TRUE(recorder.wait_for(1)) << "nothing was opened:\n" << app.process().stderr_text();
    EXPECT_EQ(recorder.opened(), std::vector<std::string>{paths[1].string()});
}

// "Open Containing Folder", the second entry of a path's menu, hands the
// path's folder to the desktop.
TEST(RowMenu, OpenContainingFolderOpensThePathsFolder) {
    XDisplaySession session(wide_screen());
    const OpenRecorder recorder(session, {"text/plain", "inode/directory"});
    const auto paths = store_files(session, {"plan.txt"});
    PathwickProcess app = PathwickProcess::start_shown(session);
    app.select_tree_row(1);
    const auto row = app.wait_for_selected_tree_row();
    ASSERT_TRUE(row) << "no row of the tree is selected";

    ASSERT_TRUE(app.open_row_menu(*row)) << "the row's menu did not open";
    session.key("Down Down Return");
    ASSERT_TRUE(recorder.wait_for(1)) << "nothing was opened:\n" << app.process().stderr_text();
    EXPECT_EQ(recorder.opened(), std::vector<std::string>{paths[0].parent_path().string()});
}

// "Copy Path", the third entry of a path's menu, puts the path's bytes on
// the clipboard as a terminal pastes them (text/plain, UTF8_STRING), and its
// percent-encoded file URL as a file manager pastes it (text/uri-list),
// whether or not the name is UTF-8.
TEST(RowMenu, CopyPathPutsThePathsBytesOnTheClipboard) {
    XDisplaySession session(wide_screen());
    const auto paths = store_files(session, {"plan.txt", "Grüße 100%.txt", "bad\xff\xfe.txt"});
    PathwickProcess app = PathwickProcess::start_shown(session);
    const std::vector<std::string> urls{
        "file://" + paths[0].parent_path().string() + "/plan.txt\r\n",
        "file://" + paths[0].parent_path().string() + "/Gr%C3%BC%C3%9Fe%20100%25.txt\r\n",
        "file://" + paths[0].parent_path().string() + "/bad%FF%FE.txt\r\n"};
    for (std::size_t i = 0; i < paths.size(); ++i) {
        SCOPED_TRACE(paths[i].string());
        app.select_tree_row(static_cast<int>(i) + 1);
        const auto row = app.wait_for_selected_tree_row();
        ASSERT_TRUE(row) << "no row of the tree is selected";
        ASSERT_TRUE(app.open_row_menu(*row)) << "the row's menu did not open";
        session.key("Down Down Down Return");
        const auto pasted = [&](const char* target) {
            return read_selection(session.display(), "CLIPBOARD", target);
        };
        EXPECT_TRUE(wait_until([&] { return pasted("text/uri-list") == urls[i]; }))
            << pasted("text/uri-list").value_or("(nothing)");
        EXPECT_EQ(pasted("UTF8_STRING"), paths[i].string());
        EXPECT_EQ(pasted("text/plain"), paths[i].string());
    }
}

// Files dragged from another program and dropped on the window open their
// notes one after another; what is typed is stored for each, under the
// name's own bytes when they are not UTF-8.
TEST(DropOnWindow, DroppedFilesOpenTheirNotesInTurn) {
    XDisplaySession session(wide_screen());
    const fs::path folder = session.dirs().root() / "dropped";
    fs::create_directories(folder);
    const std::vector<fs::path> files{folder / "first one.txt", folder / "zweite Datei.txt",
                                      folder / "bad\xff\xfe.txt"};
    for (const fs::path& file : files) std::ofstream(file) << "text\n";
    PathwickProcess app = PathwickProcess::start_shown(session);
    const WindowInfo window = *app.main_window();
    ChildProcess& source = session.start(
        {PATHWICK_DRAG_SOURCE, files[0].string(), files[1].string(), files[2].string()});
    std::optional<WindowInfo> dragger;
    ASSERT_TRUE(wait_until([&] {
        const auto shown = visible_windows(session.x(), source.pid(), "drag source");
        if (!shown.empty()) dragger = shown.front();
        return dragger.has_value();
    })) << source.stderr_text();

    // Press in the source, then move over the window's tree in small steps
    // (XDND follows the pointer), and let go there.
    session.run({"xdotool", "mousemove", "--window", std::to_string(dragger->id), "100", "60",
                 "mousedown", "1"});
    const int to_x = window.x + 700;
    const int to_y = window.y + 300;
    for (int step = 1; step <= 12; ++step) {
        const int x = dragger->x + 100 + (to_x - dragger->x - 100) * step / 12;
        const int y = dragger->y + 60 + (to_y - dragger->y - 60) * step / 12;
        session.run({"xdotool", "mousemove", std::to_string(x), std::to_string(y)});
        std::this_thread::sleep_for(milliseconds(60));
    }
    session.run({"xdotool", "mouseup", "1"});

    for (const char* text : {"first note", "second note", "third note"}) {
        ASSERT_TRUE(app.save_in_note_editor(text))
            << "no note editor for " << text << ", or it stayed open\n"
            << app.process().stderr_text();
    }
    FixtureDb db(session.dirs().db_path());
    EXPECT_TRUE(wait_until([&] {
        return db.rows("SELECT file_path, note_text FROM notes ORDER BY id") ==
               std::vector<std::string>{files[0].string() + "|first note",
                                        files[1].string() + "|second note",
                                        files[2].string() + "|third note"};
    })) << ::testing::PrintToString(db.rows("SELECT file_path, note_text FROM notes"));
}

// Drags the pointer from (from_x, from_y) to (to_x, to_y) on the screen
// with the left button held, in small steps (XDND follows the pointer).
void drag_on_screen(XDisplaySession& session, int from_x, int from_y, int to_x, int to_y) {
    session.run(
        {"xdotool", "mousemove", std::to_string(from_x), std::to_string(from_y), "mousedown", "1"});
    for (int step = 1; step <= 15; ++step) {
        session.run({"xdotool", "mousemove", std::to_string(from_x + (to_x - from_x) * step / 15),
                     std::to_string(from_y + (to_y - from_y) * step / 15)});
        std::this_thread::sleep_for(milliseconds(60));
    }
    session.run({"xdotool", "mouseup", "1"});
}

// The middle of the selected item in a file manager's view: the box of its
// selection colour (a saturated blue), right of the side pane.
std::optional<std::pair<int, int>> selected_item(XClient& x, const WindowInfo& window) {
    const auto image = x.capture(window);
    if (!image) return std::nullopt;
    int left = image->width, right = -1, top = image->height, bottom = -1;
    for (int y = 0; y < image->height; ++y) {
        for (int x_at = image->width * 3 / 10; x_at < image->width; ++x_at) {
            const std::uint32_t pixel = image->at(x_at, y);
            const int r = (pixel >> 16) & 0xFF, g = (pixel >> 8) & 0xFF, b = pixel & 0xFF;
            if (b < 180 || r > 100 || g < 90 || g > 170) continue;
            left = std::min(left, x_at);
            right = std::max(right, x_at);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    if (right - left < 20 || bottom - top < 20) return std::nullopt;
    return std::pair(window.x + (left + right) / 2, window.y + (top + bottom) / 2);
}

// Real Thunar drags a file whose name is not UTF-8, from a folder whose name
// is not either, onto the window: its note opens (no "File Not Found") and
// is stored under the name's bytes.
TEST(DropOnWindow, AFileDraggedFromThunarKeepsItsBytes) {
    XDisplaySession session(wide_screen());
    const fs::path folder = session.dirs().root() / "Projekt \xe9";
    fs::create_directories(folder);
    const fs::path file = folder / "bad\xff\xfe.txt";
    std::ofstream(file) << "text\n";
    PathwickProcess app = PathwickProcess::start_shown(session);
    const WindowInfo window = *app.main_window();
    ChildProcess& thunar = session.start({"/usr/bin/thunar", folder.string()});
    std::optional<WindowInfo> browser;
    ASSERT_TRUE(wait_until(
        [&] {
            const auto shown = visible_windows(session.x(), thunar.pid());
            if (!shown.empty()) browser = shown.front();
            return browser.has_value();
        },
        milliseconds(20000)))
        << thunar.stderr_text();
    // At the right, over part of the window, and in front of it.
    session.run({"xdotool", "windowmove", std::to_string(browser->id), "850", "150", "windowsize",
                 std::to_string(browser->id), "700", "500", "windowactivate", "--sync",
                 std::to_string(browser->id)});
    std::optional<std::pair<int, int>> item;
    ASSERT_TRUE(wait_until([&] {
        const auto shown = visible_windows(session.x(), thunar.pid());
        if (shown.empty()) return false;
        session.click(shown.front().id, shown.front().width - 40, shown.front().height - 60);
        session.key("ctrl+a");
        std::this_thread::sleep_for(milliseconds(200));
        item = selected_item(session.x(), shown.front());
        return item.has_value();
    })) << "Thunar shows no selected file";

    drag_on_screen(session, item->first, item->second, window.x + 300, window.y + 300);
    ASSERT_TRUE(app.save_in_note_editor("from Thunar")) << "no note editor for the dropped file\n"
                                                        << app.process().stderr_text();
    FixtureDb db(session.dirs().db_path());
    EXPECT_TRUE(wait_until([&] {
        return db.rows("SELECT file_path, note_text FROM notes") ==
               std::vector<std::string>{file.string() + "|from Thunar"};
    })) << ::testing::PrintToString(db.rows("SELECT file_path, note_text FROM notes"));
    EXPECT_FALSE(app.wait_for_window("File Not Found", kNothingHappens));
}

}  // namespace
}  // namespace pathwick::testkit
