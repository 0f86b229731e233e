// The render frame: its fifteen steps in order with every target, clear,
// resolve, blend word and shader set; the two scene settings that leave
// steps out; the wireframe byte; the player rule of the composites' c4 as
// the composite draws see it; and the rotation of the front buffers.
#include <algorithm>
#include <vector>

#include "console/gfx/gfx_model.h"
#include "console/sys/system.h"
#include "game/guest/core/game_setup.h"
#include "game/guest/core/globals.h"
#include "game/guest/render/generated_textures.h"
#include "runtime/rex/kernel/status.h"
#include "runtime/rex/memory/memory.h"
#include "tests/guest/frame/frame_fixture.h"

namespace zt::guest::testing {
namespace {

using Steps = std::vector<std::string>;

// Steps 1 to 15 with both scene settings on.
const Steps kWholeFrame = {
    // 1, 2: the register split, the pre-pass into its own target.
    "gpr 32/96", "target prePassSurface", "depth none", "blend 0x10001", "set 8", "draw",
    "resolve 0x0 prePassTexture",
    // 3: the flash layer (an empty list draws nothing), then its own quad.
    "target flashSurface", "depth none", "clear 15", "blend 0x1010101", "resolve 0x100 flashTexture", "set 25",
    "blend 0x10001", "draw", "resolve 0x100 flashTexture",
    // 4: the sprite layer.
    "target spriteSurface", "depth none", "clear 15", "blend 0x1010706", "@DrawSceneSpritesPass",
    "resolve 0x100 spriteTexture",
    // 6, 7: the reflection view with its sprites (no sparks), its composite.
    "target reflectionSurface", "depth reflectionDepthSurface", "clear 63", "@DrawRocketSprites",
    "@DrawRandomSprites", "resolve 0x14 reflectionDepth", "resolve 0x300 reflectionColour", "target reflectionSurface",
    "depth none", "set 14", "blend 0x10001", "draw", "resolve 0x100 reflectionColour",
    // 8, 9: the main view without the game pass, its composite.
    "target mainSurface", "depth mainDepthSurface", "clear 63", "resolve 0x14 mainDepth", "resolve 0x300 mainColour",
    "target mainSurface", "depth none", "set 14", "blend 0x10001", "draw", "resolve 0x100 mainColour",
    // 10: downsample, blur, combine, the sprites and sparks over it, the copy.
    "target blurSurface", "depth none", "set 11", "blend 0x10001", "draw", "resolve 0x100 blurTexture",
    "target blurSurface", "depth none", "set 11", "blend 0x10001", "draw", "resolve 0x100 blurTexture",
    "target frameSurface", "depth none", "set 12", "blend 0x10001", "draw", "blend 0x1010101", "@DrawRocketSprites",
    "@DrawRandomSprites", "@DrawSparkBuffers", "resolve 0x100 frameCopy",
    // 11, 12: glow extraction and composite, opaque afterwards.
    "target glowSurface", "depth none", "set 4", "blend 0x10001", "draw", "resolve 0x100 glowTexture",
    "target frameSurface", "depth none", "set 5", "draw", "blend 0x10001",
    // 13: the overlay (no play holder: the interface only), alpha test off.
    "blend 0x7060706", "set 26", "@UiRenderPassEntry", "alpha test 0",
    // 14, 15: the split back, the present.
    "gpr 64/64", "resolve 0x100 frontBuffer0", "present simple", "present frontBuffer0"};

// `steps` without the run from `first` to `last` (both included).
Steps Without(Steps steps, const std::string& first, const std::string& last) {
  auto a = std::find(steps.begin(), steps.end(), first);
  auto b = std::find(a, steps.end(), last);
  EXPECT_NE(b, steps.end()) << first << " .. " << last;
  if (b != steps.end()) steps.erase(a, b + 1);
  return steps;
}

class RenderFrameTest : public FrameTest {
 protected:
  uint32_t Event(core::GameEventId id) { return core::GameEventHandle(memory(), id); }
};

TEST_F(RenderFrameTest, FifteenStepsWithTheirTargetsResolvesAndShaderSets) {
  console::SysSetEvent(ctx(), Event(core::kParticlesReadyEvent));
  render::RenderFrame(ctx());
  EXPECT_EQ(Timeline(), kWholeFrame);
  // The worker's signal was taken and the answer given.
  EXPECT_EQ(console::SysWaitForSingleObject(ctx(), Event(core::kParticlesReadyEvent), 0), rex::kernel::kWaitTimeout);
  EXPECT_EQ(console::SysWaitForSingleObject(ctx(), Event(core::kParticlesTakenEvent), 0), rex::kernel::kWaitObject0);
  // What the frame leaves behind: the register split back, alpha testing off.
  EXPECT_EQ(shadow().renderState[console::kRsVertexGprs], 64u);
  EXPECT_EQ(shadow().renderState[console::kRsPixelGprs], 64u);
  EXPECT_EQ(shadow().renderState[console::kRsAlphaTestEnable], 0u);
  // The recorder saw every image pass draw into its own target (the scene
  // views' draws, with their depth, are the scene passes').
  const console::RecordedFrame f = *console::gfx_model().recorder().last_frame();
  const render::RenderTargets& t = targets();
  std::vector<uint32_t> drawn;
  for (const console::RecordedDraw& d : f.draws) {
    if (d.Bound(rex::graphics::BindSlot::kDepthStencil).address == 0) {
      drawn.push_back(d.Bound(rex::graphics::BindSlot::kColourTarget).address);
    }
  }
  const uint32_t pre = memory().View<render::GeneratedTextures>(generated)->prePassSurface;
  EXPECT_EQ(drawn, (std::vector<uint32_t>{pre, t.flashSurface, t.reflectionSurface, t.mainSurface, t.blurSurface,
                                          t.blurSurface, t.frameSurface, t.glowSurface, t.frameSurface}));
  ASSERT_TRUE(f.present.has_value());
  EXPECT_EQ(f.present->texture.address, t.frontBuffers[0]);
}

TEST_F(RenderFrameTest, SceneSettingsLeaveOutTheirSteps) {
  const Steps no_post = Without(kWholeFrame, "target blurSurface", "resolve 0x100 frameCopy");
  const Steps no_overlay = Without(kWholeFrame, "blend 0x7060706", "alpha test 0");
  struct Case {
    bool post, overlay;
    Steps steps;
  };
  const Case cases[] = {{true, true, kWholeFrame},
                        {false, true, no_post},
                        {true, false, no_overlay},
                        {false, false, Without(no_post, "blend 0x7060706", "alpha test 0")}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "post " << c.post << " overlay " << c.overlay);
    ClearCalls();
    Frame({c.post, c.overlay});
    Steps steps = Timeline();
    // The front buffer advances every frame (its four-frame test has it);
    // compare the rest.
    steps.resize(steps.size() - 3);
    Steps want = c.steps;
    want.resize(want.size() - 3);
    EXPECT_EQ(steps, want);
    EXPECT_EQ(std::count(steps.begin(), steps.end(), "@DrawSparkBuffers"), c.post ? 1 : 0)
        << "sparks only in the main view's game pass";
  }
}

TEST_F(RenderFrameTest, WireframeDrawsOnlyTheMainViewInLines) {
  memory().View<render::RenderDevice>(image::Read(image::kRenderDeviceGlobal))->wireframe = 1;
  Frame();
  Steps want = kWholeFrame;
  auto main = std::find(want.begin(), want.end(), "target mainSurface");
  main = want.insert(main, "fill 37");
  want.insert(std::find(main, want.end(), "resolve 0x300 mainColour") + 1, "fill 0");
  EXPECT_EQ(Timeline(), want);
  // The main view's draws are in lines; the image passes, its composite
  // among them, are filled again.
  const console::RecordedFrame f = *console::gfx_model().recorder().last_frame();
  for (const console::RecordedDraw& d : f.draws) {
    const bool main_view = d.Bound(rex::graphics::BindSlot::kDepthStencil).address == targets().mainDepthSurface;
    EXPECT_EQ(d.State(console::kRsFillMode), main_view ? 37u : 0u);
  }
}

TEST_F(RenderFrameTest, CompositesTakeThePlayerRuleInC4) {
  const float e = image::Read(memory(), image::kMeshConstantE);
  std::array<uint32_t, 2> options{};
  Record(image::kPlayerOptionByIndexEntry, [&options](rex::PPCContext& c) { c.r[3] = options[c.r[3] & 1]; });
  memory().Write<float>(image::Read(image::kOptionEffectLevel), 0.5f);
  struct Case {
    int32_t variant;
    std::array<uint32_t, 2> options;
    std::array<float, 4> c4;
  };
  const Case cases[] = {
      {-1, {1, 0}, {0, 1, 0, 0}},  // single player: whatever the options
      {0, {1, 0}, {0, e, 0, 0}},   {1, {0, 1}, {e, 1, 0, 0}},
      {2, {1, 1}, {0, 1, 0, 0}},   {2, {0, 0}, {0, 1, 0, 0}},
  };
  const render::RenderTargets& t = targets();
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.variant << " " << c.options[0] << c.options[1]);
    memory().View<core::GameSetup>(setup())->twoPlayerVariant = c.variant;
    options = c.options;
    Frame();
    const console::RecordedFrame f = *console::gfx_model().recorder().last_frame();
    int composites = 0;
    for (const console::RecordedDraw& d : f.draws) {
      const uint32_t target = d.Bound(rex::graphics::BindSlot::kColourTarget).address;
      const bool scene = d.Bound(rex::graphics::BindSlot::kDepthStencil).address != 0;
      if (scene || (target != t.reflectionSurface && target != t.mainSurface)) continue;
      ++composites;
      EXPECT_EQ(Reg(f, d, 1, 4), c.c4);
      EXPECT_EQ(Reg(f, d, 1, 3), Splat(0.5f));
    }
    EXPECT_EQ(composites, 2);
  }
}

TEST_F(RenderFrameTest, FourFramesPresentFrontBuffersZeroOneTwoZero) {
  std::vector<std::string> presented;
  for (int frame = 0; frame < 4; ++frame) {
    ClearCalls();
    Frame();
    const Steps steps = Timeline();
    ASSERT_GE(steps.size(), 2u);
    EXPECT_EQ(steps[steps.size() - 3], "resolve 0x100 " + steps.back().substr(8)) << "resolved into what it shows";
    presented.push_back(steps.back());
  }
  EXPECT_EQ(presented, (Steps{"present frontBuffer0", "present frontBuffer1", "present frontBuffer2",
                              "present frontBuffer0"}));
  EXPECT_EQ(uint32_t(targets().frontBufferIndex), 1u);
}

}  // namespace
}  // namespace zt::guest::testing
