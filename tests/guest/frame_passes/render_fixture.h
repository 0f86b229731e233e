#pragma once
// A console with the graphics device and every frame target made, the
// shader set table filled with marked handles (set n binds declaration
// 0xD000 + n, vertex shader 0xE000 + n, pixel shader 0xF000 + n, which the
// call log shows), the call log on, and the recorder back-end's frames.
#include <array>
#include <string>
#include <vector>

#include "console/gfx/recorder.h"
#include "console/gfx/recorder_backend.h"
#include "console/gfx/records.h"
#include "game/guest/render/render_services.h"
#include "tests/guest/core_fixture.h"

namespace zt::guest::testing {

class RenderTest : public CoreTest {
 protected:
  RenderTest();

  uint32_t device() const;
  const render::RenderTargets& targets() const;
  const render::RenderConfig& config() const;
  console::GfxDevice& shadow() const;

  std::vector<console::GfxCall> Calls() const;
  // The calls' names, optionally only those in `only`.
  std::vector<std::string> Names(const std::vector<std::string>& only = {}) const;
  // The calls of one name.
  std::vector<console::GfxCall> CallsOf(const std::string& name) const;
  // The shader sets bound, in order (from the marked pixel shaders).
  std::vector<uint32_t> ShaderSetsBound() const;
  void ClearCalls();

  // Presents and answers the frame the recorder kept.
  console::RecordedFrame Present();
  // The pixel (stage 1) or vertex (stage 0) register the draw saw.
  static std::array<float, 4> Reg(const console::RecordedFrame& f, const console::RecordedDraw& d, int stage,
                                  uint32_t reg) {
    return f.Constant(d, stage, reg);
  }
  // The draw's vertices as floats.
  static std::vector<float> VertexFloats(const console::RecordedDraw& d);
};

inline std::array<float, 4> Splat(float v) { return {v, v, v, v}; }

}  // namespace zt::guest::testing
