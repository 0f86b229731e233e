#pragma once
// Timing services for host threads that wake every millisecond: the
// system's 1 ms timer resolution, a best-effort priority raise, and the
// sleep and stop of such a loop: it sleeps to absolute deadlines on the
// monotonic clock, so that its period does not drift by each sleep's
// overshoot. A sleep of more than a millisecond wakes at once when asked to
// stop; a shorter one ends at its time and then sees the stop.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace rex {

// Asks for a 1 ms timer resolution for the rest of the process (on Windows
// timeBeginPeriod, looked up at run time in winmm.dll). False when the
// system has no such call; elsewhere sleeps are fine-grained already and
// the answer is true.
bool RequestMillisecondTimer();

// Raises the calling thread one step above normal priority; false when the
// system refused (an unprivileged process on Linux), which changes nothing.
bool RaiseThreadPriority();

// The stop of a host thread that loops with sleeps between its passes, shared
// by the thread and its owner (held by both, so that a thread the owner let go
// of still finds it).
class LoopStop {
 public:
  // Sleeps until the monotonic clock reads `deadline_ns`, at most
  // `longest_ns` of real time, or (when longer than kPlainSleepNs) until a
  // stop is asked; false once it is.
  // The bound keeps a deadline taken from a clock that was replaced since
  // (a test's manual clock) from holding the thread.
  bool SleepUntil(uint64_t deadline_ns, uint64_t longest_ns);
  void RequestStop();
  bool stop_requested() const;
  // The thread's last step.
  void MarkEnded();
  // Waits up to `wait` of real time for the thread's end; true once it ended.
  bool WaitEnded(std::chrono::nanoseconds wait);

 private:
  static constexpr uint64_t kPlainSleepNs = 1'000'000;
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  std::atomic<bool> stop_{false};  // set under mutex_
  bool ended_ = false;
};

}  // namespace rex
