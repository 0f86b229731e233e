// The 16 built-in vertex programs through transform feedback, against the
// formulas of each program written out on the CPU.
#include <gtest/gtest.h>

#include "game/guest/shaders/builtin_programs.h"
#include "tests/guest/shaders_gl/program_rig.h"

namespace zt::guest::shaders {
namespace {

using namespace zt::guest::shaders::testing;

// Each output component is the dot product of p with one of four consecutive rows starting at
// c[r], so a translation sits in the w column of the rows. With the first matrix of CityConstants,
// the point {0, 0, 0, 1} picks out that column and gives {0.5, 0.25, 2, 3}.
F4 Transform(F4 p, const Constants& c, uint32_t r) {
  return {Dot(p, c[r]), Dot(p, c[r + 1]), Dot(p, c[r + 2]), Dot(p, c[r + 3])};
}
F4 Project(F4 q) { return {0.5f * q.x + 0.5f, -0.5f * q.y + 0.5f, q.z, q.w}; }

// A projection with a perspective w, a world matrix and two light-space matrices.
Constants CityConstants() {
  Constants c;
  // The last row makes w depend on the vertex: {10, -4, 2.5, 1} gets -0.2 + 1.25 + 3 = 4.05. A
  // program that divided by w or dropped it would therefore miss the expected values.
  c.Rows(0, {{1.2f, 0, 0.1f, 0.5f}, {0, 1.5f, -0.2f, 0.25f}, {0, 0, 0.4f, 2}, {0, 0.05f, 0.5f, 3}});
  // Only three rows are set, so row 7 is left for tests that need a fourth one. The matrix turns x
  // and z into each other and then translates: {10, -4, 2.5, 1} becomes {12.5, -6, -6}.
  c.Rows(4, {{0, 0, 1, 10}, {0, 1, 0, -2}, {-1, 0, 0, 4}});
  c.Rows(8, {{0.5f, 0, 0, 0.1f}, {0, 0.25f, 0, 0.2f}, {0, 0, 0.1f, 0.3f}, {0, 0, 0, 1}});
  // This matrix differs from the one in rows 8 to 11, so a program that swapped the two light
  // spaces would fail.
  c.Rows(12, {{0.1f, 0, 0.2f, -0.5f}, {0, -0.3f, 0.1f, 0.4f}, {0.01f, 0.02f, 0.03f, 0.9f}, {0, 0, 0, 1}});
  return c;
}

// This and the two arrays after it are parallel: entry v of each one feeds vertex v, so they have
// to keep the same length.
const std::vector<F4> kPositions = {{0, 0, 0, 1}, {10, -4, 2.5f, 1}, {-3, 7, -20, 1}, {100, 50, -250, 1}};
// The third normal is not of unit length, which shows up any normalisation in the program. The w
// of 1 does the same for a translation wrongly applied to a normal.
const std::vector<F4> kNormals = {{0, 1, 0, 1}, {0.6f, 0, 0.8f, 1}, {-1, 0.5f, 0.25f, 1}, {0, 0, -1, 1}};
// The last entry lies outside [0, 1], so clamped coordinates would be noticed.
const std::vector<F4> kTexcoords = {{0, 0, 0, 1}, {0.25f, 0.75f, 0, 1}, {1, 1, 0, 1}, {-0.5f, 3, 0, 1}};

TEST(BuiltinProgramVertex, CityProgramsTransformPositionNormalAndMapCoordinates) {
  ProgramRig rig;
  ASSERT_TRUE(rig.ok()) << rig.error();
  const Constants c = CityConstants();
  // The three programs share the first five outputs; what differs is how many map coordinates
  // follow in r[4] and r[5].
  for (uint32_t number : {1u, 2u, 3u}) {
    SCOPED_TRACE(number);
    const auto out = rig.RunVertex(VertexProgram(number), {kPositions, kNormals, kTexcoords}, c);
    ASSERT_EQ(out.size(), kPositions.size());
    for (size_t v = 0; v < out.size(); ++v) {
      const F4 p = kPositions[v], n = kNormals[v];
      const F4 clip = Transform(p, c, 0);
      EXPECT_TRUE(Near(out[v].position, clip));
      // Mask 7 compares x, y and z only. Dot3 leaves out the w column, so the normal is rotated
      // but not moved.
      EXPECT_TRUE(Near(out[v].r[0], {Dot3(n, c[4]), Dot3(n, c[5]), Dot3(n, c[6]), 0}, 7));
      EXPECT_TRUE(Near(out[v].r[1], kTexcoords[v], 3));
      EXPECT_TRUE(Near(out[v].r[2], {Dot(p, c[4]), Dot(p, c[5]), Dot(p, c[6]), 0}, 7));
      EXPECT_TRUE(Near(out[v].r[3], clip));
      if (number == 1) {
        EXPECT_TRUE(Near(out[v].r[4], Project(Transform(p, c, 12))));
      }
      if (number == 2) {
        // Program 2 has two maps: rows 8 to 11 go to r[4], and rows 12 to 15, which program 1
        // sends to r[4], move to r[5].
        EXPECT_TRUE(Near(out[v].r[4], Project(Transform(p, c, 8))));
        EXPECT_TRUE(Near(out[v].r[5], Project(Transform(p, c, 12))));
      }
    }
  }
}

TEST(BuiltinProgramVertex, MapCoordinatesAreNotDividedByW) {
  // An identity light matrix with w = 1 gives the usual [0, 1] coordinates;
  // a w of 2 is kept as it is.
  ProgramRig rig;
  ASSERT_TRUE(rig.ok()) << rig.error();
  Constants c = CityConstants();
  c.Rows(12, {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}});
  const std::vector<F4> p = {{-1, 1, 0.5f, 1}, {1, -1, 0, 1}, {2, 2, 1, 2}};
  // With the identity in rows 12 to 15, r[4] should equal Project of the position itself. The
  // normals are repeated three times because each input needs an entry for every vertex drawn.
  const auto out = rig.RunVertex(VertexProgram(1), {p, {{0, 1, 0, 1}, {0, 1, 0, 1}, {0, 1, 0, 1}}, kTexcoords}, c);
  ASSERT_EQ(out.size(), 3u);
  EXPECT_TRUE(Near(out[0].r[4], {0, 0, 0.5f, 1}));
  EXPECT_TRUE(Near(out[1].r[4], {1, 1, 0, 1}));
  // 0.5 * 2 + 0.5 = 1.5 and -0.5 * 2 + 0.5 = -0.5. Dividing by w first would have given {1, 0}
  // instead.
  EXPECT_TRUE(Near(out[2].r[4], {1.5f, -0.5f, 1, 2}));
}

TEST(BuiltinProgramVertex, WaterKeepsTheWorldWAndTheClipDepth) {
  ProgramRig rig;
  ASSERT_TRUE(rig.ok()) << rig.error();
  Constants c = CityConstants();
  // Fills the row that CityConstants leaves out, so that the world w varies: z = -20 gives 0.8 and
  // z = -250 gives -1.5.
  c.Set(7, {0, 0, 0.01f, 1});
  const auto out = rig.RunVertex(VertexProgram(5), {kPositions}, c);
  ASSERT_EQ(out.size(), kPositions.size());
  for (size_t v = 0; v < out.size(); ++v) {
    const F4 clip = Transform(kPositions[v], c, 0);
    EXPECT_TRUE(Near(out[v].position, clip));
    EXPECT_TRUE(Near(out[v].r[0], Transform(kPositions[v], c, 4)));
    EXPECT_TRUE(Near(out[v].r[1], Project(clip)));
  }
}

TEST(BuiltinProgramVertex, NoiseQuadCoordinatesFollowTheCornerSigns) {
  ProgramRig rig;
  ASSERT_TRUE(rig.ok()) << rig.error();
  // x, y -> u, v: 0 gives 0.5; v = 1 at the top (y = 1).
  const std::vector<F4> corners = {{-1, -1, 0, 1}, {1, 1, 0, 1}, {0, 1, 0, 1}, {-0.25f, 0, 0, 1}, {1e-20f, -3, 0, 1}};
  // Only the sign counts, not the size: 1e-20 already gives u = 1, and -0.25 gives 0 where a
  // linear mapping would give 0.375. The entries need just x and y because the comparison uses
  // mask 3.
  const std::vector<F4> expected = {{0, 0}, {1, 1}, {0.5f, 1}, {0, 0.5f}, {1, 0}};
  const auto out = rig.RunVertex(VertexProgram(6), {corners}, {});
  ASSERT_EQ(out.size(), corners.size());
  for (size_t v = 0; v < out.size(); ++v) {
    EXPECT_TRUE(Near(out[v].position, {corners[v].x, corners[v].y, 0, 1})) << v;
    EXPECT_TRUE(Near(out[v].r[0], expected[v], 3)) << v;
  }
}

TEST(BuiltinProgramVertex, PassThroughProgramsCopyTheirInputs) {
  ProgramRig rig;
  ASSERT_TRUE(rig.ok()) << rig.error();
  const std::vector<F4> p = {{0.5f, -0.25f, 0.75f, 2}, {-640, 360, 0, 1}};
  // The 7s here and the 5s in t1 fill components that the masks below leave out of the comparison.
  const std::vector<F4> t0 = {{0.1f, 0.9f, 7, 7}, {2, -1, 7, 7}};
  const std::vector<F4> t1 = {{0.8f, 5, 5, 5}, {0, 5, 5, 5}};
  const std::vector<F4> colour = {{1, 0.5f, 0.25f, 0.125f}, {0, 0, 0, 1}};

  auto quad = rig.RunVertex(VertexProgram(4), {p, t0}, {});  // ScreenQuadVS
  ASSERT_EQ(quad.size(), 2u);
  auto clip_pass = rig.RunVertex(VertexProgram(8), {p}, {});  // ClipPassVS
  ASSERT_EQ(clip_pass.size(), 2u);
  auto ring = rig.RunVertex(VertexProgram(14), {p, t0, t1}, {});  // RingVS: x, y only
  ASSERT_EQ(ring.size(), 2u);
  // The colour is the second input but comes out in r[1], while the texture coordinate is the
  // third input and comes out in r[0].
  auto overlay = rig.RunVertex(VertexProgram(15), {p, colour, t0}, {});  // OverlayVS
  ASSERT_EQ(overlay.size(), 2u);
  for (size_t v = 0; v < 2; ++v) {
    EXPECT_TRUE(Near(quad[v].position, p[v]));
    EXPECT_TRUE(Near(quad[v].r[0], t0[v], 3));
    EXPECT_TRUE(Near(clip_pass[v].position, p[v]));
    // The first vertex has z = 0.75 and w = 2, so this tells fixed values of 0 and 1 from copied
    // ones.
    EXPECT_TRUE(Near(ring[v].position, {p[v].x, p[v].y, 0, 1}));
    EXPECT_TRUE(Near(ring[v].r[0], t0[v], 3));
    EXPECT_TRUE(Near(ring[v].r[1], t1[v], 1));
    EXPECT_TRUE(Near(overlay[v].position, p[v]));
    EXPECT_TRUE(Near(overlay[v].r[0], t0[v], 3));
    EXPECT_TRUE(Near(overlay[v].r[1], colour[v]));
  }
}

TEST(BuiltinProgramVertex, ClipOnlyAndPointPrograms) {
  ProgramRig rig;
  ASSERT_TRUE(rig.ok()) << rig.error();
  const Constants c = CityConstants();
  const std::vector<F4> colour = {{1, 0, 0, 1}, {0.2f, 0.4f, 0.6f, 0.8f}, {0, 0, 0, 0}, {1, 1, 1, 1}};
  // Only x is the point size. The 0 and the 16 must come back unchanged, without a clamp.
  const std::vector<F4> size = {{1, 0, 0, 1}, {16, 0, 0, 1}, {0, 0, 0, 1}, {3.5f, 0, 0, 1}};
  for (uint32_t number : {10u, 16u}) {  // DepthOnlyVS, SolidVS
    const auto out = rig.RunVertex(VertexProgram(number), {kPositions}, c);
    ASSERT_EQ(out.size(), kPositions.size());
    for (size_t v = 0; v < out.size(); ++v) EXPECT_TRUE(Near(out[v].position, Transform(kPositions[v], c, 0)));
  }
  const auto bonus = rig.RunVertex(VertexProgram(7), {kPositions, colour, size}, c);  // BonusPointVS
  // Takes the same inputs as program 7 but has no clip position among its interpolators, so its
  // colour is in r[0] rather than r[1].
  const auto light = rig.RunVertex(VertexProgram(11), {kPositions, colour, size}, c);  // LightPointVS
  ASSERT_EQ(bonus.size(), kPositions.size());
  ASSERT_EQ(light.size(), kPositions.size());
  for (size_t v = 0; v < kPositions.size(); ++v) {
    const F4 clip = Transform(kPositions[v], c, 0);
    EXPECT_TRUE(Near(bonus[v].position, clip));
    EXPECT_TRUE(Near(bonus[v].r[0], clip));
    EXPECT_TRUE(Near(bonus[v].r[1], colour[v]));
    EXPECT_FLOAT_EQ(bonus[v].point_size, size[v].x);
    EXPECT_TRUE(Near(light[v].position, clip));
    EXPECT_TRUE(Near(light[v].r[0], colour[v]));
    EXPECT_FLOAT_EQ(light[v].point_size, size[v].x);
  }
}

// LitSpriteVS written out from its steps.
F4 LitSpriteColour(F4 p, F4 colour0, F4 colour1, const Constants& c) {
  // The sum starts from the second vertex colour, w included, so that colour acts like light
  // already gathered.
  F4 s = colour1;
  for (uint32_t i = 0; i < 6; ++i) {
    const F4 d = Xyz(c[8 + i] - p);
    // The falloff is 1 at distance 0 and one half where the squared distance is 200000, about 447
    // units away.
    const float intensity = c[16 + i].w * (1.0f / (1.0f + 0.000005f * Dot3(d, d)));
    // Setting w to 1 before scaling makes s.w add up the bare intensities, which the alpha below
    // uses.
    s = s + intensity * WithW(Xyz(c[16 + i]), 1);
  }
  const F4 ambient = c[4];
  // The ambient w is a divisor here and must not be 0. The w of this product is dropped, since
  // alpha has its own formula.
  const F4 rgb = colour0 * ((0.45f / ambient.w) * s + ambient);
  return {rgb.x, rgb.y, rgb.z, colour0.w * ambient.w * (0.5f * Sat(s.w) + 0.5f)};
}

TEST(BuiltinProgramVertex, LitSpriteSumsSixLightsOverTheAmbientColour) {
  ProgramRig rig;
  ASSERT_TRUE(rig.ok()) << rig.error();
  Constants c = CityConstants();
  // Replaces the world row with an ambient colour. Rows 8 to 13, matrix rows elsewhere, are read
  // as light positions here; CityConstants sets none of the intensities in rows 16 to 21.
  c.Set(4, {0.1f, 0.2f, 0.3f, 0.8f});
  const std::vector<F4> p = {{0, 0, 0, 1}, {100, 20, -50, 1}, {-300, 0, 400, 1}};
  const std::vector<F4> colour0 = {{1, 1, 1, 1}, {0.5f, 0.25f, 1, 0.5f}, {0.2f, 0.9f, 0.4f, 1}};
  const std::vector<F4> colour1 = {{0, 0, 0, 0}, {0.1f, 0, 0.2f, 0.3f}, {0, 0, 0, 0.9f}};
  const std::vector<F4> t0 = {{0.5f, 0.5f, 0, 1}, {0, 1, 0, 1}, {1, 0, 0, 1}};

  // No light: the ambient colour alone, alpha at half.
  auto out = rig.RunVertex(VertexProgram(9), {p, colour0, colour1, t0}, c);
  ASSERT_EQ(out.size(), 3u);
  EXPECT_TRUE(Near(out[0].r[1], {0.1f, 0.2f, 0.3f, 0.8f * 0.5f}));
  // A light at the vertex gives its whole intensity.
  c.Set(8, {0, 0, 0, 0}).Set(16, {1, 0.5f, 0.25f, 0.4f});
  out = rig.RunVertex(VertexProgram(9), {p, colour0, colour1, t0}, c);
  ASSERT_EQ(out.size(), 3u);
  // At distance 0 the intensity is 0.4, so the sum is {0.4, 0.2, 0.1, 0.4}. Red is then 0.1 +
  // 0.5625 * 0.4 = 0.325 and alpha is 0.8 * 0.7 = 0.56.
  EXPECT_TRUE(Near(out[0].r[1], {0.1f + 0.45f * 0.4f / 0.8f, 0.2f + 0.45f * 0.2f / 0.8f, 0.3f + 0.45f * 0.1f / 0.8f,
                                 0.8f * (0.5f * 0.4f + 0.5f)}));
  // Six lights at several distances.
  for (uint32_t i = 0; i < 6; ++i) {
    c.Set(8 + i, {float(i) * 90 - 200, float(i) * 10, 300 - float(i) * 120, 0});
    // The intensities run from 0.3 to 0.8. At the first vertex they add up to more than 1 even
    // after the falloff, so the clamp in the alpha is reached.
    c.Set(16 + i, {0.2f * float(i), 1 - 0.1f * float(i), 0.5f, 0.3f + 0.1f * float(i)});
  }
  out = rig.RunVertex(VertexProgram(9), {p, colour0, colour1, t0}, c);
  ASSERT_EQ(out.size(), 3u);
  for (size_t v = 0; v < 3; ++v) {
    EXPECT_TRUE(Near(out[v].position, Transform(p[v], c, 0)));
    EXPECT_TRUE(Near(out[v].r[0], t0[v], 3));
    EXPECT_TRUE(Near(out[v].r[1], LitSpriteColour(p[v], colour0[v], colour1[v], c))) << v;
  }
}

TEST(BuiltinProgramVertex, SparksFadeByOpacityAndTheFlickerTexture) {
  ProgramRig rig;
  ASSERT_TRUE(rig.ok()) << rig.error();
  Constants c = CityConstants();
  c.Scalar(4, 0.75f).Scalar(32, 0.3f);
  // Red over four columns and two rows; the flicker reads u = 0.02 (x + y - z), v = 4 time.
  Texture sparkle{0, rex::graphics::SamplerDimension::k2D, 4, 2, 1, {}, true, true};
  // Row 0 holds 0, 0.5, 2 and 0.25. The 9s in the other channels would give away a read of
  // anything but red.
  for (float r : {0.0f, 0.5f, 2.0f, 0.25f, 1.0f, 4.0f, 0.1f, 8.0f}) sparkle.texels.push_back({r, 9, 9, 9});
  const std::vector<F4> p = {{5, 10, 3, 1}, {20, 0, -1, 1}, {-30, 5, 0, 1}, {20, 10, 0, 1}};
  const std::vector<F4> colour = {{1, 0.5f, 0.25f, 1}, {0.2f, 0.4f, 0.6f, 0.8f}, {1, 1, 1, 1}, {0.5f, 0.5f, 0.5f, 0.5f}};
  const std::vector<F4> t0 = {{0.1f, 0.2f, 0, 1}, {0.3f, 0.4f, 0, 1}, {0.5f, 0.6f, 0, 1}, {0.7f, 0.8f, 0, 1}};
  const std::vector<F4> t1 = {{0, 0, 0, 1}, {0.5f, 0, 0, 1}, {1, 0, 0, 1}, {100, 0, 0, 1}};

  const auto flicker = rig.RunVertex(VertexProgram(12), {p, colour, t0, t1}, c, {sparkle});
  const auto plain = rig.RunVertex(VertexProgram(13), {p, colour, t0}, c);
  ASSERT_EQ(flicker.size(), p.size());
  ASSERT_EQ(plain.size(), p.size());
  for (size_t v = 0; v < p.size(); ++v) {
    // For the second vertex u = 0.02 * 21 = 0.42 picks column 1, and v = 1.2 wraps to row 0, so s
    // = 0.5. With TEXCOORD1.x = 0.5, f is 0.75 and the colour is scaled by 0.5625. The third
    // vertex has u = -0.5, which wraps to column 2.
    const float s = sparkle.At(0.02f * (p[v].x + p[v].y - p[v].z), 4 * 0.3f).x;
    const float f = Sat(1 - t1[v].x * s);
    EXPECT_TRUE(Near(flicker[v].position, Transform(p[v], c, 0)));
    EXPECT_TRUE(Near(flicker[v].r[0], (0.75f * f) * colour[v])) << v;
    EXPECT_TRUE(Near(flicker[v].r[1], t0[v], 3));
    EXPECT_TRUE(Near(plain[v].position, Transform(p[v], c, 0)));
    EXPECT_TRUE(Near(plain[v].r[0], 0.75f * colour[v]));
    EXPECT_TRUE(Near(plain[v].r[1], t0[v], 3));
  }
  // TEXCOORD1.x = 0 keeps the colour whatever the texture; a product of 1 or more clears it.
  EXPECT_TRUE(Near(flicker[0].r[0], 0.75f * colour[0]));
  // The texel is 2, so 1 - 100 * 2 clamps to 0, and alpha is cleared along with the colour.
  EXPECT_TRUE(Near(flicker[3].r[0], {0, 0, 0, 0}));
}

}  // namespace
}  // namespace zt::guest::shaders
