/*
 * Ticks take the wall time when it is ahead of the last value, otherwise that value plus one, so
 * they rise even when the clock goes back.
 */
#include "sync/hlc.h"

#include <chrono>

namespace pathwick::sync {

std::uint64_t HybridClock::tick(std::uint64_t wall_ms) {
    const std::uint64_t physical = from_wall(wall_ms);
    last_ = physical > last_ ? physical : last_ + 1;
    return last_;
}

std::uint64_t wall_clock_ms() {
    using namespace std::chrono;
    return static_cast<std::uint64_t>(
        duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
}

}  // namespace pathwick::sync
