/*
 * Launches trayer in the given X session and polls until the tray selection has an owner or the
 * process has exited.
 */
#include "support/tray_host.h"

#include "support/x_display_session.h"

namespace pathwick::testkit {
ChildProcess& start_trayer(XDisplaySession& session) {
    ChildProcess& trayer =
        session.start({"trayer", "--edge", "top", "--align", "right", "--widthtype", "request",
                       "--height", "32", "--SetDockType", "true", "--transparent", "false"});
    const bool ready = wait_until(
        [&] {
            return !trayer.running() ||
                   session.x().selection_owner("_NET_SYSTEM_TRAY_S0").has_value();
        },
        kStartupWait);
    // An early exit also ends the wait as ready, so running() tells the two apart.
    if (!ready || !trayer.running()) session.fail("trayer did not take the system tray", trayer);
    return trayer;
}

}  // namespace pathwick::testkit
