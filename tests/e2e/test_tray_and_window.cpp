// The tray icon, the tray menu, the global hotkey and the window manager's
// close button, with the real program under Xvfb.
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <ostream>
#include <thread>

#include "support/case_name.h"
#include "support/fixture_db.h"
#include "support/pathwick_driver.h"

namespace pathwick::testkit {
namespace {

// Two ungrouped notes, a group with one, and one current note: with the three
// section rows, seven rows of text.
constexpr int kFixtureTreeRows = 7;
void write_fixture_database(const XDisplaySession& session) {
    FixtureDb db(session.dirs().db_path());
    db.create_schema();
    db.exec(
        "INSERT INTO groups (name) VALUES ('Work');"
        "INSERT INTO notes (note_text, file_path) VALUES ('read first', '/srv/docs/readme.txt'),"
        " ('old photos', '/srv/photos'), ('the plan', '/srv/work/plan.odt');"
        "INSERT INTO file_groups (file_path, group_id) VALUES ('/srv/work/plan.odt', 1);"
        "INSERT INTO Current_notes (note_text) VALUES ('call the bank');");
}

// The tree is filled just after the window appears: wait for the rows.
bool wait_for_tree_rows(PathwickProcess& app, int rows) {
    return wait_until([&] { return app.shown_tree_rows() == rows; });
}

TEST(TrayAndWindow, StartsHiddenWithOnlyTheTrayIcon) {
    XDisplaySession session;
    PathwickProcess app = PathwickProcess::start(session);

    ASSERT_TRUE(app.wait_for_tray_icon()) << app.process().stderr_text();
    EXPECT_EQ(docked_tray_icons(session.x(), "pathwick").size(), 1u);
    EXPECT_FALSE(wait_until([&] { return !visible_windows(session.x(), app.pid()).empty(); },
                            kNothingHappens));
    EXPECT_TRUE(app.process().running());
    EXPECT_EQ(app.process().stdout_text(), "");
}

struct HotkeyCase {
    const char* name;
    bool num_lock;
};

class HotkeyToggle : public ::testing::TestWithParam<HotkeyCase> {};

TEST_P(HotkeyToggle, ShowsTheFilledTreeAndHidesAgain) {
    XDisplaySession session(wide_screen());
    write_fixture_database(session);
    PathwickProcess app = PathwickProcess::start(session);
    ASSERT_TRUE(app.wait_for_tray_icon());
    if (GetParam().num_lock) {
        session.key("Num_Lock");
        ASSERT_TRUE(session.x().modifier_state() & XCB_MOD_MASK_2) << "NumLock did not lock";
    }

    session.key(kDefaultHotkey);
    ASSERT_TRUE(app.wait_for_main_window());
    EXPECT_TRUE(wait_for_tree_rows(app, kFixtureTreeRows))
        << "rows: " << app.shown_tree_rows().value_or(-1);

    session.key(kDefaultHotkey);
    EXPECT_TRUE(app.wait_until_main_window_hidden());

    // Hiding empties the tree to give memory back; showing fills it again.
    session.key(kDefaultHotkey);
    ASSERT_TRUE(app.wait_for_main_window());
    EXPECT_TRUE(wait_for_tree_rows(app, kFixtureTreeRows))
        << "rows: " << app.shown_tree_rows().value_or(-1);
}

INSTANTIATE_TEST_SUITE_P(Locks, HotkeyToggle,
                         ::testing::Values(HotkeyCase{.name = "NoLocks", .num_lock = false},
                                           HotkeyCase{.name = "NumLockOn", .num_lock = true}),
                         testkit::CaseName());

TEST(TrayAndWindow, MenuShowItemShowsTheWindow) {
    // Room for the window's own size (smaller screens get a smaller window).
    SessionOptions wide;
    wide.screen_width = 1600;
    wide.screen_height = 900;
    XDisplaySession session(wide);
    PathwickProcess app = PathwickProcess::start(session);
    ASSERT_TRUE(app.wait_for_tray_icon());

    app.choose_from_tray_menu(TrayMenuItem::show_window);
    const auto window = app.wait_for_main_window();
    ASSERT_TRUE(window);
    EXPECT_EQ(window->width, 1400);
    EXPECT_EQ(window->height, 600);
}

// Qt's double-click interval on X is 400 ms.
constexpr milliseconds kPastDoubleClick{700};

// The trays' convention (KDE, XFCE, GNOME's extension, Windows): a left click
// on the icon shows the window, the next one hides it; a double-click is one
// click, not two.
TEST(TrayAndWindow, ALeftClickOnTheIconShowsAndHidesTheWindow) {
    // The window (1400 wide) leaves the tray at the top right uncovered.
    XDisplaySession session(wide_screen());
    PathwickProcess app = PathwickProcess::start(session);
    const auto icon = app.wait_for_tray_icon();
    ASSERT_TRUE(icon) << app.process().stderr_text();

    session.click(icon->id, icon->width / 2, icon->height / 2);
    ASSERT_TRUE(app.wait_for_main_window());
    // Past the double-click interval: a click of its own.
    std::this_thread::sleep_for(kPastDoubleClick);
    session.click(icon->id, icon->width / 2, icon->height / 2);
    ASSERT_TRUE(app.wait_until_main_window_hidden());
    std::this_thread::sleep_for(kPastDoubleClick);

    session.double_click(icon->id, icon->width / 2, icon->height / 2);
    ASSERT_TRUE(app.wait_for_main_window());
    EXPECT_FALSE(app.wait_until_main_window_hidden(kNothingHappens))
        << "the second click of the double-click hid the window again";
    // The right button still opens the menu, and its items still work.
    app.choose_from_tray_menu(TrayMenuItem::exit);
    EXPECT_EQ(app.process().wait_for_exit(), 0);
}

TEST(TrayAndWindow, MenuExitEndsWithStatusZeroAndLeavesTheTray) {
    XDisplaySession session;
    PathwickProcess app = PathwickProcess::start(session);
    ASSERT_TRUE(app.wait_for_tray_icon());

    app.choose_from_tray_menu(TrayMenuItem::exit);
    EXPECT_EQ(app.process().wait_for_exit(), 0);
    EXPECT_TRUE(app.wait_until_no_tray_icon());
}

TEST(TrayAndWindow, WindowManagerCloseHidesAndTheProgramLivesOn) {
    XDisplaySession session;
    PathwickProcess app = PathwickProcess::start_shown(session);
    const auto window = app.main_window();
    ASSERT_TRUE(window);

    session.x().request_close(window->id);
    ASSERT_TRUE(app.wait_until_main_window_hidden());
    EXPECT_FALSE(app.process().wait_for_exit(kNothingHappens)) << "the close button ended it";
    EXPECT_TRUE(app.tray_icon());

    session.key(kDefaultHotkey);
    EXPECT_TRUE(app.wait_for_main_window());
}

}  // namespace
}  // namespace pathwick::testkit
