// The pre-pass and the screen quad: the recorded vertices, the sampler
// filters and address modes at the draw and after it, the clock in c0, and
// a full inline region that skips the draw but not the resolve.
#include <vector>

#include "console/gfx/gfx.h"
#include "game/guest/render/screen_passes.h"
#include "runtime/rex/memory/memory.h"
#include "tests/guest/frame_passes/render_fixture.h"

namespace zt::guest::testing {
namespace {

using console::RecordedFrame;

class ScreenPassesTest : public RenderTest {
 protected:
  // A generated textures record over frame targets: the noise volume, the
  // pre-pass texture and surface, the clock.
  uint32_t Textures(float clock) {
    uint32_t t = Block(16);
    memory().Write<uint32_t>(t, targets().blurTexture);
    memory().Write<uint32_t>(t + 4, targets().flashTexture);
    memory().Write<uint32_t>(t + 8, targets().flashSurface);
    memory().Write<float>(t + 12, clock);
    return t;
  }
  // Fills the frame's inline region so that the next inline draw finds no room.
  void FillInlineRegion() {
    ASSERT_NE(console::GfxDrawVertices(ctx(), device(), 1, 1u << 20, 4), 0u);
    console::GfxDrawPrologue(ctx(), device());
    ASSERT_EQ(console::GfxDrawVertices(ctx(), device(), 1, 1, 4), 0u);
  }
  uint32_t Fetch(uint32_t sampler, uint32_t word) { return shadow().fetch[sampler].words[word]; }
};

TEST_F(ScreenPassesTest, ScreenQuadFiltersAndAddressModes) {
  for (uint32_t point : {0u, 1u}) {
    SCOPED_TRACE(point);
    console::GfxSetRenderTarget(ctx(), device(), 0, targets().frameSurface);
    console::GfxSetTexture(ctx(), device(), 0, targets().mainColour, render::SamplerMask(0));
    console::GfxSetTexture(ctx(), device(), 1, targets().mainDepth, render::SamplerMask(1));
    render::WriteSamplerAddress(memory(), device(), 1, render::kAddressClamp);
    ClearCalls();
    render::DrawScreenQuad(ctx(), point, 1280.0f, 720.0f);
    const RecordedFrame f = Present();
    ASSERT_EQ(f.draws.size(), 1u);
    const console::RecordedDraw& d = f.draws[0];
    const uint32_t filter = point ? 0 : 1;
    EXPECT_EQ(d.Sampler(0)->MagFilter(), filter);
    EXPECT_EQ(d.Sampler(0)->MinFilter(), filter);
    EXPECT_EQ(d.Sampler(0)->AddressU(), 2u);
    EXPECT_EQ(d.Sampler(0)->AddressV(), 2u);
    EXPECT_EQ(d.State(console::kRsViewportEnable), 0u);
    EXPECT_EQ(d.State(console::kRsDepthEnable), 0u);
    EXPECT_EQ(d.State(console::kRsStateI), 1u);
    // Pixel coordinates exactly as given, no half-pixel offset.
    EXPECT_EQ(VertexFloats(d), (std::vector<float>{0, 0, 0, 1, 0, 0, 1280, 0, 0, 1, 1, 0,  //
                                                   1280, 720, 0, 1, 1, 1, 0, 720, 0, 1, 0, 1}));
    // The filters are set again after the draw only when it was point-sampled.
    EXPECT_EQ(CallsOf("GfxSetSamplerStateA").size(), point ? 2u : 1u);
    EXPECT_EQ((Fetch(0, 3) >> console::kMinFilterShift) & 3, 1u);
    EXPECT_EQ((Fetch(0, 3) >> console::kMagFilterShift) & 3, 1u);
    for (uint32_t s : {0u, 1u}) {
      EXPECT_EQ((Fetch(s, 0) >> console::kAddressUShift) & 7, 0u) << s;
      EXPECT_EQ((Fetch(s, 0) >> console::kAddressVShift) & 7, 0u) << s;
    }
    EXPECT_EQ(shadow().renderState[console::kRsViewportEnable], 1u);
    EXPECT_EQ(shadow().renderState[console::kRsDepthEnable], 1u);
    EXPECT_EQ(shadow().renderState[console::kRsStateI], 0u);
  }
}

TEST_F(ScreenPassesTest, PrePassDrawsTheClockIntoItsTexture) {
  const uint32_t textures = Textures(0.0f);
  render::DrawPrePass(ctx(), textures);
  EXPECT_EQ(ShaderSetsBound(), (std::vector<uint32_t>{8}));
  RecordedFrame f = Present();
  ASSERT_EQ(f.draws.size(), 1u);
  const console::RecordedDraw& d = f.draws[0];
  EXPECT_EQ(d.Bound(rex::graphics::BindSlot::kColourTarget).address, targets().flashSurface);
  EXPECT_EQ(d.Bound(rex::graphics::BindSlot::kDepthStencil).address, 0u);
  EXPECT_EQ(d.State(console::kRsCullMode), 0u);
  EXPECT_EQ(d.State(console::kRsBlendControl), 0x00010001u);
  EXPECT_EQ(d.Sampler(0)->texture.address, targets().blurTexture);
  EXPECT_EQ(d.Sampler(0)->AddressW(), 0u);
  EXPECT_EQ(d.Sampler(0)->MinFilter(), 1u);
  EXPECT_EQ(Reg(f, d, 1, 0)[0], 0.0f) << "the clock on the first frame";
  EXPECT_EQ(VertexFloats(d), (std::vector<float>{-1, -1, -1, 1, 1, 1, 1, -1}));
  ASSERT_EQ(f.resolves.size(), 1u);
  EXPECT_EQ(f.resolves[0].flags, 0u);
  EXPECT_EQ(f.resolves[0].texture.address, targets().flashTexture);
  EXPECT_EQ(shadow().renderState[console::kRsCullMode], 6u);
  EXPECT_EQ(shadow().renderState[console::kRsDepthEnable], 1u);
  // Later frames carry the advanced clock.
  memory().Write<float>(textures + 12, 2.5f);
  render::DrawPrePass(ctx(), textures);
  f = Present();
  EXPECT_EQ(Reg(f, f.draws[0], 1, 0)[0], 2.5f);
}

TEST_F(ScreenPassesTest, NoRoomSkipsTheDrawButNotTheResolve) {
  FillInlineRegion();
  render::DrawPrePass(ctx(), Textures(1.0f));
  render::DrawScreenQuad(ctx(), 1, 64.0f, 64.0f);
  EXPECT_TRUE(CallsOf("GfxDrawPrologue").size() == 1u) << "only the filler was closed";
  const RecordedFrame f = Present();
  EXPECT_EQ(f.draws.size(), 1u);
  EXPECT_EQ(f.resolves.size(), 1u);
  EXPECT_EQ(shadow().renderState[console::kRsViewportEnable], 1u) << "the quad's steps after the draw still ran";
}

}  // namespace
}  // namespace zt::guest::testing
