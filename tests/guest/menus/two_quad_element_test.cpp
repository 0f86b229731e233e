// The two-quad element (type 10): the first quad from the element's
// appearance, the event that switches its texture for a while, the rebuild
// of both quads and their order in the list.
#include <cstring>

#include "game/guest/screens/sprite_elements.h"
#include "tests/guest/menus/menus_fixture.h"

namespace zt::guest::testing {
namespace {

using ui::DoubleQuadElement;

// An element is made, configured from a Lua table text and then driven through events, updates and
// draws, while the tests read its structure directly. D() views the element's own memory, so a
// pointer taken once shows what later calls change.
class TwoQuadElementTest : public MenusTest {
 protected:
  // An element at (100, 50) of 40 x 20 on texture 7, with texture 9 as its
  // second set's; configured from `table`.
  uint32_t Element(const std::string& table) {
    // The appearance has to be in place before Configure at the end, because configuration copies
    // colours, texture coordinates, texture and style from it into the first quad.
    const uint32_t e = Create(ui::kDoubleQuadElementType);
    DoubleQuadElement* d = As<DoubleQuadElement>(e);
    d->base.position = {100.0f, 50.0f, 0.0f};
    d->base.size = {40.0f, 20.0f, 0.0f};
    const uint8_t colour[4] = {255, 1, 2, 3};
    for (auto& c : d->base.colours) std::memcpy(c, colour, 4);
    d->base.uvSets[0] = {1, {}, {{0.0f, 0.0f}, {0.5f, 0.0f}, {0.5f, 0.25f}, {0.0f, 0.25f}}, 7};
    d->base.uvSets[1].texture = 9;
    d->base.textureFlags = 0x2C;
    d->base.textureWords[0] = 0x11111111;
    d->base.textureWords[2] = 0x33333333;
    Configure(e, table);
    return e;
  }
  DoubleQuadElement* D(uint32_t e) { return As<DoubleQuadElement>(e); }
  // The player number travels as the event's first value, and the element compares it with its
  // trigger.
  void Flash(uint32_t e, float player) { Event(e, Name(image::kTwoQuadFlashEvent).c_str(), player); }
};

TEST_F(TwoQuadElementTest, ConfigurationMakesTheFirstQuadFromTheElementsAppearance) {
  const uint32_t e = Element("{}");
  DoubleQuadElement* d = D(e);
  EXPECT_EQ(int32_t(d->trigger), 0) << "no player key";
  EXPECT_EQ(float(d->timer), 0.8f);
  EXPECT_EQ(d->running, 0);
  // The first set's coordinates go into both coordinate pairs of each vertex, so u1 and v1 repeat
  // u0 and v0.
  for (int k = 0; k < 4; ++k) {
    const ui::UiQuadVertex& v = d->first.vertices[k];
    EXPECT_EQ(v.colour[0], 255) << k;
    EXPECT_EQ(v.colour[3], 3) << k;
    EXPECT_EQ(float(v.u0), float(d->base.uvSets[0].uv[k][0])) << k;
    EXPECT_EQ(float(v.v0), float(d->base.uvSets[0].uv[k][1])) << k;
    EXPECT_EQ(float(v.u1), float(v.u0)) << k;
    EXPECT_EQ(float(v.v1), float(v.v0)) << k;
  }
  EXPECT_EQ(int32_t(d->first.textures[0]), 7);
  EXPECT_EQ(int32_t(d->first.textures[1]), 0);
  EXPECT_EQ(d->first.style.control, 0x2C);
  EXPECT_EQ(uint32_t(d->first.style.colours[0]), 0x11111111u);
  EXPECT_EQ(uint32_t(d->first.style.colours[2]), 0x33333333u);
  EXPECT_EQ(int32_t(d->second.textures[0]), 0) << "the second quad is the update's";

  EXPECT_EQ(int32_t(D(Element("{player = 3}"))->trigger), 3);
}

// Name and value must both match: the first event has the right name with player 1, the second the
// right player with another name, and neither starts the timer.
TEST_F(TwoQuadElementTest, TheTriggerEventSwitchesTheTextureAndTheTimerRestoresIt) {
  const uint32_t e = Element("{player = 2}");
  DoubleQuadElement* d = D(e);
  Flash(e, 1.0f);
  Event(e, "NotTheFlash", 2.0f);
  EXPECT_EQ(d->running, 0);
  EXPECT_EQ(int32_t(d->first.textures[0]), 7);

  Flash(e, 2.0f);
  EXPECT_EQ(d->running, 1);
  EXPECT_EQ(float(d->timer), 0.8f);
  EXPECT_EQ(int32_t(d->first.textures[0]), 9);
  // A timer of 0.5 with steps of 0.25 runs out on the second frame.
  d->timer = 0.5f;
  // Halves and quarters are exact in binary, so the timer can be compared for equality: 0.5, 0.25,
  // 0. The update that reaches 0 also clears the running flag and puts texture 7 back.
  Update(e, 0.25f);
  EXPECT_EQ(float(d->timer), 0.25f);
  EXPECT_EQ(int32_t(d->first.textures[0]), 9);
  Update(e, 0.25f);
  EXPECT_EQ(float(d->timer), 0.0f);
  EXPECT_EQ(d->running, 0);
  EXPECT_EQ(int32_t(d->first.textures[0]), 7);
  // Once the running flag is clear the countdown is skipped; otherwise the timer would read -0.25
  // here.
  Update(e, 0.25f);
  EXPECT_EQ(float(d->timer), 0.0f) << "a stopped timer stays";

  // The event starts the timer again while it runs.
  Flash(e, 2.0f);
  // About 0.3 of the 0.8 is left after this step. The next event sets the timer to the full 0.8
  // again and does not add to the remainder.
  Update(e, 0.5f);
  Flash(e, 2.0f);
  EXPECT_EQ(float(d->timer), 0.8f);
}

TEST_F(TwoQuadElementTest, TheRebuildMakesTheGlowCopyAndAClearFlagKeepsBothQuads) {
  const uint32_t e = Element("{}");
  DoubleQuadElement* d = D(e);
  Update(e, 0.0f);  // a new element has every change bit set
  EXPECT_EQ(d->base.changeMask, 0);
  // The corners run round the quad from the position: (100, 50), (140, 50), (140, 70), (100, 70),
  // which is the position plus the size of 40 x 20.
  const float xs[4] = {100, 140, 140, 100}, ys[4] = {50, 50, 70, 70};
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(float(d->first.vertices[k].x), xs[k]) << k;
    EXPECT_EQ(float(d->first.vertices[k].y), ys[k]) << k;
    EXPECT_EQ(float(d->second.vertices[k].x), xs[k]) << k;
    EXPECT_EQ(float(d->second.vertices[k].u0), float(d->first.vertices[k].u0)) << k;
  }
  EXPECT_EQ(int32_t(d->second.textures[0]), 10);
  // 0x2C is 0x20 + 0x0C. The 0x0C stays, and the blend field above it becomes 2 in place of 1,
  // giving 0x40 + 0x0C.
  EXPECT_EQ(d->second.style.control, 0x4C) << "blend mode 2, the rest of the first's control byte";

  // The position is written without setting a change bit. The mask is still 0 from the update
  // above, so the next update must leave both quads at x = 100.
  d->base.position = {0.0f, 0.0f, 0.0f};
  Update(e, 0.1f);
  EXPECT_EQ(float(d->first.vertices[0].x), 100.0f);
  EXPECT_EQ(float(d->second.vertices[0].x), 100.0f);
}

TEST_F(TwoQuadElementTest, TheDrawQueuesTheGlowCopyFirst) {
  const uint32_t e = Element("{}");
  // The update has to come before the draw, because it is what fills the second quad. The list is
  // not emptied between the two draws, so entry 2 is the start of the second pair.
  Update(e, 0.0f);
  Draw(e);
  Draw(e);
  ASSERT_EQ(uint32_t(l()->count), 4u) << "two quads every frame";
  EXPECT_EQ(int32_t(Queued(0).textures[0]), 10);
  EXPECT_EQ(int32_t(Queued(1).textures[0]), 7);
  EXPECT_EQ(int32_t(Queued(2).textures[0]), 10);
}

}  // namespace
}  // namespace zt::guest::testing
