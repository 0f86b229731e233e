// The interface sprites: the pool's allocation, the update's delay, motion,
// growth and life, the drawing's fade and corners, and the anchor points.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "game/guest/ui/ui_sprites.h"
#include "tests/guest/ui/ui_render_fixture.h"

namespace zt::guest::testing {
namespace {

// Fixture whose constructor sets up the sprite pool, so each test begins with no live sprite.
// Sprites are passed around as guest addresses, and S gives a view through which a test reads and
// writes the one at an address.
class UiSpritesTest : public UiRenderTest {
 protected:
  UiSpritesTest() { ui::UiSpritePoolInit(ctx(), holder()); }
  // The pool is reached in two steps: this value is the address of a word, and that word holds the
  // address of the sprite array.
  uint32_t holder() const { return image::Read(image::kUiSpritePoolGlobal); }
  ui::UiSprite* S(uint32_t sprite) const { return memory().View<ui::UiSprite>(sprite); }
  // A live sprite at (x, y) of extent 20 x 10 on layer 0's texture 1.
  uint32_t Live(float x, float y, float life, float total) {
    // Allocation does not reserve the sprite. It stays free until its life is set above zero, so
    // the life must be written before the next allocation or both calls return the same address.
    const uint32_t s = ui::AllocUiSprite(ctx(), holder());
    EXPECT_NE(s, 0u);
    S(s)->position = {x, y, 0.0f};
    S(s)->velocity = {0.0f, 0.0f, 0.0f};
    S(s)->acceleration = {0.0f, 0.0f, 0.0f};
    S(s)->extent = {20.0f, 10.0f, 1.0f};
    S(s)->life = life;
    S(s)->totalLife = total;
    S(s)->layers[0].texture = 1;
    // Fading from all 0xFF to all 0x00 makes each drawn colour byte show directly how much of the
    // life is left.
    for (auto& c : S(s)->startColours) std::fill(c, c + 4, 0xFF);
    for (auto& c : S(s)->endColours) std::fill(c, c + 4, 0x00);
    return s;
  }
  const ui::UiQuad& Drawn(uint32_t i) const { return memory().View<ui::UiQuad>(l()->quads)[i]; }
  // Packs the bytes in memory order, the first one highest, so the result does not depend on the
  // host's byte order.
  uint32_t Colour(const ui::UiQuadVertex& v) const {
    return uint32_t(v.colour[0]) << 24 | v.colour[1] << 16 | v.colour[2] << 8 | v.colour[3];
  }
};

TEST_F(UiSpritesTest, PoolAllocatesPreparedFreeSpritesUntilAllAreLive) {
  const uint32_t array = memory().Read<uint32_t>(holder());
  ASSERT_NE(array, 0u);
  const ui::UiSprite* first = memory().View<ui::UiSprite>(array);
  EXPECT_EQ(float(first->life), 0.0f);
  EXPECT_EQ(first->startColours[0][0], 0xDA);
  EXPECT_EQ(first->endColours[0][3], 0xED);

  // Leaves a stale scale in the free slot, to show that allocation resets it to 1.
  S(array)->scale = 7.0f;
  S(array)->life = std::numeric_limits<float>::quiet_NaN();  // counts as free
  EXPECT_EQ(ui::AllocUiSprite(ctx(), holder()), array);
  EXPECT_EQ(float(S(array)->scale), 1.0f);
  EXPECT_EQ(S(array)->layers[0].on, 1);
  EXPECT_EQ(S(array)->layers[1].on, 0);
  // The allocation above left the life not positive, so the first pass gets slot 0 again. Setting
  // the life is what makes the next call move on by one sprite.
  for (uint32_t i = 0; i < ui::kUiSpriteCount; ++i) {
    const uint32_t s = ui::AllocUiSprite(ctx(), holder());
    ASSERT_EQ(s, array + i * sizeof(ui::UiSprite)) << i;
    S(s)->life = 1.0f;
  }
  EXPECT_EQ(ui::AllocUiSprite(ctx(), holder()), 0u) << "the 257th";
  ui::ClearUiSprites(ctx(), holder());
  ui::UpdateUiSprites(ctx(), holder(), 0.1f);
  ui::DrawUiSprites(ctx(), holder());
  EXPECT_EQ(uint32_t(l()->count), 0u) << "cleared sprites are neither updated nor drawn";
  EXPECT_EQ(ui::AllocUiSprite(ctx(), holder()), array);
}

TEST_F(UiSpritesTest, DelayedSpriteIsDrawnUnmovedThenMovesAndAges) {
  const uint32_t s = Live(100.0f, 50.0f, 2.0f, 0.0f);
  S(s)->delay = 0.5f;
  S(s)->velocity = {10.0f, 0.0f, 0.0f};
  S(s)->acceleration = {0.0f, 4.0f, 0.0f};
  // A step of 0.25 only uses up half of the delay: neither the position nor the life changes, yet
  // the sprite is drawn.
  EXPECT_EQ(ui::UpdateUiSprite(ctx(), s, 0.25f), 1u);
  EXPECT_EQ(float(S(s)->position.x), 100.0f);
  EXPECT_EQ(float(S(s)->life), 2.0f);
  ui::DrawUiSprites(ctx(), holder());
  ASSERT_EQ(uint32_t(l()->count), 1u);
  // Corners at position + (corner - (0.5, 0.5, 0)) x extent.
  const float xs[4] = {90, 110, 110, 90}, ys[4] = {45, 45, 55, 55};
  // Corners run (0,0), (1,0), (1,1), (0,1). Corner 0 is at x = 100 - 0.5 x 20 = 90 and y = 50 -
  // 0.5 x 10 = 45.
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(float(Drawn(0).vertices[k].x), xs[k]) << k;
    EXPECT_EQ(float(Drawn(0).vertices[k].y), ys[k]) << k;
    EXPECT_EQ(Colour(Drawn(0).vertices[k]), 0xFFFFFFFFu) << "no fade without a total life";
  }
  EXPECT_EQ(int32_t(Drawn(0).textures[0]), 1);

