#pragma once

#include "support/child_process.h"

namespace pathwick::testkit {

class XDisplaySession;

// Starts trayer, an XEmbed system tray, at the screen's top right and waits
// until it owns the _NET_SYSTEM_TRAY_S0 selection. Throws std::runtime_error,
// with trayer's output, when it does not.
ChildProcess& start_trayer(XDisplaySession& session);

}  // namespace pathwick::testkit
