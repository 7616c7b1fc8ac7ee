// The global hotkey on KDE Plasma 5.27 under Wayland, through the real portal
// Debian 12 ships: the shortcut is bound from CreateSession alone, so nothing
// opens System Settings, at the first start or the next, and kglobalaccel's
// press toggles the window.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>

#include "desktop_checks.h"
#include "support/kde_portal.h"
#include "support/pathwick_driver.h"

namespace pathwick::testkit {
namespace {

TEST(KdePortal, TheShortcutIsBoundWithoutSystemSettingsAndItsPressTogglesTheWindow) {
    if (!KdePortal::available()) GTEST_SKIP() << "the KDE portal packages are not installed";
    SessionOptions options;
    options.window_manager = false;
    options.tray_host = false;
    XDisplaySession session(options);
    SessionBus bus{session.dirs().root() / "bus", session.environment()};
    KdePortal portal(session, bus);
    std::ofstream(session.dirs().work_dir() / "pathwick_settings.json")
        << R"({"hotkey": "ctrl+alt+k"})";

    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        PathwickProcess::Options start;
        // On the session's X display, so that its window can be watched;
        // the hotkey is the portal's, as in a Wayland session.
        start.environment_overrides = portal.environment();
        PathwickProcess app = PathwickProcess::start(session, start);
        ASSERT_TRUE(wait_until([&] { return has(portal.components(), "/component/pathwick"); }))
            << app.process().stdout_text();
        ASSERT_TRUE(wait_until([&] {
            const std::vector<std::string> calls = portal.shortcut_calls();
            return std::count(calls.begin(), calls.end(), "CreateSession") == run;
        }));
        EXPECT_EQ(session.run({pathwick_executable().string(), "--show"}).status, 0);
        ASSERT_TRUE(app.wait_for_main_window());

        // From the second start on, the component is there before the new
        // session is: a press that comes before the portal has answered the
        // session goes nowhere, and is pressed again. Each press is seen to
        // take effect before the next.
        const auto press_until = [&](const auto& took_effect) {
            for (int attempt = 0; attempt < 5; ++attempt) {
                if (!portal.invoke("/component/pathwick", "toggle-window")) return false;
                if (took_effect()) return true;
            }
            return false;
        };
        EXPECT_TRUE(press_until(
            [&] { return app.wait_until_main_window_hidden(std::chrono::seconds(3)); }));
        EXPECT_TRUE(press_until(
            [&] { return app.wait_for_main_window(std::chrono::seconds(3)).has_value(); }));

        EXPECT_FALSE(has(portal.shortcut_calls(), "BindShortcuts"));
        EXPECT_FALSE(contains(app.process().stdout_text(), kNoGlobalHotkeyLine))
            << app.process().stdout_text();
        app.process().stop();
    }
}

// A Plasma desktop with pathwick's key and the program's runs, each to the
// point where the desktop has said what it holds.
struct PlasmaDesktop {
    XDisplaySession session{[] {
        SessionOptions options;
        options.window_manager = false;
        options.tray_host = false;
        return options;
    }()};
    SessionBus bus{session.dirs().root() / "bus", session.environment()};
    KdePortal portal{session, bus};

