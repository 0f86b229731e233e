#pragma once
// The call log of the graphics calls (kept only when the recorder is on).
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "console/gfx/recorder.h"
#include "console/platform.h"

namespace zt::console {

inline void LogGfxCall(const char* name, std::initializer_list<uint64_t> ints, std::vector<double> floats = {},
                       std::string text = {}) {
  GfxRecorder& log = platform().gfx();
  if (!log.enabled()) return;
  log.Record(GfxCall{name, std::vector<uint64_t>(ints), std::move(floats), std::move(text)});
}

}  // namespace zt::console
