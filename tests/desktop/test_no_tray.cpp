// No tray host at all (weston, GNOME without the AppIndicator extension): the
// window is then the only way in, so it shows once, a few seconds after start.
#include <gtest/gtest.h>

#include <ostream>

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

}  // namespace
}  // namespace pathwick::testkit
