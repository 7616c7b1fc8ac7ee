#pragma once

#include "support/child_process.h"

namespace pathwick::testkit {

class XDisplaySession;

// Starts openbox in `session` and waits until it manages the screen (it has
// set _NET_SUPPORTING_WM_CHECK on the root window). Throws std::runtime_error,
// with openbox's output, when it does not come up.
ChildProcess& start_openbox(XDisplaySession& session);

}  // namespace pathwick::testkit
