// The look-to view matrix, the frustum planes of known matrices and the
// box test: straddling, behind the near plane, point boxes, NaN and a
// degenerate matrix.
#include <bit>
#include <cmath>
#include <limits>

#include "game/guest/render/view_culling.h"
#include "runtime/rex/memory/memory.h"
#include "tests/guest/core_fixture.h"

namespace zt::guest::testing {
namespace {

using render::FrustumPlanes;
using scene::Mat4;
using scene::Vec4;

class ViewCullingTest : public CoreTest {
 protected:
  uint32_t Vector(float x, float y, float z, float w = 0.0f) {
    uint32_t a = Block(16);
    scene::StoreVector4(memory(), a, Vec4{{x, y, z, w}});
    return a;
  }
  static Mat4 Diagonal(float x, float y, float z, float w) {
    Mat4 m{};
    m.m[0][0] = x, m.m[1][1] = y, m.m[2][2] = z, m.m[3][3] = w;
    return m;
  }
  static std::array<float, 4> Plane(const FrustumPlanes& f, int k) {
    return {f.planes[k][0], f.planes[k][1], f.planes[k][2], f.planes[k][3]};
  }
};

TEST_F(ViewCullingTest, BuildLookAtMatrixRows) {
  struct Case {
    scene::Vec3 eye, direction;
    float rows[4][4];
  };
  const Case cases[] = {
      // Looking along +z from (1, 2, 3): the axes stay, the eye is subtracted.
      {{1, 2, 3}, {0, 0, 2}, {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {-1, -2, -3, 1}}},
      // Looking along +x: X = up x Z = (0, 0, -1), Y = Z x X = (0, 1, 0).
      {{0, 0, 5}, {3, 0, 0}, {{0, 0, 1, 0}, {0, 1, 0, 0}, {-1, 0, 0, 0}, {5, 0, 0, 1}}},
  };
  for (const Case& c : cases) {
    const uint32_t out = Block(64);
    render::BuildLookAtMatrix(ctx(), out, Vector(c.eye.x, c.eye.y, c.eye.z, 7), Vector(c.direction.x, c.direction.y,
                                                                                     c.direction.z, 9),
                              Vector(0, 1, 0, 3));
    const Mat4 m = scene::LoadMatrix(memory(), out);
    for (int r = 0; r < 4; ++r) {
      for (int col = 0; col < 4; ++col) EXPECT_FLOAT_EQ(m.m[r][col], c.rows[r][col]) << r << "," << col;
    }
  }
}

TEST_F(ViewCullingTest, BuildFrustumPlanesOfKnownMatrices) {
  const uint32_t matrix = Block(64), out = Block(sizeof(FrustumPlanes));
  // Clip space itself: x and y in -w..w, z in 0..w.
  scene::StoreMatrix(memory(), matrix, Diagonal(1, 1, 1, 1));
  render::BuildFrustumPlanes(ctx(), out, matrix);
  const FrustumPlanes& f = *memory().View<FrustumPlanes>(out);
  const std::array<float, 4> expected[6] = {{1, 0, 0, 1}, {-1, 0, 0, 1}, {0, 1, 0, 1},
                                            {0, -1, 0, 1}, {0, 0, 1, 0}, {0, 0, -1, 1}};
  for (int k = 0; k < 6; ++k) EXPECT_EQ(Plane(f, k), expected[k]) << k;
  // Every absolute component has its sign bit set (zeros too); the fourth is the game's zero.
  EXPECT_EQ(std::bit_cast<uint32_t>(float(f.negatedAbsPlanes[0][1])), 0x80000000u);
  EXPECT_EQ(float(f.negatedAbsPlanes[1][0]), -1.0f);
  EXPECT_EQ(std::bit_cast<uint32_t>(float(f.negatedAbsPlanes[1][3])), 0u);
  // Scaled axes: the planes come out normalised.
  scene::StoreMatrix(memory(), matrix, Diagonal(2, 4, 2, 1));
  render::BuildFrustumPlanes(ctx(), out, matrix);
  EXPECT_EQ(Plane(f, 0), (std::array<float, 4>{1, 0, 0, 0.5f}));
  EXPECT_EQ(Plane(f, 3), (std::array<float, 4>{0, -1, 0, 0.25f}));
  EXPECT_EQ(Plane(f, 5), (std::array<float, 4>{0, 0, -1, 0.5f}));
}

TEST_F(ViewCullingTest, TestBoxInFrustumCases) {
  FrustumPlanes f{};
  render::FrustumFromMatrix(f, Diagonal(1, 1, 1, 1), 0.0f);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* what;
    Vec4 centre, half;
    uint32_t outside;
  };
  const Case cases[] = {
      {"inside", {{0, 0, 0.5f, 1}}, {{0.1f, 0.1f, 0.1f, 0}}, 0},
      {"straddling the right plane", {{1.05f, 0, 0.5f, 1}}, {{0.1f, 0.1f, 0.1f, 0}}, 0},
      {"wholly right", {{1.25f, 0, 0.5f, 1}}, {{0.1f, 0.1f, 0.1f, 0}}, 1},
      {"wholly behind the near plane", {{0, 0, -1, 1}}, {{0.5f, 0.5f, 0.5f, 0}}, 1},
      {"point on the plane", {{1, 0, 0.5f, 1}}, {{0, 0, 0, 0}}, 0},
      {"point just outside", {{1.001f, 0, 0.5f, 1}}, {{0, 0, 0, 0}}, 1},
      {"point beyond the far plane", {{0, 0, 1.5f, 1}}, {{0, 0, 0, 0}}, 1},
      {"NaN centre", {{nan, 0, -5, 1}}, {{0, 0, 0, 0}}, 0},
      {"NaN half size", {{0, 0, -5, 1}}, {{nan, nan, nan, 0}}, 0},
  };
  const uint32_t planes = Block(sizeof(FrustumPlanes));
  *memory().View<FrustumPlanes>(planes) = f;
  for (const Case& c : cases) {
    const uint32_t centre = Vector(c.centre[0], c.centre[1], c.centre[2], c.centre[3]);
    const uint32_t half = Vector(c.half[0], c.half[1], c.half[2], 123.0f);
    EXPECT_EQ(render::TestBoxInFrustum(ctx(), planes, centre, half), c.outside) << c.what;
  }
}

TEST_F(ViewCullingTest, ADegenerateMatrixGivesZeroPlanesThatNeverCull) {
  FrustumPlanes f{};
  Mat4 flat{};  // every column zero
  render::FrustumFromMatrix(f, flat, 0.0f);
  for (int k = 0; k < 6; ++k) EXPECT_EQ(Plane(f, k), (std::array<float, 4>{0, 0, 0, 0})) << k;
  EXPECT_FALSE(render::BoxOutsideFrustum(f, Vec4{{1e9f, -1e9f, 1e9f, 1}}, Vec4{{0, 0, 0, 0}}));
  // A matrix whose w column alone is set: the near plane has no normal.
  Mat4 w_only{};
  w_only.m[3][3] = 1;
  render::FrustumFromMatrix(f, w_only, 0.0f);
  EXPECT_EQ(Plane(f, 4), (std::array<float, 4>{0, 0, 0, 0}));
}

}  // namespace
}  // namespace zt::guest::testing
