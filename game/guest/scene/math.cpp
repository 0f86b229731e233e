/*
 * Does the affine and 4x4 arithmetic on host copies of the matrices and wraps it in operations on
 * guest addresses. Apart from the plain float copies, a wrapper loads its operands in full,
 * computes on host values and stores the result last, so the destination may be the same record as
 * a source. Zero and one are read from the game's data and passed down as a Unit. The choice of
 * store matters: StoreMatrix writes sixteen elements, while Store4x3 keeps the destination's
 * fourth column.
 */
#include "game/guest/scene/math.h"

#include <cmath>

#include "game/guest/image_data.h"
#include "runtime/rex/memory/memory.h"

namespace zt::guest::scene {

Unit ReadUnit(const rex::Memory& memory) {
  return {image::Read(memory, image::kConstZero), image::Read(memory, image::kConstOne)};
}

Vec3 Load(const Vector3& v) { return {v.x, v.y, v.z}; }

void Store(Vector3& out, Vec3 v) {
  out.x = v.x;
  out.y = v.y;
  out.z = v.z;
}

Mat4 Load(const Matrix4& m) {
  Mat4 r;
  for (int i = 0; i < 4; ++i) {
    // Each element is converted from big-endian as it is read, so this is not a plain block copy.
    for (int j = 0; j < 4; ++j) r.m[i][j] = m.m[i][j];
  }
  return r;
}

void Store(Matrix4& out, const Mat4& m) {
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) out.m[i][j] = m.m[i][j];
  }
}

void Store4x3(Matrix4& out, const Mat4& m) {
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 3; ++c) out.m[r][c] = m.m[r][c];
  }
}

Vec3 LoadVector(const rex::Memory& memory, uint32_t address) { return Load(*memory.View<Vector3>(address)); }
void StoreVector(const rex::Memory& memory, uint32_t address, Vec3 v) { Store(*memory.View<Vector3>(address), v); }
Vec4 LoadVector4(const rex::Memory& memory, uint32_t address) {
  Vec4 r;
  for (int i = 0; i < 4; ++i) r[i] = memory.Read<float>(address + 4 * i);
  return r;
}
void StoreVector4(const rex::Memory& memory, uint32_t address, const Vec4& v) {
  for (int i = 0; i < 4; ++i) memory.Write<float>(address + 4 * i, v[i]);
}
Mat4 LoadMatrix(const rex::Memory& memory, uint32_t address) { return Load(*memory.View<Matrix4>(address)); }
void StoreMatrix(const rex::Memory& memory, uint32_t address, const Mat4& m) {
  Store(*memory.View<Matrix4>(address), m);
}

Mat4 Identity(Unit u) {
  Mat4 r;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) r.m[i][j] = i == j ? u.one : u.zero;
  }
  return r;
}

Vec3 TransformDirection(const Mat4& m, Vec3 v) {
  Vec3 r;
  // Indexing the members as an array relies on x, y and z lying one after the other in Vec3.
  float* out = &r.x;
  for (int c = 0; c < 3; ++c) {
    // The x product is rounded by itself, then y and z are fused on in turn; another order of
    // terms could change the last bit.
    out[c] = std::fma(v.z, m.m[2][c], std::fma(v.y, m.m[1][c], v.x * m.m[0][c]));
  }
  return r;
}

// set_row writes three elements, so dst keeps its own fourth column.
void Copy4x3(Mat4& dst, const Mat4& src) {
  for (int r = 0; r < 4; ++r) dst.set_row(r, src.row(r));
}

namespace {
void SetFourthColumn(Mat4& m, Unit u) {
  m.m[0][3] = u.zero;
  m.m[1][3] = u.zero;
  m.m[2][3] = u.zero;
  m.m[3][3] = u.one;
}
}  // namespace

// Row 3 becomes the image of v under src, which adds v along src's axes to the old translation:
// with row 0 (0, 0, -1), translation (5, 0, 0) and v (2, 0, 0) the new translation is (5, 0, -2).
Mat4 TranslateLocal(const Mat4& src, Vec3 v, Unit u) {
  Mat4 r = src;
  r.set_row(3, TransformPoint(src, v));
  SetFourthColumn(r, u);
  return r;
}

