/*
 * Computes sines, cosines, rotation matrices and random vectors from coefficients held in the
 * game's image. SeriesSinCos reduces its angle to one turn itself and sums a long series.
 * RotationAxis and RandomVector use the short polynomials and hand their angles on without a
 * reduction step, so an angle is wrapped beforehand, as the sprite pass does. ScalarSinCos and
 * MatrixRotationAxis do the same work on values at console addresses.
 */
#include "game/guest/scene/sincos.h"

#include <bit>
#include <cfloat>
#include <cmath>

#include "game/guest/core/globals.h"
#include "game/guest/image_data.h"
#include "game/guest/scene/vector_unit.h"
#include "runtime/rex/host_fma.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/convert.h"

namespace zt::guest::scene {
namespace {

using vmx::Add;
using vmx::Ftz;
using vmx::Madd;
using vmx::Mul;

Vec4 Mul(const Vec4& a, const Vec4& b) {
  return {{Mul(a[0], b[0]), Mul(a[1], b[1]), Mul(a[2], b[2]), Mul(a[3], b[3])}};
}
Vec4 Mul(float a, const Vec4& b) { return Mul(Vec4{{a, a, a, a}}, b); }
float Dot(const Vec4& a, const Vec4& b) {
  // Sums from lane 0 up to lane 3, each step fused; another order could change the last bits of
  // the result.
  return Madd(a[3], b[3], Madd(a[2], b[2], Madd(a[1], b[1], Mul(a[0], b[0]))));
}

Vec4 ReadVec4(const rex::Memory& memory, const image::Float* values) {
  Vec4 r;
  for (int i = 0; i < 4; ++i) r[i] = image::Read(memory, values[i]);
  return r;
}

REX_ALWAYS_INLINE float ShortSin(const ShortPolynomials& p, float x) { return vmx::ShortSin(p.sine, x); }
REX_ALWAYS_INLINE float ShortCos(const ShortPolynomials& p, float x) { return vmx::ShortCos(p.cosine, x); }

}  // namespace

SinCosSeries ReadSinCosSeries(const rex::Memory& memory) {
  SinCosSeries s;
  for (int i = 0; i < 3; ++i) {
    // The table holds twelve sine values and then twelve cosine values, in groups of four: for i =
    // 2 these are entries 8 to 11 and 20 to 23.
    s.sine[i] = ReadVec4(memory, &image::kSinCosSeries[4 * i]);
    s.cosine[i] = ReadVec4(memory, &image::kSinCosSeries[12 + 4 * i]);
  }
  s.fullTurn = image::Read(memory, image::kFullTurn);
  s.fullTurnReciprocal = image::Read(memory, image::kFullTurnReciprocal);
  s.one = image::Read(memory, image::kConstOne);
  return s;
}

ShortPolynomials ReadShortPolynomials(const rex::Memory& memory) {
  return {ReadVec4(memory, image::kSinCoefficients.data()), ReadVec4(memory, image::kCosCoefficients.data())};
}

SinCos SeriesSinCos(const SinCosSeries& s, float x) {
  // Reduction: q = x / 2pi rounded half away from zero, y = x - q 2pi fused.
  constexpr float kPi = std::bit_cast<float>(0x40490FDBu);
  // Adding half a turn with the sign of x makes the truncation below round to the nearest turn.
  // For x = 4, (4 + 3.1416) / 6.2832 = 1.14 gives q = 1 and y = -2.2832; for x = -4, q = -1 and y
  // = 2.2832.
  float shifted = x + std::copysign(kPi, x);
  int32_t q = rex::SaturateToInt32(shifted * s.fullTurnReciprocal);
  float y = Ftz(std::fma(-float(q), s.fullTurn, x));

  float y2 = Mul(y, y);
  // From (1, y, y^2, y^3), squaring gives the even powers 0 to 6 in e0, and one more factor y
  // gives the odd powers 1 to 7 in o0. Each multiplication by p8 = y^8 moves a group up by eight,
  // so the sine reaches y^23 and the cosine y^22.
  Vec4 v{{s.one, y, y2, Mul(y2, y)}};
  Vec4 e0 = Mul(v, v);
  Vec4 o0 = Mul(y, e0);
  float p8 = Mul(e0[3], e0[1]);
  Vec4 e1 = Mul(e0, Vec4{{p8, p8, p8, p8}});
  Vec4 o1 = Mul(o0, Vec4{{p8, p8, p8, p8}});
  Vec4 e2 = Mul(p8, e1);
  Vec4 o2 = Mul(p8, o1);
  float sin = Add(Dot(o0, s.sine[0]), Add(Dot(o1, s.sine[1]), Dot(o2, s.sine[2])));
  float cos = Add(Dot(e0, s.cosine[0]), Add(Dot(e2, s.cosine[2]), Dot(e1, s.cosine[1])));
  return {sin, cos};
}

namespace {
REX_ALWAYS_INLINE Mat4 RotationFromTerms(const Vec4& a, const float S[3], const float K[3], const float T[3]) {
  Mat4 r{};
  float q[3][3];
  vmx::RotationRows(a[0], a[1], a[2], S, K, T, q);
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 3; ++col) r.m[row][col] = q[row][col];
  }
  r.m[3][3] = 1.0f;
  return r;
}
}  // namespace

