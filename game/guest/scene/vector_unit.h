#pragma once
// The console vector unit's single-precision arithmetic, lane by lane:
// every result with a denormal flushed to a zero of its sign, the
// multiply-add fused. Always inline, so that a function built for
// processors with fused multiply-add (REX_FMA_CLONES) takes them in whole,
// and loops over lanes of them vectorise.
#include <cfloat>
#include <cmath>

#include "game/guest/scene/math.h"
#include "runtime/rex/host_fma.h"

namespace zt::guest::scene::vmx {

REX_ALWAYS_INLINE float Ftz(float x) { return std::fabs(x) < FLT_MIN ? std::copysign(0.0f, x) : x; }
REX_ALWAYS_INLINE float Mul(float a, float b) { return Ftz(a * b); }
REX_ALWAYS_INLINE float Add(float a, float b) { return Ftz(a + b); }
REX_ALWAYS_INLINE float Madd(float a, float b, float c) { return Ftz(std::fma(a, b, c)); }

// x + B1 x^3 + B2 x^5 + B3 x^7 and C0 + C1 x^2 + C2 x^4 + C3 x^6 (the
// coefficients in lanes 1-3 of `sine` and 0-3 of `cosine`).
REX_ALWAYS_INLINE float ShortSin(const Vec4& sine, float x) {
  float x2 = Mul(x, x);
  float x3 = Mul(x2, x);
  return Madd(x3, Madd(x2, Madd(x2, sine[3], sine[2]), sine[1]), x);
}
REX_ALWAYS_INLINE float ShortCos(const Vec4& cosine, float x) {
  float x2 = Mul(x, x);
  return Madd(x2, Madd(x2, Madd(x2, cosine[3], cosine[2]), cosine[1]), cosine[0]);
}

// The rotation about the axis (a0, a1, a2) from the sine, cosine and
// 1 - cosine of each axis component's angle: the upper three rows.
REX_ALWAYS_INLINE void RotationRows(float a0, float a1, float a2, const float S[3], const float K[3], const float T[3],
                                    float (&r)[3][3]) {
  r[0][0] = Madd(Mul(T[0], a0), a0, K[0]);
  r[0][1] = Madd(S[2], a2, Mul(Mul(T[2], a0), a1));
  r[0][2] = Madd(-S[1], a1, Mul(Mul(T[1], a2), a0));
  r[1][0] = Madd(-S[2], a2, Mul(Mul(T[2], a0), a1));
  r[1][1] = Madd(Mul(T[1], a1), a1, K[1]);
  r[1][2] = Madd(S[0], a0, Mul(Mul(T[0], a1), a2));
  r[2][0] = Madd(S[1], a1, Mul(Mul(T[1], a2), a0));
  r[2][1] = Madd(-S[0], a0, Mul(Mul(T[0], a1), a2));
  r[2][2] = Madd(Mul(T[2], a2), a2, K[2]);
}

}  // namespace zt::guest::scene::vmx