// Holds only for axes of unit length at right angles: with axes of length 2 the transpose is no
// inverse, and the product would have 4 on its diagonal instead of 1.
Mat4 InverseRigid(const Mat4& src, Unit u) {
  Mat4 t;
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) t.m[r][c] = src.m[c][r];
  }
  // Must come before TranslateLocal, which takes row 3 as its starting point; zero here makes the
  // result just the negated translation turned by the transposed axes.
  t.set_row(3, {u.zero, u.zero, u.zero});
  SetFourthColumn(t, u);
  return TranslateLocal(t, {-src.m[3][0], -src.m[3][1], -src.m[3][2]}, u);
}

// The axes of b are directions, which a only turns; its row 3 is a point and takes a's translation
// as well. With a's row 1 (-1, 0, 0) and translation (1, 0, 0), a translation of (0, 2, 0) in b
// ends at (-1, 0, 0).
Mat4 MultiplyAffine(const Mat4& a, const Mat4& b, Unit u) {
  Mat4 r;
  for (int row = 0; row < 3; ++row) r.set_row(row, TransformDirection(a, b.row(row)));
  r.set_row(3, TransformPoint(a, b.row(3)));
  SetFourthColumn(r, u);
  return r;
}

namespace {
// Entries not listed are the game's zero; (3, 3) its one.
Mat4 Rotation(int axis, float angle, Unit u) {
  float s = float(std::sin(double(angle)));
  // A quarter turn does not give an exact zero: the float nearest to pi/2 lies slightly above it,
  // and its cosine comes out near -4.4e-8.
  float c = float(std::cos(double(angle)));
  Mat4 r;
  for (auto& row : r.m) {
    for (float& e : row) e = u.zero;
  }
  r.m[3][3] = u.one;
  // The place of the negative sine sets the sense of each turn for row vectors. A positive quarter
  // turn about x takes +y to -z, about y takes +x to -z, and about z takes +x to -y, so the angle
  // signs that callers pass depend on this table.
  switch (axis) {
    case 0:
      r.m[0][0] = u.one;
      r.m[1][1] = c;
      r.m[1][2] = -s;
      r.m[2][1] = s;
      r.m[2][2] = c;
      break;
    case 1:
      r.m[0][0] = c;
      r.m[0][2] = -s;
      r.m[1][1] = u.one;
      r.m[2][0] = s;
      r.m[2][2] = c;
      break;
    default:
      r.m[0][0] = c;
      r.m[0][1] = -s;
      r.m[1][0] = s;
      r.m[1][1] = c;
      r.m[2][2] = u.one;
      break;
  }
  return r;
}
}  // namespace

Mat4 RotationX(float angle, Unit u) { return Rotation(0, angle, u); }
Mat4 RotationY(float angle, Unit u) { return Rotation(1, angle, u); }
Mat4 RotationZ(float angle, Unit u) { return Rotation(2, angle, u); }

// The argument order is the reverse of MultiplyAffine's: here a is applied first. The fourth
// columns take part, so the product also holds for a matrix that is not affine.
Mat4 Multiply4x4(const Mat4& a, const Mat4& b) {
  Mat4 r;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      r.m[i][j] = std::fma(a.m[i][3], b.m[3][j],
                           std::fma(a.m[i][2], b.m[2][j], std::fma(a.m[i][1], b.m[1][j], a.m[i][0] * b.m[0][j])));
    }
  }
  return r;
}

Mat4 Transpose(const Mat4& m) {
  Mat4 r;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) r.m[i][j] = m.m[j][i];
  }
  return r;
}

// Uses the same order of fused steps as Multiply4x4, so a row of a passed here gives the same
// values as that row of the product.
Vec4 RowTimesMatrix(const Vec4& u, const Mat4& m) {
  Vec4 r;
  for (int c = 0; c < 4; ++c) {
    r[c] = std::fma(u[3], m.m[3][c], std::fma(u[2], m.m[2][c], std::fma(u[1], m.m[1][c], u[0] * m.m[0][c])));
  }
  return r;
}

// --- The game's operations ---------------------------------------------------

namespace {
// Float by float in address order, as the game copies.
void CopyFloats(const rex::Memory& m, uint32_t dst, uint32_t src, uint32_t count) {
  // Moved as 32-bit words, so a value that is not a number keeps its bits. If dst lies a few words
  // above src, later reads see words already overwritten.
  for (uint32_t i = 0; i < count; ++i) m.Write<uint32_t>(dst + 4 * i, m.Read<uint32_t>(src + 4 * i));
}
}  // namespace

