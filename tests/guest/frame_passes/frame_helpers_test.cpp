// The blend words, the clock, the composite's player rule and the view
// composite's state at its draw.
#include <bit>
#include <vector>

#include "console/gfx/gfx.h"
#include "game/guest/core/game_setup.h"
#include "game/guest/render/frame_helpers.h"
#include "runtime/rex/memory/memory.h"
#include "tests/guest/frame_passes/render_fixture.h"

namespace zt::guest::testing {
namespace {

// Options sets the two-player variant and each player's option for the code under test. The option
// lookup is replaced by a recorder that answers from the options array.
class FrameHelpersTest : public RenderTest {
 protected:
  void Options(int32_t variant, uint32_t option0, uint32_t option1) {
    memory().View<core::GameSetup>(setup())->twoPlayerVariant = variant;
    options = {option0, option1};
    // Register 3 carries both the player index in and the answer out. The array is read at the
    // time of the call, and the mask keeps the index within its two entries.
    Record(image::kPlayerOptionByIndexEntry, [this](rex::PPCContext& c) { c.r[3] = options[c.r[3] & 1]; });
  }
  std::array<uint32_t, 2> options{};
};

TEST_F(FrameHelpersTest, BlendSettersWriteTheirWordOnly) {
  render::SetBlendOpaque(ctx());
  render::SetBlendAdditive(ctx());
  render::SetBlendAlpha(ctx());
  std::vector<uint64_t> words;
  for (const auto& c : CallsOf("GfxSetBlendControl")) {
    EXPECT_EQ(c.ints[1], 0u);
    // Argument 2 is the blend word. The words are gathered in call order, so they must match the
    // order of the three setters above.
    words.push_back(c.ints[2]);
  }
  EXPECT_EQ(words, (std::vector<uint64_t>{0x00010001, 0x01010101, 0x07060706}));
  // Three calls in all means that no setter touches any other device state.
  EXPECT_EQ(Calls().size(), 3u);
}

TEST_F(FrameHelpersTest, AdvanceClockStoresAndAnswersTheSum) {
  const uint32_t textures = Block(16);
  memory().Write<float>(textures + 12, 0.1f);
  // The clock is the float at byte 12 of the block. Both sides are the same single-precision sum,
  // so exact equality holds.
  EXPECT_EQ(render::AdvanceClock(ctx(), textures, 0.2f), 0.1f + 0.2f);
  EXPECT_EQ(memory().Read<float>(textures + 12), 0.1f + 0.2f);
}

TEST_F(FrameHelpersTest, CompositePlayerRule) {
  const float e = image::Read(memory(), image::kMeshConstantE);
  struct Case {
    int32_t variant;
    uint32_t o0, o1;
    std::array<float, 2> ab;
    std::vector<std::string> reads;
  };
  // The read counts pin down the order of the tests. First comes player 0 set and player 1 clear,
  // then player 1 set and player 0 clear, each stopping at its first failure. Options 0, 0 fail
  // both at once, giving two reads; 1, 1 fail both at the second step, giving four. A variant of
  // -1 reads nothing and gets the default split {0, 1}.
  const Case cases[] = {
      {-1, 1, 0, {0, 1}, {}},
      {0, 1, 0, {0, e}, {"PlayerOptionByIndex", "PlayerOptionByIndex"}},
      {0, 0, 1, {e, 1}, {"PlayerOptionByIndex", "PlayerOptionByIndex", "PlayerOptionByIndex"}},
      {2, 1, 1, {0, 1}, std::vector<std::string>(4, "PlayerOptionByIndex")},
      {2, 0, 0, {0, 1}, std::vector<std::string>(2, "PlayerOptionByIndex")},
  };
  for (const Case& c : cases) {
    // Emptied for each case, or the reads of earlier cases would be counted too.
    log.Clear();
    Options(c.variant, c.o0, c.o1);
    EXPECT_EQ(render::CompositePlayerSplit(ctx()), c.ab) << c.variant << " " << c.o0 << c.o1;
    EXPECT_EQ(log.calls(), c.reads) << c.variant << " " << c.o0 << c.o1;
  }
}

TEST_F(FrameHelpersTest, ViewCompositeStateAtItsDraw) {
  memory().Write<float>(image::Read(image::kOptionEffectLevel), 0.75f);
  // Only player 0 has the option set, so the split is {0, e}. It comes back below in the first two
  // lanes of constant 4.
  Options(1, 1, 0);
  struct View {
    uint32_t view, surface, colour, depth, depth_colour;
    float w, h;
  };
  const render::RenderTargets& t = targets();
  const View views[] = {{1, t.reflectionSurface, t.reflectionColour, t.reflectionDepth, t.reflectionDepthAsColour, 512, 256},
                        {0, t.mainSurface, t.mainColour, t.mainDepth, t.mainDepthAsColour, 1024, 512}};
  const float e = image::Read(memory(), image::kMeshConstantE);
  for (const View& v : views) {
    SCOPED_TRACE(v.view);
    ClearCalls();
    render::DrawViewComposite(ctx(), v.view);
    EXPECT_EQ(ShaderSetsBound(), (std::vector<uint32_t>{14}));
    const console::RecordedFrame f = Present();
    ASSERT_EQ(f.draws.size(), 1u);
    const console::RecordedDraw& d = f.draws[0];
    EXPECT_EQ(d.Bound(rex::graphics::BindSlot::kColourTarget).address, v.surface);
    // No depth surface is bound at the draw; depth comes in only as textures on samplers 1 and 2.
    EXPECT_EQ(d.Bound(rex::graphics::BindSlot::kDepthStencil).address, 0u);
    EXPECT_EQ(d.State(console::kRsBlendControl), 0x00010001u);
    EXPECT_EQ(d.Sampler(0)->texture.address, v.colour);
    EXPECT_EQ(d.Sampler(0)->MinFilter(), 0u) << "the quad is point-sampled";
    for (uint32_t s : {1u, 2u}) {
      EXPECT_EQ(d.Sampler(s)->texture.address, s == 1 ? v.depth : v.depth_colour);
      EXPECT_EQ(d.Sampler(s)->AddressU(), 2u);
      EXPECT_EQ(d.Sampler(s)->AddressV(), 2u);
      EXPECT_EQ(d.Sampler(s)->MagFilter(), 0u);
      EXPECT_EQ(d.Sampler(s)->MinFilter(), 0u);
      // The draw itself saw clamped, point-sampled textures. These two lines read the shadow after
      // it, where the address field is three bits wide and the filter field two, to show that the
      // pass put the defaults back for later draws.
      EXPECT_EQ((uint32_t(shadow().fetch[s].words[0]) >> console::kAddressUShift) & 7, 0u) << "wrap again after";
      EXPECT_EQ((uint32_t(shadow().fetch[s].words[3]) >> console::kMinFilterShift) & 3, 1u) << "linear again after";
    }
    const float tint = image::Read(memory(), image::kCompositeTintLane);
    // The size of one texel, for example 1/512 by 1/256 in the reflection view.
    EXPECT_EQ(Reg(f, d, 1, 0), (std::array<float, 4>{1.0f / v.w, 1.0f / v.h, 0, 0}));
    EXPECT_EQ(Reg(f, d, 1, 1), Splat(tint));
    EXPECT_EQ(Reg(f, d, 1, 2)[3], image::Read(memory(), image::kCompositeTint[3]));
    EXPECT_EQ(Reg(f, d, 1, 3), Splat(0.75f));
    EXPECT_EQ(Reg(f, d, 1, 4), (std::array<float, 4>{0, e, 0, 0}));
    EXPECT_EQ(VertexFloats(d)[12], v.w);
    ASSERT_EQ(f.resolves.size(), 1u);
    EXPECT_EQ(f.resolves[0].flags, 0x100u);
    // The result is resolved into the same colour texture that sampler 0 read, so the composite
    // replaces its own input.
    EXPECT_EQ(f.resolves[0].texture.address, v.colour);
  }
}

}  // namespace
}  // namespace zt::guest::testing
