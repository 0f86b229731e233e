#include "console/gfx/recorder.h"

#include <utility>

namespace zt::console {

void GfxRecorder::Record(GfxCall call) {
  std::lock_guard lock(mutex_);
  calls_.push_back(std::move(call));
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
