#include "runtime/rex/kernel/event.h"

namespace rex::kernel {

Event::Event(bool manual_reset, bool initially_signaled)
    : WaitableObject(ObjectType::kEvent), manual_reset_(manual_reset), signaled_(initially_signaled) {}

void Event::Set() {
  {
    std::lock_guard lock(mutex_);
    signaled_ = true;
  }
  // All waiters re-check; an auto-reset event lets the first through and
  // the others sleep again.
  cv_.notify_all();
}

void Event::Reset() {
  std::lock_guard lock(mutex_);
  signaled_ = false;
}

bool Event::signaled() const {
  std::lock_guard lock(mutex_);
  return signaled_;
}

void Event::OnWaitSatisfiedLocked() {
  if (!manual_reset_) signaled_ = false;
}

}  // namespace rex::kernel
