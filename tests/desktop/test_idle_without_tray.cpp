// With a session bus but no tray of either kind, pathwick waits for one
// without waking up: the X server tells it when an XEmbed tray takes its
// selection, and the icon docks then.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <thread>

#include "desktop_checks.h"
#include "support/pathwick_driver.h"

namespace pathwick::testkit {
namespace {

// How often the process's threads have gone to sleep and been woken, in all.
long wake_ups(pid_t pid) {
    long total = 0;
    const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
    for (const auto& task : std::filesystem::directory_iterator(tasks)) {
        std::ifstream status(task.path() / "status");
        for (std::string line; std::getline(status, line);) {
            if (line.starts_with("voluntary_ctxt_switches:")) total += std::stol(line.substr(24));
        }
    }
    return total;
}

TEST(IdleWithoutTray, WakesOnlyWhenATrayAppears) {
    SessionOptions options;
    options.tray_host = false;
    XDisplaySession session(options);
    SessionBus bus{session.dirs().root() / "bus", session.environment()};
    PathwickProcess::Options start;
    start.environment_overrides = {bus.environment_entry()};
    PathwickProcess app = PathwickProcess::start(session, start);
    // With no tray at all the window shows after a few seconds, with its line.
    ASSERT_TRUE(app.wait_for_main_window()) << app.process().stderr_text();
    EXPECT_TRUE(wait_until([&] { return contains(app.process().stdout_text(), kNoTrayLine); }));
    std::this_thread::sleep_for(milliseconds(500));

    // Left alone for three seconds, nothing in it wakes more than now and then.
    const long before = wake_ups(app.pid());
    std::this_thread::sleep_for(milliseconds(3000));
    const long woken = wake_ups(app.pid()) - before;
    EXPECT_LE(woken, 2) << "woken " << woken << " times in 3 s while idle";

    session.start_tray_host();
    EXPECT_TRUE(app.wait_for_tray_icon()) << app.process().stderr_text();
}

}  // namespace
}  // namespace pathwick::testkit
