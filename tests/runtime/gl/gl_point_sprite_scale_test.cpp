// Point sprites under point_sprite_scale_x: the point is made max(1, s)
// times its size and the sprite covers s times its width and its own
// height, its coordinate running 0..1 across what it covers.
#include <bit>

#include "runtime/rex/runtime_flags.h"
#include "tests/runtime/gl/gl_backend_fixture.h"

namespace rex::graphics::testing {
namespace {

class PointSpriteScale : public GlBackendTest {
 protected:
  void TearDown() override {
    FLAG_point_sprite_scale_x.set(1.0);
    GlBackendTest::TearDown();
  }
  // A point of 4 pixels at the middle of an 8 x 8 target, drawn with its
  // coordinate as the colour.
  Image DrawPoint(double scale) {
    FLAG_point_sprite_scale_x.set(scale);
    Target(8, 8, kPointCoordPixel);
    Bind(BindSlot::kDeclaration, Declaration({{kFloat3, 0, kUsagePosition, 0}, {kFloat1, 12, kUsagePointSize, 0}}));
    Bind(BindSlot::kVertexShader, Shader(true, kPointVertex));
    Bind(BindSlot::kVertexStream, Buffer(BigEndian({4, 4, 0.5f, 4})), 0, 16);
    State(kRsPointSprite, 1);
    State(kRsPointSizeMax, std::bit_cast<uint32_t>(0.0f));
    Clear(0xFF0000FF);
    Draw(1, 1);
    return Frame();
  }
  static bool Cleared(const Image& image, int x, int y) {
    return image.At(x, y) == std::array<uint8_t, 4>{0, 0, 255, 255};
  }
};

TEST_F(PointSpriteScale, AtOneThePointIsDrawnAsBefore) {
  const Image image = DrawPoint(1.0);
  EXPECT_NEAR(image.At(2, 2)[0], 32, 2);
  EXPECT_NEAR(image.At(5, 2)[0], 223, 2);
  EXPECT_NEAR(image.At(2, 5)[1], 223, 2);
  EXPECT_TRUE(Cleared(image, 1, 3));
  EXPECT_TRUE(Cleared(image, 6, 3));
  EXPECT_TRUE(Cleared(image, 3, 1));
}

// Drawn at half the game's size, the point is half its size too.
TEST_F(PointSpriteScale, AtDivisorTwoThePointCoversHalfAsManyPixels) {
  Start({1, 1, -1, 2});
  const Image image = DrawPoint(1.0);
  ASSERT_EQ(image.width, 4);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) {
      const bool inside = x >= 1 && x <= 2 && y >= 1 && y <= 2;
      EXPECT_EQ(Cleared(image, x, y), !inside) << x << " " << y;
    }
  }
}

TEST_F(PointSpriteScale, AtAHalfTheSpriteCoversHalfItsWidthAndItsFullHeight) {
  const Image image = DrawPoint(0.5);
  for (int y = 2; y <= 5; ++y) {
    EXPECT_TRUE(Cleared(image, 2, y)) << y;
    EXPECT_TRUE(Cleared(image, 5, y)) << y;
    EXPECT_FALSE(Cleared(image, 3, y)) << y;
    EXPECT_FALSE(Cleared(image, 4, y)) << y;
  }
  // The coordinate spans the covered columns: 0.25 and 0.75 of the way.
  EXPECT_NEAR(image.At(3, 3)[0], 64, 3);
  EXPECT_NEAR(image.At(4, 3)[0], 191, 3);
  EXPECT_NEAR(image.At(3, 2)[1], 32, 3);
  EXPECT_NEAR(image.At(3, 5)[1], 223, 3);
  EXPECT_TRUE(Cleared(image, 3, 1));
  EXPECT_TRUE(Cleared(image, 3, 6));
}

TEST_F(PointSpriteScale, AtTwoTheSpriteCoversTwiceItsWidthAndItsOwnHeight) {
  const Image image = DrawPoint(2.0);
  for (int x = 0; x < 8; ++x) {
    EXPECT_FALSE(Cleared(image, x, 3)) << x;
    EXPECT_TRUE(Cleared(image, x, 1)) << x;
    EXPECT_TRUE(Cleared(image, x, 6)) << x;
  }
  EXPECT_NEAR(image.At(0, 3)[0], 16, 3);
  EXPECT_NEAR(image.At(7, 3)[0], 239, 3);
  EXPECT_NEAR(image.At(0, 2)[1], 32, 3);
  EXPECT_NEAR(image.At(0, 5)[1], 223, 3);
}

}  // namespace
}  // namespace rex::graphics::testing
