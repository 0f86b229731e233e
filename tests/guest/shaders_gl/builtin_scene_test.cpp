// The built-in scene pixel programs in one-pixel draws (point sprites over
// a few pixels) with constant interpolated inputs and tiny textures,
// against their formulas written out on the CPU.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "game/guest/shaders/builtin_programs.h"
#include "tests/guest/shaders_gl/program_rig.h"

namespace zt::guest::shaders {
namespace {

using namespace zt::guest::shaders::testing;
using rex::graphics::SamplerDimension;

// Both comparisons are strict, so a value on either limit gives 0. With limits -0.5 and 0.5 and
// factor 0.5, x = 0.2 gives 0.5 and x = 0.5 gives 0.
float Band(float x, float factor, F4 min_max) { return factor * float(x > min_max.x) * float(min_max.y > x); }

// The city programs' textures: diffuse texels with alphas 0, 0.25, 0.5 and
// 1; a cube of one colour per face; a four-texel window strip; the shadow
// depths and the light map.
struct CityScene {
  Texture diffuse{0, SamplerDimension::k2D, 2, 2, 1,
                  {{0.8f, 0.6f, 0.4f, 0}, {0.5f, 0.5f, 0.9f, 0.25f}, {0.3f, 0.7f, 0.2f, 0.5f}, {1, 0.9f, 0.8f, 1}}};
  Texture reflection{1, SamplerDimension::kCube, 1, 1, 1,
                     {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 0, 1}, {0, 1, 1, 1}, {1, 0, 1, 1}}};
  Texture window{2, SamplerDimension::k1D, 4, 1, 1,
                 {{0.1f, 0.2f, 0.3f, 0.4f}, {0.5f, 0.6f, 0.7f, 0.8f}, {0.9f, 0.1f, 0.2f, 0.3f}, {1, 1, 1, 1}},
                 false};
  Texture shadow{5, SamplerDimension::k2D, 2, 2, 1, {{0.5f, 0, 0, 0}, {0.9f, 0, 0, 0}, {0.2f, 0, 0, 0}, {0.7f, 0, 0, 0}}};
  Texture lights{6, SamplerDimension::k2D, 1, 1, 1, {{0.4f, 0.2f, 0.6f, 1}}};
  // Reference reads the same constants and textures that are handed to the rig, so a test that
  // changes one changes both sides of its comparison.
  Constants c;

  CityScene() {
    c.Set(0, {0, 50, -200, 1});            // cameraPosition
    c.Set(1, {0.1f, 0.12f, 0.15f, 1});     // baseColour
    c.Set(2, {300, 400, 100, 1});          // lightPosition0
    c.Set(5, {0.6f, 0.5f, 0.4f, 1});       // directionalColour0
    c.Scalar(6, 80);                       // upLightY
    c.Set(7, {0.3f, 0.2f, 0.5f, 1});       // upLightColour
    c.Set(10, {1, 2, 0.5f, 1});            // upLightExposure
    // At 0 the band is off; tests that want it set this register themselves.
    c.Scalar(11, 0);                       // bonusFactor
    c.Scalar(12, 10).Scalar(13, 0.01f);    // gFogNear, gFogScale
    c.Set(14, {0.2f, 0.25f, 0.3f, 0.6f});  // gFogColour
    c.Set(15, {40, 30, 20, 1});            // fireworkPosition
    c.Set(16, {1, 0.5f, 0.2f, 1});         // fireworkColour
    c.Scalar(17, 50);                      // fireworkRadius
    c.Scalar(18, 0.7f);                    // reflectionFactor
    c.Set(19, {-100, 0, 0, 1});            // targetPosition
    c.Set(32, {-0.5f, 0.5f, 0, 0});        // minMax
    c.Scalar(33, 5);                       // waterHeight
  }
  // Each program gets the textures its branch of Reference reads. They are returned as copies, so
  // a change to the scene must come before the call.
  std::vector<Texture> Textures(uint32_t number) const {
    switch (number) {
      case 1:
      case 3: return {diffuse, reflection, window};
      case 2: return {diffuse, reflection, window, shadow, lights};
      default: return {diffuse, lights};
    }
  }

