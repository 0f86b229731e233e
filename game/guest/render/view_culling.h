#pragma once
// The renderer's vector routines: the look-to view matrix of the
// pre-render views, the six clipping planes of a view-projection and the
// test of a bounding box against them.
#include <cstddef>
#include <cstdint>

#include "game/guest/scene/math.h"
#include "runtime/rex/memory/be.h"
#include "runtime/rex/ppc/context.h"

namespace zt::guest::render {

// Left, right, bottom, top, near, far; each plane (a, b, c, d) with the
// inside where a x + b y + c z + d >= 0, then (-|a|, -|b|, -|c|, zero) of
// each plane in the same order.
struct FrustumPlanes {
  rex::be<float> planes[6][4];
  rex::be<float> negatedAbsPlanes[6][4];
};
static_assert(sizeof(FrustumPlanes) == 192);
static_assert(offsetof(FrustumPlanes, negatedAbsPlanes) == 96);

// v scaled by the reciprocal square root of its squared length (x, y, z),
// refined by one Newton-Raphson step; the squared length comes back in `q`.
scene::Vec4 NormaliseRefined(const scene::Vec4& v, float* q = nullptr);

// The left-handed look-to view: Z the normalised direction, X the
// normalised up x Z, Y = Z x X; the eye is not subtracted from the
// direction. Only x, y, z of each vector are read.
scene::Mat4 LookAtMatrix(scene::Vec3 eye, scene::Vec3 direction, scene::Vec3 up, scene::Unit u);
// Over console memory: `out` a Matrix4, the three vectors four floats each.
void BuildLookAtMatrix(rex::PPCContext& ctx, uint32_t out, uint32_t eye, uint32_t direction, uint32_t up);

// The planes of a row-vector view-projection whose clip depth runs 0..w.
// A plane with a normal of length 0 is stored as zeros.
void FrustumFromMatrix(FrustumPlanes& out, const scene::Mat4& m, float zero);
void BuildFrustumPlanes(rex::PPCContext& ctx, uint32_t out, uint32_t matrix);

// True when the box (centre with w set to one by the caller, half extents)
// lies wholly outside at least one plane. A NaN never culls.
bool BoxOutsideFrustum(const FrustumPlanes& planes, const scene::Vec4& centre, const scene::Vec4& half);
uint32_t TestBoxInFrustum(rex::PPCContext& ctx, uint32_t planes, uint32_t centre, uint32_t half);

}  // namespace zt::guest::render
