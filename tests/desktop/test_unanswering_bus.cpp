// A session bus that takes connections and never answers (its daemon
// stopped): pathwick notices within a moment, runs without the bus (its icon
// goes to the XEmbed tray) and says so, instead of waiting inside Qt.
#include <gtest/gtest.h>

#include "desktop_checks.h"
#include "support/pathwick_driver.h"

namespace pathwick::testkit {
namespace {

TEST(UnansweringBus, StartUpGoesOnWithoutTheBusAndSaysSo) {
    XDisplaySession session;
    SessionBus bus{session.dirs().root() / "bus", session.environment()};
    bus.stop_answering();
    PathwickProcess::Options options;
    options.environment_overrides = {bus.environment_entry()};
    PathwickProcess app = PathwickProcess::start(session, options);

    EXPECT_TRUE(app.wait_for_tray_icon()) << app.process().stderr_text();
    EXPECT_TRUE(contains(
        app.process().stdout_text(),
        "The session bus does not answer (" + bus.address() + "): pathwick runs without it"))
        << app.process().stdout_text();
    session.key(kDefaultHotkey);
    EXPECT_TRUE(app.wait_for_main_window());
    bus.resume_answering();
}

}  // namespace
}  // namespace pathwick::testkit
