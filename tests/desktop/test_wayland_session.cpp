// One run in a real Wayland compositor: headless sway with waybar's tray, as a
// temporary user, and pathwick on Qt's native Wayland platform.
#include <gtest/gtest.h>
#include <unistd.h>

#include "desktop_checks.h"
#include "support/pathwick_driver.h"
#include "support/wayland_session.h"

namespace pathwick::testkit {
namespace {

// Past the few seconds after which pathwick looks for a tray.
constexpr milliseconds kPastTheTrayCheck{4000};

TEST(WaylandSession, TheIconIsOnWaybarAndTheHotkeyLineSaysHowToBindAKey) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "the session runs as a user of its own, which only root can make";
    }
    WaylandSession session;
    const std::string program = session.reachable_program(pathwick_executable()).string();
    ChildProcess& app = session.start({program}, {"QT_QPA_PLATFORM=wayland"});

    EXPECT_TRUE(wait_for_status_notifier_item(session.bus(), app.pid())) << app.stderr_text();
    // No portal on this bus: the line, and no other (the tray was found).
    EXPECT_FALSE(app.wait_for_exit(kPastTheTrayCheck)) << app.stderr_text();
    EXPECT_EQ(app.stdout_text(), kNoPortalLine + "\n");
    EXPECT_FALSE(session.shows_window("pathwick"));

    // The command a desktop shortcut would run shows and hides the window.
    ChildProcess& toggle = session.start({program, "--toggle"});
    EXPECT_EQ(toggle.wait_for_exit(), 0);
    EXPECT_TRUE(wait_until([&] { return session.shows_window("pathwick"); }, kDefaultWait,
                           milliseconds(50)))
        << session.window_titles() << "; pathwick " << (app.running() ? "runs" : "has ended")
        << ", its errors:\n"
        << app.stderr_text();
    ChildProcess& again = session.start({program, "--toggle"});
    EXPECT_EQ(again.wait_for_exit(), 0);
    EXPECT_TRUE(wait_until([&] { return !session.shows_window("pathwick"); }, kDefaultWait,
                           milliseconds(50)));
}

}  // namespace
}  // namespace pathwick::testkit
