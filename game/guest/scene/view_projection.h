#pragma once
// The heads-up projection of play: a world point into the current camera's
// view with a perspective divide, its inverse, and the general 4x4 inverse
// that the inverse projection and the scene passes use.
#include <cstdint>

#include "game/guest/scene/math.h"
#include "runtime/rex/ppc/context.h"

namespace zt::guest::scene {

// The general inverse by cofactors; the determinant goes to *determinant.
// Its reciprocal is refined by two Newton-Raphson steps, the unrefined
// estimate kept where the refinement is not a number (a zero determinant
// gives infinite entries).
Mat4 Inverse(const Mat4& m, float* determinant);

// The view transform C x V0: the current camera record's view and the
// game's projection, both in the game object.
Mat4 CurrentViewTransform(const rex::Memory& memory);

// (x/z, y/z, z, w) of (point, 1) x V, the divide scaled by the game's
// projection numerator.
Vec4 ProjectToView(rex::PPCContext& ctx, uint32_t point);
// The world point (lanes 0-2, lane 3 the w) of a view vector.
Vec4 UnprojectFromView(rex::PPCContext& ctx, const Vec4& view);
// Writes the inverse of the matrix at `matrix` (read whole first) into
// `result` and the determinant into the four floats at `determinant`; both
// are vector stores (the low four bits of the addresses are ignored).
// Gives `result`.
uint32_t MatrixInverse(rex::PPCContext& ctx, uint32_t result, uint32_t determinant, uint32_t matrix);

}  // namespace zt::guest::scene
