/*
 * Polls a condition against a steady clock, so a change of the system time does not move the
 * deadline.
 */
#include "support/waiting.h"

#include <thread>

namespace pathwick::testkit {

bool wait_until(const std::function<bool()>& condition, milliseconds timeout,
                milliseconds interval) {
    const auto deadline = Clock::now() + timeout;
    while (Clock::now() < deadline) {
        if (condition()) return true;
        std::this_thread::sleep_for(interval);
    }
    return condition();
}

}  // namespace pathwick::testkit
