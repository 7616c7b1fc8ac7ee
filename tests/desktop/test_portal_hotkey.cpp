// The global hotkey in a Wayland session, through the GlobalShortcuts portal:
// our stand-in portal on a private session bus, pathwick on Xvfb told that
// the session is Wayland (so that its window can be watched over X).
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDeadlineTimer>
#include <fstream>
#include <optional>
#include <vector>

#include "desktop_checks.h"
#include "hotkey/hotkey_error.h"
#include "hotkey/key_combination.h"
#include "hotkey/portal/portal_hotkey_listener.h"
#include "support/pathwick_driver.h"
#include "support/portal_stand_in.h"

namespace pathwick::testkit {
namespace {

constexpr milliseconds kSettle{500};

int occurrences(const std::string& text, const std::string& part) {
    int count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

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
        << portal.log() << app.process().stdout_text();
}

// KDE Plasma 5.27 binds only what CreateSession names, and opens System
// Settings at every BindShortcuts: the shortcut goes with the session, and a
// session that holds it is not bound again, at the first start or the next.
TEST(PortalHotkey, OnPlasma527TheSessionCarriesTheShortcutAndNothingOpensSettings) {
    PortalSession desktop;
    PortalStandIn portal(desktop.session, desktop.bus, PATHWICK_PORTAL_STAND_IN, "kde-5.27");
    desktop.store_hotkey("ctrl+alt+k");
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        PathwickProcess app = desktop.start_pathwick();
        // This run's session has been listed: each run makes one of each.
        ASSERT_TRUE(wait_until([&] {
            return occurrences(portal.log(), "CreateSession ") == run &&
                   occurrences(portal.log(), "ListShortcuts ") == run;
        })) << portal.log();
        EXPECT_EQ(occurrences(portal.log(), " toggle-window=CTRL+ALT+k"), run) << portal.log();
        ASSERT_TRUE(portal.activate("toggle-window"));
        EXPECT_TRUE(app.wait_for_main_window()) << portal.log() << app.process().stdout_text();
        EXPECT_FALSE(contains(portal.log(), "BindShortcuts ")) << portal.log();
        EXPECT_FALSE(contains(portal.log(), "System Settings opened")) << portal.log();
        EXPECT_EQ(app.process().stdout_text(), "");
        app.choose_from_tray_menu(TrayMenuItem::exit);
        ASSERT_EQ(app.process().wait_for_exit(), 0);
    }
}

// GNOME 43 with the KDE backend installed answers CreateSession with 2.
TEST(PortalHotkey, ARefusedSessionShowsTheNoHotkeyLine) {
    PortalSession desktop;
    PortalStandIn portal(desktop.session, desktop.bus, PATHWICK_PORTAL_STAND_IN, "refuse-session");
    PathwickProcess app = desktop.start_pathwick();
    EXPECT_TRUE(wait_until([&] {
        return contains(app.process().stdout_text(), kNoGlobalHotkeyLine);
    })) << app.process().stdout_text();
    EXPECT_TRUE(
        contains(app.process().stdout_text(),
                 "Warning: the desktop portal did not open a shortcut session (response 2)"))
        << app.process().stdout_text();
}

// A portal that takes a request and does not answer it: after its time-out
// the listener says that it waits, and waits on: it does not give the session up.
TEST(PortalHotkey, ARequestThatIsNotAnsweredIsReportedAsWaitedFor) {
    PortalSession desktop;
    PortalStandIn portal(desktop.session, desktop.bus, PATHWICK_PORTAL_STAND_IN, "silent");
    int argc = 1;
    char name[] = "desktop_tests";
    char* argv[] = {name, nullptr};
    std::optional<QCoreApplication> application;
    if (!QCoreApplication::instance()) application.emplace(argc, argv);
    QDBusConnection bus =
        QDBusConnection::connectToBus(QString::fromStdString(desktop.bus.address()), "silent");
    ASSERT_TRUE(bus.isConnected());
    std::string lost;
    std::vector<hotkey::HotkeyListener::DesktopKey::State> reports;
    {
        portal::PortalHotkeyListener listener(bus);
        listener.set_timeouts(300, 300);
        listener.on_lost([&](const std::string& reason) { lost = reason; });
        listener.on_desktop_key(
            [&](const hotkey::HotkeyListener::DesktopKey& key) { reports.push_back(key.state); });
        listener.start(hotkey::parse_combination("<ctrl>+<alt>+k"), [] {});
        const QDeadlineTimer deadline(1500);
        while (!deadline.hasExpired()) QCoreApplication::processEvents();
    }
    QDBusConnection::disconnectFromBus("silent");
    EXPECT_EQ(lost, "");
    EXPECT_EQ(reports, std::vector{hotkey::HotkeyListener::DesktopKey::State::waiting});
}

TEST(PortalHotkey, WithoutAPortalTheLineSaysHowToBindAKey) {
    PortalSession desktop;
    PathwickProcess app = desktop.start_pathwick();
    ASSERT_TRUE(app.wait_for_tray_icon());
    EXPECT_TRUE(wait_until([&] { return !app.process().stdout_text().empty(); }));
    EXPECT_EQ(app.process().stdout_text(), kNoPortalLine + "\n");

    // Nothing was grabbed on X either: the key shows no window.
    desktop.session.key(kDefaultHotkey);
    EXPECT_FALSE(app.wait_for_main_window(kSettle));

    // "Set Hotkey" keeps the text for a session that has a hotkey.
    app.choose_from_tray_menu(TrayMenuItem::show_window);
    ASSERT_TRUE(app.wait_for_main_window());
    app.set_hotkey("ctrl+alt+k");
    EXPECT_EQ(read_text_file(desktop.session.dirs().work_dir() / "pathwick_settings.json"),
              R"({"hotkey": "ctrl+alt+k"})");
    EXPECT_EQ(app.process().stdout_text(), kNoPortalLine + "\n");
}

}  // namespace
}  // namespace pathwick::testkit
