#include "game/guest/scene/view_projection.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>

#include "game/guest/core/game.h"
#include "game/guest/scene/camera.h"
#include "tests/guest/scene/scene_fixture.h"

namespace zt::guest::scene {
namespace {

using testing::BitsOf;
using testing::Near;
using testing::Rows;
using testing::SameBits;

class ViewProjection : public testing::SceneTest {
 protected:
  core::Game* game() { return memory().View<core::Game>(image::Read(image::kGame)); }
  Mat4 InverseAt(const Mat4& m, float* det) {
    uint32_t result = Block(64), d = Block(16);
    EXPECT_EQ(MatrixInverse(ctx(), result, d, NewMatrix(m)), result);
    for (int i = 0; i < 4; ++i) det[i] = memory().Read<float>(d + 4 * i);
    return MatrixAt(result);
  }
  // Camera 1 current, a turned and moved view and a perspective projection.
  void LayCamera() {
    game()->cameraIndex = 1;
    Mat4 view = RotationY(0.3f, Unit{});
    view.set_row(3, {2.0f, -1.0f, 5.0f});
    Store(game()->cameras[1].view, view);
    Mat4 p{};
    p.m[0][0] = 1.5f;
    p.m[1][1] = 2.0f;
    p.m[2][2] = 1.0001f;
    p.m[2][3] = 1.0f;
    p.m[3][2] = -0.1f;
    Store(game()->transforms[kProjectionMatrix], p);
  }
};

TEST_F(ViewProjection, InverseOfIdentityAndDiagonalIsExact) {
  float det[4];
  EXPECT_TRUE(SameBits(InverseAt(Identity(Unit{}), det), Identity(Unit{})));
  for (float d : det) EXPECT_EQ(d, 1.0f);

  Mat4 diag{};
  diag.m[0][0] = 2.0f;
  diag.m[1][1] = 4.0f;
  diag.m[2][2] = 5.0f;
  diag.m[3][3] = 10.0f;
  Mat4 inv = InverseAt(diag, det);
  for (float d : det) EXPECT_EQ(d, 400.0f);
  EXPECT_EQ(BitsOf(inv.m[0][0]), BitsOf(0.5f));
  EXPECT_EQ(BitsOf(inv.m[1][1]), BitsOf(0.25f));
  // The others are the adjugate times the refined reciprocal of 400, one
  // rounding each: within a unit of the last place of 0.2 and 0.1.
  EXPECT_EQ(BitsOf(inv.m[2][2]), BitsOf(80.0f * (1.0f / 400.0f)));
  EXPECT_EQ(BitsOf(inv.m[3][3]), BitsOf(40.0f * (1.0f / 400.0f)));
  EXPECT_LE(BitsOf(0.2f) - BitsOf(inv.m[2][2]), 1u);
  EXPECT_LE(BitsOf(0.1f) - BitsOf(inv.m[3][3]), 1u);
  EXPECT_EQ(inv.m[0][1], 0.0f);
}

TEST_F(ViewProjection, InverseOfAGeneralMatrixTimesItIsTheIdentity) {
  Mat4 m = Rows({2.0f, -1.0f, 0.5f}, {0.25f, 3.0f, 1.0f}, {-1.0f, 0.5f, 4.0f}, {7.0f, -3.0f, 2.0f});
  m.m[0][3] = 0.5f;
  m.m[2][3] = 1.0f;
  float det[4];
  Mat4 inv = InverseAt(m, det);
  EXPECT_TRUE(Near(Multiply4x4(m, inv), Identity(Unit{}), 2e-6f));
  EXPECT_EQ(det[0], det[3]);
}

TEST_F(ViewProjection, SingularMatrixGivesAZeroDeterminantAndNonFiniteEntries) {
  Mat4 m = Rows({1.0f, 2.0f, 3.0f}, {0.0f, 0.0f, 0.0f}, {4.0f, 5.0f, 6.0f}, {7.0f, 8.0f, 9.0f});
  m.m[1][3] = 0.0f;
  float det[4];
  Mat4 inv = InverseAt(m, det);
  for (float d : det) EXPECT_EQ(d, 0.0f);
  bool all_non_finite = true;
  for (auto& row : inv.m) {
    for (float e : row) all_non_finite = all_non_finite && !std::isfinite(e);
  }
  EXPECT_TRUE(all_non_finite);
}

TEST_F(ViewProjection, UnprojectUndoesProjectThroughTheCurrentCamera) {
  LayCamera();
  uint32_t point = NewVector({1.0f, 2.0f, 20.0f});
  Vec4 view = ProjectToView(ctx(), point);
  // The view transform is record 1's view times the projection.
  Mat4 v = Multiply4x4(Load(game()->cameras[1].view), Load(game()->transforms[kProjectionMatrix]));
  Vec4 h = RowTimesMatrix(Vec4{{1.0f, 2.0f, 20.0f, 1.0f}}, v);
  EXPECT_FLOAT_EQ(view[0], h[0] / h[2]);
  EXPECT_FLOAT_EQ(view[1], h[1] / h[2]);
  EXPECT_EQ(view[2], h[2]);
  EXPECT_EQ(view[3], h[3]);

  // The depth and w columns of a perspective are nearly parallel: the
  // round trip keeps about four decimal places.
  Vec4 back = UnprojectFromView(ctx(), view);
  EXPECT_NEAR(back[0], 1.0f, 1e-4f);
  EXPECT_NEAR(back[1], 2.0f, 2e-4f);
  EXPECT_NEAR(back[2], 20.0f, 2e-3f);
  EXPECT_NEAR(back[3], 1.0f, 1e-4f);

  // A changed screen height stays in the plane of equal view depth.
  Vec4 moved = view;
  moved[1] += 0.25f;
  Vec4 world = UnprojectFromView(ctx(), moved);
  Vec4 again = RowTimesMatrix(Vec4{{world[0], world[1], world[2], 1.0f}}, v);
  EXPECT_NEAR(again[2], h[2], 1e-3f);
}

TEST_F(ViewProjection, ACameraIndexOutsideTheTableTakesRecordZero) {
  LayCamera();
  Store(game()->cameras[0].view, Load(game()->cameras[1].view));
  uint32_t point = NewVector({1.0f, 2.0f, 20.0f});
  Vec4 expected = ProjectToView(ctx(), point);
  game()->cameraIndex = 7;
  EXPECT_EQ(ProjectToView(ctx(), point), expected);
}

}  // namespace
}  // namespace zt::guest::scene
