/*
 * Sets up guest memory so that a whole frame can be rendered, then turns the recorded graphics
 * calls into a short list of readable steps that tests compare as strings. The constructor builds
 * the game state, replaces six draw entries with markers and maps surface and texture handles to
 * names. Frame renders one frame into the call log, and Timeline reads that log without clearing
 * it. A test that runs several frames therefore calls ClearCalls between them, or the steps of
 * earlier frames stay in the result.
 */
#include "tests/guest/frame/frame_fixture.h"

#include <cstdio>

#include "console/gfx/gfx.h"
#include "console/platform.h"
#include "console/sys/system.h"
#include "game/guest/core/game.h"
#include "game/guest/core/globals.h"
#include "game/guest/render/flash_list.h"
#include "game/guest/render/generated_textures.h"
#include "runtime/rex/memory/memory.h"

namespace zt::guest::testing {
namespace {

// The cast keeps the low 32 bits, so the longest text is "0x" plus eight digits and the
// terminator, 11 bytes in a buffer of 16.
std::string Hex(uint64_t v) {
  char text[16];
  std::snprintf(text, sizeof(text), "0x%X", unsigned(v));
  return text;
}

}  // namespace

FrameTest::FrameTest() {
  generated = render::CreateGeneratedTextures(ctx(), Block(sizeof(render::GeneratedTextures)));
  memory().Write<uint32_t>(image::Read(image::kGeneratedTexturesPtr), generated);
  core::Game* g = memory().View<core::Game>(game());
  const uint32_t flashes = Block(sizeof(render::FlashList));
  render::FlashListInit(ctx(), flashes, 8);
  g = memory().View<core::Game>(game());
  g->flashList = flashes;
  g->sceneState = 0x5500;
  g->objectSprites = 0x1100;
  g->randomSprites = 0x2200;
  g->textureHolder = 0x3300;
  for (uint32_t id = 0; id < core::kGameEventCount; ++id) {
    memory().Write<uint32_t>(core::GameEventAddress(core::GameEventId(id)), console::SysCreateEvent(ctx(), 0, 0, 0, 0));
  }
  memory().Write<uint8_t>(image::Read(image::kParticleDrawsEnabled), 1);

  // The role is copied into a string that the callback owns, so the marker does not depend on the
  // entry's storage when it fires later. The leading "@" is what Timeline recognises, and the
  // empty argument lists are why it must tolerate missing arguments.
  auto mark = [this](const image::Address& entry) {
    const std::string role(entry.role);
    Record(entry, [role](rex::PPCContext&) { console::platform().gfx().Record({"@" + role, {}, {}, {}}); });
  };
  for (const image::Address* entry : {&image::kDrawSceneSpritesPassEntry, &image::kDrawRocketSpritesEntry,
                                      &image::kDrawRandomSpritesEntry, &image::kDrawSparkBuffersEntry,
                                      &image::kDrawHudListEntry, &image::kUiRenderPassEntryEntry}) {
    mark(*entry);
  }

  const render::RenderTargets& t = targets();
  const std::pair<uint32_t, const char*> known[] = {
      {t.frontBuffers[0], "frontBuffer0"},
      {t.frontBuffers[1], "frontBuffer1"},
      {t.frontBuffers[2], "frontBuffer2"},
      {t.frameCopy, "frameCopy"},
      {t.mainColour, "mainColour"},
      {t.glowTexture, "glowTexture"},
      {t.reflectionColour, "reflectionColour"},
      {t.mainDepth, "mainDepth"},
      {t.reflectionDepth, "reflectionDepth"},
      {t.blurTexture, "blurTexture"},
      {t.spriteTexture, "spriteTexture"},
      {t.flashTexture, "flashTexture"},
      {t.mainSurface, "mainSurface"},
      {t.mainDepthSurface, "mainDepthSurface"},
      {t.frameSurface, "frameSurface"},
      {t.glowSurface, "glowSurface"},
      {t.reflectionSurface, "reflectionSurface"},
      {t.reflectionDepthSurface, "reflectionDepthSurface"},
      {t.blurSurface, "blurSurface"},
      {t.spriteSurface, "spriteSurface"},
      {t.flashSurface, "flashSurface"},
  };
  // Assignment overwrites, so if two entries shared a handle the later name would win.
  for (const auto& [handle, name] : known) names[handle] = name;
  const render::GeneratedTextures* gt = memory().View<render::GeneratedTextures>(generated);
  names[gt->prePassSurface] = "prePassSurface";
  names[gt->prePassTexture] = "prePassTexture";
  // Drops whatever the setup logged, so the first timeline starts with the frame itself.
  ClearCalls();
}

void FrameTest::Frame(const render::FrameSwitches& switches) {
  // Signalled anew for each frame and before rendering, because a rendered frame consumes the
  // signal.
  console::SysSetEvent(ctx(), core::GameEventHandle(memory(), core::kParticlesReadyEvent));
  render::RenderFrameSteps(ctx(), switches);
}

std::string FrameTest::Name(uint64_t handle) const {
  if (handle == 0) return "none";
  auto it = names.find(uint32_t(handle));
  return it != names.end() ? it->second : Hex(handle);
}

std::vector<std::string> FrameTest::Timeline() const {
  std::vector<std::string> out;
  // True from a clear with flags 63 until the resolve with flags 0x14.
  bool in_view = false;
  for (const console::GfxCall& c : Calls()) {
    std::string step;
    // A call with fewer arguments reads as 0 instead of running past the end.
    const auto arg = [&](size_t i) { return i < c.ints.size() ? c.ints[i] : 0; };
    if (c.name.starts_with("@")) {
      step = c.name;
    } else if (c.name == "GfxSetShaderGprAllocation") {
      step = "gpr " + std::to_string(arg(2)) + "/" + std::to_string(arg(3));
    } else if (c.name == "GfxSetRenderTarget") {
      step = "target " + Name(arg(2));
    } else if (c.name == "GfxSetDepthStencilSurface") {
      step = "depth " + Name(arg(1));
    } else if (c.name == "GfxClear") {
      step = "clear " + std::to_string(arg(3));
      // Pushed here because the filter at the bottom would drop it once in_view is set. A smaller
      // clear, such as 15, opens no view.
      if (arg(3) == 63) {
        out.push_back(step);
        in_view = true;
        continue;
      }
    } else if (c.name == "GfxResolve") {
      step = "resolve " + Hex(arg(1)) + " " + Name(arg(3));
      // The view closes before the filter runs, so this resolve is kept, as is the colour resolve
      // after it.
      if (arg(1) == 0x14) in_view = false;
    } else if (c.name == "GfxSetBlendControl") {
      step = "blend " + Hex(arg(2));
    } else if (c.name == "GfxSetPixelShader") {
      const uint64_t h = arg(1);
      // Marked shader sets have handles counted up from 0xF000, so 0xF019 gives "set 25". Another
      // handle leaves the step empty and is dropped.
      if (h >= 0xF000 && h < 0xF000 + render::kShaderSetCount) step = "set " + std::to_string(h - 0xF000);
    } else if (c.name == "GfxDrawVertices" || c.name == "GfxDrawIndexedVertices" || c.name == "GfxDrawVerticesB") {
      step = "draw";
    } else if (c.name == "GfxSetFillMode") {
      step = "fill " + std::to_string(arg(1));
    } else if (c.name == "GfxSetAlphaTestEnable") {
      step = "alpha test " + std::to_string(arg(1));
    } else if (c.name == "GfxPresentSimple") {
      step = "present simple";
    } else if (c.name == "GfxPresent") {
      step = "present " + Name(arg(1));
    }
    // Calls not translated above end here with an empty step; inside a view only the "@" markers
    // pass.
    if (step.empty() || (in_view && !step.starts_with("@"))) continue;
    out.push_back(step);
  }
  return out;
}

}  // namespace zt::guest::testing
