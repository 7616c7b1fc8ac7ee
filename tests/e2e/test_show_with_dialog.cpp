// Showing the main window while one of its dialogs waits: the window comes to
// the front as it is (its native window is not made anew), and the dialog
// stays above it with the keyboard focus, so that typing goes on in the dialog.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>

#include "support/case_name.h"
#include "support/fixture_db.h"
#include "support/pathwick_driver.h"

namespace pathwick::testkit {
namespace {

enum class ShowBy { tray_menu_on_shown_window, hotkey_hide_and_show, tray_menu_after_hotkey_hide };

struct ShowCase {
    const char* name;
    ShowBy show_by;
};

// Bottom first, as the window manager stacks its clients.
std::ptrdiff_t stacking_position(XClient& x, xcb_window_t window) {
    const auto stack = x.window_list_property(x.root(), "_NET_CLIENT_LIST_STACKING");
    return std::find(stack.begin(), stack.end(), window) - stack.begin();
}

void show_again(PathwickProcess& app, ShowBy show_by) {
    XDisplaySession& session = app.session();
    if (show_by != ShowBy::tray_menu_on_shown_window) {
        session.key(kDefaultHotkey);
        ASSERT_TRUE(app.wait_until_main_window_hidden());
    }
    if (show_by == ShowBy::hotkey_hide_and_show) {
        session.key(kDefaultHotkey);
    } else {
        app.choose_from_tray_menu(TrayMenuItem::show_window);
    }
    ASSERT_TRUE(app.wait_for_main_window());
}

class ShowWithDialog : public ::testing::TestWithParam<ShowCase> {};

TEST_P(ShowWithDialog, TheDialogStaysInFrontWithTheKeyboard) {
    XDisplaySession session;
    PathwickProcess app = PathwickProcess::start_shown(session);
    const auto window = app.main_window();
    ASSERT_TRUE(window);
    app.press_button("Create New Group");
    const auto prompt = app.wait_for_window("New Group");
    ASSERT_TRUE(prompt);
    ASSERT_TRUE(app.wait_until_active(*prompt));
    session.type_text("Wo");

    show_again(app, GetParam().show_by);
    if (HasFatalFailure()) return;

    XClient& x = session.x();
    auto dialog_in_front = [&] {
        const auto shown = app.main_window();
        const auto dialog = app.wait_for_window("New Group", milliseconds{0});
        return shown && dialog && shown->id == window->id && dialog->id == prompt->id &&
               x.window_property(x.root(), "_NET_ACTIVE_WINDOW") == prompt->id &&
               stacking_position(x, prompt->id) > stacking_position(x, window->id);
    };
    EXPECT_TRUE(wait_until(dialog_in_front)) << "the dialog is not in front with the focus";
    EXPECT_FALSE(wait_until([&] { return !dialog_in_front(); }, kNothingHappens))
        << "the dialog went behind the window or lost the focus";
    EXPECT_EQ(app.main_window().value_or(WindowInfo{}).id, window->id)
        << "the main window's native window was made anew";

    // What is typed now still goes to the prompt.
    session.type_text("rk");
    session.key("Return");
    FixtureDb db(session.dirs().db_path());
    std::vector<std::string> groups;
    EXPECT_TRUE(wait_until([&] {
        try {
            groups = db.rows("SELECT name FROM groups");
        } catch (const std::exception&) {
            return false;  // the program's insert holds the lock just now
        }
        return groups == std::vector<std::string>{"Work"};
    })) << ::testing::PrintToString(groups);
}

INSTANTIATE_TEST_SUITE_P(Ways, ShowWithDialog,
                         ::testing::Values(ShowCase{.name = "TrayMenuOnShownWindow",
                                                    .show_by = ShowBy::tray_menu_on_shown_window},
                                           ShowCase{.name = "HotkeyHideAndShow",
                                                    .show_by = ShowBy::hotkey_hide_and_show},
                                           ShowCase{
                                               .name = "TrayMenuAfterHotkeyHide",
                                               .show_by = ShowBy::tray_menu_after_hotkey_hide}),
                         testkit::CaseName());

}  // namespace
}  // namespace pathwick::testkit
