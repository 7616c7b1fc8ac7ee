#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace pathwick::testkit {

// Counts hotkey callbacks, which arrive on the listener's thread. Declare it
// before the listener, so that it outlives the listener's thread.
class PressCounter {
  public:
    std::function<void()> callback();
    // True once `count` presses have arrived, false after `time_limit`.
    bool wait_for(int count, std::chrono::milliseconds time_limit = std::chrono::seconds(5));
    int count() const;

  private:
    mutable std::mutex mutex_;
    std::condition_variable arrived_;
    int count_ = 0;
};

}  // namespace pathwick::testkit
