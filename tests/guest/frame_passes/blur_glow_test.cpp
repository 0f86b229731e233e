// The blur's taps and weights, the downsample's box, the combine's and the
// glow's constants at their draws, and the targets and shader sets of the
// five passes.
#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

#include "console/gfx/gfx.h"
#include "game/guest/render/blur_glow.h"
#include "runtime/rex/memory/memory.h"
#include "tests/guest/frame_passes/render_fixture.h"

namespace zt::guest::testing {
namespace {

using console::RecordedDraw;
using console::RecordedFrame;
using render::TapTable;

// Single-precision two pi, passed to BlurTaps in these tests. The expected densities below divide
// by the square root of the same quantity worked out in double.
constexpr float kTwoPi = 6.28318548f;

// Level and SharedLevel write the two effect levels into guest memory, where they hold until
// written again, so a test sets them before the draw that reads them. Surface answers the guest
// address of a recorded draw's colour target, which can be compared directly with the words in
// targets().
class BlurGlowTest : public RenderTest {
 protected:
  void Level(float v) { memory().Write<float>(image::Read(image::kOptionEffectLevel), v); }
  void SharedLevel(float v) { memory().Write<float>(image::Read(image::kSharedOptionEffectLevel), v); }
  uint32_t Surface(const RecordedDraw& d) { return d.Bound(rex::graphics::BindSlot::kColourTarget).address; }
};

TEST_F(BlurGlowTest, DiamondOfThirteenTapsSummingToOne) {
  const TapTable t = render::BlurTaps(2.0f, kTwoPi, 640.0f, 360.0f, 1.0f, 0.0f);
  ASSERT_EQ(t.taps, 13u);
  // The order is fixed, not just the set: x is the outer loop, y the inner one, and a tap is kept
  // while |x| + |y| <= 2. The columns hold 1, 3, 5, 3 and 1 taps, which gives the 13.
  const std::pair<int, int> order[13] = {{-2, 0}, {-1, -1}, {-1, 0}, {-1, 1}, {0, -2}, {0, -1}, {0, 0},
                                         {0, 1},  {0, 2},   {1, -1}, {1, 0},  {1, 1},  {2, 0}};
  float sum = 0.0f;
  double raw_sum = 0.0;
  // Sum of the densities before normalising: one tap at 0.3989, four at 0.2420, four at 0.1468 and
  // four at 0.0540 make about 2.170. The centre's final weight is then 0.3989 / 2.170, about
  // 0.184.
  for (const auto& [x, y] : order) raw_sum += std::exp(-(x * x + y * y) / 2.0) / std::sqrt(2.0 * std::numbers::pi);
  for (uint32_t n = 0; n < 13; ++n) {
    // Compared exactly: a tap's whole-number position is divided by the target size in single
    // precision, so the first one is -2 / 640 = -0.003125 across and 0 down.
    EXPECT_EQ(t.offsets[n], (std::array<float, 4>{float(order[n].first) / 640.0f, float(order[n].second) / 360.0f, 0, 0}))
        << n;
    const auto [x, y] = order[n];
    const double density = std::exp(-(x * x + y * y) / 2.0) / std::sqrt(2.0 * std::numbers::pi);
    EXPECT_NEAR(t.weights[n][0], density / raw_sum, 1e-6) << n;
    // The weight is repeated in all four lanes, so every colour channel gets the same blur.
    EXPECT_EQ(t.weights[n], Splat(t.weights[n][0]));
    sum += t.weights[n][0];
  }
  EXPECT_NEAR(sum, 1.0f, 1e-6f);
  // The slots after the last tap must be zero, because the draw uploads all sixteen and a leftover
  // value would add to the picture.
  for (uint32_t n = 13; n < 16; ++n) {
    EXPECT_EQ(t.offsets[n], Splat(0)) << n;
    EXPECT_EQ(t.weights[n], Splat(0)) << n;
  }
  // The weight is the normal density: a fused square sum, the exponential in double.
  EXPECT_FLOAT_EQ(render::ComputeBlurWeights(ctx(), 1.0f, 1.0f, 1.0f), float(std::exp(-1.0) / std::sqrt(2 * std::numbers::pi)));
}

TEST_F(BlurGlowTest, DiamondEdgeCases) {
  // A negative width takes no tap: nothing to normalise, every slot zero.
  const TapTable none = render::BlurTaps(-1.0f, kTwoPi, 640.0f, 360.0f, 1.0f, 0.0f);
  EXPECT_EQ(none.taps, 0u);
  for (uint32_t n = 0; n < 16; ++n) EXPECT_EQ(none.weights[n], Splat(0));
  // A diamond wider than the sixteen slots keeps its first sixteen taps.
  const TapTable wide = render::BlurTaps(4.0f, kTwoPi, 640.0f, 360.0f, 1.0f, 0.0f);
  EXPECT_EQ(wide.taps, 16u);
  EXPECT_EQ(wide.offsets[15], (std::array<float, 4>{1.0f / 640.0f, -2.0f / 360.0f, 0, 0}));
  float sum = 0;
  // Normalising covers just the taps that were kept, so a cut diamond still sums to one and does
  // not darken the image.
  for (const auto& w : wide.weights) sum += w[0];
  EXPECT_NEAR(sum, 1.0f, 1e-6f);
}

TEST_F(BlurGlowTest, DownsampleAndBlurUploadTheirTapsAtTheDraw) {
  // Both passes draw into the blur surface and resolve into the blur texture. The blur samples
  // that texture, so it has to run after the downsample has filled it. One Present then closes a
  // frame that holds both draws in this order.
  render::DrawDownsamplePass(ctx());
  render::DrawBlurPass(ctx());
  EXPECT_EQ(ShaderSetsBound(), (std::vector<uint32_t>{11, 11}));
  const RecordedFrame f = Present();
  ASSERT_EQ(f.draws.size(), 2u);
  for (const RecordedDraw& d : f.draws) {
    EXPECT_EQ(Surface(d), targets().blurSurface);
    // Floats 12 and 13 of the vertex data carry the width and height of the half-size target, 640
    // x 360.
    EXPECT_EQ(VertexFloats(d)[12], 640.0f);
    EXPECT_EQ(VertexFloats(d)[13], 360.0f);
  }
  EXPECT_EQ(f.draws[0].Sampler(0)->texture.address, targets().mainColour);
  EXPECT_EQ(f.draws[1].Sampler(0)->texture.address, targets().blurTexture);
  // The box: offsets in texels of the 1024 x 512 main view around the centre.
  const float w = 1.0f / 16.0f;
  // The box is a 4 x 4 grid running from -1.5 to 1.5 texels in steps of one. Here x runs fastest,
  // unlike in the diamond: tap 7 is column 3 of row 1, hence (1.5, -0.5).
  EXPECT_EQ(Reg(f, f.draws[0], 1, 0), (std::array<float, 4>{-1.5f / 1024.0f, -1.5f / 512.0f, 0, 0}));
  EXPECT_EQ(Reg(f, f.draws[0], 1, 7), (std::array<float, 4>{1.5f / 1024.0f, -0.5f / 512.0f, 0, 0}));
  // Pixel constants 0 to 15 hold the offsets and 16 to 31 the weights. Sixteen weights of 1/16 add
  // up to one, so the downsample keeps the brightness.
  EXPECT_EQ(Reg(f, f.draws[0], 1, 16), Splat(w));
  EXPECT_EQ(Reg(f, f.draws[0], 1, 31), Splat(w));
  const TapTable t = render::BlurTaps(2.0f, kTwoPi, 640.0f, 360.0f, 1.0f, 0.0f);
  // Comparing all sixteen slots, not only the thirteen taps, also shows that the zero tail reaches
  // the device.
  for (uint32_t n = 0; n < 16; ++n) {
    EXPECT_EQ(Reg(f, f.draws[1], 1, n), t.offsets[n]) << n;
    EXPECT_EQ(Reg(f, f.draws[1], 1, 16 + n), t.weights[n]) << n;
  }
  ASSERT_EQ(f.resolves.size(), 2u);
  for (const auto& r : f.resolves) {
    EXPECT_EQ(r.flags, 0x100u);
    EXPECT_EQ(r.texture.address, targets().blurTexture);
  }
}

TEST_F(BlurGlowTest, CombineConstantsAndSamplers) {
  // The two levels differ on purpose: they end up in neighbouring constants, 2 and 3, and equal
  // values would hide a swap.
  Level(0.25f);
  SharedLevel(0.5f);
  render::DrawFinalCombinePass(ctx());
  EXPECT_EQ(ShaderSetsBound(), (std::vector<uint32_t>{12}));
  const RecordedFrame f = Present();
  ASSERT_EQ(f.draws.size(), 1u);
  const RecordedDraw& d = f.draws[0];
  EXPECT_EQ(Surface(d), targets().frameSurface);
  // The index in this array is the sampler number.
  const uint32_t textures[] = {targets().mainColour, targets().mainDepth, targets().blurTexture,
                               targets().spriteTexture};
  for (uint32_t s = 0; s < 4; ++s) EXPECT_EQ(d.Sampler(s)->texture.address, textures[s]) << s;
  // Depth and blur are sampled with address mode 2, while the sprite texture keeps mode 0, the
  // wrap mode.
  EXPECT_EQ(d.Sampler(1)->AddressU(), 2u);
  EXPECT_EQ(d.Sampler(2)->AddressV(), 2u);
  EXPECT_EQ(d.Sampler(3)->AddressU(), 0u);
  EXPECT_EQ(d.Sampler(3)->MinFilter(), 1u);
  const float start = image::Read(memory(), image::kDepthBlendStart);
  const float end = image::Read(memory(), image::kDepthBlendEnd);
  const float scale = image::Read(memory(), image::kCombineDepthScale);
  const float bias = image::Read(memory(), image::kCombineDepthBias);
  // Scale over the width of the depth range, so start and end must differ.
  EXPECT_EQ(Reg(f, d, 1, 0), Splat(scale / (end - start)));
  // 1 - start * bias, rounded once. A separate multiply and subtract could differ in the last bit
  // and fail the exact comparison.
  EXPECT_EQ(Reg(f, d, 1, 1), Splat(std::fma(-start, bias, 1.0f)));
  EXPECT_EQ(Reg(f, d, 1, 2), Splat(0.25f));
  EXPECT_EQ(Reg(f, d, 1, 3), Splat(0.5f));
  EXPECT_EQ(VertexFloats(d)[12], 1280.0f);
  EXPECT_TRUE(f.resolves.empty());
  // The recorded draw keeps the state in force when it was issued, while the shadow shows what is
  // left afterwards. Sampler 1 therefore reads 2 in the one and 0 in the other.
  EXPECT_EQ((uint32_t(shadow().fetch[1].words[0]) >> console::kAddressUShift) & 7, 0u) << "wrap again after";
}

TEST_F(BlurGlowTest, GlowConstantsAtBothEndsOfTheLevel) {
  const float aspect = image::Read(memory(), image::kGlowAspect) * float(config().aspectRatio);
  for (float level : {0.0f, 1.0f, 0.3f}) {
    SCOPED_TRACE(level);
    Level(level);
    // ShaderSetsBound reads the whole call log, so without this the sets bound for an earlier
    // level could show up again in the next round.
    ClearCalls();
    render::DrawGlowExtractPass(ctx());
    render::DrawGlowCompositePass(ctx());
    EXPECT_EQ(ShaderSetsBound(), (std::vector<uint32_t>{4, 5}));
    const RecordedFrame f = Present();
    ASSERT_EQ(f.draws.size(), 2u);
    EXPECT_EQ(Surface(f.draws[0]), targets().glowSurface);
    EXPECT_EQ(VertexFloats(f.draws[0])[12], 320.0f);
    EXPECT_EQ(Reg(f, f.draws[0], 1, 0), (std::array<float, 4>{aspect, 0, 0, 0}));
    ASSERT_EQ(f.resolves.size(), 1u);
    EXPECT_EQ(f.resolves[0].texture.address, targets().glowTexture);
    const RecordedDraw& c = f.draws[1];
    EXPECT_EQ(Surface(c), targets().frameSurface);
    EXPECT_EQ(c.Sampler(0)->texture.address, targets().frameCopy);
    EXPECT_EQ(c.Sampler(1)->texture.address, targets().glowTexture);
    EXPECT_EQ(c.State(console::kRsBlendControl), 0x00010001u);
    for (uint32_t i = 0; i < 2; ++i) {
      const float s = image::Read(memory(), image::kGlowParamsStart[i]);
      const float e = image::Read(memory(), image::kGlowParamsEnd[i]);
      // At levels 0 and 1 the stored end values are expected bit for bit, since s + (e - s) can
      // round away from e. In between it is a fused blend: for s = 2 and e = 4, a level of 0.3
      // gives about 2.6.
      const float expected = level == 0.0f ? s : level == 1.0f ? e : std::fma(level, e - s, s);
      EXPECT_EQ(Reg(f, c, 1, 8 + i), Splat(expected)) << i;
    }
    // Only the bits above the low twelve are compared, because the low ones hold other fields and
    // not the texture's address.
    EXPECT_EQ(uint32_t(shadow().fetch[0].words[1]) & ~0xFFFu, 0u) << "no texture on sampler 0 after";
  }
}

}  // namespace
}  // namespace zt::guest::testing
