#pragma once
// A headless run that ends after a given number of presented frames: the
// graphics layer brackets each present of the game with these calls. Once
// the limit is reached the template is told to close, and a guest thread
// that tries to present one more frame waits there until it is stopped.
#include <cstdint>
#include <functional>

namespace rex {

// 0 = no limit. `on_reached` runs on the presenting thread right after the
// last allowed present.
void SetPresentLimit(uint64_t limit, std::function<void()> on_reached);
void ClearPresentLimit();

// Before a present: returns at once unless the limit has been reached; then
// a guest thread waits until it is stopped and ends (other threads return).
void BeginFramePresent();
// After a present: counts it, then tells the observer the count.
void EndFramePresent();

// `observer` (null for none) runs on the presenting thread after each
// present with the number of presents so far, counted as the limit counts.
void SetPresentObserver(std::function<void(uint64_t presented)> observer);

class ManualClock;
// `clock` (null for none) moves `step_ns` at each present, before the
// observer runs.
void SetPresentClock(ManualClock* clock, uint64_t step_ns);
// Whether a clock moves at presents.
bool PresentClockSet();
// `follower` (null for none) runs on the presenting thread at each present,
// after the clock moved and before the observer: what plays by that clock
// (the null audio device) catches up with its new time there.
void SetPresentClockFollower(std::function<void()> follower);

}  // namespace rex
