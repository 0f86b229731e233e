/*
 * Checks the growable record arrays, the six burst light slots and the queue of rocket points kept
 * in a scene record. The arrays share one header of data, count and capacity; an append grows a
 * full array through a resize, which may move the storage, so data has to be read again after it.
 * Burst lights sit inside the scene record itself and never move, and a seventh light takes over
 * an existing slot. The array tests use bare 12-byte headers, while the light and queue tests work
 * on a whole scene block.
 */
#include "game/guest/scene/scene_state.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "game/guest/core/guest_call.h"
#include "game/guest/render/render_services.h"
#include "tests/guest/scene/scene_fixture.h"

namespace zt::guest::scene {
namespace {

class SceneStateOps : public testing::SceneTest {
 protected:
  // Puts the 64-byte resize in the function table, so that a call through its guest entry address
  // finds it.
  SceneStateOps() { RegisterEntry<&render::ResizeArray64>(env().functions(), image::kResizeArray64Entry); }
  RecordArray* Array(uint32_t a) { return memory().View<RecordArray>(a); }
  uint32_t Scene() { return Block(kSceneStateSize); }
};

TEST_F(SceneStateOps, FullArraysGrowToTwiceCapacityPlusOneKeepingTheirRecords) {
  uint32_t array = Block(12), record = Block(24);
  std::vector<int32_t> capacities;
  for (uint32_t i = 0; i < 9; ++i) {
    memory().Write<uint32_t>(record, i);
    // The record's first and last words are both marked, so a copy that stops short of 24 bytes is
    // noticed.
    memory().Write<uint32_t>(record + 20, 100 + i);
    AppendRecord24(ctx(), array, record);
    if (capacities.empty() || capacities.back() != Array(array)->capacity) capacities.push_back(Array(array)->capacity);
  }
  // Each growth is 2 x capacity + 1: 0 gives 1, then 3, 7 and 15. Nine records need the fourth
  // growth, as 7 is too few.
  EXPECT_EQ(capacities, (std::vector<int32_t>{1, 3, 7, 15}));
  ASSERT_EQ(Array(array)->count, 9);
  for (uint32_t i = 0; i < 9; ++i) {
    EXPECT_EQ(memory().Read<uint32_t>(Array(array)->data + 24 * i), i);
    EXPECT_EQ(memory().Read<uint32_t>(Array(array)->data + 24 * i + 20), 100 + i);
  }
}

TEST_F(SceneStateOps, AppendingARecordOfTheFullArrayItselfStoresItsValues) {
  uint32_t array = Block(12), record = Block(64);
  for (uint32_t i = 0; i < 3; ++i) {
    for (uint32_t w = 0; w < 16; ++w) memory().Write<uint32_t>(record + 4 * w, 16 * i + w);
    AppendSprite64(ctx(), array, record);
  }
  ASSERT_EQ(Array(array)->count, Array(array)->capacity);  // 3 of 3
  uint32_t first = Array(array)->data;
  // The source address points into the old storage, so its values must be taken before that block
  // is given up. Slot 1 holds words 16 to 31, which must turn up in the new slot 3.
  AppendSprite64(ctx(), array, first + 64);  // slot 1, inside the storage that moves
  ASSERT_EQ(Array(array)->count, 4);
  ASSERT_NE(Array(array)->data, first);
  for (uint32_t w = 0; w < 16; ++w) EXPECT_EQ(memory().Read<uint32_t>(Array(array)->data + 3 * 64 + 4 * w), 16 + w);
}

TEST_F(SceneStateOps, ResizeFreesOnZeroNeverShrinksAndRefusesTooLarge) {
  uint32_t array = Block(12), record = Block(24);
  for (int i = 0; i < 3; ++i) AppendRecord24(ctx(), array, record);
  uint32_t data = Array(array)->data;
  // A request for 2 when 3 are held counts as success and changes nothing.
  EXPECT_EQ(ResizeArray24(ctx(), array, 2, 3), 1u);
  EXPECT_EQ(Array(array)->data, data);
  EXPECT_EQ(Array(array)->capacity, 3);
  // 0x0AAAAAAB records of 24 bytes come to 2^32 + 8, which a 32-bit size would wrap to 8. The
  // resize returns 0 and keeps the old storage.
  EXPECT_EQ(ResizeArray24(ctx(), array, 0x0AAAAAAB, 3), 0u);
  EXPECT_EQ(Array(array)->data, data);
  EXPECT_EQ(ResizeArray24(ctx(), array, 0, 3), 1u);
  EXPECT_EQ(Array(array)->data, 0u);
  EXPECT_EQ(Array(array)->capacity, 0);
  // Freeing the storage does not reset the count, so a caller that empties an array this way must
  // clear the count itself.
  EXPECT_EQ(Array(array)->count, 3);
}

TEST_F(SceneStateOps, AnAppendThatCannotGrowStoresAndCountsNothing) {
  uint32_t array = Block(12), record = Block(24);
  // The array claims to be full, so the append must grow to 2 x 0x0AAAAAAA + 1 records, whose size
  // is past 32 bits.
  Array(array)->capacity = 0x0AAAAAAA;  // the next growth is too large to allocate
  Array(array)->count = 0x0AAAAAAA;
  AppendRecord24(ctx(), array, record);
  EXPECT_EQ(Array(array)->count, 0x0AAAAAAA);
  EXPECT_EQ(Array(array)->data, 0u);
}

TEST_F(SceneStateOps, BurstLightsFillSixSlotsThenReplaceTheWeakestLowerSlotOnATie) {
  uint32_t scene = Scene();
  uint32_t pos = NewVector({1, 2, 3}), col = NewVector({0.5f, 0.25f, 0.125f});
  for (int i = 0; i < 6; ++i) AddBurstLight(ctx(), scene, pos, col, 4.0f);
  BurstLight* lights = memory().View<BurstLight>(scene + kSceneBurstLights);
  EXPECT_EQ(memory().Read<uint32_t>(scene + kSceneBurstLightCount), 6u);
  EXPECT_FLOAT_EQ(lights[5].fadeRate, 0.25f);
  EXPECT_FLOAT_EQ(lights[5].colour[2], 0.125f);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    std::vector<float> strengths;
    int replaced;
  };
  // The search starts with slot 0 and moves only to a strictly smaller strength. Equal 0.3s
  // therefore pick slot 1 over 3. A NaN never compares as smaller, so it is passed over in slot 1,
  // but in slot 0 nothing compares smaller than it and it is the one replaced.
  for (const Case& c : std::vector<Case>{{{0.9f, 0.3f, 0.8f, 0.3f, 0.7f, 0.6f}, 1},
                                         {{0.9f, nan, 0.8f, 0.7f, 0.2f, 0.6f}, 4},
                                         {{nan, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f}, 0}}) {
    for (int i = 0; i < 6; ++i) lights[i].strength = c.strengths[i];
    uint32_t other = NewVector({7, 8, 9});
    AddBurstLight(ctx(), scene, other, col, 0.0f);
    EXPECT_EQ(memory().Read<uint32_t>(scene + kSceneBurstLightCount), 6u);
    EXPECT_FLOAT_EQ(lights[c.replaced].position[0], 7.0f) << c.replaced;
    EXPECT_FLOAT_EQ(lights[c.replaced].strength, 1.0f);
    // A duration of zero is not refused: the rate is one over it, which is infinite.
    EXPECT_TRUE(std::isinf(float(lights[c.replaced].fadeRate)));  // duration 0
  }
}

// Queueing does not look at the kind; unknown kinds are dropped later, when the sprites are
// spawned.
TEST_F(SceneStateOps, QueuedRocketPointsOfAnyKindAppendInOrder) {
  uint32_t scene = Scene();
  uint32_t pos = NewVector({1.5f, -2.0f, 3.0f});
  SceneQueueRocketPoint(ctx(), scene, 0, pos, 0.5f, 1);
  SceneQueueRocketPoint(ctx(), scene, 2, pos, 4.0f, 20);
  RecordArray* points = Array(scene + kSceneRocketPoints);
  ASSERT_EQ(points->count, 2);
  // The records are looked up only after both appends, since the second one grows the array and
  // may move them.
  SceneRocketPoint* p = memory().View<SceneRocketPoint>(points->data);
  EXPECT_EQ(p[0].kind, 0u);
  EXPECT_FLOAT_EQ(p[0].position[1], -2.0f);
  EXPECT_EQ(p[1].kind, 2u);
  EXPECT_FLOAT_EQ(p[1].spread, 4.0f);
  EXPECT_EQ(p[1].count, 20u);
}

}  // namespace
}  // namespace zt::guest::scene
