/*
 * Builds view matrices and frustum planes and tests boxes against the planes. The arithmetic works
 * on host values, and a thin wrapper beside each main routine loads its arguments from console
 * memory and stores or returns the result. The plane builder also keeps the negated absolute
 * normals, which lets the box test settle a plane with two dot products and one comparison.
 */
#include "game/guest/render/view_culling.h"

#include <bit>
#include <cmath>

#include "game/guest/image_data.h"
#include "runtime/rex/memory/memory.h"

namespace zt::guest::render {

using scene::Mat4;
using scene::Vec3;
using scene::Vec4;

scene::Vec4 NormaliseRefined(const Vec4& v, float* q_out) {
  const float q = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
  const float r = 1.0f / std::sqrt(q);
  // One refinement of r: for q = 4 and r = 0.5 the bracket is 1.5 - 0.5 * 4 * 0.25 = 1, so an
  // exact root stays as it is. A q of 0 makes r infinite and the result NaN, which a caller can
  // detect through `q_out`. The fourth component is scaled too, as a plane's distance must shrink
  // with its normal.
  const float s = r * (1.5f - 0.5f * q * r * r);
  if (q_out != nullptr) *q_out = q;
  return Vec4{{v[0] * s, v[1] * s, v[2] * s, v[3] * s}};
}

namespace {

Vec3 Cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
float Dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec3 Normalised(Vec3 v) {
  Vec4 n = NormaliseRefined(Vec4{{v.x, v.y, v.z, 0.0f}});
  return {n[0], n[1], n[2]};
}
Vec3 Load3(const rex::Memory& m, uint32_t address) { return scene::LoadVector(m, address); }

}  // namespace

Mat4 LookAtMatrix(Vec3 eye, Vec3 direction, Vec3 up, scene::Unit u) {
  const Vec3 z = Normalised(direction);
  // `up` must not be parallel to the direction, or the cross product is zero and the axes become
  // NaN. Y needs no normalising, being the product of two perpendicular unit vectors.
  const Vec3 x = Normalised(Cross(up, z));
  const Vec3 y = Cross(z, x);
  Mat4 r{};
  r.m[0][0] = x.x, r.m[0][1] = y.x, r.m[0][2] = z.x, r.m[0][3] = u.zero;
  r.m[1][0] = x.y, r.m[1][1] = y.y, r.m[1][2] = z.y, r.m[1][3] = u.zero;
  r.m[2][0] = x.z, r.m[2][1] = y.z, r.m[2][2] = z.z, r.m[2][3] = u.zero;
  // The axes stand in the columns, so the last row is the eye measured along each axis, negated.
  // An eye at (0, 0, -5) looking along +Z gives 5 in the Z column: the origin lies 5 in front.
  r.m[3][0] = -Dot(x, eye), r.m[3][1] = -Dot(y, eye), r.m[3][2] = -Dot(z, eye), r.m[3][3] = u.one;
  return r;
}

void BuildLookAtMatrix(rex::PPCContext& ctx, uint32_t out, uint32_t eye, uint32_t direction, uint32_t up) {
  const rex::Memory& m = *ctx.memory;
  const Mat4 r = LookAtMatrix(Load3(m, eye), Load3(m, direction), Load3(m, up), scene::ReadUnit(m));
  scene::StoreMatrix(m, out, r);
}

void FrustumFromMatrix(FrustumPlanes& out, const Mat4& m, float zero) {
  auto column = [&](int j) { return Vec4{{m.m[0][j], m.m[1][j], m.m[2][j], m.m[3][j]}}; };
  const Vec4 c0 = column(0), c1 = column(1), c2 = column(2), c3 = column(3);
  auto add = [](const Vec4& a, const Vec4& b) { return Vec4{{a[0] + b[0], a[1] + b[1], a[2] + b[2], a[3] + b[3]}}; };
  auto sub = [](const Vec4& a, const Vec4& b) { return Vec4{{a[0] - b[0], a[1] - b[1], a[2] - b[2], a[3] - b[3]}}; };
  // For a row vector p, clip x is p . c0 and w is p . c3. Inside means -w <= x <= w, hence c3 + c0
  // >= 0 and c3 - c0 >= 0, and likewise for y. Depth starts at 0 and not -w, so the near plane is
  // c2 alone.
  const Vec4 raw[6] = {add(c3, c0), sub(c3, c0), add(c3, c1), sub(c3, c1), c2, sub(c3, c2)};
  for (int k = 0; k < 6; ++k) {
    float q = 0.0f;
    Vec4 p = NormaliseRefined(raw[k], &q);
    // Replaces the NaN of a zero normal. Distance and reach are then both zero for a finite box,
    // and the plane culls nothing.
    if (q == 0.0f) p = Vec4{{0.0f, 0.0f, 0.0f, 0.0f}};
    for (int i = 0; i < 4; ++i) {
      out.planes[k][i] = p[i];
      // The sign bit set: minus the absolute value, also for a NaN.
      out.negatedAbsPlanes[k][i] = std::bit_cast<float>(std::bit_cast<uint32_t>(p[i]) | 0x80000000u);
    }
    out.negatedAbsPlanes[k][3] = zero;
  }
}

void BuildFrustumPlanes(rex::PPCContext& ctx, uint32_t out, uint32_t matrix) {
  const rex::Memory& m = *ctx.memory;
  const Mat4 vp = scene::LoadMatrix(m, matrix);
  FrustumFromMatrix(*m.View<FrustumPlanes>(out), vp, image::Read(m, image::kMeshConstantB));
}

bool BoxOutsideFrustum(const FrustumPlanes& f, const Vec4& c, const Vec4& h) {
  for (int k = 0; k < 6; ++k) {
    const float distance = float(f.planes[k][0]) * c[0] + float(f.planes[k][1]) * c[1] +
                           float(f.planes[k][2]) * c[2] + float(f.planes[k][3]) * c[3];
    const float reach = float(f.negatedAbsPlanes[k][0]) * h[0] + float(f.negatedAbsPlanes[k][1]) * h[1] +
                        float(f.negatedAbsPlanes[k][2]) * h[2];
    // `reach` is minus the box's extent along the normal, so this asks whether even the corner
    // farthest inward is outside. For plane (1, 0, 0, 1) and centre x = -3, the distance is -2: a
    // half width of 1 gives -1 and culls, a half width of 2 gives -2 and keeps the touching box. A
    // box beyond a frustum corner may fail no single plane and is kept.
    if (distance < reach) return true;
  }
  return false;
}

// Despite the name, 1 means outside and 0 means possibly visible.
uint32_t TestBoxInFrustum(rex::PPCContext& ctx, uint32_t planes, uint32_t centre, uint32_t half) {
  const rex::Memory& m = *ctx.memory;
  return BoxOutsideFrustum(*m.View<FrustumPlanes>(planes), scene::LoadVector4(m, centre),
                           scene::LoadVector4(m, half))
             ? 1
             : 0;
}

}  // namespace zt::guest::render
