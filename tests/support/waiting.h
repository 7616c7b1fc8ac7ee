#pragma once

#include <chrono>
#include <functional>

// Waiting for something another process does: polls with a deadline, never
// a bare sleep that hopes it was long enough.
namespace pathwick::testkit {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Long enough for anything a healthy program does under Xvfb on a busy
// machine, short enough that a failing test ends well inside its CTest timeout.
inline constexpr milliseconds kDefaultWait{10000};

// For a server, window manager or tray host to come up on a busy machine.
inline constexpr milliseconds kStartupWait{20000};

// How long to watch for something that must not happen (a window showing, a
// program ending, a path opened): long enough for it to have happened if it
// was going to.
inline constexpr milliseconds kNothingHappens{700};

// Polls `condition` until it holds or `timeout` has passed; true when it held.
// The condition is always evaluated at least once, and once more after the
// deadline, so a slow last poll cannot turn success into failure.
bool wait_until(const std::function<bool()>& condition, milliseconds timeout = kDefaultWait,
                milliseconds interval = milliseconds(5));

}  // namespace pathwick::testkit
