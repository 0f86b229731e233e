#pragma once
// The guest-visible clock: a monotonic nanosecond count and the console's
// performance counter derived from it. Host time by default; a test installs
// a ManualClock to drive it.
#include <atomic>
#include <cstdint>

namespace rex {

class Clock {
 public:
  virtual ~Clock() = default;
  // Nanoseconds since an arbitrary start; never goes back.
  virtual uint64_t NowNanoseconds() const = 0;
};

// Counts of the performance counter per second.
inline constexpr uint64_t kPerformanceFrequency = 50'000'000;

uint64_t MonotonicNanoseconds();
uint64_t QueryPerformanceCounter();
inline uint64_t QueryPerformanceFrequency() { return kPerformanceFrequency; }

// A clock that moves only when told to.
class ManualClock : public Clock {
 public:
  explicit ManualClock(uint64_t start_ns = 0) : now_(start_ns) {}
  uint64_t NowNanoseconds() const override { return now_.load(std::memory_order_acquire); }
  void Advance(uint64_t ns) { now_.fetch_add(ns, std::memory_order_acq_rel); }
  void AdvanceMilliseconds(uint64_t ms) { Advance(ms * 1'000'000); }

 private:
  std::atomic<uint64_t> now_;
};

// Makes `clock` the guest-visible clock for one scope (tests).
class ScopedClock {
 public:
  explicit ScopedClock(const Clock& clock);
  ~ScopedClock();
  ScopedClock(const ScopedClock&) = delete;
  ScopedClock& operator=(const ScopedClock&) = delete;

 private:
  const Clock* previous_;
};

}  // namespace rex
