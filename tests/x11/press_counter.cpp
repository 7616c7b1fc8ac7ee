/*
 * Counts calls made on one thread and lets another wait for them, with one mutex guarding the
 * count and a condition variable that announces each increase.
 */
#include "press_counter.h"

namespace pathwick::testkit {

std::function<void()> PressCounter::callback() {
    return [this] {
        const std::lock_guard lock(mutex_);
        ++count_;
        // Waiters wake at every press and check the count again themselves.
        arrived_.notify_all();
    };
}

bool PressCounter::wait_for(int count, std::chrono::milliseconds time_limit) {
    std::unique_lock lock(mutex_);
    return arrived_.wait_for(lock, time_limit, [&] { return count_ >= count; });
}

int PressCounter::count() const {
    const std::lock_guard lock(mutex_);
    return count_;
}

}  // namespace pathwick::testkit
