#include "console/gfx/recorder.h"

#include <utility>

namespace zt::console {

void GfxRecorder::Record(GfxCall call) {
  std::lock_guard lock(mutex_);
  if (call.name == "GfxPresent") ++presented_;
  if (calls_.size() >= kMaxCalls) calls_.erase(calls_.begin(), calls_.begin() + kMaxCalls / 2);
  calls_.push_back(std::move(call));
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
