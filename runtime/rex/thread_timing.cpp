/*
 * Gives a looping host thread finer timer steps, a small priority raise and a sleep that its owner
 * can cut short. The loop calls SleepUntil between passes until it returns false, then MarkEnded;
 * the owner calls RequestStop and after it WaitEnded. Both flags share one mutex and one condition
 * variable.
 */
#include "runtime/rex/thread_timing.h"

#include <algorithm>
#include <cerrno>
#include <thread>

#include "runtime/rex/clock.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace rex {

bool RequestMillisecondTimer() {
#ifdef _WIN32
  HMODULE winmm = LoadLibraryW(L"winmm.dll");
  if (winmm == nullptr) return false;
  using BeginPeriod = UINT(WINAPI*)(UINT);
  auto begin = reinterpret_cast<BeginPeriod>(reinterpret_cast<void (*)()>(GetProcAddress(winmm, "timeBeginPeriod")));
  if (begin == nullptr) return false;
  return begin(1) == 0;
#else
  return true;
#endif
}

bool RaiseThreadPriority() {
#ifdef _WIN32
  return SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_ABOVE_NORMAL) != 0;
#else
  const id_t thread = static_cast<id_t>(syscall(SYS_gettid));
  // A nice value of -1 is a legal answer, so only errno, cleared first, tells it from an error.
  errno = 0;
  const int nice_now = getpriority(PRIO_PROCESS, thread);
  if (errno != 0) return false;
  // A lower nice value means a higher priority: 0 becomes -1.
  return setpriority(PRIO_PROCESS, thread, nice_now - 1) == 0;
#endif
}

bool LoopStop::SleepUntil(uint64_t deadline_ns, uint64_t longest_ns) {
  const uint64_t now = MonotonicNanoseconds();
  // A deadline already past gives 0 instead of wrapping the unsigned difference. With 5 ms to go
  // and a longest of 2 ms, the sleep is 2 ms.
  const uint64_t remaining = deadline_ns > now ? std::min(deadline_ns - now, longest_ns) : 0;
  // The same moment on the steady clock, waited for absolutely.
  const auto until = std::chrono::steady_clock::now() + std::chrono::nanoseconds(remaining);
  if (remaining <= kPlainSleepNs) {
    // A polling pass's sleep: a plain sleep is one system call where the
    // condition variable's wait and the wake of its mutex are two.
    if (stop_.load()) return false;
    std::this_thread::sleep_until(until);
    return !stop_.load();
  }
  std::unique_lock lock(mutex_);
  cv_.wait_until(lock, until, [&] { return stop_.load(); });
  return !stop_;
}

void LoopStop::RequestStop() {
  {
    // Setting the flag under the mutex keeps it from falling between a sleeper's check and its
    // wait, where the notification would be lost.
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  cv_.notify_all();
}

bool LoopStop::stop_requested() const { return stop_.load(); }

void LoopStop::MarkEnded() {
  {
    std::lock_guard lock(mutex_);
    ended_ = true;
  }
  cv_.notify_all();
}

bool LoopStop::WaitEnded(std::chrono::nanoseconds wait) {
  std::unique_lock lock(mutex_);
  return cv_.wait_for(lock, wait, [&] { return ended_; });
}

}  // namespace rex
