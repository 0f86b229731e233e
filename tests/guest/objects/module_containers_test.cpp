// The arena-based array and hash set: growth, insertion and removal,
// rehashing from one bucket, duplicate keys, and an arena that has no more.
#include "game/guest/objects/module_containers.h"

#include <vector>

#include "game/guest/objects/module_arena.h"
#include "tests/guest/objects/object_fixture.h"

namespace zt::guest::testing {
namespace {

using namespace objects;

// Checks the array and the hash set that live in a module arena by comparing their records,
// contents and addresses after the calls. An array keeps its words in an arena block that calls
// may replace, so the data address has to be fetched again after them. A set masks a key's hash to
// choose a bucket, and a bucket in use is itself such an array of keys. The fixture's hash is the
// key's low byte and its comparison returns 0 for a match, so the tests can pick buckets by their
// keys.
class ObjectModuleContainers : public ObjectModuleTest {
 protected:
  void SetUp() override {
    InstallSinks();
    arena = Arena(NewContext());
    Record(kHash, "hash", [](rex::PPCContext& c) { c.r[3] = uint32_t(c.r[3]) & 0xFF; });
    Record(kCompare, "compare", [](rex::PPCContext& c) { c.r[3] = uint32_t(c.r[3]) == uint32_t(c.r[4]) ? 0u : 1u; });
  }
  uint32_t NewArray(std::initializer_list<uint32_t> words) {
    const uint32_t array = ModuleArrayCreate(ctx(), arena);
    for (uint32_t w : words) {
      // Asking for the slot at the count appends: the count goes up by one and the new slot's
      // address comes back. The word must be written before the next call, which may move the data
      // and leave this address stale.
      memory().Write<uint32_t>(ModuleArrayAt(ctx(), array, memory().View<ModuleArray>(array)->count), w);
    }
    return array;
  }
  std::vector<uint32_t> Words(uint32_t array) const {
    const ModuleArray* a = memory().View<ModuleArray>(array);
    std::vector<uint32_t> w;
    for (uint32_t i = 0; i < a->count; ++i) w.push_back(memory().Read<uint32_t>(a->data + 4 * i));
    return w;
  }
  const ModuleArray& A(uint32_t array) const { return *memory().View<ModuleArray>(array); }
  uint32_t NewSet(uint32_t buckets) { return ModuleHashSetCreate(ctx(), arena, buckets, kCompare, kHash); }
  std::vector<uint32_t> BucketWords(uint32_t set, uint32_t i) const {
    const ModuleHashSet* s = memory().View<ModuleHashSet>(set);
    // A bucket word of 0 means that the bucket has no array yet; otherwise it is the address of an
    // array of keys.
    const uint32_t bucket = memory().Read<uint32_t>(s->buckets + 4 * i);
    return bucket == 0 ? std::vector<uint32_t>{} : Words(bucket);
  }
  uint32_t arena = 0;
};

TEST_F(ObjectModuleContainers, ArraysGrowByDoublingAndMoveOnEveryAt) {
  // Makes the arena take its first chunk, since current is 0 before that and would not show where
  // the next record goes.
  ModuleArenaAlloc(ctx(), arena, 4);
  const uint32_t record = memory().View<ModuleArena>(arena)->current;  // where the next record starts
  const uint32_t array = ModuleArrayCreate(ctx(), arena);
  EXPECT_EQ(memory().Read<uint32_t>(record), arena);  // the owner word
  EXPECT_EQ(array, record + 4);
  EXPECT_EQ(A(array).capacity, 2u);
  EXPECT_EQ(A(array).count, 0u);
  const uint32_t first = A(array).data;
  const uint32_t slot = ModuleArrayAt(ctx(), array, 5);
  // Index 5 needs six slots, so the capacity doubles from 2 to 4 to 8. The count goes straight to
  // 6, and the slot lies 5 * 4 = 20 bytes into the data.
  EXPECT_EQ(A(array).capacity, 8u);
  EXPECT_EQ(A(array).count, 6u);
  EXPECT_EQ(slot, A(array).data + 20);
  EXPECT_NE(A(array).data, first);

  const uint32_t two = NewArray({10, 11});
  const uint32_t before = A(two).data;
  memory().Write<uint32_t>(ModuleArrayAt(ctx(), two, 2), 12);
  EXPECT_EQ(A(two).capacity, 4u);
  EXPECT_EQ(Words(two), (std::vector<uint32_t>{10, 11, 12}));
  EXPECT_NE(A(two).data, before);
  // Within the capacity the array still moves to a fresh block.
  const uint32_t moved = A(two).data;
  ModuleArrayAt(ctx(), two, 0);
  EXPECT_NE(A(two).data, moved);
  EXPECT_EQ(Words(two), (std::vector<uint32_t>{10, 11, 12}));
}

TEST_F(ObjectModuleContainers, InsertionAndRemoval) {
  struct Case {
    std::vector<uint32_t> start;
    uint32_t index;
    std::vector<uint32_t> after;  // 0 for a slot never written
  };
  const Case inserts[] = {
      {{1}, 0, {0, 1}},        // within the capacity
      {{1, 2}, 0, {0, 1, 2}},  // with growth
      {{1, 2, 3}, 1, {1, 0, 2, 3}},
      {{1, 2}, 2, {1, 2, 0}},
  };
  for (const Case& c : inserts) {
    const uint32_t array = NewArray({});
    for (uint32_t w : c.start) memory().Write<uint32_t>(ModuleArrayAt(ctx(), array, A(array).count), w);
    // Words from the index on move up by one and the new slot reads 0, so inserting at 0 into {1}
    // gives {0, 1} and not {1, 1}. An index equal to the count appends.
    const uint32_t slot = ModuleArrayInsertAt(ctx(), array, c.index);
    EXPECT_EQ(slot, A(array).data + 4 * c.index);
    EXPECT_EQ(Words(array), c.after) << c.index;
    EXPECT_GE(A(array).capacity, A(array).count);
  }
  // Beyond the count: the count is first raised to the index.
  const uint32_t beyond = NewArray({1, 2});
  // The count is raised from 2 to 5 and then to 6 by the insertion itself, which takes the
  // capacity from 2 to 8.
  ModuleArrayInsertAt(ctx(), beyond, 5);
  EXPECT_EQ(A(beyond).count, 6u);
  EXPECT_EQ(A(beyond).capacity, 8u);
  EXPECT_EQ(memory().Read<uint32_t>(A(beyond).data + 20), 0u);
  EXPECT_EQ(Words(beyond)[0], 1u);

  const uint32_t array = NewArray({1, 2, 3});
  ModuleArrayRemoveAt(ctx(), array, 3);  // at the count: nothing
  EXPECT_EQ(Words(array), (std::vector<uint32_t>{1, 2, 3}));
  ModuleArrayRemoveAt(ctx(), array, 0);
  EXPECT_EQ(Words(array), (std::vector<uint32_t>{2, 3}));
  ModuleArrayRemoveAt(ctx(), array, 1);
  EXPECT_EQ(Words(array), (std::vector<uint32_t>{2}));
}

TEST_F(ObjectModuleContainers, AnArenaWithoutRoomLeavesTheArrayAsItWas) {
  const uint32_t array = NewArray({1, 2});
  // A copy, because a reference into guest memory would follow any change made below and the
  // comparisons would prove nothing.
  const ModuleArray before = A(array);
  // Fill the chunk, then refuse the next.
  const ModuleArena* a = memory().View<ModuleArena>(arena);
  // Takes exactly what is left of the chunk, so the next block needs a new one. Both calls below
  // have to allocate: index 4 lies beyond the capacity of 2, and an insertion into two full slots
  // needs a third.
  ModuleArenaAlloc(ctx(), arena, a->end - a->current);
  allocations_left = 0;
  EXPECT_EQ(ModuleArrayAt(ctx(), array, 4), 0u);
  EXPECT_EQ(ModuleArrayInsertAt(ctx(), array, 0), 0u);
  EXPECT_EQ(A(array).count, before.count);
  EXPECT_EQ(A(array).capacity, before.capacity);
  EXPECT_EQ(A(array).data, before.data);
  EXPECT_EQ(Words(array), (std::vector<uint32_t>{1, 2}));
  // An index no block can hold.
  allocations_left = -1;
  // The count for this index would be 0xFFFFFFFF + 1, which wraps to 0 in 32 bits, so it must be
  // refused even though the allocator is willing again.
  EXPECT_EQ(ModuleArrayAt(ctx(), array, 0xFFFFFFFF), 0u);
  EXPECT_EQ(A(array).count, 2u);
}

TEST_F(ObjectModuleContainers, ASetIsMadeOnlyWithAPowerOfTwoBuckets) {
  const uint32_t set = NewSet(8);
  ASSERT_NE(set, 0u);
  const ModuleHashSet s = *memory().View<ModuleHashSet>(set);
  EXPECT_EQ(s.bucketCount, 8u);
  EXPECT_EQ(s.arena, arena);
  for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(memory().Read<uint32_t>(s.buckets + 4 * i), 0u);
  // Any other count would mask a hash past the bucket table.
  for (uint32_t buckets : {0u, 3u, 6u, 0x80000001u}) {
    SCOPED_TRACE(buckets);
    printed.clear();
    const uint32_t current = memory().View<ModuleArena>(arena)->current;
    EXPECT_EQ(NewSet(buckets), 0u);
    EXPECT_EQ(Reports().size(), 1u);
    // A bad count is refused before anything is taken from the arena, so a failed creation uses up
    // no space.
    EXPECT_EQ(memory().View<ModuleArena>(arena)->current, current);
  }
}

TEST_F(ObjectModuleContainers, ASetOfOneBucketRehashesOnItsSecondInsertion) {
  const uint32_t set = NewSet(1);
  ModuleHashSetInsert(ctx(), set, 0x10);
  EXPECT_EQ(memory().View<ModuleHashSet>(set)->bucketCount, 1u);
  // This insertion doubles the set to two buckets and spreads the keys anew: 0x10 & 1 is 0 and
  // 0x21 & 1 is 1. Moving a key is not counted as inserting it, so insertions is 2 afterwards.
  ModuleHashSetInsert(ctx(), set, 0x21);
  const ModuleHashSet* s = memory().View<ModuleHashSet>(set);
  EXPECT_EQ(s->bucketCount, 2u);
  EXPECT_EQ(s->insertions, 2u);
  EXPECT_EQ(BucketWords(set, 0), std::vector<uint32_t>{0x10});
  EXPECT_EQ(BucketWords(set, 1), std::vector<uint32_t>{0x21});
  // More keys: every one lies in the bucket its hash selects.
  for (uint32_t k = 0x30; k < 0x50; ++k) ModuleHashSetInsert(ctx(), set, k);
  const uint32_t n = memory().View<ModuleHashSet>(set)->bucketCount;
  uint32_t total = 0;
  for (uint32_t i = 0; i < n; ++i) {
    const std::vector<uint32_t> words = BucketWords(set, i);
    for (uint32_t w : words) EXPECT_EQ((w & 0xFF) & (n - 1), i) << w;
    total += uint32_t(words.size());
  }
  // The 2 keys from before plus the 32 from 0x30 to 0x4F: rehashing has neither lost nor doubled
  // one.
  EXPECT_EQ(total, 34u);
  for (uint32_t k : {0x10u, 0x21u, 0x30u, 0x4Fu}) EXPECT_EQ(ModuleHashSetFind(ctx(), set, k), k);
  EXPECT_EQ(ModuleHashSetFind(ctx(), set, 0x22), 0u);
}

TEST_F(ObjectModuleContainers, DuplicateKeysAreKeptAndRemovedOneAtATime) {
  const uint32_t set = NewSet(8);
  // Keys that match by their low byte: the newest is first in its bucket.
  Record(kCompare, "compare",
         [](rex::PPCContext& c) { c.r[3] = (uint32_t(c.r[3]) & 0xFF) == (uint32_t(c.r[4]) & 0xFF) ? 0u : 1u; });
  ModuleHashSetInsert(ctx(), set, 0x105);
  ModuleHashSetInsert(ctx(), set, 0x205);
  EXPECT_EQ(BucketWords(set, 5), (std::vector<uint32_t>{0x205, 0x105}));
  // Find returns the stored key and not the one asked for, so 5 yields 0x205, the first match in
  // bucket 5.
  EXPECT_EQ(ModuleHashSetFind(ctx(), set, 0x5), 0x205u);
  ModuleHashSetRemove(ctx(), set, 0x5);
  EXPECT_EQ(ModuleHashSetFind(ctx(), set, 0x5), 0x105u);
  // A removal does not lower insertions, so it cannot be used as the number of keys held.
  EXPECT_EQ(memory().View<ModuleHashSet>(set)->insertions, 2u);
  ModuleHashSetRemove(ctx(), set, 0x5);
  EXPECT_EQ(ModuleHashSetFind(ctx(), set, 0x5), 0u);
  ModuleHashSetRemove(ctx(), set, 0x6);  // none: nothing
  EXPECT_EQ(ModuleHashSetFind(ctx(), set, 0x6), 0u);
}

TEST_F(ObjectModuleContainers, ASetWhoseArenaHasNoMoreKeepsWhatItHolds) {
  const uint32_t set = NewSet(1);
  ModuleHashSetInsert(ctx(), set, 0x10);
  const ModuleArena* a = memory().View<ModuleArena>(arena);
  ModuleArenaAlloc(ctx(), arena, a->end - a->current);
  allocations_left = 0;
  // The bucket has room; the rehash it calls for has none: one bucket stays.
  ModuleHashSetInsert(ctx(), set, 0x21);
  EXPECT_EQ(memory().View<ModuleHashSet>(set)->bucketCount, 1u);
  EXPECT_EQ(memory().View<ModuleHashSet>(set)->insertions, 2u);
  EXPECT_EQ(BucketWords(set, 0), (std::vector<uint32_t>{0x21, 0x10}));
  // A full bucket that cannot grow takes nothing.
  ModuleHashSetInsert(ctx(), set, 0x32);
  EXPECT_EQ(memory().View<ModuleHashSet>(set)->insertions, 2u);
  EXPECT_EQ(BucketWords(set, 0), (std::vector<uint32_t>{0x21, 0x10}));
  for (uint32_t k : {0x10u, 0x21u}) EXPECT_EQ(ModuleHashSetFind(ctx(), set, k), k);
  EXPECT_EQ(ModuleHashSetFind(ctx(), set, 0x32), 0u);
}

}  // namespace
}  // namespace zt::guest::testing
