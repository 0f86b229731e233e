#include "game/guest/scene/sincos.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "game/guest/image_data.h"
#include "tests/guest/scene/scene_fixture.h"

namespace zt::guest::scene {
namespace {

using testing::BitsOf;
using testing::Near;
using testing::SameBits;

class SinCosTest : public testing::SceneTest {
 protected:
  SinCos Scalar(float angle) {
    uint32_t out = Block(8);
    ScalarSinCos(ctx(), out, out + 4, angle);
    return {memory().Read<float>(out), memory().Read<float>(out + 4)};
  }
  uint32_t Vector4(float a, float b, float c, float d) {
    uint32_t v = Block(16);
    StoreVector4(memory(), v, Vec4{{a, b, c, d}});
    return v;
  }
};

TEST_F(SinCosTest, ScalarSeriesFollowsTheRuntimeSineOverAnyAngle) {
  for (float angle : {0.3f, -1.2f, 2.9f, -3.1f, 7.0f, -7.0f, 20.0f, 100.0f, -1000.0f}) {
    SCOPED_TRACE(angle);
    SinCos sc = Scalar(angle);
    EXPECT_NEAR(sc.sin, std::sin(double(angle)), 2e-4 + 4e-7 * std::fabs(angle));
    EXPECT_NEAR(sc.cos, std::cos(double(angle)), 2e-4 + 4e-7 * std::fabs(angle));
  }
  // 7 reduces to 7 - 2pi; -7 to -7 + 2pi.
  const float turn = float(2 * std::numbers::pi);
  EXPECT_NEAR(Scalar(7.0f).sin, Scalar(7.0f - turn).sin, 1e-6f);
  EXPECT_NEAR(Scalar(-7.0f).cos, Scalar(-7.0f + turn).cos, 1e-6f);
  // pi: sine near 0 and cosine near -1.
  SinCos pi = Scalar(float(std::numbers::pi));
  EXPECT_NEAR(pi.sin, 0.0f, 1e-6f);
  EXPECT_NEAR(pi.cos, -1.0f, 1e-6f);
}

TEST_F(SinCosTest, ScalarZeroGivesTheFirstCosineCoefficientAndTheCosineIsStoredFirst) {
  SinCos zero = Scalar(0.0f);
  EXPECT_EQ(BitsOf(zero.sin), 0u);
  EXPECT_EQ(zero.cos, image::Read(memory(), image::kSinCosSeries[12]));
  uint32_t out = Block(4);
  ScalarSinCos(ctx(), out, out, 0.5f);
  EXPECT_EQ(memory().Read<float>(out), float(Scalar(0.5f).sin));
  // A denormal angle is flushed: its sine is zero.
  EXPECT_EQ(BitsOf(Scalar(1e-40f).sin), 0u);
  // A NaN angle gives NaN results.
  EXPECT_TRUE(std::isnan(Scalar(NAN).sin));
}

TEST_F(SinCosTest, AxisRotationTurnsRightHandedAboutTheAxis) {
  const float quarter = float(std::numbers::pi / 2);
  uint32_t out = Block(80) + 16;
  memory().Fill(out, 0x55, 64);
  // The low four bits of the destination are ignored.
  MatrixRotationAxis(ctx(), out + 4, Vector4(0.0f, 0.0f, 1.0f, 9.0f), Vector4(quarter, quarter, quarter, quarter));
  Mat4 r = LoadMatrix(memory(), out);
  EXPECT_TRUE(Near(TransformPoint(r, {1.0f, 0.0f, 0.0f}), {0.0f, 1.0f, 0.0f}, 1e-3f));
  EXPECT_TRUE(Near(TransformPoint(r, {0.0f, 1.0f, 0.0f}), {-1.0f, 0.0f, 0.0f}, 1e-3f));
  for (int row = 0; row < 3; ++row) EXPECT_EQ(BitsOf(r.m[row][3]), 0u);
  EXPECT_EQ(r.row(3), (Vec3{0.0f, 0.0f, 0.0f}));
  EXPECT_EQ(r.m[3][3], 1.0f);

  // Angle 0 gives the identity; an arbitrary unit axis keeps the axis fixed.
  MatrixRotationAxis(ctx(), out, Vector4(0.6f, 0.0f, 0.8f, 0.0f), Vector4(0.0f, 0.0f, 0.0f, 0.0f));
  EXPECT_TRUE(SameBits(LoadMatrix(memory(), out), Identity(Unit{})));
  MatrixRotationAxis(ctx(), out, Vector4(0.6f, 0.0f, 0.8f, 0.0f), Vector4(1.0f, 1.0f, 1.0f, 1.0f));
  EXPECT_TRUE(Near(TransformPoint(LoadMatrix(memory(), out), {0.6f, 0.0f, 0.8f}), {0.6f, 0.0f, 0.8f}, 1e-6f));
}

// The short polynomials in double precision, as an independent reference.
double PolySin(double x) { return x - x * x * x / 6 + std::pow(x, 5) / 120 - std::pow(x, 7) / 5040; }
double PolyCos(double x) { return 1 - x * x / 2 + std::pow(x, 4) / 24 - std::pow(x, 6) / 720; }

TEST_F(SinCosTest, RandomVectorDrawsTwoStepsOfTheSharedSeed) {
  const uint32_t seed_address = image::Read(image::kGameRandomSeed);
  for (uint32_t seed : {0u, 12345u, 0xFFFFFFFFu, 0x80000000u}) {
    SCOPED_TRACE(seed);
    memory().Write<uint32_t>(seed_address, seed);
    uint32_t s1 = (seed + 99923u) * 72649u;
    uint32_t s2 = (s1 + 99923u) * 72649u;
    Vec4 v = RandomVector(ctx());
    EXPECT_EQ(memory().Read<uint32_t>(seed_address), s2);

    const double period = 2 * std::numbers::pi;
    double theta = double(float(s1)) * 0x1p-32 - 0.5;
    double phi = double(float(s2)) * 0x1p-32 - 0.5;
    double vx = period * theta, vy = period * phi, vw = period * 0.25;
    EXPECT_NEAR(v[0], PolyCos(vx) * PolySin(vy), 1e-5);
    EXPECT_NEAR(v[1], PolySin(vy) * PolySin(vx), 1e-5);
    EXPECT_NEAR(v[2], PolyCos(vy) * PolySin(vw), 1e-5);
    EXPECT_NEAR(v[3], PolyCos(vw) * PolySin(vw), 1e-5);
  }
}

}  // namespace
}  // namespace zt::guest::scene
