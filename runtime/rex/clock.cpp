/*
 * Serves time reads through one atomic pointer to the current clock, which starts at the steady
 * host clock and which a ScopedClock swaps for its lifetime.
 */
#include "runtime/rex/clock.h"

#include <chrono>

namespace rex {
namespace {

class HostClock : public Clock {
 public:
  uint64_t NowNanoseconds() const override {
    return uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count());
  }
};

const HostClock kHostClock;
std::atomic<const Clock*> g_clock{&kHostClock};

}  // namespace

uint64_t MonotonicNanoseconds() { return g_clock.load(std::memory_order_acquire)->NowNanoseconds(); }

// The divisor is 20, so 1,000 ns gives 50 counts; remainders are dropped.
uint64_t QueryPerformanceCounter() { return MonotonicNanoseconds() / (1'000'000'000 / kPerformanceFrequency); }

ScopedClock::ScopedClock(const Clock& clock) : previous_(g_clock.exchange(&clock)) {}

ScopedClock::~ScopedClock() { g_clock.store(previous_); }

}  // namespace rex
