// A user's way of adding a note: "Browse Filepath", "Select File", Qt's own
// file dialog, the note dialog and Save; then Exit from the tray, a new start
// in the same directories, and the note is still there, in the database and
// in the tree.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "support/fixture_db.h"
#include "support/open_recorder.h"
#include "support/pathwick_driver.h"

namespace pathwick::testkit {
namespace {

constexpr const char* kBrowseTitle = "Browse Filepath";
// Qt's file dialog (its widget one: no platform theme here), titled after
// what it is for.
constexpr const char* kFileDialogTitle = "Open";
constexpr const char* kNoteTitle = "Edit Note";
constexpr const char* kNote = "Totals on page 3, then file it (twice!)";

// The note dialog's "Save" sits in its bottom-right corner, 15 px in from the
// right and 10 px up from the bottom; a button is at least 50 px wide and
// 25 px high.
constexpr int kSaveFromRight = 40;
constexpr int kSaveFromBottom = 22;
// Its text box fills the dialog above the buttons.
constexpr int kTextBoxY = 60;

// The tree after the restart: "Ungrouped", the browsed file, "Current Notes".
constexpr int kStoredRow = 1;

std::vector<std::string> stored_notes(const XDisplaySession& session) {
    FixtureDb db(session.dirs().db_path());
    return db.rows("SELECT file_path, note_text FROM notes");
}

bool window_shown(PathwickProcess& app, const std::string& title) {
    return !visible_windows(app.session().x(), app.pid(), title).empty();
}

// From the main window to a saved note, through the windows a user sees;
// `typed` is what goes into the file dialog's name field.
void add_note_by_browsing(PathwickProcess& app, const std::string& typed) {
    XDisplaySession& session = app.session();
    app.press_button(kBrowseTitle);
    const auto browse = app.wait_for_window(kBrowseTitle);
    ASSERT_TRUE(browse) << "no \"" << kBrowseTitle << "\" window";
    ASSERT_TRUE(app.wait_until_active(*browse));
    // "Select Directory" has the focus; "Select File" is next.
    session.key("Tab space");

    const auto picker = app.wait_for_window(kFileDialogTitle);
    ASSERT_TRUE(picker) << "no file dialog";
    ASSERT_TRUE(app.wait_until_active(*picker));
    // The dialog starts in its file name field.
    session.type_text(typed);
    session.key("Return");

    const auto editor = app.wait_for_window(kNoteTitle);
    ASSERT_TRUE(editor) << "no \"" << kNoteTitle << "\" dialog";
    EXPECT_FALSE(window_shown(app, kBrowseTitle));
    session.click(editor->id, editor->width / 2, kTextBoxY);
    session.type_text(kNote);
    session.click(editor->id, editor->width - kSaveFromRight, editor->height - kSaveFromBottom);
    ASSERT_TRUE(wait_until([&] { return !window_shown(app, kNoteTitle); }))
        << "the note dialog is still open";
}

TEST(BrowseFlow, BrowsedFileAndItsNoteAreThereAfterARestart) {
    XDisplaySession session(wide_screen());
    const OpenRecorder recorder(session, {"text/plain"});
    const auto file = session.dirs().root() / "files" / "quarterly report.txt";
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << "figures\n";
    const std::vector<std::string> expected_rows = {file.string() + "|" + kNote};

    PathwickProcess first = PathwickProcess::start_shown(session);
    ASSERT_NO_FATAL_FAILURE(add_note_by_browsing(first, file.string()));
    EXPECT_EQ(stored_notes(session), expected_rows);
    first.choose_from_tray_menu(TrayMenuItem::exit);
    ASSERT_EQ(first.process().wait_for_exit(), 0) << first.process().stderr_text();

    PathwickProcess second = PathwickProcess::start(session);
    ASSERT_TRUE(second.wait_for_tray_icon()) << second.process().stderr_text();
    EXPECT_EQ(stored_notes(session), expected_rows);
    session.key(kDefaultHotkey);
    ASSERT_TRUE(second.wait_for_main_window());
    // The row below "Ungrouped" is the browsed file: opening it opens that file.
    second.select_tree_row(kStoredRow);
    const auto row = second.wait_for_selected_tree_row();
    ASSERT_TRUE(row) << "no row of the tree is selected";
    second.double_click_tree_row(*row);
    ASSERT_TRUE(recorder.wait_for(1)) << "nothing was opened:\n" << second.process().stderr_text();
    EXPECT_EQ(recorder.opened(), std::vector<std::string>{file.string()});
    EXPECT_EQ(first.process().stdout_text() + second.process().stdout_text(), "");
}

// Centres of two windows, as the window manager placed them: their frames are
// alike, so their own areas' centres must meet.
std::string off_centre(const WindowInfo& window, const WindowInfo& over) {
    const int dx = (window.x + window.width / 2) - (over.x + over.width / 2);
    const int dy = (window.y + window.height / 2) - (over.y + over.height / 2);
    if (std::abs(dx) <= 2 && std::abs(dy) <= 2) return "";
    return window.title + " is " + std::to_string(dx) + "," + std::to_string(dy) +
           " off the main window's centre";
}

TEST(BrowseFlow, TheSmallWindowsOpenCentredOnTheMainWindow) {
    XDisplaySession session(wide_screen());
    {
        FixtureDb db(session.dirs().db_path());
        db.create_schema();
        db.exec("INSERT INTO notes (note_text, file_path) VALUES ('a note', '/gone/a')");
    }
    PathwickProcess app = PathwickProcess::start_shown(session);
    const auto main_window = app.main_window();
    ASSERT_TRUE(main_window);
    const WindowInfo main = *main_window;

    app.press_button(kBrowseTitle);
    const auto browse = app.wait_for_window(kBrowseTitle);
    ASSERT_TRUE(browse) << "no \"" << kBrowseTitle << "\" window";
    EXPECT_EQ(off_centre(*browse, main), "");
    ASSERT_TRUE(app.wait_until_active(*browse));
    session.key("Escape");
    ASSERT_TRUE(wait_until([&] { return !window_shown(app, kBrowseTitle); }));

    app.select_tree_row(1);
    ASSERT_TRUE(app.wait_for_selected_tree_row());
    app.press_button("Move Filepath Btwn Groups");
    const auto move = app.wait_for_window("Move Filepath");
    ASSERT_TRUE(move) << "no \"Move Filepath\" window";
    EXPECT_EQ(off_centre(*move, main), "");
}

// Qt's file dialog lists a name that is not UTF-8 with U+FFFD for its bytes;
// picking that name (here typed as shown) stores the name's own bytes.
TEST(BrowseFlow, ANameThatIsNotUtf8IsPickedAsItsBytes) {
    XDisplaySession session(wide_screen());
    const auto folder = session.dirs().root() / "files \x80";
    const auto file = folder / "bad\xff\xfe.txt";
    std::filesystem::create_directories(folder);
    std::ofstream(file) << "figures\n";
    std::string shown = file.string();
    for (const char* bytes : {"\x80", "\xff", "\xfe"}) {
        for (std::size_t at; (at = shown.find(bytes)) != std::string::npos;) {
            shown.replace(at, 1, "\xEF\xBF\xBD");
        }
    }

    PathwickProcess app = PathwickProcess::start_shown(session);
    ASSERT_NO_FATAL_FAILURE(add_note_by_browsing(app, shown));
    EXPECT_EQ(stored_notes(session), std::vector<std::string>{file.string() + "|" + kNote});
}

}  // namespace
}  // namespace pathwick::testkit