  // The step that ends the delay counts in full, not just the part beyond the 0.25 left: x = 100 +
  // 10 x 0.5 = 105, the y velocity is 4 x 0.5 = 2 and the life 2 - 0.5 = 1.5.
  EXPECT_EQ(ui::UpdateUiSprite(ctx(), s, 0.5f), 1u);
  EXPECT_EQ(float(S(s)->position.x), 105.0f);
  EXPECT_EQ(float(S(s)->velocity.y), 2.0f);
  EXPECT_EQ(float(S(s)->life), 1.5f);
  // The step that takes the life from 1.5 past zero still returns 1; the next call finds it spent
  // and returns 0.
  EXPECT_EQ(ui::UpdateUiSprite(ctx(), s, 2.0f), 1u);
  EXPECT_EQ(ui::UpdateUiSprite(ctx(), s, 0.1f), 0u) << "its life ran out";
}

TEST_F(UiSpritesTest, FadeByLifeOverTotalLife) {
  struct Case {
    float life, total;
    uint32_t colour;
  };
  // A life of 1 out of 4 gives 255 x 0.25 = 63.75, cut to 0x3F. A life above the total is held at
  // full colour, and a total of zero means no fade instead of a division by zero.
  for (const Case c : {Case{1.0f, 4.0f, 0x3F3F3F3F}, Case{4.0f, 4.0f, 0xFFFFFFFF}, Case{8.0f, 4.0f, 0xFFFFFFFF},
                       Case{0.5f, 0.0f, 0xFFFFFFFF}}) {
    SCOPED_TRACE(c.life);
    ui::ClearUiSprites(ctx(), holder());
    l()->count = 0;
    Live(0, 0, c.life, c.total);
    ui::DrawUiSprites(ctx(), holder());
    ASSERT_EQ(uint32_t(l()->count), 1u);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(Colour(Drawn(0).vertices[k]), c.colour);
  }
}

TEST_F(UiSpritesTest, GrowthStopsAtZeroAndZeroGrowthLeavesTheScale) {
  const uint32_t shrinking = Live(0, 0, 5.0f, 0.0f);
  // From scale 1, the first step gives 1 - 4 x 0.125 = 0.5. The second would give 0.5 - 4 x 0.5 =
  // -1.5 and is held at 0.
  S(shrinking)->growth = -4.0f;
  ui::UpdateUiSprite(ctx(), shrinking, 0.125f);
  EXPECT_EQ(float(S(shrinking)->scale), 0.5f);
  ui::UpdateUiSprite(ctx(), shrinking, 0.5f);
  EXPECT_EQ(float(S(shrinking)->scale), 0.0f);
  const uint32_t still = Live(0, 0, 5.0f, 0.0f);
  S(still)->scale = 0.3f;
  ui::UpdateUiSprite(ctx(), still, 0.5f);
  EXPECT_EQ(float(S(still)->scale), 0.3f);
  // A scaled sprite is drawn about its anchor: half the extent each way.
  S(still)->scale = 2.0f;
  // Ends the first sprite's life so that the second one is the only quad drawn.
  S(shrinking)->life = 0.0f;
  ui::DrawUiSprites(ctx(), holder());
  ASSERT_EQ(uint32_t(l()->count), 1u);
  // With the position at the origin and scale 2, corner 0 has x = -0.5 x 20 x 2 = -20 and corner 2
  // has y = 0.5 x 10 x 2 = 10.
  EXPECT_EQ(float(Drawn(0).vertices[0].x), -20.0f);
  EXPECT_EQ(float(Drawn(0).vertices[2].y), 10.0f);
}

// A sprite turned about two axes: its matrix takes the x, then the y turn
// with the matrix library's product, so a corner turns about y first, then
// about x. The other order would put corner 0 at (105, 50, 10).
TEST_F(UiSpritesTest, ASpriteTurnedAboutTwoAxesTurnsAboutYThenX) {
  const uint32_t s = Live(100.0f, 50.0f, 5.0f, 0.0f);
  const float q = float(M_PI / 2);
  S(s)->rotation = {q, q, 0.0f};
  ui::DrawUiSprites(ctx(), holder());
  ASSERT_EQ(uint32_t(l()->count), 1u);
  // Corner 0 at (-10, -5, 0) from the anchor: y turns it to (0, -5, 10),
  // x then to (0, 10, 5); corner 2 lies opposite.
  const float expected[2][3] = {{100.0f, 60.0f, 5.0f}, {100.0f, 40.0f, -5.0f}};
  for (int i = 0; i < 2; ++i) {
    const ui::UiQuadVertex& v = Drawn(0).vertices[2 * i];
    // Compared with a tolerance because the float nearest to a quarter turn does not have a cosine
    // of exactly zero.
    EXPECT_NEAR(float(v.x), expected[i][0], 1e-4f) << i;
    EXPECT_NEAR(float(v.y), expected[i][1], 1e-4f) << i;
    EXPECT_NEAR(float(v.z), expected[i][2], 1e-4f) << i;
  }
}

TEST_F(UiSpritesTest, AnchorPointsAndAnIndexOutOfRange) {
  struct Case {
    int32_t n;
    scene::Vec3 point;
  };
  // The valid cases fit a grid of three by three: x is (n mod 3) / 2 and y is (n / 3) / 2 with the
  // division cut, so 5 gives (1, 0.5). Both 9 and -1 fall outside and give the origin.
  for (const Case c : {Case{0, {0, 0, 0}}, Case{4, {0.5f, 0.5f, 0}}, Case{8, {1, 1, 0}}, Case{5, {1, 0.5f, 0}},
                       Case{9, {0, 0, 0}}, Case{-1, {0, 0, 0}}}) {
    SCOPED_TRACE(c.n);
    const uint32_t at = ui::EmitSpriteQuad(ctx(), 0, c.n);
    // Even for an index out of range the result is an address inside the table, so a caller can
    // read a point from it.
    EXPECT_GE(at, image::Read(image::kUiAnchorTable));
    EXPECT_LT(at, image::Read(image::kUiAnchorTable) + image::kUiAnchorTable.size);
    EXPECT_EQ(scene::LoadVector(memory(), at), c.point);
  }
  EXPECT_EQ(memory().Read<uint32_t>(image::Read(image::kUiAnchorTableBuilt)) & 1, 1u);
}

}  // namespace
}  // namespace zt::guest::testing