void Matrix4Copy(rex::PPCContext& ctx, uint32_t dst, uint32_t src) { CopyFloats(*ctx.memory, dst, src, 16); }
void Copy16Floats(rex::PPCContext& ctx, uint32_t dst, uint32_t src) { CopyFloats(*ctx.memory, dst, src, 16); }
void Vector3Copy(rex::PPCContext& ctx, uint32_t dst, uint32_t src) { CopyFloats(*ctx.memory, dst, src, 3); }

namespace {
void Store4x3(const rex::Memory& m, uint32_t dst, const Mat4& s) { Store4x3(*m.View<Matrix4>(dst), s); }
}  // namespace

// Loads sixteen elements but stores twelve: dst keeps its fourth column, unlike with Matrix4Copy.
void MatrixCopy4x3(rex::PPCContext& ctx, uint32_t dst, uint32_t src) {
  Store4x3(*ctx.memory, dst, LoadMatrix(*ctx.memory, src));
}

void MatrixTranslateLocal(rex::PPCContext& ctx, uint32_t dst, uint32_t src, uint32_t v) {
  const rex::Memory& m = *ctx.memory;
  StoreMatrix(m, dst, TranslateLocal(LoadMatrix(m, src), LoadVector(m, v), ReadUnit(m)));
}

// The (0, 0, 0, 1) column made by TranslateLocal is dropped here and the matrix keeps its own;
// MatrixTranslateLocal writes that column out.
void MatrixTranslateLocalInPlace(rex::PPCContext& ctx, uint32_t matrix, uint32_t v) {
  const rex::Memory& m = *ctx.memory;
  Store4x3(m, matrix, TranslateLocal(LoadMatrix(m, matrix), LoadVector(m, v), ReadUnit(m)));
}

// The negation is made on a host copy, so the vector stored at v does not change.
void MatrixTranslateLocalNegated(rex::PPCContext& ctx, uint32_t dst, uint32_t src, uint32_t v) {
  const rex::Memory& m = *ctx.memory;
  Vec3 n = LoadVector(m, v);
  StoreMatrix(m, dst, TranslateLocal(LoadMatrix(m, src), {-n.x, -n.y, -n.z}, ReadUnit(m)));
}

void MatrixInverseRigid(rex::PPCContext& ctx, uint32_t dst, uint32_t src) {
  const rex::Memory& m = *ctx.memory;
  StoreMatrix(m, dst, InverseRigid(LoadMatrix(m, src), ReadUnit(m)));
}

void MatrixMultiplyAffine(rex::PPCContext& ctx, uint32_t dst, uint32_t a, uint32_t b) {
  const rex::Memory& m = *ctx.memory;
  StoreMatrix(m, dst, MultiplyAffine(LoadMatrix(m, a), LoadMatrix(m, b), ReadUnit(m)));
}

// The matrix stands as a, so b acts in its local space: a pure rotation in b turns the matrix
// about its own axes and leaves its translation where it was.
void MatrixMultiplyCopy(rex::PPCContext& ctx, uint32_t matrix, uint32_t b) {
  const rex::Memory& m = *ctx.memory;
  Store4x3(m, matrix, MultiplyAffine(LoadMatrix(m, matrix), LoadMatrix(m, b), ReadUnit(m)));
}

void MatrixTransformPoint(rex::PPCContext& ctx, uint32_t out, uint32_t matrix, uint32_t p) {
  const rex::Memory& m = *ctx.memory;
  StoreVector(m, out, TransformPoint(LoadMatrix(m, matrix), LoadVector(m, p)));
}

void MatrixTransformDirection(rex::PPCContext& ctx, uint32_t out, uint32_t matrix, uint32_t v) {
  const rex::Memory& m = *ctx.memory;
  StoreVector(m, out, TransformDirection(LoadMatrix(m, matrix), LoadVector(m, v)));
}

// Writes all sixteen elements, so a translation held in dst is lost; to turn an existing matrix,
// build the rotation apart and combine the two with MatrixMultiplyCopy.
void RotationMatrixX(rex::PPCContext& ctx, uint32_t dst, float angle) {
  StoreMatrix(*ctx.memory, dst, RotationX(angle, ReadUnit(*ctx.memory)));
}
void RotationMatrixY(rex::PPCContext& ctx, uint32_t dst, float angle) {
  StoreMatrix(*ctx.memory, dst, RotationY(angle, ReadUnit(*ctx.memory)));
}
void RotationMatrixZ(rex::PPCContext& ctx, uint32_t dst, float angle) {
  StoreMatrix(*ctx.memory, dst, RotationZ(angle, ReadUnit(*ctx.memory)));
}

}  // namespace zt::guest::scene
