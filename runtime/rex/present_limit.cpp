/*
 * Counts presents, steps an optional clock with each one and holds guest threads back once a limit
 * is met. All of it shares one mutex-guarded state, which the setters may change between frames.
 * With a limit of 3, the third EndFramePresent runs on_reached and a guest thread's fourth
 * BeginFramePresent waits.
 */
#include "runtime/rex/present_limit.h"

#include <condition_variable>
#include <mutex>

#include "runtime/rex/clock.h"
#include "runtime/rex/kernel/thread.h"

namespace rex {
namespace {

struct PresentLimit {
  std::mutex mutex;
  std::condition_variable cv;
  uint64_t limit = 0;
  uint64_t presented = 0;
  std::function<void()> on_reached;
  std::function<void(uint64_t)> observer;
  std::function<void()> follower;
  ManualClock* clock = nullptr;
  uint64_t step_ns = 0;
};

PresentLimit& state() {
  // Never deleted, so threads still presenting during static destruction find the mutex and
  // condition variable alive.
  static auto* s = new PresentLimit();
  return *s;
}

}  // namespace

void SetPresentLimit(uint64_t limit, std::function<void()> on_reached) {
  PresentLimit& s = state();
  {
    std::lock_guard lock(s.mutex);
    s.limit = limit;
    s.presented = 0;
    s.on_reached = std::move(on_reached);
  }
  // Wakes waiting presenters to test the new limit; the reset count lets them go on.
  s.cv.notify_all();
}

void ClearPresentLimit() { SetPresentLimit(0, nullptr); }

void BeginFramePresent() {
  PresentLimit& s = state();
  kernel::GuestThread* self = kernel::GuestThread::Current();
  {
    std::lock_guard lock(s.mutex);
    if (s.limit == 0 || s.presented < s.limit || self == nullptr) return;
  }
  // Registered before the lock is taken: RequestStop takes the two locks in
  // the other order.
  self->SetWaitingOn(&s.mutex, &s.cv);
  {
    std::unique_lock lock(s.mutex);
    // A wake by a changed limit returns to the caller, which then presents; only a stop request
    // ends the thread below.
    s.cv.wait(lock, [&] { return self->stop_requested() || s.limit == 0 || s.presented < s.limit; });
  }
  self->SetWaitingOn(nullptr, nullptr);
  if (self->stop_requested()) kernel::ExitCurrentThread(self->stop_exit_code());
}

void EndFramePresent() {
  PresentLimit& s = state();
  // Copied under the lock and called after it is released, so a callback can call the setters here
  // without deadlocking.
  std::function<void()> reached;
  std::function<void(uint64_t)> observer;
  std::function<void()> follower;
  uint64_t presented = 0;
  {
    std::lock_guard lock(s.mutex);
    presented = ++s.presented;
    // Equality makes this fire once per SetPresentLimit, even if threads that never wait present
    // beyond the limit.
    if (s.limit != 0 && s.presented == s.limit) reached = s.on_reached;
    observer = s.observer;
    if (s.clock) {
      s.clock->Advance(s.step_ns);
      follower = s.follower;
    }
  }
  if (follower) follower();
  if (observer) observer(presented);
  if (reached) reached();
}

void SetPresentObserver(std::function<void(uint64_t presented)> observer) {
  PresentLimit& s = state();
  std::lock_guard lock(s.mutex);
  s.observer = std::move(observer);
}

void SetPresentClock(ManualClock* clock, uint64_t step_ns) {
  PresentLimit& s = state();
  std::lock_guard lock(s.mutex);
  s.clock = clock;
  s.step_ns = step_ns;
}

bool PresentClockSet() {
  PresentLimit& s = state();
  std::lock_guard lock(s.mutex);
  return s.clock != nullptr;
}

void SetPresentClockFollower(std::function<void()> follower) {
  PresentLimit& s = state();
  std::lock_guard lock(s.mutex);
  s.follower = std::move(follower);
}

}  // namespace rex
