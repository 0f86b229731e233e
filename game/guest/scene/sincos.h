#pragma once
// Sines and cosines by polynomials, as the game computes them on its
// vector unit without the C runtime: the scalar sine and cosine of an
// angle of any size (a 24-term series after reduction to [-pi, pi]), the
// rotation matrix about an axis (short polynomials, no reduction) and a
// random direction drawn from the game's shared random word. Vector
// results flush denormals to zero, as the console's vector unit does.
#include <cstdint>

#include "game/guest/scene/math.h"
#include "runtime/rex/ppc/context.h"

namespace rex {
class Memory;
}

namespace zt::guest::scene {

// The series of the scalar sine and cosine and the full turn.
struct SinCosSeries {
  Vec4 sine[3];    // y^1..y^7, y^9..y^15, y^17..y^23
  Vec4 cosine[3];  // y^0..y^6, y^8..y^14, y^16..y^22
  float fullTurn;
  float fullTurnReciprocal;
  float one;  // the game's one, the first lane of the power vector
};
SinCosSeries ReadSinCosSeries(const rex::Memory& memory);

// The short polynomials of the axis rotation and the random direction.
struct ShortPolynomials {
  Vec4 sine;    // element 0 unused; x^3, x^5, x^7
  Vec4 cosine;  // x^0, x^2, x^4, x^6
};
ShortPolynomials ReadShortPolynomials(const rex::Memory& memory);

struct SinCos {
  float sin, cos;
};
SinCos SeriesSinCos(const SinCosSeries& series, float angle);
// The rotation about `axis` (x, y, z; lane 3 unused); lane k of `angle`
// feeds the terms of axis component k.
Mat4 RotationAxis(const ShortPolynomials& poly, const Vec4& axis, const Vec4& angle);

// Stores cos(angle) at cosOut, then sin(angle) at sinOut.
void ScalarSinCos(rex::PPCContext& ctx, uint32_t sinOut, uint32_t cosOut, float angle);
// Writes the rotation into the 16-byte aligned `out` (its low four bits
// are ignored); `axis` and `angle` are four-float vectors.
void MatrixRotationAxis(rex::PPCContext& ctx, uint32_t out, uint32_t axis, uint32_t angle);
// A random direction in lanes 0-2; steps GameRandomSeed twice.
Vec4 RandomVector(rex::PPCContext& ctx);

}  // namespace zt::guest::scene
