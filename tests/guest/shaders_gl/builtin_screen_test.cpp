// The built-in screen-pass programs in one-pixel draws over tiny images
// (nearest filtering, coordinates at texel centres or quarter points so
// that every tap lands inside one texel), against their formulas written
// out on the CPU.
#include <gtest/gtest.h>

#include <cmath>

#include "game/guest/shaders/builtin_programs.h"
#include "tests/guest/shaders_gl/program_rig.h"

namespace zt::guest::shaders {
namespace {

using namespace zt::guest::shaders::testing;
using rex::graphics::SamplerDimension;

// The weights are symmetric and sum to 0.995, so a blur of a flat image comes out slightly darker.
// Tap k in -5..5 uses entry k + 5.
constexpr float kWeights[11] = {0.009f, 0.027f, 0.065f, 0.121f, 0.176f, 0.199f, 0.176f, 0.121f, 0.065f, 0.027f, 0.009f};

// An image of distinct texels, a simple hash of their place.
Texture Image(uint32_t unit, int width, int height, float salt = 0, int depth = 1) {
  // A depth above 1 makes a 3D texture. The salt shifts the sequence so that images on different
  // units hold different texels, and reading the wrong unit shows up.
  Texture t{unit, depth > 1 ? SamplerDimension::k3D : SamplerDimension::k2D, width, height, depth, {}};
  for (int k = 0; k < width * height * depth; ++k) {
    const float f = float(k) + salt;
    t.texels.push_back({std::fmod(f * 0.37f + 0.1f, 1.0f), std::fmod(f * 0.61f + 0.3f, 1.0f),
                        std::fmod(f * 0.23f + 0.7f, 1.0f), std::fmod(f * 0.53f + 0.2f, 1.0f)});
  }
  return t;
}

// Packs the coordinate into input 0 and an optional second value into input 1, leaving the rest
// zero.
std::array<F4, 16> At(float u, float v, F4 r1 = {}) {
  std::array<F4, 16> values{};
  values[0] = {u, v, 0, 0};
  values[1] = r1;
  return values;
}

F4 Shade(ProgramRig& rig, uint32_t number, const std::array<F4, 16>& v, const Constants& c,
        const std::vector<Texture>& textures) {
  const auto got = rig.RunPixel(PixelProgram(number), v, c, textures);
  EXPECT_TRUE(got.has_value());
  // A discarded pixel has already failed the check above. The -1 values then keep the caller's
  // comparison going without reading an empty optional.
  return got.value_or(F4{-1, -1, -1, -1});
}

TEST(BuiltinProgramScreen, CopyDistortAndDownsample) {
  ProgramRig rig;
  ASSERT_TRUE(rig.ok()) << rig.error();
  const Texture image = Image(0, 4, 4);
  EXPECT_TRUE(Near(Shade(rig, 4, At(0.625f, 0.375f), {}, {image}), image.At(0.625f, 0.375f)));

  // DistortPS: the back buffer moved by 0.05 (2m - 1) of the normal map's red and blue.
  for (F4 m : {F4{0.5f, 0, 0.5f, 0}, F4{1, 0.3f, 0, 1}, F4{0.2f, 0, 0.9f, 0}}) {
    const float u = 0.4f, v = 0.6f;
    // A map value of 0.5 means no shift. The second map, with red 1 and blue 0, moves (0.4, 0.6)
    // to (0.45, 0.55).
    const F4 expected = image.At(u + 0.05f * (2 * m.x - 1), v + 0.05f * (2 * m.z - 1));
    EXPECT_TRUE(Near(Shade(rig, 21, At(u, v), {}, {image, Texture::Flat(5, m)}), expected));
  }

  // Downsample4PS: colour averaged over the diagonal taps, the strongest alpha kept.
  const float u = 1.5f / 4, v = 2.5f / 4;
  F4 sum;
  float alpha = 0;
  for (auto [du, dv] : {std::pair{-1, -1}, {-1, 1}, {1, -1}, {1, 1}}) {
    const F4 s = image.At(u, v, du, dv);
    sum = sum + 0.25f * s;
    // Alpha is kept apart from the average and replaces the averaged alpha in the expected colour.
    alpha = std::max(alpha, s.w);
  }
  const F4 got = Shade(rig, 16, At(u, v), {}, {image});
  EXPECT_TRUE(Near(got, WithW(sum, alpha)));
  EXPECT_GT(got.w, sum.w);  // not the average
}

TEST(BuiltinProgramScreen, GlowBlurWeightsEachTapByItsAlpha) {
  ProgramRig rig;
  ASSERT_TRUE(rig.ok()) << rig.error();
  // One image for each blur direction, a single texel wide across it.
  const Texture row = Image(0, 16, 1), column = Image(0, 1, 16, 3);
  auto reference = [&](const Texture& t, float u, float v, float du, float dv) {
    F4 sum;
    for (int k = -5; k <= 5; ++k) {
      const F4 s = t.At(u + float(k) * du, v + float(k) * dv);
      // Each tap is scaled by its own alpha, so the alpha channel sums squared alphas.
      sum = sum + (kWeights[k + 5] * s.w) * s;
    }
    return sum;
  };
  Constants c;
  // Register 0 holds the step between taps, here one texel along the row; the column gets its step
  // in y further down.
  c.Set(0, {1.0f / 16, 0, 0, 0});
  EXPECT_TRUE(Near(Shade(rig, 5, At(7.5f / 16, 0.5f), c, {row}), reference(row, 7.5f / 16, 0.5f, 1.0f / 16, 0)));
  // Near the left edge the taps reach back to -3.5 / 16, so this also covers coordinates outside
  // the image.
  EXPECT_TRUE(Near(Shade(rig, 5, At(1.5f / 16, 0.5f), c, {row}), reference(row, 1.5f / 16, 0.5f, 1.0f / 16, 0)));
  c.Set(0, {0, 1.0f / 16, 0, 0});
  EXPECT_TRUE(Near(Shade(rig, 5, At(0.5f, 9.5f / 16), c, {column}), reference(column, 0.5f, 9.5f / 16, 0, 1.0f / 16)));
  // Alpha 0 everywhere: 0 whatever the colour; alpha 1: a plain blur of weight 0.995.
  EXPECT_TRUE(Near(Shade(rig, 5, At(0.5f, 0.5f), c, {Texture::Flat(0, {1, 0.5f, 0.25f, 0})}), {0, 0, 0, 0}));
  EXPECT_TRUE(Near(Shade(rig, 5, At(0.5f, 0.5f), c, {Texture::Flat(0, {1, 0.5f, 0.25f, 1})}),
                   0.995f * F4{1, 0.5f, 0.25f, 1}));
}

TEST(BuiltinProgramScreen, GlowCombineAddsTheRaisedVerticalBlur) {
  ProgramRig rig;
  ASSERT_TRUE(rig.ok()) << rig.error();
  const Texture image = Image(0, 2, 2);
  // The vertical step in the reference is 1/180, so with 180 rows each tap lands in the centre of
  // its own texel.
  Texture glow = Image(1, 1, 180, 5);
  for (size_t k = 0; k < glow.texels.size(); k += 3) glow.texels[k] = -1 * glow.texels[k];  // |B| of negative sums
  const float u = 0.25f, v = 90.5f / 180;
  F4 blur;
  for (int k = -5; k <= 5; ++k) blur = blur + kWeights[k + 5] * glow.At(u, v + float(k) / 180);
  for (auto [exposure, factor] : {std::pair{2.0f, 0.5f}, {0.5f, 3.0f}, {1.0f, 0.0f}}) {
    Constants c;
    c.Scalar(8, exposure).Scalar(9, factor);
    F4 expected = image.At(u, v);
    for (int i = 0; i < 4; ++i) {
      // The absolute value is needed because a negative base with an exponent such as 0.5 gives
      // NaN. Alpha is raised and added like the colours.
      const float raised = factor * std::pow(std::fabs(blur[i]), exposure);
      (&expected.x)[i] += raised;
    }
    const F4 got = Shade(rig, 6, At(u, v), c, {image, glow});
    EXPECT_TRUE(Near(got, expected)) << exposure << " " << factor;
    if (factor == 0) {
      // With factor 0 nothing is added, so the image must come through with no difference at all.
      EXPECT_TRUE(Near(got, image.At(u, v), 15, 0));
    }
  }
}

TEST(BuiltinProgramScreen, NormalMapsFromNoiseAndHeight) {
  ProgramRig rig;
  ASSERT_TRUE(rig.ok()) << rig.error();
  // Builds a normal from two slopes and maps its range of -1..1 to 0..1. Without slopes the result
  // is {0.5, 1, 0.5, 1}.
  auto normal_colour = [](float dx, float dz) {
    const F4 n = Normalize3({dx, 1, dz, 0});
    return WithW(0.5f * n + F4{0.5f, 0.5f, 0.5f, 0}, 1);
  };
  // NoiseNormalPS over 128 x 128 x 2 texels (clamped): the taps +-1/256 fall
  // in this texel and the one before; the time picks the layer, and a
  // negative time keeps its sign (clamped to layer 0, not wrapped to 1).
  Texture noise = Image(0, 128, 128, 0, 2);
  noise.repeat = false;
  // 1/256, which is half a texel of the 128-texel noise.
  const float d = 0.00390625f;
  for (auto [u, v, time] : {std::tuple{10.25f / 128, 20.25f / 128, 2.5f}, {1 + 70.25f / 128, 3.25f / 128, 7.5f},
                            {100.25f / 128, 127.25f / 128, -2.5f}}) {
    Constants c;
    c.Scalar(0, time);
    // Truncation rounds towards zero, so time -2.5 gives -0.25, where a floor would give 0.75 and
    // the other layer. The coordinate 1 + 70.25 / 128 keeps just its fraction.
    const float a = u - std::trunc(u), b = v - std::trunc(v), t = 0.1f * time - std::trunc(0.1f * time);
    auto n = [&](float x, float y) { return noise.At(x, y, 0, 0, t).x; };
    const F4 expected = normal_colour(8 * (n(a + d, b) - n(a - d, b)), 8 * (n(a, b + d) - n(a, b - d)));
    EXPECT_TRUE(Near(Shade(rig, 8, At(u, v), c, {noise}), expected)) << time;
  }
  Texture flat{0, SamplerDimension::k3D, 2, 2, 2, std::vector<F4>(8, F4{0.3f, 0, 0, 0})};
  EXPECT_TRUE(Near(Shade(rig, 8, At(0.3f, 0.6f), {}, {flat}), {0.5f, 1, 0.5f, 1}));

  // HeightNormalPS: whole-texel neighbours, the v difference from -1 minus +1.
  const Texture height = Image(0, 4, 4, 2);
  for (const auto& [u, v] : {std::pair{1.5f / 4, 1.5f / 4}, {0.5f / 4, 3.5f / 4}}) {
    auto h = [&, u = u, v = v](int du, int dv) { return height.At(u, v, du, dv).x; };
    // The second difference has the opposite sign to the one in the noise program, so the two
    // references can't share it.
    const F4 expected = normal_colour(8 * (h(1, 0) - h(-1, 0)), 8 * (h(0, -1) - h(0, 1)));
    EXPECT_TRUE(Near(Shade(rig, 22, At(u, v), {}, {height}), expected));
  }
  EXPECT_TRUE(Near(Shade(rig, 22, At(0.5f, 0.5f), {}, {Texture::Flat(0, {0.7f, 0, 0, 0})}), {0.5f, 1, 0.5f, 1}));
}

TEST(BuiltinProgramScreen, Blur16WeightsEachChannel) {
  ProgramRig rig;
  ASSERT_TRUE(rig.ok()) << rig.error();
  const Texture image = Image(0, 4, 4, 1);
  Constants c;
  const float u = 1.5f / 4, v = 2.5f / 4;
  F4 expected;
  for (uint32_t k = 0; k < 16; ++k) {
    // The offsets are whole texels of the 4 x 4 image, from -2 to 2 across and -1 to 1 down, so
    // every tap stays on a texel centre.
    const F4 offset = {float(int(k % 5) - 2) / 4, float(int(k % 3) - 1) / 4, 0, 0};
    // Each channel has its own pattern, so mixed-up channels or weights show. Blue is a plain
    // average of the 16 taps, and alpha comes from tap 3 alone.
    const F4 weight = {0.01f * float(k), 0.02f * float(16 - k), 0.0625f, k == 3 ? 1.0f : 0.0f};
    // Registers 0 to 15 hold the offsets and 16 to 31 the weights that belong to them.
    c.Set(k, offset).Set(16 + k, weight);
    expected = expected + weight * image.At(u + offset.x, v + offset.y);
  }
  EXPECT_TRUE(Near(Shade(rig, 11, At(u, v), c, {image}), expected));
}

// CompositePS and DepthOfFieldPS written out.
struct Composite {
  Texture sharp = Image(0, 4, 4), depth = Image(1, 4, 4, 7), blur = Image(2, 4, 4, 11), smoke = Image(3, 20, 20, 13),
          noise = Image(4, 3, 3, 17), ripple = Texture::Flat(5, {0.5f, 0, 0.5f, 0});
  Constants c;
  std::vector<Texture> Textures() const { return {sharp, depth, blur, smoke, noise, ripple}; }
  F4 DepthOfField(F4 s, float u, float v) const {
    // Sharp alpha and depth both push towards the blurred image. The inner clamp keeps a depth
    // below the threshold from cancelling the alpha part. With scale 4, threshold 0.3, factor 0.2,
    // depth 0.5 and alpha 0.5 the mix is 0.1 + 0.8 = 0.9.
    const float t = Sat(s.w * c[2].x + Sat(c[0].x * (depth.At(u, v).x - c[1].x)));
    return Lerp(s, blur.At(u, v), t);
  }
  F4 Reference(float u, float v) const {
    // The ripple texture is flat, so one texel stands for every coordinate.
    const F4 r = ripple.texels[0];
    const float mu = u + 0.05f * (2 * r.x - 1), mv = v + 0.05f * (2 * r.z - 1);
    // Noise darkens the smoke by up to a quarter. At c[3].x = 1 the noise has no effect and the
    // factor is 1.
    const float nf = 1 - 0.25f * noise.At(10 * u, 5 * v).x * (1 - c[3].x);
    // Half a texel of the sharp image. From a quarter point such as 1.25 / 4 the taps fall at 0.75
    // / 4 and 1.75 / 4, clear of the texel borders; from a texel centre they would land right on
    // them.
    const float h = 0.5f / 4;
    const F4 s = 0.25f * (sharp.At(mu + h, mv + h) + sharp.At(mu + h, mv - h) + sharp.At(mu - h, mv + h) +
                          sharp.At(mu - h, mv - h));
    // Depth and blur are read at the distorted coordinate, while smoke and noise below use the
    // undistorted one.
    const F4 m = DepthOfField(s, mu, mv);
    const F4 sm = smoke.At(u, v);
    const F4 rgb = Lerp(Xyz(m), nf * Xyz(sm), nf * sm.w);
    // A highlight where the ripple's red is above 0.5: red 0.75 adds 0.1 and red 1 adds 0.2, to
    // alpha as well. Lower values add nothing.
    const float g = Sat(0.2f * (2 * r.x - 1));
    return WithW(rgb + Splat(g), m.w + g);
  }
};

TEST(BuiltinProgramScreen, CompositeDistortsBlursBySceneDepthAndAddsSmoke) {
  ProgramRig rig;
  ASSERT_TRUE(rig.ok()) << rig.error();
  Composite scene;
  struct Case {
    F4 ripple;
    float u, v, scale, cap, bonus, multiplayer;
  };
  // (u, v) puts the distorted coordinate on a quarter point of a sharp texel.
  for (const Case& k : {Case{{0.5f, 0, 0.5f, 0}, 1.25f / 4, 2.25f / 4, 4, 0.3f, 0.2f, 0},
                        Case{{0.75f, 0, 0.25f, 0}, 1.25f / 4 - 0.025f, 0.25f / 4 + 0.025f, 10, 0.5f, 0, 0.5f},
                        Case{{1, 0, 1, 0}, 2.25f / 4 - 0.05f, 1.25f / 4 - 0.05f, -3, 0.1f, 1, 1},
                        Case{{0.5f, 0, 0.5f, 0}, 3.25f / 4, 3.25f / 4, 0, 0, 0, 1}}) {
    // The case's u and v have the ripple's shift already taken off. Red 0.75 moves u by 0.025,
    // which brings 1.25 / 4 - 0.025 back to 1.25 / 4.
    scene.ripple = Texture::Flat(5, k.ripple);
    scene.c.Scalar(0, k.scale).Scalar(1, k.cap).Scalar(2, k.bonus).Scalar(3, k.multiplayer);
    EXPECT_TRUE(Near(Shade(rig, 12, At(k.u, k.v), scene.c, scene.Textures()), scene.Reference(k.u, k.v), 15, 5e-4f))
        << k.u << " " << k.v;
    // DepthOfFieldPS: one sharp sample, no ripple, smoke or noise.
    const float u = (std::floor(k.u * 4) + 0.5f) / 4, v = (std::floor(k.v * 4) + 0.5f) / 4;
    EXPECT_TRUE(Near(Shade(rig, 13, At(u, v), scene.c, {scene.sharp, scene.depth, scene.blur}),
                     scene.DepthOfField(scene.sharp.At(u, v), u, v)));
  }
}

TEST(BuiltinProgramScreen, EdgeLinesFromDepthStepsInTheBand) {
  ProgramRig rig;
  ASSERT_TRUE(rig.ok()) << rig.error();
  // Depths above twice the stencil value, so that the steps stay unsaturated.
  const Texture image = Image(0, 4, 4), depth = Image(1, 4, 4, 3);
  Texture stencil = Image(2, 4, 4, 9);
  for (F4& t : stencil.texels) t = 0.1f * t;
  Constants c;
  c.Set(0, {0.25f, 0.25f, 0, 0}).Scalar(1, 0.05f).Set(2, {1, 0.5f, 0.25f, 1}).Set(4, {0.2f, 0.8f, 0, 0});
  auto reference = [&](float u, float v) {
    // The centre subtracts the stencil once and the neighbours twice, so marked texels can differ
    // from their neighbours even at equal depth.
    auto q = [&](float x, float y, float weight) { return Sat(depth.At(x, y).x - weight * stencil.At(x, y).z); };
    const float q0 = q(u, v, 1);
    float e = 0;
    // Three neighbours are compared; the one at v + 0.25 takes no part.
    for (auto [x, y] : {std::pair{u, v - 0.25f}, {u - 0.25f, v}, {u + 0.25f, v}}) {
      // The difference of reciprocals is positive when the neighbour's value is smaller than the
      // centre's, and the clamp drops the rest. The small constant keeps a value of 0 from
      // dividing by zero.
      e += Sat(c[1].x * (1 / (q(x, y, 2) + 0.00001f) - 1 / (q0 + 0.00001f)));
    }
    // The band is tested on the texture coordinate itself, strictly between 0.2 and 0.8.
    const float band = c[3].x * float(u > c[4].x) * float(c[4].y > u);
    return image.At(u, v) + (0.5f * Sat(e) * band) * c[2];
  };
  for (float bonus : {0.0f, 1.0f, 0.5f}) {
    c.Scalar(3, bonus);
    for (auto [u, v] : {std::pair{1.5f / 4, 1.5f / 4}, {2.5f / 4, 0.5f / 4}, {0.5f / 4, 2.5f / 4}, {3.5f / 4, 3.5f / 4}}) {
      const F4 got = Shade(rig, 14, At(u, v), c, {image, depth, stencil});
      EXPECT_TRUE(Near(got, reference(u, v), 15, 5e-4f)) << bonus << " " << u << " " << v;
      // The columns at 0.125 and 0.875 lie outside the band, so the image must come through there
      // whatever the bonus.
      if (bonus == 0 || u < 0.2f || u > 0.8f) {
        EXPECT_TRUE(Near(got, image.At(u, v)));
      }
    }
  }
}

TEST(BuiltinProgramScreen, RingProfile) {
  ProgramRig rig;
  ASSERT_TRUE(rig.ok()) << rig.error();
  for (auto [u, v, intensity] : {std::tuple{0.5f, 0.5f, 2.0f}, {0.0f, 0.0f, 2.0f}, {1.0f, 1.0f, 1.0f},
                                 {0.875f, 0.5f, 0.6f}, {0.5f, 0.125f, 3.0f}, {0.8f, 0.7f, 1.0f},
                                 {0.3f, 0.9f, 1.5f}, {0.5f, 0.75f, 1.0f}}) {
    // Distance from the centre of the square, with 1 at the middle of each side and about 1.41 in
    // the corners.
    const float rho = std::sqrt((2 * u - 1) * (2 * u - 1) + (2 * v - 1) * (2 * v - 1));
    const float d = Sat(2 * rho - 1);
    // The profile is 0 up to rho = 0.5 and again from rho = 1. It peaks at d = 0.5, where 16 *
    // 0.25 * 0.25 = 1.
    const float value = 16 * d * d * (1 - d) * (1 - d) * intensity;
    EXPECT_TRUE(Near(Shade(rig, 20, At(u, v, {intensity, 0, 0, 0}), {}, {}), Splat(value))) << u << " " << v;
  }
  // Exactly the intensity where rho = 0.75.
  EXPECT_TRUE(Near(Shade(rig, 20, At(0.875f, 0.5f, {0.6f, 0, 0, 0}), {}, {}), Splat(0.6f)));
}

}  // namespace
}  // namespace zt::guest::shaders
