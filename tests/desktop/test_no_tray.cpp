// No tray host at all (weston, GNOME without the AppIndicator extension): the
// window is then the only way in, so it shows once, a few seconds after start;
// a tray that comes later takes the icon, and the line goes.
#include <gtest/gtest.h>

#include <ostream>
#include <sstream>

#include "desktop_checks.h"
#include "support/case_name.h"
#include "support/pathwick_driver.h"

namespace pathwick::testkit {
namespace {

// Past the few seconds pathwick waits for a tray host.
constexpr milliseconds kPastTheTrayCheck{6000};

struct TrayCase {
    const char* name;
    bool tray_host;
    bool window_shows;
};

class TrayCheck : public ::testing::TestWithParam<TrayCase> {};

TEST_P(TrayCheck, TheWindowShowsWithItsLineOnlyWhenThereIsNoTray) {
    SessionOptions options;
    options.tray_host = GetParam().tray_host;
    XDisplaySession session(options);
    PathwickProcess app = PathwickProcess::start(session);

    if (GetParam().window_shows) {
        ASSERT_TRUE(app.wait_for_main_window(kPastTheTrayCheck)) << app.process().stderr_text();
        EXPECT_EQ(app.process().stdout_text(), std::string(kNoTrayLine) + "\n");
    } else {
        ASSERT_TRUE(app.wait_for_tray_icon());
        EXPECT_FALSE(app.process().wait_for_exit(kPastTheTrayCheck));
        EXPECT_FALSE(app.main_window());
        EXPECT_EQ(app.process().stdout_text(), "");
    }
}

INSTANTIATE_TEST_SUITE_P(NoTray, TrayCheck,
                         ::testing::Values(TrayCase{"no_tray_host", false, true},
                                           TrayCase{"trayer", true, false}),
                         testkit::CaseName());

TEST(NoTray, ClosingHidesAndTheCommandLineShowsTheWindowAgain) {
    SessionOptions options;
    options.tray_host = false;
    XDisplaySession session(options);
    PathwickProcess app = PathwickProcess::start(session);
    const auto window = app.wait_for_main_window(kPastTheTrayCheck);
    ASSERT_TRUE(window);

    session.x().request_close(window->id);
    ASSERT_TRUE(app.wait_until_main_window_hidden());
    EXPECT_TRUE(app.process().running());
    EXPECT_EQ(session.run({pathwick_executable().string(), "--toggle"}).status, 0);
    EXPECT_TRUE(app.wait_for_main_window());
    // Shown once only: the line is not repeated.
    EXPECT_EQ(app.process().stdout_text(), std::string(kNoTrayLine) + "\n");
}

// The labels' texts that a screen reader finds in pathwick's windows.
std::vector<std::string> accessible_labels(XDisplaySession& session, SessionBus& bus) {
    std::vector<std::string> environment = session.environment();
    environment.push_back(bus.environment_entry());
    const CommandResult result =
        run_command({"/usr/bin/python3", PATHWICK_ATSPI_TREE, "pathwick"}, environment,
                    session.dirs().root(), milliseconds(30000));
    std::vector<std::string> labels;
    std::istringstream lines(result.out);
    for (std::string line; std::getline(lines, line);) {
        const auto at = line.find("label | ");
        if (at != std::string::npos) labels.push_back(line.substr(at + 8));
    }
    return labels;
}

// A panel started by hand after the line was shown: with a session bus (and
// no StatusNotifier watcher on it), the XEmbed tray gets the icon, and the
// window, still shown, no longer says that there is no tray.
TEST(NoTray, ATrayStartedLaterTakesTheIconAndTheLineGoes) {
    SessionOptions options;
    options.tray_host = false;
    XDisplaySession session(options);
    SessionBus bus{session.dirs().root() / "bus", session.environment()};
    start_accessibility_bus(session, bus);
    PathwickProcess::Options with_bus;
    with_bus.environment_overrides = {bus.environment_entry(),
                                      "QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1"};
    PathwickProcess app = PathwickProcess::start(session, with_bus);
    ASSERT_TRUE(app.wait_for_main_window(kPastTheTrayCheck)) << app.process().stderr_text();
    std::vector<std::string> labels;
    ASSERT_TRUE(wait_until([&] {
        return has(labels = accessible_labels(session, bus), kNoTrayLine);
    })) << ::testing::PrintToString(labels);

    session.start_tray_host();
    ASSERT_TRUE(app.wait_for_tray_icon()) << app.process().stderr_text();
    EXPECT_TRUE(wait_until([&] {
        return !has(labels = accessible_labels(session, bus), kNoTrayLine);
    })) << ::testing::PrintToString(labels);
    EXPECT_TRUE(app.main_window());
}

}  // namespace
}  // namespace pathwick::testkit
