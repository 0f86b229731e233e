#include "runtime/rex/thread_timing.h"

#include <cerrno>

#include "runtime/rex/clock.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/resource.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>
#endif

namespace rex {

bool RequestMillisecondTimer() {
#ifdef _WIN32
  HMODULE winmm = LoadLibraryW(L"winmm.dll");
  if (winmm == nullptr) return false;
  using BeginPeriod = UINT(WINAPI*)(UINT);
  auto begin = reinterpret_cast<BeginPeriod>(GetProcAddress(winmm, "timeBeginPeriod"));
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
  errno = 0;
  const int nice_now = getpriority(PRIO_PROCESS, thread);
  if (errno != 0) return false;
  return setpriority(PRIO_PROCESS, thread, nice_now - 1) == 0;
#endif
}

void SleepUntil(uint64_t deadline_ns) {
  const uint64_t now = MonotonicNanoseconds();
  if (deadline_ns <= now) return;
  const uint64_t remaining = deadline_ns - now;
#ifdef _WIN32
  Sleep(static_cast<DWORD>((remaining + 999'999) / 1'000'000));
#else
  // The same moment on the system's monotonic clock, slept to absolutely.
  timespec at{};
  clock_gettime(CLOCK_MONOTONIC, &at);
  const uint64_t target = uint64_t(at.tv_sec) * 1'000'000'000ull + uint64_t(at.tv_nsec) + remaining;
  at.tv_sec = static_cast<time_t>(target / 1'000'000'000ull);
  at.tv_nsec = static_cast<long>(target % 1'000'000'000ull);
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
  }
#endif
}

}  // namespace rex
