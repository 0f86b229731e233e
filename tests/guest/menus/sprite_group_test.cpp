// The sprite group (type 11): its four parts from sub-tables, the five
// events that light a part or copy its template into the pool, the decay
// of a lit part and the draw that grows a part by its activation.
#include <cmath>
#include <cstring>

#include "game/guest/screens/sprite_elements.h"
#include "game/guest/ui/ui_sprites.h"
#include "tests/guest/menus/menus_fixture.h"

namespace zt::guest::testing {
namespace {

using ui::SpriteGroupElement;

class SpriteGroupTest : public MenusTest {
 protected:
  // A group at (100, 50) of 40 x 20 whose parts' templates are live.
  uint32_t Group() {
    const uint32_t e = Create(ui::kSpriteGroupElementType);
    SpriteGroupElement* g = As<SpriteGroupElement>(e);
    g->base.position = {100.0f, 50.0f, 0.0f};
    g->base.size = {40.0f, 20.0f, 0.0f};
    g->trigger = -1;
    for (uint32_t k = 0; k < ui::kSpriteGroupParts; ++k) {
      g->parts[k].sprite.life = 1.0f;
      g->parts[k].sprite.position = {10.0f * float(k), 0.0f, 0.0f};
    }
    return e;
  }
  float Activation(uint32_t e, uint32_t k) { return As<SpriteGroupElement>(e)->parts[k].activation; }
};

TEST_F(SpriteGroupTest, ConfigurationBuildsOnlyThePartsItsTableDescribes) {
  const uint32_t e = Group();
  SpriteGroupElement* g = As<SpriteGroupElement>(e);
  const uint8_t element_colour[4] = {255, 9, 8, 7};
  for (auto& c : g->base.colours) std::memcpy(c, element_colour, 4);
  g->base.uvSets[0] = {1, {}, {{0.0f, 0.0f}, {0.5f, 0.0f}, {0.5f, 0.5f}, {0.0f, 0.5f}}, 7};
  g->parts[0].quad.vertices[0].x = 999.0f;

  Configure(e,
            "{spriteSize = 24, spacing = 10, texture = 5,"
            " part2 = {u = 0.25, v = 0.5, uWidth = 0.5, vHeight = 0.25, colour = '128 1 2 3'}}");
  EXPECT_EQ(int32_t(g->trigger), -1) << "no player key";
  EXPECT_EQ(float(g->parts[0].quad.vertices[0].x), 999.0f) << "parts without a sub-table stay as they were";
  EXPECT_EQ(float(g->parts[2].sprite.position.x), 20.0f);

  const ui::SpriteGroupPart& p = g->parts[1];
  EXPECT_EQ(float(p.position.x), 95.0f);  // the second of four, half a spacing left of the middle
  EXPECT_EQ(float(p.position.y), 50.0f);
  const float cx[4] = {0, 1, 1, 0}, cy[4] = {0, 0, 1, 1};
  for (int k = 0; k < 4; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(float(p.quad.vertices[k].x), 95.0f + 40.0f * cx[k]);
    EXPECT_EQ(float(p.quad.vertices[k].y), 50.0f + 20.0f * cy[k]);
    EXPECT_EQ(float(p.quad.vertices[k].u0), 0.25f + 0.5f * cx[k]);
    EXPECT_EQ(float(p.quad.vertices[k].v0), 0.5f + 0.25f * cy[k]);
    EXPECT_EQ(0, std::memcmp(p.quad.vertices[k].colour, element_colour, 4));
    EXPECT_EQ(p.sprite.startColours[k][0], 128);
    EXPECT_EQ(p.sprite.startColours[k][3], 3);
  }
  EXPECT_EQ(int32_t(p.quad.textures[0]), 5);
  const ui::UiSprite& s = p.sprite;
  EXPECT_EQ(float(s.position.x), 95.0f);
  EXPECT_EQ(float(s.extent.x), 24.0f);
  EXPECT_EQ(float(s.extent.y), 24.0f);
  EXPECT_GT(float(s.life), 0.0f);
  EXPECT_EQ(float(s.totalLife), 0.0f) << "no fade";
  EXPECT_EQ(float(s.scale), 1.0f);
  EXPECT_EQ(uint32_t(s.layers[0].texture), 7u);
  EXPECT_EQ(float(s.layers[0].uv[1][0]), 0.5f);
  // The flag bytes: the first layer on, the second off, a drawn quad.
  EXPECT_EQ(s.layers[0].on, 0xFF);
  EXPECT_EQ(s.layers[1].on, 0);
  EXPECT_EQ(s.style.control, 0);

  Configure(e, "{player = 2}");
  EXPECT_EQ(int32_t(g->trigger), 2);
}

TEST_F(SpriteGroupTest, FourEventsLightTheirPartsAndOneCopiesATemplate) {
  const uint32_t e = Group();
  const struct {
    const image::String* name;
    uint32_t part;
  } lights[] = {{&image::kMissEvent6, 0}, {&image::kMissEvent4, 1}, {&image::kMissEvent0, 3}, {&image::kMissEvent2, 2}};
  for (const auto& c : lights) {
    SCOPED_TRACE(Name(*c.name));
    for (auto& p : As<SpriteGroupElement>(e)->parts) p.activation = 0.0f;
    Event(e, Name(*c.name).c_str(), 17.0f);
    for (uint32_t k = 0; k < ui::kSpriteGroupParts; ++k) EXPECT_EQ(Activation(e, k), k == c.part ? 1.0f : 0.0f);
  }
  Event(e, "SomethingElse", 0.0f);
  EXPECT_EQ(Live(), 0u);

  // The copy event: the second value names the part, whatever the first.
  Event(e, Name(image::kMissLaneEvent).c_str(), -3.0f, 2.9f);
  ASSERT_EQ(Live(), 1u);
  EXPECT_EQ(0, std::memcmp(S(Sprite(0)), &As<SpriteGroupElement>(e)->parts[2].sprite, sizeof(ui::UiSprite)));
  // Part 4 and beyond name no part of the element: no sprite is taken.
  S(Sprite(1))->scale = 7.0f;
  for (float part : {4.0f, 200.0f, 255.9f}) Event(e, Name(image::kMissLaneEvent).c_str(), 0.0f, part);
  EXPECT_EQ(Live(), 1u);
  EXPECT_EQ(float(S(Sprite(1))->scale), 7.0f);
}

// A copy of a configured template: a quad of the element's texture window
// in the part's one colour all its life, drawn until its life runs out.
TEST_F(SpriteGroupTest, ACopiedTemplateDrawsInItsOneColourUntilItsLifeRunsOut) {
  const uint32_t e = Group();
  SpriteGroupElement* g = As<SpriteGroupElement>(e);
  g->base.uvSets[0] = {0, {}, {{0.0f, 0.0f}, {0.5f, 0.0f}, {0.5f, 0.5f}, {0.0f, 0.5f}}, 7};
  // A template left by an earlier description, with a fade and a second layer.
  g->parts[0].sprite.layers[1].on = 1;
  g->parts[0].sprite.style.control = 1;
  for (auto& c : g->parts[0].sprite.endColours) c[0] = 0;
  Configure(e, "{spriteSize = 24, part1 = {colour = '200 10 20 30'}}");
  Event(e, Name(image::kMissLaneEvent).c_str(), 0.0f, 0.0f);
  ASSERT_EQ(Live(), 1u);
  const float life = float(S(Sprite(0))->life);
  ASSERT_GT(life, 0.0f);

  const uint8_t colour[4] = {200, 10, 20, 30};
  for (float at : {0.0f, 0.5f * life, 0.9f * life}) {
    SCOPED_TRACE(at);
    S(Sprite(0))->life = life - at;
    l()->count = 0;
    ui::DrawUiSprite(ctx(), Sprite(0));
    ASSERT_EQ(uint32_t(l()->count), 1u);
    const ui::UiQuad& q = Queued(0);
    EXPECT_EQ(q.style.control & ui::kQuadKindMask, ui::kQuadKindDraw);
    EXPECT_EQ(int32_t(q.textures[0]), 7);
    for (int k = 0; k < 4; ++k) {
      EXPECT_EQ(0, std::memcmp(q.vertices[k].colour, colour, 4)) << k;
      EXPECT_EQ(float(q.vertices[k].u0), k == 1 || k == 2 ? 0.5f : 0.0f) << k;
    }
  }
  ui::UpdateUiSprite(ctx(), Sprite(0), life);
  l()->count = 0;
  ui::DrawUiSprite(ctx(), Sprite(0));
  EXPECT_EQ(uint32_t(l()->count), 0u);
}

TEST_F(SpriteGroupTest, ATriggerIdFiltersTheEventsAndAFullPoolTakesNoCopy) {
  const uint32_t e = Group();
  As<SpriteGroupElement>(e)->trigger = 1;
  Event(e, Name(image::kMissEvent6).c_str(), 2.0f);
  EXPECT_EQ(Activation(e, 0), 0.0f);
  Event(e, Name(image::kMissEvent6).c_str(), 1.0f);
  EXPECT_EQ(Activation(e, 0), 1.0f);

  for (uint32_t i = 0; i < ui::kUiSpriteCount; ++i) S(Sprite(i))->life = 5.0f;
  Event(e, Name(image::kMissLaneEvent).c_str(), 1.0f, 0.0f);
  EXPECT_EQ(float(S(Sprite(0))->position.x), 0.0f) << "no live sprite was overwritten";
  EXPECT_EQ(float(S(Sprite(0))->life), 5.0f);
}

TEST_F(SpriteGroupTest, DecayBringsEachActivationTowardsZeroKeepingItsSign) {
  const uint32_t e = Group();
  const float start[4] = {1.0f, 0.5f, 0.0f, -1.0f};
  for (uint32_t k = 0; k < 4; ++k) As<SpriteGroupElement>(e)->parts[k].activation = start[k];
  Update(e, 0.0f);
  for (uint32_t k = 0; k < 4; ++k) EXPECT_EQ(Activation(e, k), start[k]) << "dt 0";
  float previous[4];
  std::copy(start, start + 4, previous);
  for (int frame = 0; frame < 60; ++frame) {
    Update(e, 1.0f / 30.0f);
    for (uint32_t k = 0; k < 4; ++k) {
      const float a = Activation(e, k);
      EXPECT_LE(std::fabs(a), std::fabs(previous[k])) << k;
      EXPECT_FALSE(std::signbit(a) != std::signbit(start[k]) && a != 0.0f) << k;
      previous[k] = a;
    }
  }
  EXPECT_LT(std::fabs(Activation(e, 0)), 0.01f);
  EXPECT_GT(Activation(e, 0), 0.0f);
}

TEST_F(SpriteGroupTest, TheDrawQueuesTheFourPartsGrownByTheirActivation) {
  const uint32_t e = Group();
  SpriteGroupElement* g = As<SpriteGroupElement>(e);
  g->base.anchor = 4;  // the centre
  for (uint32_t k = 0; k < 4; ++k) g->parts[k].position = {10.0f * float(k), 5.0f, 0.0f};
  g->parts[1].activation = 1.0f;  // grown by one and a half
  Draw(e);
  ASSERT_EQ(uint32_t(l()->count), 4u);
  const float cx[4] = {-0.5f, 0.5f, 0.5f, -0.5f}, cy[4] = {-0.5f, -0.5f, 0.5f, 0.5f};
  for (uint32_t k = 0; k < 4; ++k) {
    const float s = k == 1 ? 1.5f : 1.0f;
    for (int j = 0; j < 4; ++j) {
      EXPECT_FLOAT_EQ(float(Queued(k).vertices[j].x), 10.0f * float(k) + s * 40.0f * cx[j]) << k << " " << j;
      EXPECT_FLOAT_EQ(float(Queued(k).vertices[j].y), 5.0f + s * 20.0f * cy[j]) << k << " " << j;
    }
  }
}

}  // namespace
}  // namespace zt::guest::testing
