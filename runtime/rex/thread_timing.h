#pragma once
// Timing services for host threads that wake every millisecond: the
// system's 1 ms timer resolution, a best-effort priority raise, and a sleep
// to an absolute deadline on the monotonic clock, so that a periodic loop
// does not drift by each sleep's overshoot.
#include <cstdint>

namespace rex {

// Asks for a 1 ms timer resolution for the rest of the process (on Windows
// timeBeginPeriod, looked up at run time in winmm.dll). False when the
// system has no such call; elsewhere sleeps are fine-grained already and
// the answer is true.
bool RequestMillisecondTimer();

// Raises the calling thread one step above normal priority; false when the
// system refused (an unprivileged process on Linux), which changes nothing.
bool RaiseThreadPriority();

// Sleeps until the monotonic clock (MonotonicNanoseconds) reads
// `deadline_ns`; returns at once for a deadline already passed.
void SleepUntil(uint64_t deadline_ns);

}  // namespace rex
