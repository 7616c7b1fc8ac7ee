#pragma once

#include <cstdint>

namespace pathwick::sync {

// A hybrid logical clock: milliseconds since the epoch in the high 48 bits, a
// counter in the low 16. Every change gets a value above every value this
// machine has made or seen, and close to the wall clock when clocks agree, so
// "later" means what the user expects across machines whose clocks differ.
class HybridClock {
  public:
    static constexpr int kCounterBits = 16;

    explicit HybridClock(std::uint64_t last = 0) : last_(last) {}

    // The clock of a change made now, `wall_ms` being the wall clock.
    std::uint64_t tick(std::uint64_t wall_ms);
    // Takes in a value another machine made.
    void observe(std::uint64_t remote) {
        if (remote > last_) last_ = remote;
    }
    std::uint64_t last() const { return last_; }

    static std::uint64_t from_wall(std::uint64_t wall_ms) { return wall_ms << kCounterBits; }
    static std::uint64_t wall_of(std::uint64_t clock) { return clock >> kCounterBits; }

  private:
    std::uint64_t last_;
};

// The wall clock in milliseconds since the epoch.
std::uint64_t wall_clock_ms();

}  // namespace pathwick::sync
