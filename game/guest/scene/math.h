#pragma once
// The game's vector and 4x4 matrix library. Matrices are row-major with
// points as row vectors (p' = p x M), rows 0-2 the axes and row 3 the
// translation; A x B applies A first. The library treats matrices as
// affine: apart from the plain copies no operation reads the fourth
// column, and each operation either writes it (0, 0, 0, 1) or leaves it.
//
// Two layers: host values (Vec3, Mat4) with the pure arithmetic, for code
// that keeps its values in registers (the spark jobs, the benchmarks), and
// the game's operations over console records, which read the game's zero
// and one at every use. All arithmetic is single precision; sums of
// products are fused multiply-add chains, each rounded once.
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "runtime/rex/host_fma.h"
#include "runtime/rex/memory/be.h"
#include "runtime/rex/ppc/context.h"

namespace rex {
class Memory;
}

namespace zt::guest::scene {

using rex::be;

// Three big-endian floats (12 bytes).
struct Vector3 {
  be<float> x, y, z;
};
static_assert(sizeof(Vector3) == 12);

// Sixteen big-endian floats, row-major: element (r, c) at +16r + 4c.
struct Matrix4 {
  be<float> m[4][4];
};
static_assert(sizeof(Matrix4) == 64);

// --- Host values ---------------------------------------------------------------

struct Vec3 {
  float x, y, z;
  friend bool operator==(const Vec3&, const Vec3&) = default;
};

// Four floats of a vector register, element 0 first (lowest address).
struct Vec4 {
  float v[4];
  float& operator[](int i) { return v[i]; }
  float operator[](int i) const { return v[i]; }
  friend bool operator==(const Vec4&, const Vec4&) = default;
};

struct Mat4 {
  float m[4][4];
  Vec3 row(int r) const { return {m[r][0], m[r][1], m[r][2]}; }
  void set_row(int r, Vec3 v) {
    m[r][0] = v.x;
    m[r][1] = v.y;
    m[r][2] = v.z;
  }
};

// The game's zero and one as the operations write them.
struct Unit {
  float zero = 0.0f;
  float one = 1.0f;
};
Unit ReadUnit(const rex::Memory& memory);

Vec3 Load(const Vector3& v);
void Store(Vector3& out, Vec3 v);
Mat4 Load(const Matrix4& m);
void Store(Matrix4& out, const Mat4& m);
// Rows 0-3, columns 0-2 only: out's fourth column stays bit for bit.
void Store4x3(Matrix4& out, const Mat4& m);
Vec3 LoadVector(const rex::Memory& memory, uint32_t address);
void StoreVector(const rex::Memory& memory, uint32_t address, Vec3 v);
Vec4 LoadVector4(const rex::Memory& memory, uint32_t address);
void StoreVector4(const rex::Memory& memory, uint32_t address, const Vec4& v);
Mat4 LoadMatrix(const rex::Memory& memory, uint32_t address);
void StoreMatrix(const rex::Memory& memory, uint32_t address, const Mat4& m);

// The identity built from the game's zero and one.
Mat4 Identity(Unit u);
// p.x*row0 + p.y*row1 + p.z*row2 + row3 (columns 0-2), each sum fused.
// Always inline, so that a function built for processors with fused
// multiply-add (REX_FMA_CLONES) takes it in whole.
REX_ALWAYS_INLINE Vec3 TransformPoint(const Mat4& m, Vec3 p) {
  Vec3 r;
  float* out = &r.x;
  for (int c = 0; c < 3; ++c) {
    out[c] = std::fma(p.z, m.m[2][c], std::fma(p.y, m.m[1][c], std::fma(p.x, m.m[0][c], m.m[3][c])));
  }
  return r;
}
// v.x*row0 + v.y*row1 + v.z*row2.
Vec3 TransformDirection(const Mat4& m, Vec3 v);
// Rows 0-2 and the translation (columns 0-2) of src into dst.
void Copy4x3(Mat4& dst, const Mat4& src);
// src moved along its own axes by v; fourth column (0, 0, 0, 1).
Mat4 TranslateLocal(const Mat4& src, Vec3 v, Unit u);
// Transposed axes and translation -t.R^T: the inverse of a rigid matrix.
Mat4 InverseRigid(const Mat4& src, Unit u);
// b x a (b applied first); only columns 0-2 of both are read.
Mat4 MultiplyAffine(const Mat4& a, const Mat4& b, Unit u);
// Rotations by the C runtime's double sine and cosine of the angle.
Mat4 RotationX(float angle, Unit u);
Mat4 RotationY(float angle, Unit u);
Mat4 RotationZ(float angle, Unit u);
// The full 4x4 product a x b (all sixteen elements), each element a fused
// chain over k = 0..3.
Mat4 Multiply4x4(const Mat4& a, const Mat4& b);
Mat4 Transpose(const Mat4& m);
// The four-wide row vector times matrix: u.x*row0 + u.y*row1 + u.z*row2 + u.w*row3.
Vec4 RowTimesMatrix(const Vec4& u, const Mat4& m);

// --- The game's operations (first argument the destination) ------------------

void Matrix4Copy(rex::PPCContext& ctx, uint32_t dst, uint32_t src);
void Copy16Floats(rex::PPCContext& ctx, uint32_t dst, uint32_t src);
void Vector3Copy(rex::PPCContext& ctx, uint32_t dst, uint32_t src);
void MatrixCopy4x3(rex::PPCContext& ctx, uint32_t dst, uint32_t src);
void MatrixTranslateLocal(rex::PPCContext& ctx, uint32_t dst, uint32_t src, uint32_t v);
void MatrixTranslateLocalInPlace(rex::PPCContext& ctx, uint32_t m, uint32_t v);
void MatrixTranslateLocalNegated(rex::PPCContext& ctx, uint32_t dst, uint32_t src, uint32_t v);
void MatrixInverseRigid(rex::PPCContext& ctx, uint32_t dst, uint32_t src);
// dst = b x a.
void MatrixMultiplyAffine(rex::PPCContext& ctx, uint32_t dst, uint32_t a, uint32_t b);
// m = b x m, m's fourth column left as it was.
void MatrixMultiplyCopy(rex::PPCContext& ctx, uint32_t m, uint32_t b);
void MatrixTransformPoint(rex::PPCContext& ctx, uint32_t out, uint32_t m, uint32_t p);
void MatrixTransformDirection(rex::PPCContext& ctx, uint32_t out, uint32_t m, uint32_t v);
void RotationMatrixX(rex::PPCContext& ctx, uint32_t dst, float angle);
void RotationMatrixY(rex::PPCContext& ctx, uint32_t dst, float angle);
void RotationMatrixZ(rex::PPCContext& ctx, uint32_t dst, float angle);

}  // namespace zt::guest::scene
