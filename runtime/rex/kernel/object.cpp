/*
 * Implements the shared wait and the handle table. A wait sleeps on the object's own mutex and
 * condition variable, and the subclass hooks decide under that mutex whether it is signalled and
 * what a satisfied wait consumes. The table maps handles to shared references under a separate
 * mutex.
 */
#include "runtime/rex/kernel/object.h"

#include "runtime/rex/kernel/status.h"
#include "runtime/rex/kernel/thread.h"

namespace rex::kernel {

uint32_t WaitableObject::Wait(std::optional<std::chrono::milliseconds> timeout) {
  GuestThread* self = GuestThread::Current();
  // Registered before the object's lock is taken: RequestStop takes the
  // two locks in the other order.
  if (self != nullptr) self->SetWaitingOn(&mutex_, &cv_);
  bool satisfied;
  bool stopping = false;
  {
    std::unique_lock lock(mutex_);
    auto ready = [&] {
      stopping = self != nullptr && self->stop_requested();
      return stopping || IsSignaledLocked();
    };
    if (timeout) {
      satisfied = cv_.wait_for(lock, *timeout, ready);
    } else {
      cv_.wait(lock, ready);
      satisfied = true;
    }
    // A stop wins over a signal that arrives with it: the signal is not consumed and stays for
    // another waiter.
    if (satisfied && !stopping) OnWaitSatisfiedLocked();
  }
  if (self != nullptr) self->SetWaitingOn(nullptr, nullptr);
  // Throws, so it comes after the lock is released and the registration cleared.
  if (stopping) ExitCurrentThread(self->stop_exit_code());
  return satisfied ? kWaitObject0 : kWaitTimeout;
}

uint32_t WaitableObject::WaitMs(uint32_t timeout_ms) {
  if (timeout_ms == kInfinite) return Wait(std::nullopt);
  return Wait(std::chrono::milliseconds(timeout_ms));
}

uint32_t ObjectTable::Add(std::shared_ptr<KernelObject> object) {
  std::lock_guard lock(mutex_);
  // Handles run upwards in steps of 4 from 0xF8000004, skipping open ones.
  for (;;) {
    // The counter wraps at 24 bits and skips 0: 1 gives 0xF8000004, 0x00FFFFFF gives 0xFBFFFFFC.
    next_ = (next_ + 1) & 0x00FFFFFF;
    if (next_ == 0) continue;
    uint32_t handle = 0xF8000000u | (next_ << 2);
    if (handle == kInvalidHandle || objects_.contains(handle)) continue;
    objects_.emplace(handle, std::move(object));
    return handle;
  }
}

std::shared_ptr<KernelObject> ObjectTable::Get(uint32_t handle) const {
  std::lock_guard lock(mutex_);
  auto it = objects_.find(handle);
  return it == objects_.end() ? nullptr : it->second;
}

bool ObjectTable::Close(uint32_t handle) {
  // Declared before the lock so that it is destroyed after it: the last reference may run a
  // destructor that joins a thread.
  std::shared_ptr<KernelObject> object;  // released outside the lock
  std::lock_guard lock(mutex_);
  auto it = objects_.find(handle);
  if (it == objects_.end()) return false;
  object = std::move(it->second);
  objects_.erase(it);
  return true;
}

size_t ObjectTable::size() const {
  std::lock_guard lock(mutex_);
  return objects_.size();
}

}  // namespace rex::kernel
