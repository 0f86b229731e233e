#include "console/sys/completions.h"

#include <exception>

#include "console/sys/status.h"
#include "runtime/rex/guest_error.h"
#include "runtime/rex/system/kernel_state.h"

namespace zt::console {

uint32_t AnswerNow(uint32_t overlapped, uint32_t result, uint32_t length) {
  if (overlapped == 0) return result;
  rex::system::KernelState* kernel = rex::system::kernel_state();
  if (kernel == nullptr) throw rex::GuestError("an overlapped request was made with no kernel state");
  kernel->CompleteOverlappedImmediateEx(overlapped, result, result, length);
  return kErrorIoPending;
}

Completions::Completions() : thread_([this] { Run(); }) {}

Completions::~Completions() {
  {
    // At the end of the process the memory the posted work writes may be
    // gone already: what has not started is dropped.
    std::lock_guard lock(mutex_);
    jobs_.clear();
    stop_ = true;
  }
  cv_.notify_all();
  thread_.join();
}

void Completions::Post(rex::system::KernelState& kernel, uint32_t overlapped, std::function<Completion()> work) {
  kernel.SetOverlappedPending(overlapped);
  // The work writes the kernel's console memory: it must be finished
  // before that kernel, and the memory under it, goes away.
  kernel.SetShutdownAction(this, [this] { Drain(); });
  {
    std::lock_guard lock(mutex_);
    jobs_.push_back(Job{&kernel, overlapped, std::move(work)});
  }
  cv_.notify_all();
}

void Completions::Hold() {
  std::lock_guard lock(mutex_);
  held_ = true;
}

void Completions::Release() {
  {
    std::lock_guard lock(mutex_);
    held_ = false;
  }
  cv_.notify_all();
}

void Completions::Drain() {
  Release();
  std::unique_lock lock(mutex_);
  idle_cv_.wait(lock, [this] { return jobs_.empty() && !busy_; });
}

void Completions::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    cv_.wait(lock, [this] { return stop_ || (!held_ && !jobs_.empty()); });
    if (jobs_.empty()) return;  // stopping with nothing left
    Job job = std::move(jobs_.front());
    jobs_.pop_front();
    busy_ = true;
    lock.unlock();
    try {
      Completion done = job.work();
      job.kernel->CompleteOverlappedImmediateEx(job.overlapped, done.result, done.extended_error, done.length);
    } catch (const std::exception& e) {
      // A request whose work failed still finishes, so that no caller
      // polls its block for ever.
      rex::ReportGuestError("overlapped request", e);
      try {
        job.kernel->CompleteOverlappedImmediateEx(job.overlapped, kErrorFunctionFailed, kErrorFunctionFailed, 0);
      } catch (const std::exception& again) {
        rex::ReportGuestError("overlapped request", again);
      }
    }
    lock.lock();
    busy_ = false;
    if (jobs_.empty()) idle_cv_.notify_all();
  }
}

}  // namespace zt::console
