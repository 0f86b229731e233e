/*
 * Brings up a guest graphics device for the frame pass tests and turns what the passes do into
 * values that can be compared. The constructor sets the video mode, initialises the device,
 * numbers the shader sets and then starts the call log afresh. A test runs its passes, reads the
 * log for calls and shader sets, and calls Present to close the frame and get its draws and
 * resolves. The shadow is the device's own memory and shows the state as it stands now, not as it
 * was at a draw.
 */
#include "tests/guest/frame_passes/render_fixture.h"

#include <cstring>

#include "console/gfx/gfx.h"
#include "console/gfx/gfx_model.h"
#include "console/platform.h"
#include "game/guest/render/device_setup.h"
#include "game/guest/render/shader_sets.h"
#include "runtime/rex/memory/memory.h"

namespace zt::guest::testing {

RenderTest::RenderTest() {
  console::VideoModeInfo mode;
  mode.width = 1280;
  mode.height = 720;
  mode.widescreen = true;
  console::platform().set_video_mode(mode);
  render::InitGraphicsDevice(ctx());
  // The main function's two further copies of the device pointer.
  memory().Write<uint32_t>(image::Read(image::kRenderDeviceRefsGlobal), device());
  memory().Write<uint32_t>(image::Read(image::kSecondDeviceWord), device());
  for (uint32_t n = 0; n < render::kShaderSetCount; ++n) {
    render::ShaderSet* s = memory().View<render::ShaderSet>(render::ShaderSetSlot(n));
    // Marker handles that encode the set number: the pixel shader of set 11 is 0xF00B, from which
    // ShaderSetsBound gets back 11.
    s->declaration = 0xD000 + n;
    s->vertexShader = 0xE000 + n;
    s->pixelShader = 0xF000 + n;
  }
  console::platform().gfx().set_enabled(true);
  // Done last, so that the calls made during set-up do not count. Tests that expect an empty log
  // rely on it.
  console::platform().gfx().Clear();
}

uint32_t RenderTest::device() const {
  return memory().View<render::RenderDevice>(image::Read(image::kRenderDeviceGlobal))->device;
}
const render::RenderTargets& RenderTest::targets() const {
  return *memory().View<render::RenderTargets>(image::Read(image::kRenderTargetsGlobal));
}
const render::RenderConfig& RenderTest::config() const {
  return *memory().View<render::RenderConfig>(image::Read(image::kRenderConfigGlobal));
}
console::GfxDevice& RenderTest::shadow() const { return *memory().View<console::GfxDevice>(device()); }

std::vector<console::GfxCall> RenderTest::Calls() const { return console::platform().gfx().calls(); }

std::vector<std::string> RenderTest::Names(const std::vector<std::string>& only) const {
  std::vector<std::string> out;
  for (const console::GfxCall& c : Calls()) {
    // An empty filter lets every name through; the order of the calls is kept.
    if (only.empty() || std::find(only.begin(), only.end(), c.name) != only.end()) out.push_back(c.name);
  }
  return out;
}

std::vector<console::GfxCall> RenderTest::CallsOf(const std::string& name) const {
  std::vector<console::GfxCall> out;
  for (const console::GfxCall& c : Calls()) {
    if (c.name == name) out.push_back(c);
  }
  return out;
}

std::vector<uint32_t> RenderTest::ShaderSetsBound() const {
  std::vector<uint32_t> out;
  for (const console::GfxCall& c : CallsOf("GfxSetPixelShader")) {
    const uint64_t h = c.ints.size() > 1 ? c.ints[1] : 0;
    // Handles outside the marked range are skipped, such as the game's own shaders at 0xA00 and
    // up. A call without a second argument counts as 0 and is skipped too.
    if (h >= 0xF000 && h < 0xF000 + render::kShaderSetCount) out.push_back(uint32_t(h - 0xF000));
  }
  return out;
}

void RenderTest::ClearCalls() { console::platform().gfx().Clear(); }

console::RecordedFrame RenderTest::Present() {
  console::GfxPresent(ctx(), device(), 0, 0);
  // Returned as a copy, so a test can keep the frame while it records the next one.
  return *console::gfx_model().recorder().last_frame();
}

std::vector<float> RenderTest::VertexFloats(const console::RecordedDraw& d) {
  std::vector<float> out(d.vertex_bytes.size() / 4);
  for (size_t i = 0; i < out.size(); ++i) {
    uint32_t w = 0;
    std::memcpy(&w, d.vertex_bytes.data() + 4 * i, 4);
    // Guest floats are big-endian: 1.0 is stored as 3F 80 00 00 and needs its bytes swapped on a
    // little-endian host. Copying through an integer keeps the bits unchanged.
    w = __builtin_bswap32(w);
    std::memcpy(&out[i], &w, 4);
  }
  return out;
}

}  // namespace zt::guest::testing
