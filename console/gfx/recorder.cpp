/*
 * Keeps a bounded, mutex-guarded log of graphics calls that fills only while enabled, beside a
 * count of presented frames that runs regardless and survives Clear and Take.
 */
#include "console/gfx/recorder.h"

#include <utility>

namespace zt::console {

void GfxRecorder::Record(GfxCall call) {
  std::lock_guard lock(mutex_);
  if (!enabled_) return;
  // At 65536 entries the oldest 32768 go at once, so the costly shift of the vector stays rare.
  if (calls_.size() >= kMaxCalls) calls_.erase(calls_.begin(), calls_.begin() + kMaxCalls / 2);
  calls_.push_back(std::move(call));
}

void GfxRecorder::CountPresent() {
  std::lock_guard lock(mutex_);
  ++presented_;
}

bool GfxRecorder::enabled() const { return enabled_.load(std::memory_order_relaxed); }

void GfxRecorder::set_enabled(bool enabled) {
  std::lock_guard lock(mutex_);
  enabled_.store(enabled, std::memory_order_relaxed);
}

uint64_t GfxRecorder::presented_frames() const {
  std::lock_guard lock(mutex_);
  return presented_;
}

std::vector<GfxCall> GfxRecorder::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

std::vector<GfxCall> GfxRecorder::Take() {
  std::lock_guard lock(mutex_);
  return std::exchange(calls_, {});
}

void GfxRecorder::Clear() {
  std::lock_guard lock(mutex_);
  calls_.clear();
}

}  // namespace zt::console
