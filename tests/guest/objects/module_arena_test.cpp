// The arena's chunks, rewinds and counters; the pool's chunks and free
// list; the list's links; and what each does when its callback gives
// nothing.
#include "game/guest/objects/module_arena.h"

#include "game/guest/objects/module_context.h"
#include "tests/guest/objects/object_fixture.h"

namespace zt::guest::testing {
namespace {

using namespace objects;

// Drives the arena, pool and list by direct calls over a recorded allocator, and checks returned
// addresses, record fields, requested sizes and reports. The arena cuts blocks from chunks it
// requests, a pool hands out slots from its own data block, and a list takes its nodes from a
// pool. The fixture makes a new context for each test and uses the arena in it. Setting
// allocations_left limits how many requests still succeed: 0 refuses the next one and -1 lifts the
// limit.
class ObjectModuleArena : public ObjectModuleTest {
 protected:
  void SetUp() override {
    InstallSinks();
    context = NewContext();
    arena = Arena(context);
  }
  const ModuleArena& A() const { return *memory().View<ModuleArena>(arena); }
  uint32_t NewList(uint32_t slots) {
    const uint32_t pool = ModulePoolCreateChunk(ctx(), slots, sizeof(ModuleListNode), kAllocate, kFree, kOwnerUser);
    const uint32_t list = Block(sizeof(ModuleList));
    ModuleListInit(ctx(), list, pool);
    return list;
  }
  uint32_t context = 0;
  uint32_t arena = 0;
};

TEST_F(ObjectModuleArena, BlocksAreRoundedToFourAndChunksAreAtLeastTheMinimum) {
  const uint32_t first = ModuleArenaAlloc(ctx(), arena, 100);
  ASSERT_EQ(allocations, std::vector<uint32_t>{12256});
  const uint32_t chunk = A().chunks;
  // A chunk begins with two words, the link to the chunk before and its full size, so blocks start
  // 8 bytes in and 12248 of the 12256 bytes are left for them.
  EXPECT_EQ(first, chunk + 8);
  EXPECT_EQ(memory().Read<uint32_t>(chunk), 0u);
  EXPECT_EQ(memory().Read<uint32_t>(chunk + 4), 12256u);
  EXPECT_EQ(A().end, chunk + 12256);

  const uint32_t block = ModuleArenaAlloc(ctx(), arena, 5);
  EXPECT_EQ(block, first + 100);
  EXPECT_EQ(block % 4, 0u);
  // 5 bytes are rounded up to 8, which keeps the next block on a multiple of four.
  EXPECT_EQ(A().current, block + 8);

  // A full chunk: a large block gets a chunk of its own size.
  ModuleArenaAlloc(ctx(), arena, A().end - A().current);
  // 20000 plus the 8-byte header is 20008, above the minimum, so exactly that is requested.
  const uint32_t large = ModuleArenaAlloc(ctx(), arena, 20000);
  EXPECT_EQ(allocations, (std::vector<uint32_t>{12256, 20008}));
  EXPECT_EQ(large, A().chunks + 8);
  EXPECT_EQ(memory().Read<uint32_t>(A().chunks), chunk);  // chained to the one before
  EXPECT_TRUE(Reports().empty());
}

TEST_F(ObjectModuleArena, ANullChunkGivesNothingAndIsReported) {
  allocations_left = 0;
  EXPECT_EQ(ModuleArenaAlloc(ctx(), arena, 16), 0u);
  EXPECT_EQ(Reports().size(), 1u);
  EXPECT_EQ(A().current, 0u);
  EXPECT_EQ(A().last, 0u);
  allocations_left = -1;
  EXPECT_NE(ModuleArenaAlloc(ctx(), arena, 16), 0u);
}

TEST_F(ObjectModuleArena, FreeLastRewindsOnlyWithTracking) {
  const uint32_t a = ModuleArenaAlloc(ctx(), arena, 24);
  memory().Fill(a, 0xAB, 24);
  ModuleArenaFreeLast(ctx(), arena, a);
  EXPECT_EQ(A().current, a);
  EXPECT_EQ(A().rewinds, 1u);
  EXPECT_EQ(A().rewoundBytes, 24u);
  EXPECT_EQ(A().last, a);
  // The rewind clears the freed bytes, so old contents do not show through when the same address
  // is handed out again.
  for (uint32_t i = 0; i < 24; ++i) EXPECT_EQ(memory().Read<uint8_t>(a + i), 0) << i;

  EXPECT_EQ(ModuleArenaAlloc(ctx(), arena, 24), a);  // again, below the mark
  EXPECT_EQ(A().reuses, 1u);
  EXPECT_EQ(A().reusedBytes, 24u);
  // Partly below the mark: only the part below counts.
  ModuleArenaFreeLast(ctx(), arena, a);
  ModuleArenaAlloc(ctx(), arena, 40);
  EXPECT_EQ(A().reuses, 2u);
  // The first reuse gave 24 bytes. Of these 40, the 24 below the old mark at a + 24 count as well,
  // which makes 48; the other 16 are new and raise the mark to a + 40.
  EXPECT_EQ(A().reusedBytes, 48u);
  EXPECT_EQ(A().highWater, a + 40);

  // Not the last block, or tracking off: nothing changes.
  const uint32_t b = ModuleArenaAlloc(ctx(), arena, 8);
  ModuleArenaFreeLast(ctx(), arena, a);
  EXPECT_EQ(A().current, b + 8);
  memory().View<ModuleArena>(arena)->tracking = 0;
  // Lets the last check tell an untouched block from one cleared by a rewind.
  memory().Write<uint32_t>(b, 5);
  ModuleArenaFreeLast(ctx(), arena, b);
  EXPECT_EQ(A().current, b + 8);
  EXPECT_EQ(A().rewinds, 2u);
  EXPECT_EQ(memory().Read<uint32_t>(b), 5u);
}

TEST_F(ObjectModuleArena, APoolHandsOutItsSlotsInOrderAndGrowsByAChunk) {
  const uint32_t pool = ModulePoolCreateChunk(ctx(), 4, 12, kAllocate, kFree, kOwnerUser);
  // 32 bytes are for the chunk's header and 80 for its data: a 12-byte slot takes 16, and 80 is
  // room for five. The first 16 bytes are not handed out, so the four slots lie at data + 16 to
  // data + 64.
  EXPECT_EQ(allocations, (std::vector<uint32_t>{32, 80}));
  const ModulePoolChunk chunk = *memory().View<ModulePoolChunk>(pool);
  EXPECT_EQ(chunk.slotSize, 16u);
  EXPECT_EQ(chunk.freeSlots, 4u);
  for (uint32_t i = 1; i <= 4; ++i) EXPECT_EQ(ModulePoolAlloc(ctx(), pool), chunk.data + 16 * i) << i;
  EXPECT_EQ(memory().View<ModulePoolChunk>(pool)->freeSlots, 0u);

  const uint32_t fifth = ModulePoolAlloc(ctx(), pool);
  EXPECT_EQ(allocations, (std::vector<uint32_t>{32, 80, 32, 80}));
  const uint32_t added = memory().View<ModulePoolChunk>(pool)->next;
  ASSERT_NE(added, 0u);
  // The new chunk has the slot count of the full one and hangs from it by next, so callers go on
  // using the first chunk's address as the pool.
  EXPECT_EQ(memory().View<ModulePoolChunk>(added)->slotCount, 4u);
  EXPECT_EQ(fifth, memory().View<ModulePoolChunk>(added)->data + 16);
  EXPECT_TRUE(Reports().empty());
}

TEST_F(ObjectModuleArena, PoolFailures) {
  // No data block: the header goes back.
  allocations_left = 1;
  // The one request allowed goes to the header; the data block is refused, and the header is
  // released through the free callback.
  EXPECT_EQ(ModulePoolCreateChunk(ctx(), 4, 12, kAllocate, kFree, kOwnerUser), 0u);
  EXPECT_EQ(log.count("free"), 1u);
  // A null pool is reported twice; a pool that cannot grow once.
  EXPECT_EQ(ModulePoolAlloc(ctx(), 0), 0u);
  // Nothing was cleared since the failed creation, so a count of 2 also shows that the creation
  // reported nothing.
  EXPECT_EQ(Reports().size(), 2u);
  allocations_left = -1;
  const uint32_t pool = ModulePoolCreateChunk(ctx(), 1, 8, kAllocate, kFree, kOwnerUser);
  EXPECT_NE(ModulePoolAlloc(ctx(), pool), 0u);
  allocations_left = 0;
  EXPECT_EQ(ModulePoolAlloc(ctx(), pool), 0u);
  EXPECT_EQ(Reports().size(), 3u);
}

TEST_F(ObjectModuleArena, APoolWithoutSlotsGivesNothingAndDoesNotGrow) {
  const uint32_t pool = ModulePoolCreateChunk(ctx(), 0, 16, kAllocate, kFree, kOwnerUser);
  ASSERT_NE(pool, 0u);
  const size_t made = allocations.size();
  // A new chunk takes over the slot count of the old one, so growing a pool of 0 slots would add
  // none. Each call gives up with one report instead.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(ModulePoolAlloc(ctx(), pool), 0u);
  EXPECT_EQ(memory().View<ModulePoolChunk>(pool)->next, 0u);
  EXPECT_EQ(allocations.size(), made);
  EXPECT_EQ(Reports().size(), 3u);
}

TEST_F(ObjectModuleArena, PushingIntoAListLinksTheValuesInOrder) {
  const uint32_t list = NewList(4);
  for (uint32_t v : {1u, 2u, 3u}) EXPECT_NE(ModuleListPushBack(ctx(), list, v), 0u);
  const ModuleList l = *memory().View<ModuleList>(list);
  EXPECT_EQ(l.count, 3u);
  std::vector<uint32_t> forward;
  // The list is a ring through a sentinel inside the list record at offset 4, so the walk ends at
  // that address and not at 0.
  for (uint32_t n = l.sentinel.next; n != list + 4; n = memory().View<ModuleListNode>(n)->next) {
    forward.push_back(memory().View<ModuleListNode>(n)->value);
    EXPECT_EQ(memory().View<ModuleListNode>(n)->pool, l.pool);
  }
  EXPECT_EQ(forward, (std::vector<uint32_t>{1, 2, 3}));
  EXPECT_EQ(memory().View<ModuleListNode>(l.sentinel.previous)->value, 3u);
  EXPECT_TRUE(Reports().empty());
}

TEST_F(ObjectModuleArena, ListChecks) {
  const uint32_t list = NewList(4);
  const uint32_t node = ModuleListPushBack(ctx(), list, 9);
  ModuleListAppendNode(ctx(), list, node);  // linked twice
  EXPECT_EQ(Reports().size(), 1u);

  // A null list, a null node or a node the pool could not supply change
  // nothing.
  const uint32_t fresh = NewList(1);
  const ModuleList before = *memory().View<ModuleList>(fresh);
  printed.clear();
  EXPECT_EQ(ModuleListPushBack(ctx(), 0, 1), 0u);
  ModuleListAppendNode(ctx(), fresh, 0);
  ModuleListLinkBefore(ctx(), 0, node);
  EXPECT_EQ(Reports().size(), 3u);
  EXPECT_NE(ModuleListPushBack(ctx(), fresh, 1), 0u);
  allocations_left = 0;
  printed.clear();
  EXPECT_EQ(ModuleListPushBack(ctx(), fresh, 2), 0u);
  EXPECT_EQ(Reports().size(), 3u);  // the pool's, the new node's and the push's
  const ModuleList after = *memory().View<ModuleList>(fresh);
  EXPECT_EQ(after.count, 1u);
  // With a count of 1, equal links mean that both point to the one node, so the failed push left
  // nothing half linked.
  EXPECT_EQ(after.sentinel.next, after.sentinel.previous);
  EXPECT_EQ(before.pool, after.pool);
  // A list whose sentinel was never linked takes nothing and counts nothing.
  const uint32_t unset = Block(sizeof(ModuleList));
  memory().Fill(unset, 0, sizeof(ModuleList));
  // Taken from the first list's pool, which still has free slots; with allocations_left at 0 the
  // used-up pool of fresh could not supply a node.
  const uint32_t loose = ModuleListNewNode(ctx(), memory().View<ModuleList>(list)->pool);
  printed.clear();
  ModuleListAppendNode(ctx(), unset, loose);
  EXPECT_EQ(Reports().size(), 1u);
  EXPECT_EQ(memory().View<ModuleList>(unset)->count, 0u);
  EXPECT_EQ(memory().View<ModuleListNode>(loose)->next, 0u);
  // A null node links nothing and reports nothing.
  printed.clear();
  // Only the node is null here, which passes silently, while the null position further up was
  // reported.
  ModuleListLinkBefore(ctx(), fresh + 4, 0);
  EXPECT_TRUE(printed.empty());
}

}  // namespace
}  // namespace zt::guest::testing
