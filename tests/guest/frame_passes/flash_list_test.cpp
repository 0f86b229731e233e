// The burst flash list: init, the replacement of a full list, ageing with
// clamped time and swap-removal, and the drawn quads.
#include <cmath>
#include <vector>

#include "console/gfx/gfx.h"
#include "game/guest/core/game.h"
#include "game/guest/render/flash_list.h"
#include "runtime/rex/memory/memory.h"
#include "tests/guest/frame_passes/render_fixture.h"

namespace zt::guest::testing {
namespace {

using render::Flash;
using render::FlashList;

// Each test starts with an empty list that has room for eight flashes. F finds the array through
// the address stored in the list and checks no bounds. Set fills a slot but leaves count and clock
// alone, so a test that places flashes by hand must also write the count.
class FlashListTest : public RenderTest {
 protected:
  FlashListTest() {
    list = Block(sizeof(FlashList));
    render::FlashListInit(ctx(), list, 8);
  }
  FlashList& L() { return *memory().View<FlashList>(list); }
  Flash& F(uint32_t i) { return memory().View<Flash>(L().flashes)[i]; }
  void Set(uint32_t i, float x, float life, float rate) { F(i) = Flash{x, 0.0f, life, rate}; }

  uint32_t list = 0;
};

TEST_F(FlashListTest, InitAndReset) {
  EXPECT_NE(L().flashes, 0u);
  EXPECT_EQ(L().capacity, 8u);
  EXPECT_EQ(L().count, 0u);
  EXPECT_EQ(float(L().clock), 0.0f);
  render::FlashListAdd(ctx(), list, 0.5f, -0.25f, 4.0f);
  EXPECT_EQ(L().count, 1u);
  EXPECT_EQ(float(F(0).x), 0.5f);
  EXPECT_EQ(float(F(0).y), -0.25f);
  EXPECT_EQ(float(F(0).life), 1.0f);
  // The rate is the reciprocal of the duration passed in: 1 / 4 = 0.25, so a life of 1 drains to
  // zero in four units of the clock.
  EXPECT_EQ(float(F(0).rate), 0.25f);
  // Reset also moves the clock, so the next update measures its step from 12.5 and not from the
  // old time.
  render::FlashListReset(ctx(), list, 12.5f);
  EXPECT_EQ(L().count, 0u);
  EXPECT_EQ(float(L().clock), 12.5f);
  // A list without room (an empty record) keeps nothing and writes nothing.
  const uint32_t empty = Block(sizeof(FlashList));
  render::FlashListAdd(ctx(), empty, 0.5f, 0.5f, 1.0f);
  render::FlashListUpdate(ctx(), empty, 1.0f);
  EXPECT_EQ(memory().View<FlashList>(empty)->count, 0u);
}

TEST_F(FlashListTest, AFullListReplacesTheFlashWithTheLeastTimeLeft) {
  struct Case {
    const char* what;
    float lives[8];
    uint32_t replaced;
  };
  const Case cases[] = {
      {"least at 5", {1, 0.9f, 0.8f, 0.7f, 0.6f, 0.1f, 0.5f, 0.4f}, 5},
      {"a tie takes the first", {0.3f, 0.9f, 0.3f, 0.7f, 0.6f, 0.5f, 0.5f, 0.4f}, 0},
      {"tie after the first", {0.9f, 0.2f, 0.8f, 0.2f, 0.6f, 0.5f, 0.5f, 0.4f}, 1},
  };
  for (const Case& c : cases) {
    L().count = 8;
    // With a rate of 1 the time left equals the life. Each x holds its slot number, so the 42
    // shows which slot was overwritten. The slots are refilled for every case because the case
    // before has replaced one.
    for (uint32_t i = 0; i < 8; ++i) Set(i, float(i), c.lives[i], 1.0f);
    render::FlashListAdd(ctx(), list, 42.0f, 1.0f, 2.0f);
    EXPECT_EQ(L().count, 8u) << c.what;
    for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(float(F(i).x), i == c.replaced ? 42.0f : float(i)) << c.what << " " << i;
  }
  // Remaining time is life / rate: a long life that drains fast goes first.
  for (uint32_t i = 0; i < 8; ++i) Set(i, float(i), 1.0f, 1.0f);
  // Slot 6 has the same life as the rest but only 1 / 10 = 0.1 left against their 1.0.
  Set(6, 6.0f, 1.0f, 10.0f);
  render::FlashListAdd(ctx(), list, 42.0f, 1.0f, 2.0f);
  EXPECT_EQ(float(F(6).x), 42.0f);
}

TEST_F(FlashListTest, UpdateAgesRemovesAndNeverRunsBackwards) {
  render::FlashListReset(ctx(), list, 10.0f);
  L().count = 3;
  Set(0, 0.0f, 1.0f, 1.0f);
  Set(1, 1.0f, 0.25f, 1.0f);  // runs out in this update
  Set(2, 2.0f, 0.75f, 0.5f);
  // The step is 0.5. Slot 0 goes from 1 to 0.5, slot 1 from 0.25 to below zero, and the third
  // flash from 0.75 to 0.75 - 0.5 * 0.5 = 0.5. Had the swap skipped it, it would still be at 0.75;
  // aged twice, it would be at 0.25.
  render::FlashListUpdate(ctx(), list, 10.5f);
  ASSERT_EQ(L().count, 2u);
  EXPECT_EQ(float(F(0).life), 0.5f);
  EXPECT_EQ(float(F(1).x), 2.0f) << "the last flash moved into the freed slot";
  EXPECT_EQ(float(F(1).life), 0.5f) << "and was aged exactly once";
  // Time going back ages nothing but is kept.
  render::FlashListUpdate(ctx(), list, 3.0f);
  // The step would be 3 - 10.5 = -7.5 and is clamped to zero. Keeping the earlier time matters:
  // the next update at 3.5 then ages by 0.5, where a clock left at 10.5 would freeze the flashes
  // until time caught up.
  EXPECT_EQ(float(L().clock), 3.0f);
  EXPECT_EQ(float(F(0).life), 0.5f);
  EXPECT_EQ(float(F(1).life), 0.5f);
  // A life of exactly zero stays for another frame.
  render::FlashListUpdate(ctx(), list, 3.5f);
  EXPECT_EQ(L().count, 2u);
  EXPECT_EQ(float(F(0).life), 0.0f);
  // One sixteenth more takes slot 0 below zero, so it is removed and the other flash moves down
  // into it. These times are exact in binary, which is why the lives can be compared for equality.
  render::FlashListUpdate(ctx(), list, 3.5625f);
  EXPECT_EQ(L().count, 1u);
  EXPECT_EQ(float(F(0).x), 2.0f);
  // The ageing is one fused multiply-subtract.
  Set(0, 0.0f, 0.1f, 3.0f);
  render::FlashListUpdate(ctx(), list, 3.5625f + 0.01f);
  // The step is worked out from the same rounded floats as in the update, since the sum less
  // 3.5625 is not exactly 0.01f.
  const float dt = (3.5625f + 0.01f) - 3.5625f;
  EXPECT_EQ(float(F(0).life), std::fma(-3.0f, dt, 0.1f));
}

TEST_F(FlashListTest, DrawWritesAGrowingQuadPerFlash) {
  // Nothing live: nothing bound, nothing drawn.
  render::DrawFlashList(ctx(), list);
  EXPECT_TRUE(Calls().empty());

  core::Game* g = memory().View<core::Game>(game());
  g->transforms[3].m[0][0] = 0.5f;  // S
  g->transforms[3].m[1][1] = 2.0f;  // T
  L().count = 2;
  F(0) = Flash{0.5f, -0.5f, 1.0f, 1.0f};   // fresh: size 0
  F(1) = Flash{-0.25f, 0.25f, 0.5f, 1.0f};  // half spent
  console::GfxSetRenderTarget(ctx(), device(), 0, targets().flashSurface);
  render::DrawFlashList(ctx(), list);
  EXPECT_EQ(ShaderSetsBound(), (std::vector<uint32_t>{23}));
  const console::RecordedFrame f = Present();
  ASSERT_EQ(f.draws.size(), 1u);
  // Four vertices for each flash, with both flashes in a single draw.
  EXPECT_EQ(f.draws[0].draw.count, 8u);
  const float k = image::Read(memory(), image::kFlashSize);
  // The half height grows with the spent part of the life: (1 - 0.5) * k. The half width is that
  // times S / T = 0.5 / 2, so here h = 0.5k and w = 0.125k.
  const float h = 0.5f * k, w = h * 0.5f / 2.0f;
  // Five floats a vertex: x, y, the two texture coordinates and the life. The corners run (0,0),
  // (0,1), (1,1), (1,0). The fresh flash has all four at its centre, as its size is zero.
  const std::vector<float> expected = {
      0.5f, -0.5f, 0, 0, 1, 0.5f, -0.5f, 0, 1, 1, 0.5f, -0.5f, 1, 1, 1, 0.5f, -0.5f, 1, 0, 1,
      -0.25f - w, 0.25f - h, 0, 0, 0.5f, -0.25f - w, 0.25f + h, 0, 1, 0.5f,
      -0.25f + w, 0.25f + h, 1, 1, 0.5f, -0.25f + w, 0.25f - h, 1, 0, 0.5f,
  };
  EXPECT_EQ(VertexFloats(f.draws[0]), expected);
}

}  // namespace
}  // namespace zt::guest::testing
