/*
 * Carries points between world space and the current camera's projected view. CurrentViewTransform
 * joins the camera's view with the game's projection; ProjectToView applies the result and divides
 * by depth, and UnprojectFromView goes back through Inverse. MatrixInverse offers the same inverse
 * on matrices in guest memory. Points are row vectors on the left of the matrix, so the view acts
 * before the projection.
 */
#include "game/guest/scene/view_projection.h"

#include <cmath>
#include <cstddef>

#include "game/guest/core/game.h"
#include "game/guest/image_data.h"
#include "game/guest/scene/camera.h"
#include "runtime/rex/memory/memory.h"

namespace zt::guest::scene {

// Computes twelve 2x2 minors once and uses them for both the determinant and the adjugate. For a
// diagonal of 2, 4, 5, 1: s0 = 8, c5 = 5, the determinant is 40, r[0][0] is 20, and the result 20
// / 40 = 0.5. The determinant pointer may be null.
Mat4 Inverse(const Mat4& a, float* determinant) {
  const auto& m = a.m;
  // 2x2 minors of rows 0-1 (s) and rows 2-3 (c).
  float s0 = m[0][0] * m[1][1] - m[1][0] * m[0][1];
  float s1 = m[0][0] * m[1][2] - m[1][0] * m[0][2];
  float s2 = m[0][0] * m[1][3] - m[1][0] * m[0][3];
  float s3 = m[0][1] * m[1][2] - m[1][1] * m[0][2];
  float s4 = m[0][1] * m[1][3] - m[1][1] * m[0][3];
  float s5 = m[0][2] * m[1][3] - m[1][2] * m[0][3];
  float c5 = m[2][2] * m[3][3] - m[3][2] * m[2][3];
  float c4 = m[2][1] * m[3][3] - m[3][1] * m[2][3];
  float c3 = m[2][1] * m[3][2] - m[3][1] * m[2][2];
  float c2 = m[2][0] * m[3][3] - m[3][0] * m[2][3];
  float c1 = m[2][0] * m[3][2] - m[3][0] * m[2][2];
  float c0 = m[2][0] * m[3][1] - m[3][0] * m[2][1];
  // Each minor of the upper rows meets the one of the lower rows in the other two columns; the
  // signs must stay in this order.
  float det = s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;

  // Already transposed: r[i][j] leaves out row j and column i of the input.
  Mat4 adj;
  auto& r = adj.m;
  r[0][0] = m[1][1] * c5 - m[1][2] * c4 + m[1][3] * c3;
  r[0][1] = -m[0][1] * c5 + m[0][2] * c4 - m[0][3] * c3;
  r[0][2] = m[3][1] * s5 - m[3][2] * s4 + m[3][3] * s3;
  r[0][3] = -m[2][1] * s5 + m[2][2] * s4 - m[2][3] * s3;
  r[1][0] = -m[1][0] * c5 + m[1][2] * c2 - m[1][3] * c1;
  r[1][1] = m[0][0] * c5 - m[0][2] * c2 + m[0][3] * c1;
  r[1][2] = -m[3][0] * s5 + m[3][2] * s2 - m[3][3] * s1;
  r[1][3] = m[2][0] * s5 - m[2][2] * s2 + m[2][3] * s1;
  r[2][0] = m[1][0] * c4 - m[1][1] * c2 + m[1][3] * c0;
  r[2][1] = -m[0][0] * c4 + m[0][1] * c2 - m[0][3] * c0;
  r[2][2] = m[3][0] * s4 - m[3][1] * s2 + m[3][3] * s0;
  r[2][3] = -m[2][0] * s4 + m[2][1] * s2 - m[2][3] * s0;
  r[3][0] = -m[1][0] * c3 + m[1][1] * c1 - m[1][2] * c0;
  r[3][1] = m[0][0] * c3 - m[0][1] * c1 + m[0][2] * c0;
  r[3][2] = -m[3][0] * s3 + m[3][1] * s1 - m[3][2] * s0;
  r[3][3] = m[2][0] * s3 - m[2][1] * s1 + m[2][2] * s0;

  float estimate = 1.0f / det;
  float refined = estimate;
  // Each step adds refined * (1 - det * refined). For det = 4, a rough 0.2 would go to 0.24 and
  // then 0.2496.
  for (int step = 0; step < 2; ++step) refined = std::fma(refined, std::fma(-det, refined, 1.0f), refined);
  // For det = 0 the estimate is infinite, and zero times infinity makes the refinement NaN.
  float reciprocal = std::isnan(refined) ? estimate : refined;

  for (auto& row : r) {
    for (float& e : row) e = e * reciprocal;
  }
  if (determinant != nullptr) *determinant = det;
  return adj;
}

Mat4 CurrentViewTransform(const rex::Memory& memory) {
  uint32_t game = image::Read(image::kGame);
  const core::Game* g = memory.View<core::Game>(game);
  Mat4 view = Load(CurrentCamera(memory, game)->view);
  return Multiply4x4(view, Load(g->transforms[kProjectionMatrix]));
}

Vec4 ProjectToView(rex::PPCContext& ctx, uint32_t point) {
  const rex::Memory& m = *ctx.memory;
  Vec3 p = LoadVector(m, point);
  Mat4 v = CurrentViewTransform(m);
  Vec4 h = RowTimesMatrix(Vec4{{p.x, p.y, p.z, 1.0f}}, v);
  // The divisor is z, lane 2, not w. Lanes 2 and 3 are returned undivided because
  // UnprojectFromView needs them.
  float r = image::Read(m, image::kViewProjectNumerator) / h[2];
  return {{h[0] * r, h[1] * r, h[2], h[3]}};
}

Vec4 UnprojectFromView(rex::PPCContext& ctx, const Vec4& view) {
  Mat4 vi = Inverse(CurrentViewTransform(*ctx.memory), nullptr);
  // Multiplying by z takes back the division by depth. The transform is read afresh, so the camera
  // must not have moved since the projection.
  Vec4 u{{view[0] * view[2], view[1] * view[2], view[2], view[3]}};
  return RowTimesMatrix(u, vi);
}

uint32_t MatrixInverse(rex::PPCContext& ctx, uint32_t result, uint32_t determinant, uint32_t matrix) {
  const rex::Memory& m = *ctx.memory;
  float det = 0.0f;
  Mat4 inv = Inverse(LoadMatrix(m, matrix), &det);
  // Stored before the inverse, so if the two destinations overlap the inverse wins.
  StoreVector4(m, determinant & ~15u, Vec4{{det, det, det, det}});
  StoreMatrix(m, result & ~15u, inv);
  // The address as passed in, not the aligned one.
  return result;
}

}  // namespace zt::guest::scene