  // The city programs written out: nullopt when the pixel is discarded.
  std::optional<F4> Reference(uint32_t number, const std::array<F4, 16>& v) const {
    // One test case passes the normal {0, 0, -2}, so a program that skips the normalisation fails.
    const F4 n = Normalize3(v[0]), p = Xyz(v[2]), clip = v[3];
    const F4 d4 = diffuse.At(v[1].x, v[1].y);
    // Clamped, so a surface facing away from the light gets 0 and not a negative amount.
    const float d = Sat(Dot3(n, Normalize3(c[2] - p)));
    // Falls from 1 at height 0 to 0 at upLightY and stays 0 above it. With 80, a height of 10
    // gives 70 / 80 = 0.875 and a height of 120 gives 0.
    const float h = Sat((c[6].x - p.y) / c[6].x);
    const F4 to_firework = p - c[15];
    // Radius over squared distance, with no upper clamp. The point {41, 31, 19} is at squared
    // distance 3 from the firework, so the factor is 50 / 3, about 16.7. A point exactly on the
    // firework would divide by zero, so the cases keep off it.
    const F4 firework = (c[17].x / Dot3(to_firework, to_firework)) * Xyz(c[16]);
    // Diffuse alpha marks the windows: alpha 0 gives m = a0 = 1, alpha 0.25 gives 0.5 for both,
    // and alpha 0.5 or more gives 0.
    const float m = Sat(1 - 2 * d4.w), a0 = 2 * Sat(0.5f - d4.w);
    const float band = Band(clip.x / clip.w, c[11].x, c[32]);
    // Mirrors the view direction about the normal to look up the cube. At m = 0 the lit colour
    // comes back unchanged; at m = 1 it is fully replaced by reflection plus diffuse.
    auto reflection_mix = [&](F4 lit) {
      const F4 view = Normalize3(p - c[0]);
      const F4 r = view - (2 * Dot3(view, n)) * n;
      return Lerp(lit, c[18].x * Xyz(reflection.Cube(r)) + Xyz(d4), m);
    };
    // The fog amount follows clip w. With near 10 and scale 0.01, w = 60 gives 0.5, w = 400
    // saturates at 1 and w = 5 gives 0. Alpha is drawn towards the fog's alpha by the same amount.
    auto fog = [&](F4 rgb, float alpha) {
      const float f = Sat(c[13].x * (clip.w - c[12].x));
      return WithW(Lerp(rgb, Xyz(c[14]), f), Lerp(alpha, c[14].w, f));
    };
    // The distance to the target picks the place in the window strip. All four channels are mixed
    // by the band, so band 1 replaces the colour whole, and with m = 0 that leaves black.
    auto glow = [&](F4 colour) {
      const F4 to_target = p - c[19];
      const F4 w = window.At(0.00001f * std::sqrt(Dot3(to_target, to_target)), 0.5f);
      return Lerp(colour, (4 * m) * w, band);
    };
    // The up-light fades with the cube of the height factor here; the default branch below uses a
    // separate exponent for each channel instead.
    const F4 direct = (h * h * h) * Xyz(c[7]) + d * Xyz(c[5]) + Xyz(c[1]);
    switch (number) {
      // The order counts: fog goes over the finished surface, and the glow is mixed in last, so
      // the glow itself isn't fogged.
      case 1: return glow(fog(reflection_mix((direct + firework) * d4), a0));
      case 2: {
        float shadow_sum = 0;
        // The four taps are whole-texel offsets. Each one in shadow counts 0.75 instead of 1, so
        // the average runs from 1 with none blocked to 0.75 with all four.
        for (auto [du, dv] : {std::pair{-1, -1}, {-1, 0}, {0, 0}, {0, -1}}) {
          shadow_sum += v[4].z > 1.01f * shadow.At(v[4].x, v[4].y, du, dv).x ? 0.75f : 1.0f;
        }
        // The shadow scales the direct light alone; the light map and the firework are added at
        // full strength. This program also has no fog step, so alpha is a0.
        const F4 lit = ((0.25f * shadow_sum) * direct + 0.5f * Xyz(lights.At(v[5].x, v[5].y)) + firework) * d4;
        return glow(WithW(reflection_mix(lit), a0));
      }
      case 3:
        // A pixel exactly at the water height is discarded too.
        if (!(p.y > c[33].x)) return std::nullopt;
        // The mirrored city takes the base colour times the diffuse texel, without the sun, the
        // up-light or the firework.
        return glow(fog(reflection_mix(Xyz(d4 * c[1])), a0));
      default: {
        // With the exponents 1, 2 and 0.5, a height factor of 0.5 gives 0.5, 0.25 and about 0.71.
        // The exponents must be positive for a factor of 0 to give 0.
        const F4 u = {std::pow(h, c[10].x), std::pow(h, c[10].y), std::pow(h, c[10].z), 0};
        const F4 light = 0.5f * Xyz(lights.At(v[4].x, v[4].y)) + u * c[7] + d * Xyz(c[5]) + Xyz(c[1]) + firework;
        // The band darkens here instead of glowing: band 1 leaves black. Alpha is the diffuse
        // alpha whatever the band.
        return WithW((1 - band) * (light * d4), d4.w);
      }
    }
  }
};

// Interpolated inputs: normal, surface coordinate (picks the diffuse
// texel), world position, clip position, and the map coordinates.
std::array<F4, 16> CityInputs(F4 normal, F4 uv, F4 p, F4 clip, F4 r4 = {0.25f, 0.25f, 0.3f, 1}, F4 r5 = {0.5f, 0.5f, 0, 1}) {
  // Inputs that aren't set below stay zero.
  std::array<F4, 16> v{};
  v[0] = normal, v[1] = uv, v[2] = p, v[3] = clip, v[4] = r4, v[5] = r5;
  return v;
}

const std::vector<std::array<F4, 16>> kCityCases = {
    // alpha 0 (window), lit from the side, fogged half way, in the band's x range
    CityInputs({0, 1, 0.2f, 0}, {0.25f, 0.25f}, {20, 10, 60, 0}, {0.1f, 0, 0.5f, 60}),
    // alpha 0.25, above the up-light, far and fogged fully
    CityInputs({1, 0, 0, 0}, {0.75f, 0.25f}, {-50, 120, 300, 0}, {-0.4f, 0.2f, 0.9f, 400}),
    // alpha 0.5: no window; near the firework
    CityInputs({0, 0, -2, 0}, {0.25f, 0.75f}, {41, 31, 19, 0}, {0.7f, -0.3f, 0.1f, 5}, {0.75f, 0.75f, 0.95f, 1}),
    // alpha 1, at height 0, clip x outside the band
    CityInputs({-0.3f, 0.9f, 0.1f, 0}, {0.75f, 0.75f}, {500, 0, -80, 0}, {-3, 1, 0.5f, 2}, {0.75f, 0.25f, 0.1f, 1}),
    // below the water height
    CityInputs({0, 1, 0, 0}, {0.25f, 0.25f}, {0, 4, 0, 0}, {0, 0, 0.5f, 20}),
};

TEST(BuiltinProgramScene, CityProgramsFollowTheirFormulas) {
  ProgramRig rig;
  ASSERT_TRUE(rig.ok()) << rig.error();
  // Band off, band in full, and a half mix that shows whether the blend is linear.
  for (float bonus : {0.0f, 1.0f, 0.5f}) {
    CityScene scene;
    scene.c.Scalar(11, bonus);
    for (uint32_t number : {1u, 2u, 3u, 15u}) {
      for (size_t k = 0; k < kCityCases.size(); ++k) {
        SCOPED_TRACE(::testing::Message() << "P" << number << " case " << k << " bonus " << bonus);
        const auto expected = scene.Reference(number, kCityCases[k]);
        const auto got = rig.RunPixel(PixelProgram(number), kCityCases[k], scene.c, scene.Textures(number));
        // Must stop the test on a mismatch, because expected is dereferenced below whenever the
        // program gave a pixel. Program 3 discards the cases at heights 0 and 4, and there both
        // sides are empty.
        ASSERT_EQ(got.has_value(), expected.has_value());
        if (got) {
          EXPECT_TRUE(Near(*got, *expected, 15, 5e-4f));
        }
      }
    }
  }
}

// The graphics layer's fireworks' effects, off (their uniforms are 0
// here), leave the city's light and the water's colour exactly as the
// program computes them without the effects.
TEST(BuiltinProgramScene, WithTheFireworksEffectsOffTheCityAndTheWaterAreExactlyTheirOwn) {
  ProgramRig rig;
  ASSERT_TRUE(rig.ok()) << rig.error();
  // Builds the program with both effect calls turned into macros that return their own input
  // colour. The definitions are put in front of the body so that they stand before its first call.
  auto without = [](uint32_t number) {
    rex::graphics::ProgramSource p = BuiltinProgramSource(PixelProgram(number));
    p.body = "#define zt_city_light(p, own) (own)\n#define zt_water_light(colour, q, view, n, highlight) (colour)\n" +
             p.body;
    return p;
  };
  // Compares with no tolerance, since the effects must not change even the last bit of rounding.
  // Two discarded pixels count as equal.
  auto same = [](const std::optional<F4>& a, const std::optional<F4>& b) {
    if (a.has_value() != b.has_value()) return false;
    return !a || (a->x == b->x && a->y == b->y && a->z == b->z && a->w == b->w);
  };
  CityScene scene;
  // Half a band keeps both the surface colour and the glow in the result, so a change in either
  // would show.
  scene.c.Scalar(11, 0.5f);
  for (uint32_t number : {1u, 2u, 3u, 15u}) {
    for (size_t k = 0; k < kCityCases.size(); ++k) {
      const auto with = rig.RunPixel(PixelProgram(number), kCityCases[k], scene.c, scene.Textures(number));
      EXPECT_TRUE(same(with, rig.RunPixel(without(number), kCityCases[k], scene.c, scene.Textures(number))))
          << "P" << number << " case " << k;
    }
  }
  // The water uses the same register numbers for other values, so it gets its own constants
  // instead of the scene's.
  Constants c;
  c.Set(0, {0, 80, -500, 1}).Set(1, {0.2f, 0.3f, 0.5f, 1}).Set(2, {1000, 2000, 3000, 1}).Scalar(3, 40);
  c.Set(4, {1, 0.9f, 0.7f, 1}).Scalar(12, 0.8f).Scalar(13, 0.6f);
  const std::vector<Texture> textures = {Texture::Flat(0, {0.4f, 0.5f, 0.6f, 1}),
                                         Texture::Flat(1, {0.5f, 1, 0.5f, 0})};
  std::array<F4, 16> v{};
  v[0] = {1000, 0, 1000, 1}, v[1] = {20, 60, 50, 100};
  EXPECT_TRUE(same(rig.RunPixel(PixelProgram(7), v, c, textures), rig.RunPixel(without(7), v, c, textures)));
}

TEST(BuiltinProgramScene, BonusBandIsStrictAndGlowsInTheWindows) {
  ProgramRig rig;
  ASSERT_TRUE(rig.ok()) << rig.error();
  CityScene scene;
  // Taken while bonusFactor is still 0, as the reference without the band.
  const auto plain = rig.RunPixel(PixelProgram(1), kCityCases[0], scene.c, scene.Textures(1));
  scene.c.Scalar(11, 1);
  // Exactly at minMax.x: outside the band, the fogged colour unchanged.
  auto at_edge = kCityCases[0];
  // Clip x is -30 and w is 60, so the quotient is exactly -0.5, a value that a float holds without
  // rounding.
  at_edge[3] = {-0.5f * 60, 0, 0.5f, 60};
  scene.c.Scalar(11, 0);
  const auto edge_plain = rig.RunPixel(PixelProgram(1), at_edge, scene.c, scene.Textures(1));
  scene.c.Scalar(11, 1);
  const auto edge_band = rig.RunPixel(PixelProgram(1), at_edge, scene.c, scene.Textures(1));
  ASSERT_TRUE(plain && edge_plain && edge_band);
  EXPECT_TRUE(Near(*edge_band, *edge_plain));
  // In the band with band 1: 4 * W * m, black from diffuse alpha 0.5 up.
  const auto window = rig.RunPixel(PixelProgram(1), kCityCases[0], scene.c, scene.Textures(1));
  // Case 2 has diffuse alpha 0.5, so m is 0, while its clip x of 0.7 / 5 = 0.14 lies inside the
  // band.
  const auto wall = rig.RunPixel(PixelProgram(1), kCityCases[2], scene.c, scene.Textures(1));
  ASSERT_TRUE(window && wall);
  // From case 0's position {20, 10, 60} to the target {-100, 0, 0} the differences are 120, 10 and
  // 60.
  const float distance = std::sqrt(120.0f * 120 + 100 + 3600);
  // Neither fog nor lighting remains at band 1. The values aren't clamped at 1 either: the first
  // strip texel's alpha of 0.4 comes out as 1.6.
  EXPECT_TRUE(Near(*window, 4 * scene.window.At(0.00001f * distance, 0.5f)));
  EXPECT_TRUE(Near(*wall, {0, 0, 0, 0}));
  // Shows that the band really changed this pixel, so the matches above aren't met by a program
  // that ignores it.
  EXPECT_FALSE(Near(*plain, *window));
}

TEST(BuiltinProgramScene, ShadowTapsKeepThreeQuartersOfTheDirectLight) {
  ProgramRig rig;
  ASSERT_TRUE(rig.ok()) << rig.error();
  CityScene scene;
  // Turns off the sun, the up-light and the firework, which leaves baseColour as the sole direct
  // light.
  scene.c.Set(2, {0, 1e6f, 0, 1}).Set(5, {0, 0, 0, 0}).Set(7, {0, 0, 0, 0}).Scalar(17, 0);
  scene.lights.texels = {{0, 0, 0, 0}};
  // Diffuse alpha 1: no window, no reflection; lit = baseColour * shadow * D.
  auto inputs = kCityCases[3];
  // Depth 0 is behind no stored depth, so all four taps are lit. Depth 2 exceeds 1.01 times the
  // largest stored depth, 0.909, so all four are blocked.
  for (auto [depth, shadow] : {std::pair{0.0f, 1.0f}, {2.0f, 0.75f}}) {
    inputs[4].z = depth;
    const auto got = rig.RunPixel(PixelProgram(2), inputs, scene.c, scene.Textures(2));
    ASSERT_TRUE(got.has_value());
    // The diffuse texel is {1, 0.9, 0.8, 1}, and its alpha of 1 makes a0, and so the output alpha,
    // 0.
    EXPECT_TRUE(Near(*got, {0.1f * shadow, 0.12f * 0.9f * shadow, 0.15f * 0.8f * shadow, 0})) << depth;
  }
}

TEST(BuiltinProgramScene, MirrorDiscardsAtAndBelowTheWater) {
  ProgramRig rig;
  ASSERT_TRUE(rig.ok()) << rig.error();
  CityScene scene;
  // The water height is 5, so 5 itself is still discarded and 5.001 is the first value here to be
  // drawn.
  for (auto [y, shaded] : {std::pair{4.0f, false}, {5.0f, false}, {5.001f, true}, {90.0f, true}}) {
    auto inputs = kCityCases[0];
    inputs[2].y = y;
    EXPECT_EQ(rig.RunPixel(PixelProgram(3), inputs, scene.c, scene.Textures(3)).has_value(), shaded) << y;
  }
}

TEST(BuiltinProgramScene, WaterFollowsItsFormula) {
  ProgramRig rig;
  ASSERT_TRUE(rig.ok()) << rig.error();
  // A reflection fine enough that the normal's shift of the coordinate shows.
  Texture reflection{0, SamplerDimension::k2D, 32, 32, 1, {}};
  for (int j = 0; j < 32; ++j) {
    // Neighbouring texels differ by 1/32 in red or green, far more than the tolerance, so a lookup
    // that is one texel off fails.
    for (int i = 0; i < 32; ++i) reflection.texels.push_back({float(i) / 32, float(j) / 32, float(i + j) / 64, 1});
  }
  Texture perlin{1, SamplerDimension::k2D, 2, 2, 1,
                 {{0.5f, 1, 0.5f, 0}, {0.9f, 0.6f, 0.2f, 0}, {0.1f, 0.8f, 0.7f, 0}, {0.3f, 0.3f, 0.9f, 0}}};
  Constants c;
  c.Set(0, {0, 80, -500, 1}).Set(1, {0.2f, 0.3f, 0.5f, 1}).Set(2, {1000, 2000, 3000, 1}).Scalar(3, 40);
  c.Set(4, {1, 0.9f, 0.7f, 1}).Scalar(12, 0.8f).Scalar(13, 0.6f);
  auto reference = [&](F4 q, F4 s) {
    // World x and z choose the noise texel. The first three cases fall on three different texels,
    // for example x = 3500 and z = 1200 at (0.7, 0.24).
    const F4 t = perlin.At(0.0002f * q.x, 0.0002f * q.z);
    // The ripples fade with distance: the factor is about 1 at w = 1, about 0.37 at w = 25000 and
    // practically 0 at w = 1e6, where the normal becomes {0, 1, 0}.
    const float g = std::exp2(-0.0000577078f * s.w);
    const F4 n = Normalize3({g * (2 * t.x - 1), 1 - g * (2 - 2 * t.y), g * (2 * t.z - 1), 0});
    // The projected position is centred by adding 0.5, then shifted by the normal's x and z.
    const F4 refl = reflection.At(s.x / s.w + 0.06f * n.x + 0.5f, s.y / s.w + 0.06f * n.z + 0.5f);
    // The four-component normalisation gives the usual direction because all these points have w =
    // 1, so the difference has w = 0.
    const F4 view = Normalize4(q - c[0]), light = Normalize4(c[2] - q);
    // Looking straight along the normal gives 1 - 0.6 = 0.4, and a grazing view gives 1. The cube
    // of it below makes the reflection strongest at grazing angles.
    const float k = 1 - Sat(-Dot3(view, n)) * c[13].x;
    const F4 r = light - (2 * Dot3(light, n)) * n;
    // With 40 in the register the exponent is 4. The clamp keeps the base from going negative.
    const float spec = std::pow(Sat(Dot(view, r)), 0.1f * c[3].x);
    return (0.8f * k * k * k) * refl + (0.4f * c[12].x) * (0.1f * c[1] + (0.35f * spec) * c[4]);
  };
  struct Case {
    F4 q, s;
  };
  for (const Case& k : {Case{{1000, 0, 1000, 1}, {0.2f, 0.3f, 0.5f, 1}}, Case{{3500, 0, 1200, 1}, {20, 60, 50, 100}},
                        Case{{500, 0, 3600, 1}, {5000, 3000, 1, 25000}},
                        // far away: the flat normal
                        Case{{1200, 0, 1300, 1}, {2e5f, 6e5f, 1, 1e6f}}}) {
    std::array<F4, 16> v{};
    v[0] = k.q, v[1] = k.s;
    const auto got = rig.RunPixel(PixelProgram(7), v, c, {reflection, perlin});
    ASSERT_TRUE(got.has_value());
    EXPECT_TRUE(Near(*got, reference(k.q, k.s), 15, 5e-4f)) << k.s.w;
  }
}

TEST(BuiltinProgramScene, SkySpritesSparksAndWhite) {
  ProgramRig rig;
  ASSERT_TRUE(rig.ok()) << rig.error();
  const Texture sky{0, SamplerDimension::k2D, 2, 1, 1, {{0.1f, 0.2f, 0.3f, 0.9f}, {0.4f, 0.5f, 0.6f, 0.9f}}};
  const Texture nebula{4, SamplerDimension::k2D, 4, 1, 1,
                       {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 1, 1}}};
  Constants c;
  c.Set(32, {-0.5f, 0.5f, 0, 0}).Scalar(33, 25);  // the layers scroll a quarter each way
  for (auto [bonus, x] : {std::pair{0.0f, 0.0f}, {1.0f, 0.0f}, {0.5f, 0.2f}, {1.0f, 0.5f}, {1.0f, -0.7f}}) {
    c.Scalar(11, bonus);
    std::array<F4, 16> v{};
    // Clip x is doubled and w is 2, so a program that forgets the division by w puts the band in
    // the wrong place.
    v[1] = {0.125f, 0.5f}, v[3] = {x * 2, 0, 0, 2};
    const float band = Band(x, bonus, c[32]);
    // The second tap lies left of the texture and wraps to 0.875, so the two layers read the green
    // and the white texel and average to {0.5, 1, 0.5}.
    const F4 neb = 0.5f * (nebula.At(0.375f, 0.5f) + nebula.At(-0.125f, 0.5f));
    const auto got = rig.RunPixel(PixelProgram(9), v, c, {sky, nebula});
    ASSERT_TRUE(got.has_value());
    // The output alpha is 0, although both textures hold other alphas.
    EXPECT_TRUE(Near(*got, WithW(Lerp(Xyz(sky.At(0.125f, 0.5f)), Xyz(neb), band), 0))) << bonus << " " << x;
  }

