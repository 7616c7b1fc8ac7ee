// Changing the global hotkey from the main window, and the hotkey the
// settings file names at start-up, with the real X server's key grabs.
#include <gtest/gtest.h>

#include <fstream>
#include <ostream>

#include "support/case_name.h"
#include "support/pathwick_driver.h"

namespace pathwick::testkit {
namespace {

constexpr const char* kNewHotkey = "ctrl+alt+k";

// True when `keys` shows the hidden window and then hides it again.
bool toggles(PathwickProcess& app, const std::string& keys) {
    app.session().key(keys);
    if (!app.wait_for_main_window()) return false;
    app.session().key(keys);
    return app.wait_until_main_window_hidden();
}

bool shows_nothing(PathwickProcess& app, const std::string& keys) {
    app.session().key(keys);
    return !wait_until([&] { return app.main_window().has_value(); }, kNothingHappens);
}

TEST(HotkeySetting, SetHotkeyMovesTheGrabAndSavesTheSetting) {
    XDisplaySession session;
    PathwickProcess app = PathwickProcess::start_shown(session);

    app.set_hotkey(kNewHotkey);
    EXPECT_EQ(read_text_file(session.dirs().settings_path()), R"({"hotkey": "ctrl+alt+k"})");

    // The window is still shown after the "Hotkey Set" box.
    session.key(kNewHotkey);
    ASSERT_TRUE(app.wait_until_main_window_hidden());
    EXPECT_TRUE(shows_nothing(app, kDefaultHotkey)) << "the old hotkey is still grabbed";
    EXPECT_TRUE(toggles(app, kNewHotkey));
}

// The grab the program holds is the same key spelt another way: it is
// released and taken again rather than refused as another program's.
struct RespeltCase {
    const char* name;
    const char* typed;
};

class RespeltHotkey : public ::testing::TestWithParam<RespeltCase> {};

TEST_P(RespeltHotkey, TheCombinationInUseIsKept) {
    const std::string typed = GetParam().typed;
    XDisplaySession session;
    PathwickProcess app = PathwickProcess::start_shown(session);

    app.set_hotkey(typed);
    EXPECT_EQ(read_text_file(session.dirs().settings_path()), R"({"hotkey": ")" + typed + R"("})");

    session.key(kDefaultHotkey);
    ASSERT_TRUE(app.wait_until_main_window_hidden());
    EXPECT_TRUE(toggles(app, kDefaultHotkey));
}

INSTANTIATE_TEST_SUITE_P(
    Spellings, RespeltHotkey,
    ::testing::Values(RespeltCase{.name = "AnotherOrder", .typed = "shift+ctrl+f"},
                      RespeltCase{.name = "UpperCaseLetter", .typed = "ctrl+shift+F"}),
    testkit::CaseName());

TEST(HotkeySetting, TheSettingsFileChoosesTheHotkeyAtStart) {
    XDisplaySession session;
    std::ofstream(session.dirs().settings_path()) << R"({"hotkey": "ctrl+alt+k"})";
    PathwickProcess app = PathwickProcess::start(session);
    ASSERT_TRUE(app.wait_for_tray_icon());

    EXPECT_TRUE(toggles(app, kNewHotkey));
    EXPECT_TRUE(shows_nothing(app, kDefaultHotkey));
    EXPECT_EQ(app.process().stdout_text(), "");
}

}  // namespace
}  // namespace pathwick::testkit
