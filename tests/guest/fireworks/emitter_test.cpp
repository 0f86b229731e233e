// Emitters: their defaults, the key list, and the counted references that
// reach every emitter of a tree.
#include <string>

#include "game/guest/fireworks/emitter.h"
#include "game/guest/fireworks/spark_shapes.h"
#include "game/guest/image_data.h"
#include "runtime/rex/memory/heap.h"
#include "tests/guest/fireworks/spark_fixture.h"

namespace zt::guest::testing {
namespace {

using namespace fireworks;

class EmitterTest : public SparkTest {
 protected:
  int32_t Count(uint32_t e) const { return emitter(e)->refCount; }
  bool Alive(uint32_t e) const { return memory().heap().SizeOf(e) != 0; }
  // A shape whose destroy logs "destroy <name>" before the shape's own.
  uint32_t LoggedShape(const std::string& name) {
    uint32_t table = Block(8);
    uint32_t address = 0x83880000u + uint32_t(log.calls().size() + names_++) * 4;
    Record(address, "destroy " + name, [](rex::PPCContext& c) { SparkShapeDestroy(c, uint32_t(c.r[3]), 1); });
    memory().Write<uint32_t>(table, address);
    uint32_t shape = Block(48);
    memory().Write<uint32_t>(shape, table);
    return shape;
  }
  uint32_t names_ = 0;
};

TEST_F(EmitterTest, AFreshEmitterHasItsDefaults) {
  uint32_t e = Block(kEmitterSize);
  memory().Fill(e, 0x5A, kEmitterSize);
  EmitterInit(ctx(), e);
  const Emitter* v = emitter(e);
  EXPECT_EQ(int32_t(v->keys.keyCount), 0);
  EXPECT_EQ(uint32_t(v->shape) | uint32_t(v->flags) | uint32_t(v->child) | uint32_t(v->next) |
                uint32_t(v->currentBlock) | uint32_t(v->texRow),
            0u);
  EXPECT_EQ(Count(e), 0);
  EXPECT_EQ(float(v->gravity), image::Read(memory(), image::kConstGravity));
  for (float f : {float(v->sizeBirth), float(v->amount), float(v->lifeMax), float(v->drag), float(v->spinRate)}) {
    EXPECT_EQ(f, 0.0f);
  }
  EXPECT_EQ(memory().Read<uint8_t>(e + 404), 0x5A);  // unused bytes untouched
}

TEST_F(EmitterTest, KeysAppendUpToEightAndInterpolateByAge) {
  uint32_t e = NewEmitter();
  uint32_t value = Block(16);
  const float values[3] = {1.0f, 0.5f, 0.0f};
  const float durations[3] = {1.0f, 2.0f, 4.0f};
  for (int k = 0; k < 3; ++k) {
    for (uint32_t lane = 0; lane < 4; ++lane) memory().Write<float>(value + 4 * lane, values[k] + float(lane));
    EXPECT_EQ(EmitterAddKey(ctx(), e + kKeyListOffset, value, durations[k]), k + 1);
  }
  const KeyList& keys = emitter(e)->keys;
  EXPECT_EQ(float(keys.keys[2].endTime.v[3]), 7.0f);
  EXPECT_EQ(float(keys.keys[1].invDuration.v[0]), 0.5f);

  struct Case {
    float age;
    float lane0;
  };
  const Case cases[] = {
      {0.0f, 1.0f},   // start of the first segment
      {0.5f, 0.75f},  // half way from key 0 to key 1
      {1.0f, 0.5f},   // exactly at the first end: the next segment
      {2.0f, 0.25f},
      {3.0f, 0.0f},   // end of the last segment searched: the last key
      {9.0f, 0.0f},   // past every end
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.age);
    std::array<float, 4> v = KeyListValue(keys, c.age, 1.0f);
    EXPECT_EQ(v[0], c.lane0);
    EXPECT_EQ(v[3], c.lane0 + 3.0f);
  }
  EXPECT_EQ(KeyListValue(emitter(NewEmitter())->keys, 0.5f, 1.0f), (std::array<float, 4>{1, 1, 1, 1}));

  for (int k = 3; k < 9; ++k) EmitterAddKey(ctx(), e + kKeyListOffset, value, 1.0f);
  EXPECT_EQ(int32_t(emitter(e)->keys.keyCount), 8);
  EXPECT_EQ(EmitterAddKey(ctx(), e + kKeyListOffset, value, 1.0f), 8);
}

TEST_F(EmitterTest, AReferenceCountsOnceOnEveryEmitterOfTheTree) {
  // root -> child (whose next chain is c1 -> c2), root -> next.
  uint32_t root = NewEmitter(), child = NewEmitter(), c1 = NewEmitter(), c2 = NewEmitter(), next = NewEmitter();
  EmitterSetLinks(ctx(), c1, 0, c2);
  EmitterSetLinks(ctx(), child, 0, c1);
  EmitterSetLinks(ctx(), root, child, next);
  EXPECT_EQ(uint32_t(emitter(root)->flags), 3u);
  const int32_t before[] = {Count(root), Count(child), Count(c1), Count(c2), Count(next)};
  EXPECT_EQ(before[0], 0);
  EXPECT_EQ(before[1], 1);
  EXPECT_EQ(before[3], 3);  // held by c1, and through child's and root's links

  uint32_t slot = Block(4);
  EmitterRefInit(ctx(), slot, root);
  const uint32_t all[] = {root, child, c1, c2, next};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Count(all[i]), before[i] + 1) << i;

  EmitterRefSet(ctx(), slot, root);  // its own emitter: nothing changes
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Count(all[i]), before[i] + 1) << i;

  // The last reference goes: the whole tree is released together.
  EmitterRefClear(ctx(), slot);
  for (uint32_t e : all) EXPECT_FALSE(Alive(e));
}

TEST_F(EmitterTest, ReleaseDestroysTheShapeThenDropsNextThenChild) {
  uint32_t root = NewEmitter(), child = NewEmitter(), next = NewEmitter();
  emitter(root)->shape = LoggedShape("root");
  emitter(child)->shape = LoggedShape("child");
  emitter(next)->shape = LoggedShape("next");
  EmitterSetLinks(ctx(), root, child, next);
  uint32_t shared = Block(4);
  EmitterRefInit(ctx(), shared, child);  // the child is held elsewhere too
  uint32_t slot = Block(4);
  EmitterRefInit(ctx(), slot, root);
  EmitterRefClear(ctx(), slot);
  EXPECT_EQ(log.calls(), (std::vector<std::string>{"destroy root", "destroy next"}));
  EXPECT_FALSE(Alive(root));
  EXPECT_TRUE(Alive(child));
  EXPECT_EQ(Count(child), 1);
  EmitterRefClear(ctx(), shared);
  EXPECT_EQ(log.count("destroy child"), 1u);
}

TEST_F(EmitterTest, SetLinksLeavesASlotItIsNotGiven) {
  uint32_t e = NewEmitter(), c = NewEmitter(), x = NewEmitter();
  EmitterSetLinks(ctx(), e, c, 0);
  EmitterSetLinks(ctx(), e, 0, x);
  EXPECT_EQ(uint32_t(emitter(e)->flags), 2u);
  EXPECT_EQ(uint32_t(emitter(e)->child), c);
  EXPECT_EQ(uint32_t(emitter(e)->next), x);
}

}  // namespace
}  // namespace zt::guest::testing