  const Texture texture{0, SamplerDimension::k2D, 2, 2, 1,
                        {{1, 0.5f, 0.25f, 1}, {0, 1, 0, 0.5f}, {0.2f, 0.4f, 0.6f, 0.8f}, {1, 1, 1, 0}}};
  std::array<F4, 16> v{};
  v[0] = {0.75f, 0.25f}, v[1] = {0.5f, 0.25f, 2, 0.75f};
  auto got = rig.RunPixel(PixelProgram(17), v, {}, {texture});  // TexturedColourPS
  ASSERT_TRUE(got.has_value());
  // A product by channel that isn't clamped on the way in: texel {0, 1, 0, 0.5} times {0.5, 0.25,
  // 2, 0.75} gives {0, 0.25, 0, 0.375}.
  EXPECT_TRUE(Near(*got, texture.At(0.75f, 0.25f) * v[1]));

  // SparkPS: shape channel by the colour, glow channel by its alpha.
  for (F4 spark : {F4{0.8f, 0.6f, 0, 0}, F4{0.3f, 0.0f, 0.5f, 1}, F4{0, 1, 0, 0}}) {
    v[0] = {0.9f, 0.4f, 0.2f, 0.5f}, v[1] = {0.5f, 0.5f};
    got = rig.RunPixel(PixelProgram(19), v, {}, {Texture::Flat(0, spark)});
    ASSERT_TRUE(got.has_value());
    // The glow is added equally to red, green and blue. For the first spark that is 0.5 * 0.6 *
    // 0.5 = 0.15, which lifts red from 0.72 to 0.87.
    const F4 rgb = spark.x * v[0] + Splat(0.5f * spark.y * v[0].w);
    EXPECT_TRUE(Near(*got, WithW(rgb, 0.25f * spark.y)));
  }

