// The global hotkey in a Wayland session, through the GlobalShortcuts portal:
// our stand-in portal on a private session bus, pathwick on Xvfb told that
// the session is Wayland (so that its window can be watched over X).
#include <gtest/gtest.h>

#include <fstream>

#include "desktop_checks.h"
#include "pathwick_driver.h"
#include "support/portal_stand_in.h"

namespace pathwick::testing::e2e {
namespace {

constexpr milliseconds kSettle{500};

struct PortalSession {
    XDisplaySession session;
    SessionBus bus{session.dirs().root() / "bus", session.environment()};

    PathwickProcess start_pathwick() {
        PathwickProcess::Options options;
        options.environment_overrides = {bus.environment_entry(), "XDG_SESSION_TYPE=wayland"};
        return PathwickProcess::start(session, options);
    }
    void store_hotkey(const std::string& hotkey) {
        std::ofstream(session.dirs().work_dir() / "pathwick_settings.json")
            << R"({"hotkey": ")" << hotkey << R"("})";
    }
};

TEST(PortalHotkey, TheStoredCombinationIsBoundAndActivatedTogglesTheWindow) {
    PortalSession desktop;
    PortalStandIn portal(desktop.session, desktop.bus, PATHWICK_PORTAL_STAND_IN);
    desktop.store_hotkey("ctrl+alt+k");
    PathwickProcess app = desktop.start_pathwick();

    const std::string bound = portal.wait_for_line("BindShortcuts ");
    ASSERT_FALSE(bound.empty()) << portal.log() << app.process().stderr_text();
    EXPECT_TRUE(contains(bound, " toggle-window ")) << bound;
    EXPECT_TRUE(contains(bound, "preferred_trigger=CTRL+ALT+k ")) << bound;
    EXPECT_TRUE(contains(bound, "description=Show or hide the pathwick window ")) << bound;

    ASSERT_TRUE(portal.activate("toggle-window"));
    EXPECT_TRUE(app.wait_for_main_window());
    ASSERT_TRUE(portal.activate("toggle-window"));
    EXPECT_TRUE(app.wait_until_main_window_hidden());
    EXPECT_EQ(app.process().stdout_text(), "");
}

TEST(PortalHotkey, SetHotkeyBindsTheNewCombinationInANewSession) {
    PortalSession desktop;
    PortalStandIn portal(desktop.session, desktop.bus, PATHWICK_PORTAL_STAND_IN);
    PathwickProcess app = desktop.start_pathwick();
    const std::string first = portal.wait_for_line("BindShortcuts ");
    ASSERT_TRUE(contains(first, "preferred_trigger=CTRL+SHIFT+f ")) << portal.log();
    ASSERT_TRUE(portal.activate("toggle-window"));
    ASSERT_TRUE(app.wait_for_main_window());

    app.set_hotkey("alt+f5");
    const std::string first_session =
        first.substr(0, first.find(" toggle-window")).substr(std::string("BindShortcuts ").size());
    EXPECT_FALSE(portal.wait_for_line("Close " + first_session).empty()) << portal.log();
    EXPECT_TRUE(wait_until([&] { return contains(portal.log(), "preferred_trigger=ALT+F5 "); }))
        << portal.log();
}

TEST(PortalHotkey, WithoutAPortalTheLineSaysHowToBindAKey) {
    PortalSession desktop;
    PathwickProcess app = desktop.start_pathwick();
    ASSERT_TRUE(app.wait_for_tray_icon());
    EXPECT_TRUE(wait_until([&] { return !app.process().stdout_text().empty(); }));
    EXPECT_EQ(app.process().stdout_text(), std::string(kNoGlobalHotkeyLine) + "\n");

    // Nothing was grabbed on X either: the key shows no window.
    desktop.session.key(kDefaultHotkey);
    EXPECT_FALSE(app.wait_for_main_window(kSettle));

    // "Set Hotkey" keeps the text for a session that has a hotkey.
    app.choose_from_tray_menu(TrayMenuItem::show_window);
    ASSERT_TRUE(app.wait_for_main_window());
    app.set_hotkey("ctrl+alt+k");
    EXPECT_EQ(read_text_file(desktop.session.dirs().work_dir() / "pathwick_settings.json"),
              R"({"hotkey": "ctrl+alt+k"})");
    EXPECT_EQ(app.process().stdout_text(), std::string(kNoGlobalHotkeyLine) + "\n");
}

}  // namespace
}  // namespace pathwick::testing::e2e
