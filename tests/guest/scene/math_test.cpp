/*
 * Checks the matrix and vector routines that work on guest memory: products, local translation,
 * rigid inverse, rotations, transforms and copies. Matrices hold their axes in rows 0 to 2 and the
 * translation in row 3, and points are multiplied as row vectors. Each test lays its inputs in
 * guest blocks, calls a routine by address, then reads the result back as host values or raw bits.
 * Bit comparisons are used where rounding, aliasing or an untouched fourth column matters, and
 * tolerances where two routes round differently.
 */
#include "game/guest/scene/math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "tests/guest/scene/scene_fixture.h"

namespace zt::guest::scene {
namespace {

using testing::BitsOf;
using testing::Near;
using testing::Rows;
using testing::SameBits;
using testing::SameValues;

class MatrixLibrary : public testing::SceneTest {};

// A general affine matrix whose fourth column holds values the library must
// never read.
Mat4 Skewed() {
  Mat4 m = Rows({1.5f, -2.0f, 0.25f}, {0.5f, 3.0f, -1.0f}, {-0.75f, 0.125f, 2.0f}, {4.0f, -5.0f, 6.0f});
  m.m[0][3] = 7.0f;
  m.m[1][3] = -3.0f;
  // The exponent bits are all set, the quiet bit is clear and the fraction is not zero. Arithmetic
  // on this value would give a quiet NaN, so a routine that used it would show up in the bits.
  m.m[2][3] = std::bit_cast<float>(0x7FA00001u);  // a signalling NaN
  m.m[3][3] = 9.0f;
  return m;
}

Mat4 Other() {
  return Rows({0.0f, 1.0f, 0.5f}, {-1.0f, 0.25f, 2.0f}, {3.0f, -0.5f, 1.0f}, {-2.0f, 8.0f, 0.75f});
}

TEST_F(MatrixLibrary, MultiplyIsBTimesAWhateverAliasesAndFourthColumnsHold) {
  Mat4 a = Skewed(), b = Other();
  uint32_t pa = NewMatrix(a), pb = NewMatrix(b), dst = Block(64);
  MatrixMultiplyAffine(ctx(), dst, pa, pb);
  Mat4 product = MatrixAt(dst);

  // b is applied first: a point through the product equals b then a.
  Vec3 p{0.5f, -1.0f, 2.0f};
  // b takes p to (5, 7.25, 1), and a takes that to (14.375, 6.875, 2). The product rounds in a
  // different order, so the match is within a tolerance.
  Vec3 expected = TransformPoint(a, TransformPoint(b, p));
  EXPECT_TRUE(Near(TransformPoint(product, p), expected, 1e-5f));
  EXPECT_EQ(product.m[0][3], 0.0f);
  EXPECT_EQ(product.m[1][3], 0.0f);
  EXPECT_EQ(product.m[2][3], 0.0f);
  EXPECT_EQ(product.m[3][3], 1.0f);

  // The inputs' fourth columns are not read.
  Mat4 clean = a;
  // Replaces the odd column with (0, 0, 0, 1). The same product bit for bit means the old values
  // had no influence.
  for (int r = 0; r < 4; ++r) clean.m[r][3] = r == 3 ? 1.0f : 0.0f;
  MatrixMultiplyAffine(ctx(), dst, NewMatrix(clean), pb);
  EXPECT_TRUE(SameBits(MatrixAt(dst), product));

  // dst may be a or b.
  MatrixMultiplyAffine(ctx(), pa, pa, pb);
  EXPECT_TRUE(SameBits(MatrixAt(pa), product));
  // The call above left the product in pa, so a is put back before the other overlap is tried.
  StoreMatrix(memory(), pa, a);
  MatrixMultiplyAffine(ctx(), pb, pa, pb);
  EXPECT_TRUE(SameBits(MatrixAt(pb), product));
}

TEST_F(MatrixLibrary, ProductsAreFusedChains) {
  // (1 + 2^-12)^2 - (1 + 2^-11) is 2^-24 when fused, 0 when the product is
  // rounded first.
  const float x = 1.0f + 0x1p-12f;
  // x * x is exactly 1 + 2^-11 + 2^-24. The last term is half a float step at 1, so rounding the
  // product alone drops it and the sum with this value would be 0.
  const float minus = -(1.0f + 0x1p-11f);
  Mat4 m = Rows({x, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, {minus, 0.0f, 0.0f});
  uint32_t pm = NewMatrix(m), out = Block(12);
  MatrixTransformPoint(ctx(), out, pm, NewVector({x, 0.0f, 0.0f}));
  EXPECT_EQ(BitsOf(VectorAt(out).x), BitsOf(0x1p-24f));

  // The translation of a product is a fused chain through a's axes.
  uint32_t b = NewMatrix(Rows({1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, {x, 0.0f, 0.0f}));
  uint32_t dst = Block(64);
  MatrixMultiplyAffine(ctx(), dst, pm, b);
  EXPECT_EQ(BitsOf(MatrixAt(dst).m[3][0]), BitsOf(0x1p-24f));
}

TEST_F(MatrixLibrary, InPlaceFormsKeepTheDestinationsFourthColumnBitForBit) {
  const Mat4 start = Skewed();
  uint32_t v = NewVector({1.0f, 2.0f, 3.0f});
  uint32_t b = NewMatrix(Other());
  struct Case {
    const char* name;
    // One signature for routines with different arguments; each lambda ignores what it does not
    // need, and without captures it converts to a plain function pointer.
    void (*run)(rex::PPCContext&, uint32_t m, uint32_t v, uint32_t b);
  };
  const Case cases[] = {
      {"MatrixMultiplyCopy", [](rex::PPCContext& c, uint32_t m, uint32_t, uint32_t b) { MatrixMultiplyCopy(c, m, b); }},
      {"MatrixTranslateLocalInPlace",
       [](rex::PPCContext& c, uint32_t m, uint32_t v, uint32_t) { MatrixTranslateLocalInPlace(c, m, v); }},
      {"MatrixCopy4x3", [](rex::PPCContext& c, uint32_t m, uint32_t, uint32_t b) { MatrixCopy4x3(c, m, b); }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    uint32_t m = NewMatrix(start);
    k.run(ctx(), m, v, b);
    // Rows are 16 bytes apart and the fourth float sits at 12, so row 2 is read at m + 44. Raw
    // bits are needed because that entry is a NaN, which never equals itself.
    for (int r = 0; r < 4; ++r) EXPECT_EQ(Bits(m + 16 * r + 12), BitsOf(start.m[r][3])) << "row " << r;
  }
  // MatrixMultiplyCopy makes m = b x m.
  uint32_t m = NewMatrix(start);
  MatrixMultiplyCopy(ctx(), m, b);
  Mat4 expected = MultiplyAffine(start, Other(), Unit{});
  for (int r = 0; r < 4; ++r) EXPECT_EQ(MatrixAt(m).row(r), expected.row(r));
}

TEST_F(MatrixLibrary, LocalTranslationMovesAlongTheMatrixAxes) {
  uint32_t src = NewMatrix(Skewed()), dst = Block(64);
  // By zero: rows copied, fourth column written (0, 0, 0, 1).
  MatrixTranslateLocal(ctx(), dst, src, NewVector({0.0f, 0.0f, 0.0f}));
  Mat4 r = MatrixAt(dst);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(r.row(i), Skewed().row(i));
  EXPECT_EQ(r.m[2][3], 0.0f);
  EXPECT_EQ(r.m[3][3], 1.0f);

  // By (0, 0, 1): one step along row 2; negated: one step back; in place
  // with dst = src gives the same.
  MatrixTranslateLocal(ctx(), dst, src, NewVector({0.0f, 0.0f, 1.0f}));
  // Row 2 is added to the translation: (4, -5, 6) + (-0.75, 0.125, 2). The negated form below
  // subtracts it and gives (4.75, -5.125, 4).
  EXPECT_EQ(MatrixAt(dst).row(3), (Vec3{3.25f, -4.875f, 8.0f}));
  MatrixTranslateLocalNegated(ctx(), dst, src, NewVector({0.0f, 0.0f, 1.0f}));
  EXPECT_EQ(MatrixAt(dst).row(3), (Vec3{4.75f, -5.125f, 4.0f}));
  MatrixTranslateLocal(ctx(), src, src, NewVector({0.0f, 0.0f, -1.0f}));
  EXPECT_TRUE(SameBits(MatrixAt(src), MatrixAt(dst)));
}

TEST_F(MatrixLibrary, RigidInverseUndoesARotationWithTranslation) {
  Mat4 source = RotationY(float(std::numbers::pi / 2), Unit{});
  source.set_row(3, {1.0f, 2.0f, 3.0f});
  uint32_t src = NewMatrix(source), inv = Block(64), product = Block(64);
  MatrixInverseRigid(ctx(), inv, src);
  // The inverse is applied first and the source second, which must cancel. The tolerance is needed
  // because a quarter turn in floats leaves a cosine that is not quite 0.
  MatrixMultiplyAffine(ctx(), product, src, inv);
  EXPECT_TRUE(Near(MatrixAt(product), Identity(Unit{}), 1e-6f));
  // The source's position maps to the origin.
  EXPECT_TRUE(Near(TransformPoint(MatrixAt(inv), {1.0f, 2.0f, 3.0f}), {0.0f, 0.0f, 0.0f}, 1e-6f));
  // In place gives the same.
  MatrixInverseRigid(ctx(), src, src);
  EXPECT_TRUE(SameBits(MatrixAt(src), MatrixAt(inv)));
  // Zero axes give zero axes and a zero translation.
  uint32_t zero = NewMatrix(Mat4{});
  // A zero matrix has no true inverse; the result must be plain zeros, with no NaN or infinity
  // from a division.
  MatrixInverseRigid(ctx(), inv, zero);
  for (int r = 0; r < 4; ++r) EXPECT_EQ(MatrixAt(inv).row(r), (Vec3{0.0f, 0.0f, 0.0f}));
}

TEST_F(MatrixLibrary, RotationsTurnTheirAxesTheGamesWay) {
  const float quarter = float(std::numbers::pi / 2);
  struct Case {
    void (*build)(rex::PPCContext&, uint32_t, float);
    Vec3 in, out;
  };
  // These rows fix the sign of each turn: about y, +z goes to +x; about x, +y goes to -z; about z,
  // +x goes to -y. Swapping the sign of a sine would reverse one of them.
  const Case cases[] = {
      {&RotationMatrixY, {0.0f, 0.0f, 1.0f}, {1.0f, 0.0f, 0.0f}},
      {&RotationMatrixX, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, -1.0f}},
      {&RotationMatrixZ, {1.0f, 0.0f, 0.0f}, {0.0f, -1.0f, 0.0f}},
  };
  uint32_t m = Block(64), out = Block(12);
  for (const Case& k : cases) {
    k.build(ctx(), m, quarter);
    MatrixTransformPoint(ctx(), out, m, NewVector(k.in));
    EXPECT_TRUE(Near(VectorAt(out), k.out, 1e-7f));
    k.build(ctx(), m, 0.0f);
    EXPECT_TRUE(SameValues(MatrixAt(m), Identity(Unit{})));
  }
}

TEST_F(MatrixLibrary, TransformsReadWholeInputsAndDirectionsIgnoreTranslation) {
  Mat4 shift = Rows({1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, {10.0f, 20.0f, 30.0f});
  uint32_t m = NewMatrix(shift), v = NewVector({1.0f, 2.0f, 3.0f});
  // Source and destination are the same vector. Had the translation been added, the result would
  // be (11, 22, 33).
  MatrixTransformDirection(ctx(), v, m, v);
  EXPECT_EQ(VectorAt(v), (Vec3{1.0f, 2.0f, 3.0f}));
  uint32_t sk = NewMatrix(Skewed()), out = Block(12);
  MatrixTransformPoint(ctx(), out, sk, v);
  // In place, x becomes 4.25; storing it before y and z are worked out would feed them 4.25
  // instead of 1. The result must equal the one written to a separate block.
  MatrixTransformPoint(ctx(), v, sk, v);
  EXPECT_EQ(VectorAt(v), VectorAt(out));
}

TEST_F(MatrixLibrary, TheGamesZeroIsReadAtEachUse) {
  // Changes the zero constant in the image to 0.5, so each entry filled from it shows as 0.5. A
  // literal 0 in the routine, or a value cached earlier, would fail the checks.
  ASSERT_TRUE(image::Lay(memory(), image::kConstZero, 0.5f));
  uint32_t dst = Block(64);
  RotationMatrixZ(ctx(), dst, 0.0f);
  EXPECT_EQ(MatrixAt(dst).m[0][2], 0.5f);
  EXPECT_EQ(MatrixAt(dst).m[3][0], 0.5f);
  MatrixTranslateLocal(ctx(), dst, NewMatrix(Other()), NewVector({0.0f, 0.0f, 0.0f}));
  EXPECT_EQ(MatrixAt(dst).m[1][3], 0.5f);
}

TEST_F(MatrixLibrary, CopiesMoveTheirFloatsOnly) {
  uint32_t src = NewMatrix(Skewed()), dst = Block(80);
  // A marker just past the 64 bytes of the matrix, to catch a copy that writes too far.
  memory().Write<uint32_t>(dst + 64, 0xDEADBEEF);
  Matrix4Copy(ctx(), dst, src);
  EXPECT_TRUE(SameBits(MatrixAt(dst), Skewed()));
  EXPECT_EQ(Bits(dst + 64), 0xDEADBEEFu);
  uint32_t v = Block(16);
  memory().Write<uint32_t>(v + 12, 0xDEADBEEF);
  // Offset 16 is row 1 of the matrix, (0.5, 3, -1). The copy must stop after 12 bytes and leave
  // the marker in the fourth word.
  Vector3Copy(ctx(), v, src + 16);
  EXPECT_EQ(VectorAt(v), Skewed().row(1));
  EXPECT_EQ(Bits(v + 12), 0xDEADBEEFu);
}

}  // namespace
}  // namespace zt::guest::scene
