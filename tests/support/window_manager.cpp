/*
 * Launches openbox and polls the root window for its announcement.
 */
#include "support/window_manager.h"

#include "support/x_display_session.h"

namespace pathwick::testkit {
ChildProcess& start_openbox(XDisplaySession& session) {
    ChildProcess& openbox = session.start({"openbox", "--sm-disable"});
    XClient& x = session.x();
    // The wait also ends when openbox dies, so a crash is reported at once; running() is therefore
    // asked again afterwards.
    const bool ready = wait_until(
        [&] {
            return !openbox.running() ||
                   x.window_property(x.root(), "_NET_SUPPORTING_WM_CHECK").has_value();
        },
        kStartupWait);
    if (!ready || !openbox.running()) session.fail("openbox did not come up", openbox);
    return openbox;
}

}  // namespace pathwick::testkit
