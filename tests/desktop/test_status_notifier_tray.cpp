// A real StatusNotifier host: xfce4-panel's status tray on a private session
// bus under Xvfb. Qt chooses the tray protocol once, when the icon is made;
// these check that pathwick's icon reaches the host however the two meet.
#include <gtest/gtest.h>

#include "desktop_checks.h"
#include "support/pathwick_driver.h"
#include "support/xfce_panel_tray.h"

namespace pathwick::testkit {
namespace {

// Well before the few seconds after which pathwick gives up on a tray.
constexpr milliseconds kBeforeTheHost{1000};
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

TEST(StatusNotifierTray, TheIconRegistersAndItsMenuWorksThroughTheHost) {
    StatusTraySession desktop;
    desktop.panel.start();
    PathwickProcess app = desktop.start_pathwick();
    const auto item = wait_for_status_notifier_item(desktop.bus, app.pid());
    ASSERT_TRUE(item) << app.process().stderr_text();

    const auto items = dbusmenu_items(desktop.bus, service_of(*item), kMenuPath);
    ASSERT_TRUE(items.count("Show PathWick Window")) << items.size();
    ASSERT_TRUE(items.count("Exit"));
    click_dbusmenu_item(desktop.bus, service_of(*item), kMenuPath,
                        items.at("Show PathWick Window"));
    EXPECT_TRUE(app.wait_for_main_window());
    click_dbusmenu_item(desktop.bus, service_of(*item), kMenuPath, items.at("Exit"));
    EXPECT_EQ(app.process().wait_for_exit(), 0);
    EXPECT_FALSE(contains(app.process().stdout_text(), kNoTrayLine));
}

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
    const auto items = dbusmenu_items(desktop.bus, service_of(*item), kMenuPath);
    ASSERT_TRUE(items.count("Show PathWick Window"));
    click_dbusmenu_item(desktop.bus, service_of(*item), kMenuPath,
                        items.at("Show PathWick Window"));
    EXPECT_TRUE(app.wait_for_main_window());
}

}  // namespace
}  // namespace pathwick::testkit