    void store_hotkey(const std::string& hotkey) {
        std::ofstream(session.dirs().work_dir() / "pathwick_settings.json")
            << R"({"hotkey": ")" << hotkey << R"("})";
    }
    PathwickProcess start() {
        PathwickProcess::Options start;
        start.environment_overrides = portal.environment();
        return PathwickProcess::start(session, start);
    }
    long calls(const std::string& method) const {
        const std::vector<std::string> made = portal.shortcut_calls();
        return std::count(made.begin(), made.end(), method);
    }
    // The user empties the shortcut's key in System Settings, which tells
    // kglobalaccel so.
    bool clear_key() {
        ChildProcess& call = session.start(
            {"gdbus", "call", "--session", "--dest", "org.kde.kglobalaccel", "--object-path",
             "/kglobalaccel", "--method", "org.kde.KGlobalAccel.setForeignShortcutKeys",
             "['pathwick', 'toggle-window', 'pathwick', 'Show or hide the pathwick window']",
             "@a(ai) []"},
            {}, portal.environment());
        return call.wait_for_exit() == 0;
    }
};

std::string no_key_line(const std::string& hotkey) {
    return "The desktop holds no key for pathwick (\"" + hotkey +
           "\" was asked for): set one in System Settings, Shortcuts, pathwick, or type another "
           "and press \"Set Hotkey\".";
}

// A key kwin keeps for itself (ctrl+f1 is "Switch to Desktop 1"), though the
// portal's answers name it as bound: the desktop is asked once, at the first
// start, and every start says that there is no key and where to set one.
TEST(KdePortal, AKeyTheDesktopKeepsForItselfIsAskedForOnceAndSaidAtEveryStart) {
    if (!KdePortal::available()) GTEST_SKIP() << "the KDE portal packages are not installed";
    PlasmaDesktop desktop;
    desktop.store_hotkey("ctrl+f1");
    for (int run = 1; run <= 3; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        PathwickProcess app = desktop.start();
        EXPECT_TRUE(wait_until([&] {
            return contains(app.process().stdout_text(), no_key_line("ctrl+f1"));
        })) << app.process().stdout_text();
        EXPECT_EQ(desktop.calls("ListShortcuts"), run);
        EXPECT_EQ(desktop.calls("BindShortcuts"), 1);
        app.process().stop();
    }
}

// A key the user cleared in System Settings is the user's choice: the next
// starts do not ask for it again, and say that there is none.
TEST(KdePortal, AKeyTheUserClearedIsNotAskedForAgain) {
    if (!KdePortal::available()) GTEST_SKIP() << "the KDE portal packages are not installed";
    PlasmaDesktop desktop;
    desktop.store_hotkey("ctrl+alt+k");
    {
        PathwickProcess app = desktop.start();
        ASSERT_TRUE(wait_until([&] { return desktop.calls("ListShortcuts") == 1; }));
        ASSERT_TRUE(desktop.portal.invoke("/component/pathwick", "toggle-window"));
        ASSERT_TRUE(app.wait_for_main_window()) << app.process().stdout_text();
        EXPECT_EQ(app.process().stdout_text(), "");
        app.process().stop();
    }
    ASSERT_TRUE(desktop.clear_key());
    for (int run = 2; run <= 3; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        PathwickProcess app = desktop.start();
        EXPECT_TRUE(wait_until([&] {
            return contains(app.process().stdout_text(), no_key_line("ctrl+alt+k"));
        })) << app.process().stdout_text();
        EXPECT_EQ(desktop.calls("BindShortcuts"), 0);
        app.process().stop();
    }
}

// Plasma keeps the key it has for the program: after "Set Hotkey" the line
// names the key that works, at once and at the next start.
TEST(KdePortal, AfterSetHotkeyTheKeyTheDesktopKeptIsNamed) {
    if (!KdePortal::available()) GTEST_SKIP() << "the KDE portal packages are not installed";
    PlasmaDesktop desktop;
    const std::string kept =
        "The desktop keeps Ctrl+Shift+F for pathwick, not \"ctrl+alt+p\": Ctrl+Shift+F is the "
        "key that works. Change it in System Settings, Shortcuts, pathwick.";
    {
        PathwickProcess app = desktop.start();
        ASSERT_TRUE(wait_until([&] { return desktop.calls("ListShortcuts") == 1; }));
        EXPECT_EQ(desktop.session.run({pathwick_executable().string(), "--show"}).status, 0);
        ASSERT_TRUE(app.wait_for_main_window());
        app.set_hotkey("ctrl+alt+p");
        EXPECT_TRUE(contains(app.process().stdout_text(), kept)) << app.process().stdout_text();
        // The key that works does.
        ASSERT_TRUE(desktop.portal.invoke("/component/pathwick", "toggle-window"));
        EXPECT_TRUE(app.wait_until_main_window_hidden()) << app.process().stdout_text();
        app.process().stop();
    }
    PathwickProcess again = desktop.start();
    EXPECT_TRUE(wait_until([&] { return contains(again.process().stdout_text(), kept); }))
        << again.process().stdout_text();
    EXPECT_EQ(desktop.calls("BindShortcuts"), 0);
}

// A portal that does not answer at start-up (stuck starting): after its
// time-out the line says so, and when it answers later the session is taken
// and the key works.
TEST(KdePortal, APortalThatAnswersLateIsWaitedForAndItsKeyWorks) {
    if (!KdePortal::available()) GTEST_SKIP() << "the KDE portal packages are not installed";
    PlasmaDesktop desktop;
    desktop.store_hotkey("ctrl+alt+k");
    desktop.portal.pause();
    PathwickProcess app = desktop.start();
    EXPECT_TRUE(wait_until(
        [&] {
            return contains(app.process().stdout_text(),
                            "The desktop portal has not answered yet: pathwick keeps waiting, and "
                            "the hotkey \"ctrl+alt+k\" works once it answers.");
        },
        kStartupWait))
        << app.process().stdout_text();
    desktop.portal.resume();
    ASSERT_TRUE(wait_until([&] { return desktop.calls("ListShortcuts") == 1; }));
    EXPECT_EQ(desktop.session.run({pathwick_executable().string(), "--show"}).status, 0);
    ASSERT_TRUE(app.wait_for_main_window());
    ASSERT_TRUE(desktop.portal.invoke("/component/pathwick", "toggle-window"));
    EXPECT_TRUE(app.wait_until_main_window_hidden()) << app.process().stdout_text();
    EXPECT_FALSE(contains(app.process().stdout_text(), kNoGlobalHotkeyLine))
        << app.process().stdout_text();
}

}  // namespace
}  // namespace pathwick::testkit
