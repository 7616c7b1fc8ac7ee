#pragma once

#include <optional>
#include <string>

// A session bus that takes connections but never answers (a stopped bus
// daemon) would hold start-up inside Qt for its D-Bus timeouts: the
// accessibility bridge asks the bus before the first window shows. Asked
// first, with a short wait of our own.
namespace pathwick {

// Nothing when DBUS_SESSION_BUS_ADDRESS is unset, disabled, not a Unix
// socket address, or the bus answers its authentication within `wait_ms`;
// otherwise one line saying that the bus does not answer.
std::optional<std::string> unanswering_session_bus(int wait_ms);

}  // namespace pathwick
