#pragma once
// The object module's storage over its owner's allocation callbacks: a bump
// arena of chunks of at least 12248 bytes that can take back its last
// block, a block pool of fixed-size slots with an embedded free list, and a
// circular doubly linked list with a sentinel whose nodes come from such a
// pool. Every failed check is reported on channel 0; an operation that
// would go on through a null address stops after its report.
#include <cstddef>
#include <cstdint>

#include "runtime/rex/memory/be.h"
#include "runtime/rex/ppc/context.h"

namespace zt::guest::objects {

using rex::be;

// The least usable size of an arena chunk, and its header (the previous
// chunk, the chunk's whole size).
inline constexpr uint32_t kModuleArenaChunkMinimum = 12248;
inline constexpr uint32_t kModuleArenaChunkHeader = 8;

struct ModuleArena {
  be<uint32_t> context;       // +0 the ModuleContext whose callback feeds the arena
  be<uint32_t> chunks;        // +4 the newest chunk; each chunk's word +0 is the one before
  be<uint32_t> current;       // +8 next free address in the newest chunk
  be<uint32_t> highWater;     // +12 the highest end address handed out
  be<uint32_t> end;           // +16 first address past the newest chunk
  be<uint32_t> last;          // +20 start of the last block handed out
  be<uint32_t> rewinds;       // +24 last blocks taken back
  be<uint32_t> reuses;        // +28 blocks that started below the high-water mark
  be<uint32_t> rewoundBytes;  // +32
  be<uint32_t> reusedBytes;   // +36 bytes of those blocks that lay below the mark
  uint8_t tracking;           // +40 non-zero: rewinds possible, the counters kept
  uint8_t pad41[3];
};
static_assert(sizeof(ModuleArena) == 44);
static_assert(offsetof(ModuleArena, current) == 8);
static_assert(offsetof(ModuleArena, highWater) == 12);
static_assert(offsetof(ModuleArena, last) == 20);
static_assert(offsetof(ModuleArena, reusedBytes) == 36);
static_assert(offsetof(ModuleArena, tracking) == 40);

// The header of a pool chunk. Its data block holds slot count + 1 slots;
// slot 0's first word heads the free list, each free slot's first word
// names the next.
struct ModulePoolChunk {
  be<uint32_t> allocate;   // +0 allocate(user, size) -> address or 0
  be<uint32_t> free;       // +4 free(user, address)
  be<uint32_t> user;       // +8
  be<uint32_t> data;       // +12
  be<uint32_t> slotSize;   // +16 a multiple of 8
  be<uint32_t> slotCount;  // +20
  be<uint32_t> freeSlots;  // +24
  be<uint32_t> next;       // +28 the chunk added after this one
};
static_assert(sizeof(ModulePoolChunk) == 32);
static_assert(offsetof(ModulePoolChunk, data) == 12);
static_assert(offsetof(ModulePoolChunk, freeSlots) == 24);
static_assert(offsetof(ModulePoolChunk, next) == 28);

struct ModuleListNode {
  be<uint32_t> pool;      // +0 the pool it came from
  be<uint32_t> previous;  // +4
  be<uint32_t> next;      // +8
  be<uint32_t> value;     // +12
};
static_assert(sizeof(ModuleListNode) == 16);

// A list: its node pool, its sentinel (first node = sentinel's next, last
// = sentinel's previous) and the count of linked nodes.
struct ModuleList {
  be<uint32_t> pool;        // +0 a ModulePoolChunk of 16-byte slots
  ModuleListNode sentinel;  // +4
  be<uint32_t> count;       // +20
};
static_assert(sizeof(ModuleList) == 24);
static_assert(offsetof(ModuleList, sentinel) == 4);
static_assert(offsetof(ModuleList, count) == 20);

// The owner's set-up: an arena over `context` without a chunk; a list over
// `pool`, empty (the sentinel's links point to itself).
void ModuleArenaInit(rex::PPCContext& ctx, uint32_t arena, uint32_t context, bool tracking);
void ModuleListInit(rex::PPCContext& ctx, uint32_t list, uint32_t pool);

// A 4-aligned block of `size` bytes (rounded up to 4); 0 when no chunk can
// be had (reported).
uint32_t ModuleArenaAlloc(rex::PPCContext& ctx, uint32_t arena, uint32_t size);
// Adds a chunk for `size` bytes; false when the callback gave none.
bool ModuleArenaGrow(rex::PPCContext& ctx, uint32_t arena, uint32_t size);
// Takes `address` back when it is the last block and tracking is on.
void ModuleArenaFreeLast(rex::PPCContext& ctx, uint32_t arena, uint32_t address);

// A pool chunk of `count` slots of `size` bytes (rounded up to 8), or 0.
uint32_t ModulePoolCreateChunk(rex::PPCContext& ctx, uint32_t count, uint32_t size, uint32_t allocate, uint32_t free,
                               uint32_t user);
// A slot of the first chunk from `pool` on with one free, growing the pool
// by a chunk when none has; 0 (reported) when it cannot, or when the pool's
// chunks have no slots.
uint32_t ModulePoolAlloc(rex::PPCContext& ctx, uint32_t pool);

// A node of `pool` with cleared links, or 0 (reported).
uint32_t ModuleListNewNode(rex::PPCContext& ctx, uint32_t pool);
// Links the unlinked `node` just in front of the linked `at`; false when a
// null node, a null `at` or an unlinked `at` leaves nothing linked.
bool ModuleListLinkBefore(rex::PPCContext& ctx, uint32_t at, uint32_t node);
// Links `node` at the end of `list`, counting it when it was linked.
void ModuleListAppendNode(rex::PPCContext& ctx, uint32_t list, uint32_t node);
// A new node holding `value` at the end of `list`, or 0 (reported).
uint32_t ModuleListPushBack(rex::PPCContext& ctx, uint32_t list, uint32_t value);

}  // namespace zt::guest::objects
