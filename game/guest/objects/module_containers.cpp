/*
 * Builds growable word arrays and a chained hash set in guest memory, all drawn from a module
 * arena. An array grows by moving to a larger block, so an element address is good only until the
 * array next relocates. The set holds a power-of-two table of bucket addresses, 0 for a bucket not
 * made yet, each bucket being such an array of keys. Hashing and comparing go through guest
 * functions stored in the set. When the arena has no block, the operation stops and leaves the
 * array or table it was about to replace in use.
 */
#include "game/guest/objects/module_containers.h"

#include <bit>
#include <vector>

#include "game/guest/objects/module_arena.h"
#include "game/guest/objects/module_reporter.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/call.h"

namespace zt::guest::objects {
namespace {

// The most words a block may hold: its bytes, and a chunk for them, stay
// inside 32 bits.
constexpr uint64_t kMostWords = 0x3FFFF000;

// Goes through a host buffer because source and target overlap when InsertAt shifts words up and
// RemoveAt shifts them down.
void MoveWords(const rex::Memory& memory, uint32_t to, uint32_t from, uint32_t words) {
  if (words == 0) return;
  std::vector<uint8_t> bytes(size_t(words) * 4);
  memory.ReadBytes(from, bytes.data(), words * 4);
  memory.WriteBytes(to, bytes.data(), words * 4);
}

// Moves the array's elements to a fresh block of `capacity` words and
// gives the old block back to the arena; false (the array unchanged) when
// the arena has no block.
bool Relocate(rex::PPCContext& ctx, uint32_t array, uint64_t capacity) {
  // CapacityFor may return a value beyond the limit; it is refused here, before the multiplication
  // by 4 could wrap.
  if (capacity > kMostWords) return false;
  const ModuleArray old = *ctx.memory->View<ModuleArray>(array);
  const uint32_t block = ModuleArenaAlloc(ctx, old.arena, uint32_t(capacity) * 4);
  if (block == 0) return false;
  // Only the counted words are copied. An array without a block skips this and simply receives its
  // first one.
  if (old.data != 0u) MoveWords(*ctx.memory, block, old.data, old.count);
  ModuleArray* a = ctx.memory->View<ModuleArray>(array);
  a->data = block;
  a->capacity = uint32_t(capacity);
  if (old.data != 0u) ModuleArenaFreeLast(ctx, old.arena, old.data);
  return true;
}

// The capacity doubled until it is above `index`.
uint64_t CapacityFor(uint32_t capacity, uint64_t index) {
  // Zero starts at 1, as doubling it would never end. Capacity 2 with index 5 goes 2, 4, 8; a
  // capacity already above the index is returned unchanged.
  uint64_t c = capacity == 0 ? 1 : capacity;
  while (c <= index && c <= kMostWords) c *= 2;
  return c;
}

// Masking with the count less one gives an index inside the table only because the bucket count is
// a power of two. The index is passed out for an insert that has to fill an empty entry.
uint32_t Bucket(rex::PPCContext& ctx, uint32_t set, uint32_t key, uint32_t* index = nullptr) {
  const ModuleHashSet s = *ctx.memory->View<ModuleHashSet>(set);
  const uint32_t i = rex::Call<uint32_t>(ctx, s.hash, key) & (s.bucketCount - 1);
  if (index != nullptr) *index = i;
  return ctx.memory->Read<uint32_t>(s.buckets + 4 * i);
}

// The position in `bucket` of its first element that matches `key`, or -1.
int64_t FindInBucket(rex::PPCContext& ctx, uint32_t set, uint32_t bucket, uint32_t key) {
  if (bucket == 0) return -1;
  const uint32_t compare = ctx.memory->View<ModuleHashSet>(set)->compare;
  for (uint32_t i = 0; i < ctx.memory->View<ModuleArray>(bucket)->count; ++i) {
    const uint32_t element = ctx.memory->Read<uint32_t>(ctx.memory->View<ModuleArray>(bucket)->data + 4 * i);
    // The compare function answers 0 for a match, with the stored element as its first argument.
    if (rex::Call<uint32_t>(ctx, compare, element, key) == 0) return i;
  }
  return -1;
}

}  // namespace

void ModuleArrayInit(rex::PPCContext& ctx, uint32_t array, uint32_t arena) {
  const uint32_t block = ModuleArenaAlloc(ctx, arena, 8);
  ModuleArray* a = ctx.memory->View<ModuleArray>(array);
  a->capacity = 2;
  a->count = 0;
  a->data = block;  // 0 when the arena had none: the first growth makes one
  a->arena = arena;
}

uint32_t ModuleArrayCreate(rex::PPCContext& ctx, uint32_t arena) {
  // The arena's address sits in front of the array, so the returned address lies inside the block,
  // not at its start.
  const uint32_t record = ModuleArenaAlloc(ctx, arena, kModuleOwnerWordSize + sizeof(ModuleArray));
  if (record == 0) return 0;
  ctx.memory->Write<uint32_t>(record, arena);
  const uint32_t array = record + kModuleOwnerWordSize;
  ModuleArrayInit(ctx, array, arena);
  return array;
}

uint32_t ModuleArrayAt(rex::PPCContext& ctx, uint32_t array, uint32_t index) {
  const ModuleArray a = *ctx.memory->View<ModuleArray>(array);
  // Relocates on every call, even when the capacity suffices, so addresses from earlier calls go
  // stale. An array without a block gets one here too.
  if (!Relocate(ctx, array, CapacityFor(a.capacity, index))) return 0;
  ModuleArray* grown = ctx.memory->View<ModuleArray>(array);
  if (uint64_t(index) + 1 > a.count) grown->count = index + 1;
  return grown->data + 4 * index;
}

uint32_t ModuleArrayInsertAt(rex::PPCContext& ctx, uint32_t array, uint32_t index) {
  const ModuleArray a = *ctx.memory->View<ModuleArray>(array);
  // An index past the end stretches the array: count 3 and index 5 give a new count of 6 and move
  // nothing. With index 1, two words move up and the count becomes 4.
  const uint64_t count = index > a.count ? uint64_t(index) : uint64_t(a.count);
  if (a.capacity < count + 1 || a.data == 0u) {
    if (!Relocate(ctx, array, CapacityFor(a.capacity, count))) return 0;
  }
  ModuleArray* grown = ctx.memory->View<ModuleArray>(array);
  const uint32_t data = grown->data;
  grown->count = uint32_t(count + 1);
  MoveWords(*ctx.memory, data + 4 * (index + 1), data + 4 * index, uint32_t(count - index));
  // The opened slot reads 0 until the caller stores its element.
  ctx.memory->Write<uint32_t>(data + 4 * index, 0);
  return data + 4 * index;
}

void ModuleArrayRemoveAt(rex::PPCContext& ctx, uint32_t array, uint32_t index) {
  ModuleArray* a = ctx.memory->View<ModuleArray>(array);
  // An index past the end changes nothing. Otherwise the tail moves down one word, and the
  // capacity stays as it was.
  if (index >= a->count) return;
  const uint32_t count = a->count - 1;
  a->count = count;
  MoveWords(*ctx.memory, a->data + 4 * index, a->data + 4 * (index + 1), count - index);
}

uint32_t ModuleHashSetCreate(rex::PPCContext& ctx, uint32_t arena, uint32_t buckets, uint32_t compare, uint32_t hash) {
  // Zero buckets fail this check as well, since zero has no bit set.
  if (!ModuleCheck(ctx, std::has_single_bit(buckets), "bucket count is a power of two")) return 0;
  const uint32_t set = ModuleArenaAlloc(ctx, arena, sizeof(ModuleHashSet));
  const uint32_t table = set == 0 || buckets > kMostWords ? 0 : ModuleArenaAlloc(ctx, arena, 4 * buckets);
  if (table == 0) return 0;
  // The arena does not clear what it hands out, and a zero entry is what marks a bucket as not
  // made.
  ctx.memory->Fill(table, 0, 4 * buckets);
  *ctx.memory->View<ModuleHashSet>(set) = {buckets, 0, table, compare, hash, arena};
  return set;
}

// Returns the stored element, which need only match the key under the compare function; 0 means no
// match.
uint32_t ModuleHashSetFind(rex::PPCContext& ctx, uint32_t set, uint32_t key) {
  const uint32_t bucket = Bucket(ctx, set, key);
  const int64_t i = FindInBucket(ctx, set, bucket, key);
  if (i < 0) return 0;
  return ctx.memory->Read<uint32_t>(ctx.memory->View<ModuleArray>(bucket)->data + 4 * uint32_t(i));
}

void ModuleHashSetInsert(rex::PPCContext& ctx, uint32_t set, uint32_t key) {
  uint32_t index = 0;
  uint32_t bucket = Bucket(ctx, set, key, &index);
  if (bucket == 0) {
    bucket = ModuleArrayCreate(ctx, ctx.memory->View<ModuleHashSet>(set)->arena);
    if (bucket == 0) return;
    ctx.memory->Write<uint32_t>(ctx.memory->View<ModuleHashSet>(set)->buckets + 4 * index, bucket);
  }
  // New keys go to the front without a search for an equal one, so a key inserted twice is held
  // twice.
  const uint32_t slot = ModuleArrayInsertAt(ctx, bucket, 0);
  if (slot == 0) return;
  ctx.memory->Write<uint32_t>(slot, key);
  // The trigger is the length of this one bucket, not the total: with 4 buckets, a fifth key in
  // the same one doubles the table. The key is already stored, so it stays in the set even if the
  // rehash fails.
  if (ctx.memory->View<ModuleArray>(bucket)->count > ctx.memory->View<ModuleHashSet>(set)->bucketCount) {
    ModuleHashSetRehash(ctx, set);
  }
  ModuleHashSet* s = ctx.memory->View<ModuleHashSet>(set);
  // Counts completed insertions; removal does not lower it, so it is not the number of keys held.
  s->insertions = s->insertions + 1;
}

void ModuleHashSetRehash(rex::PPCContext& ctx, uint32_t set) {
  const ModuleHashSet s = *ctx.memory->View<ModuleHashSet>(set);
  const uint64_t n = s.bucketCount;
  if (2 * n > kMostWords) return;
  const uint32_t table = ModuleArenaAlloc(ctx, s.arena, uint32_t(8 * n));
  if (table == 0) return;
  ctx.memory->Fill(table, 0, uint32_t(8 * n));
  // The wider mask adds one bit, so keys of bucket i go to i or i + n. With n = 4, hash 13 leaves
  // bucket 1 for 13 & 7 = 5.
  const uint32_t mask = uint32_t(2 * n - 1);
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t old = ctx.memory->Read<uint32_t>(s.buckets + 4 * i);
    if (old == 0) continue;
    const uint32_t low = ModuleArrayCreate(ctx, s.arena);
    const uint32_t high = low == 0 ? 0 : ModuleArrayCreate(ctx, s.arena);
    // Leaving early is harmless to lookups: the set still names its old table, whose buckets have
    // only been read.
    if (high == 0) return;
    // Taken from last to first and appended, so the order inside a bucket is reversed.
    for (uint32_t k = ctx.memory->View<ModuleArray>(old)->count; k-- > 0;) {
      const uint32_t element = ctx.memory->Read<uint32_t>(ctx.memory->View<ModuleArray>(old)->data + 4 * k);
      const uint32_t target = (rex::Call<uint32_t>(ctx, s.hash, element) & mask) == i ? low : high;
      const uint32_t slot = ModuleArrayAt(ctx, target, ctx.memory->View<ModuleArray>(target)->count);
      if (slot == 0) return;
      ctx.memory->Write<uint32_t>(slot, element);
    }
    ctx.memory->Write<uint32_t>(table + 4 * i, low);
    ctx.memory->Write<uint32_t>(table + 4 * (i + uint32_t(n)), high);
  }
  ModuleHashSet* grown = ctx.memory->View<ModuleHashSet>(set);
  // Count and table change together, only after every bucket is split, because the mask is derived
  // from the count.
  grown->bucketCount = uint32_t(2 * n);
  grown->buckets = table;
}

// Removes only the first match; a further equal key stays. An emptied bucket keeps its array for
// later inserts.
void ModuleHashSetRemove(rex::PPCContext& ctx, uint32_t set, uint32_t key) {
  const uint32_t bucket = Bucket(ctx, set, key);
  const int64_t i = FindInBucket(ctx, set, bucket, key);
  if (i >= 0) ModuleArrayRemoveAt(ctx, bucket, uint32_t(i));
}

}  // namespace zt::guest::objects