  got = rig.RunPixel(PixelProgram(23), {}, {});  // WhitePS
  ASSERT_TRUE(got.has_value());
  EXPECT_TRUE(Near(*got, {1, 1, 1, 1}));
}

TEST(BuiltinProgramScene, PointSpritesUseThePointCoordinate) {
  ProgramRig rig;
  ASSERT_TRUE(rig.ok()) << rig.error();
  constexpr int kSize = 4;
  // SoftPointPS: 0 at the corners, the colour near the centre.
  std::array<F4, 16> v{};
  v[0] = {1, 0.5f, 0.25f, 0.8f};
  auto pixels = rig.RunPoint(PixelProgram(18), v, {}, {}, kSize);
  // The pixels are indexed below, so a short result has to end the test here.
  ASSERT_EQ(pixels.size(), size_t(kSize * kSize));
  for (int j = 0; j < kSize; ++j) {
    for (int i = 0; i < kSize; ++i) {
      // Maps pixel centres to -1..1. Column 0 gives -0.75, so a corner has squared radius 1.125
      // and clamps to 0, while the inner pixels have 0.125 and a = 0.875.
      const float ex = 2 * (float(i) + 0.5f) / kSize - 1, ey = 2 * (float(j) + 0.5f) / kSize - 1;
      const float a = Sat(1 - (ex * ex + ey * ey));
      EXPECT_TRUE(Near(pixels[size_t(j * kSize + i)], (a * a * a * a) * v[0])) << i << "," << j;
    }
  }
  EXPECT_TRUE(Near(pixels[0], {0, 0, 0, 0}));

  // BonusPointPS: the texture at the point coordinate (top-left origin), only in the band.
  const Texture quadrants{0, SamplerDimension::k2D, 2, 2, 1,
                          {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {0.5f, 0.5f, 0.5f, 0.5f}}};
  Constants c;
  c.Set(32, {-0.5f, 0.5f, 0, 0});
  for (auto [bonus, x] : {std::pair{1.0f, 0.25f}, {0.5f, 0.0f}, {1.0f, 0.5f}, {0.0f, 0.0f}}) {
    c.Scalar(11, bonus);
    v[0] = {x, 0, 0, 1}, v[1] = {0.8f, 0.6f, 1, 0.5f};
    pixels = rig.RunPoint(PixelProgram(10), v, c, {quadrants}, kSize);
    ASSERT_EQ(pixels.size(), size_t(kSize * kSize));
    for (int j = 0; j < kSize; ++j) {
      for (int i = 0; i < kSize; ++i) {
        // The band is multiplied in before the squaring, so a band of 0.5 leaves a quarter of the
        // light, not half. Alpha is squared as well.
        const F4 t = (Band(x, bonus, c[32])) * (quadrants.At((float(i) + 0.5f) / kSize, (float(j) + 0.5f) / kSize) * v[1]);
        EXPECT_TRUE(Near(pixels[size_t(j * kSize + i)], 4 * (t * t))) << bonus << " " << i << "," << j;
      }
    }
  }
}

}  // namespace
}  // namespace zt::guest::shaders