Mat4 RotationAxis(const ShortPolynomials& p, const Vec4& a, const Vec4& angle) {
  float S[3], K[3], T[3];
  // Each axis lane has its own angle; lane 3 is not read. The axis is not normalised here, so it
  // must come in at unit length for a pure rotation.
  for (int k = 0; k < 3; ++k) {
    S[k] = ShortSin(p, angle[k]);
    K[k] = ShortCos(p, angle[k]);
    T[k] = Add(1.0f, -K[k]);
  }
  return RotationFromTerms(a, S, K, T);
}

void ScalarSinCos(rex::PPCContext& ctx, uint32_t sinOut, uint32_t cosOut, float angle) {
  const rex::Memory& m = *ctx.memory;
  SinCos sc = SeriesSinCos(ReadSinCosSeries(m), angle);
  m.Write<float>(cosOut, sc.cos);
  m.Write<float>(sinOut, sc.sin);
}

void MatrixRotationAxis(rex::PPCContext& ctx, uint32_t out, uint32_t axis, uint32_t angle) {
  const rex::Memory& m = *ctx.memory;
  Mat4 r = RotationAxis(ReadShortPolynomials(m), LoadVector4(m, axis), LoadVector4(m, angle));
  // The address is rounded down to 16 bytes, so 0x1234 stores at 0x1230. Both inputs are loaded
  // before this, so the output may overlap them.
  StoreMatrix(m, out & ~15u, r);
}

Vec4 RandomVector(rex::PPCContext& ctx) {
  // The work vector is kept in locals: the main thread and the particle
  // worker both draw directions, so a shared one would race.
  const rex::Memory& m = *ctx.memory;
  float scale = image::Read(m, image::kRandomAngleScale);
  float base = image::Read(m, image::kRandomAngleBase);
  float w = image::Read(m, image::kRandomAngleW);
  float period = image::Read(m, image::kAngleWrapConstants[1]);
  // The first draw sets theta and the second phi; swapping them would give other vectors for the
  // same random sequence.
  float u1 = float(core::DrawRandom(m));
  float u2 = float(core::DrawRandom(m));
  float theta = Ftz(std::fma(u1, scale, -base));
  float phi = Ftz(std::fma(u2, scale, -base));
  Vec4 v = Mul(period, Vec4{{theta, phi, phi, w}});
  ShortPolynomials p = ReadShortPolynomials(m);
  float sin_x = ShortSin(p, v[0]), cos_x = ShortCos(p, v[0]);
  float sin_y = ShortSin(p, v[1]);
  float cos_z = ShortCos(p, v[2]);
  float sin_w = ShortSin(p, v[3]), cos_w = ShortCos(p, v[3]);
  // The squares of x and y sum to sin(phi)^2, so xyz has unit length, up to the polynomials'
  // error, when sin_w is 1. The fourth lane depends on constants alone.
  return {{Mul(cos_x, sin_y), Mul(sin_y, sin_x), Mul(cos_z, sin_w), Mul(cos_w, sin_w)}};
}

}  // namespace zt::guest::scene
