// StatusNotifier hosts: xfce4-panel's status tray on a private session bus
// under Xvfb, and our stand-in watcher whose host registers late. Qt chooses
// the tray protocol once, when the icon is made, and StatusNotifier only when
// a host is registered; these check that pathwick's icon reaches the host
// however the two meet, and that the host's left click reaches the window.
#include <gtest/gtest.h>

#include "desktop_checks.h"
#include "support/case_name.h"
#include "support/desktop_stand_in.h"
#include "support/pathwick_driver.h"
#include "support/xfce_panel_tray.h"

namespace pathwick::testkit {
namespace {

// Well before the few seconds after which pathwick gives up on a tray.
constexpr milliseconds kBeforeTheHost{1000};
// Past the few seconds after which pathwick says that no tray was found.
constexpr milliseconds kPastTheTrayCheck{6000};
constexpr const char* kMenuPath = "/MenuBar";

SessionOptions without_trayer() {
    SessionOptions options;
    options.tray_host = false;
    return options;
}

// Xvfb and openbox, a private session bus, xfce4-panel ready to start.
struct StatusTraySession {
    XDisplaySession session{without_trayer()};
    SessionBus bus{session.dirs().root() / "bus", session.environment()};
    XfcePanelTray panel{session, bus};

    PathwickProcess start_pathwick() {
        PathwickProcess::Options options;
        options.environment_overrides = {bus.environment_entry()};
        return PathwickProcess::start(session, options);
    }
};

std::string service_of(const std::string& item) {
    return item.substr(0, item.find('/'));
}

// What a host does on a left click on the item.
bool activate(SessionBus& bus, const std::string& item) {
    const auto slash = item.find('/');
    return bus.send({"--dest=" + item.substr(0, slash), item.substr(slash),
                     "org.kde.StatusNotifierItem.Activate", "int32:10", "int32:10"})
               .status == 0;
}

// Picks the entry `label` of the item's menu, as the host does when the user
// picks it.
::testing::AssertionResult pick_from_menu(SessionBus& bus, const std::string& item,
                                          const std::string& label) {
    const auto items = dbusmenu_items(bus, service_of(item), kMenuPath);
    const auto entry = items.find(label);
    if (entry == items.end()) {
        return ::testing::AssertionFailure()
               << "no \"" << label << "\" in the menu: " << ::testing::PrintToString(items);
    }
    click_dbusmenu_item(bus, service_of(item), kMenuPath, entry->second);
    return ::testing::AssertionSuccess();
}

TEST(StatusNotifierTray, TheIconRegistersAndItsMenuWorksThroughTheHost) {
    StatusTraySession desktop;
    desktop.panel.start();
    PathwickProcess app = desktop.start_pathwick();
    const auto item = wait_for_status_notifier_item(desktop.bus, app.pid());
    ASSERT_TRUE(item) << app.process().stderr_text();

    ASSERT_TRUE(pick_from_menu(desktop.bus, *item, "Show PathWick Window"));
    EXPECT_TRUE(app.wait_for_main_window());
    ASSERT_TRUE(pick_from_menu(desktop.bus, *item, "Exit"));
    EXPECT_EQ(app.process().wait_for_exit(), 0);
    EXPECT_FALSE(contains(app.process().stdout_text(), kNoTrayLine));
}

TEST(StatusNotifierTray, ALeftClickThroughTheHostShowsAndHidesTheWindow) {
    StatusTraySession desktop;
    desktop.panel.start();
    PathwickProcess app = desktop.start_pathwick();
    const auto item = wait_for_status_notifier_item(desktop.bus, app.pid());
    ASSERT_TRUE(item) << app.process().stderr_text();

    ASSERT_TRUE(activate(desktop.bus, *item));
    EXPECT_TRUE(app.wait_for_main_window());
    ASSERT_TRUE(activate(desktop.bus, *item));
    EXPECT_TRUE(app.wait_until_main_window_hidden());
    EXPECT_TRUE(app.process().running());
}

// As at a KDE login: the watcher (kded5) is on the bus before any host
// (plasmashell) has registered with it; an icon made then would go to
// XEmbed, which such a host never shows.
struct LateHostCase {
    const char* name;
    milliseconds host_after;
    bool no_tray_line;  // the tray check came first: the window shows with its line
};

class LateHost : public ::testing::TestWithParam<LateHostCase> {};

TEST_P(LateHost, TheIconIsAStatusNotifierItemOnceTheHostRegisters) {
    XDisplaySession session(without_trayer());
    SessionBus bus{session.dirs().root() / "bus", session.environment()};
    DesktopStandIn watcher(session, bus, PATHWICK_DESKTOP_STAND_IN, "watcher");
    PathwickProcess::Options options;
    options.environment_overrides = {bus.environment_entry()};
    PathwickProcess app = PathwickProcess::start(session, options);

    ASSERT_FALSE(app.process().wait_for_exit(GetParam().host_after)) << app.process().stderr_text();
    EXPECT_TRUE(watcher.wait_for_lines("RegisterStatusNotifierItem", 1, milliseconds(0)).empty())
        << "an icon was made before any host could show it";
    EXPECT_EQ(app.main_window().has_value(), GetParam().no_tray_line);
    watcher.register_host();

    const auto item = wait_for_status_notifier_item(bus, app.pid());
    ASSERT_TRUE(item) << watcher.log();
    // The item answers: the host's left click shows the window.
    if (!GetParam().no_tray_line) {
        ASSERT_TRUE(activate(bus, *item));
        EXPECT_TRUE(app.wait_for_main_window());
    }
    EXPECT_EQ(app.process().stdout_text(),
              GetParam().no_tray_line ? std::string(kNoTrayLine) + "\n" : std::string());
}

INSTANTIATE_TEST_SUITE_P(
    StatusNotifierTray, LateHost,
    ::testing::Values(LateHostCase{"before_the_tray_check", kBeforeTheHost, false},
                      LateHostCase{"after_the_tray_check", kPastTheTrayCheck, true}),
    testkit::CaseName());

TEST(StatusNotifierTray, AHostStartedAfterTheProgramGetsTheIcon) {
    StatusTraySession desktop;
    PathwickProcess app = desktop.start_pathwick();
    ASSERT_FALSE(app.process().wait_for_exit(kBeforeTheHost)) << app.process().stderr_text();

    desktop.panel.start();
    // As a StatusNotifierItem: the panel would also dock an XEmbed icon, which
    // an SNI-only host (waybar, KDE) would never show.
    EXPECT_TRUE(wait_for_status_notifier_item(desktop.bus, app.pid()));
}

TEST(StatusNotifierTray, ARestartedHostGetsTheIconBack) {
    StatusTraySession desktop;
    desktop.panel.start();
    PathwickProcess app = desktop.start_pathwick();
    ASSERT_TRUE(wait_for_status_notifier_item(desktop.bus, app.pid()));

    desktop.panel.stop();
    desktop.panel.start();
    const auto item = wait_for_status_notifier_item(desktop.bus, app.pid());
    ASSERT_TRUE(item);
    // The icon that came back still answers: its menu shows the window.
    ASSERT_TRUE(pick_from_menu(desktop.bus, *item, "Show PathWick Window"));
    EXPECT_TRUE(app.wait_for_main_window());
}

}  // namespace
}  // namespace pathwick::testkit
