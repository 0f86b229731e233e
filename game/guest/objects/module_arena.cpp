/*
 * Hands out guest memory in three layers. The arena bumps an address through chunks obtained from
 * its context's callback, and can rewind its newest block. The pool cuts a data block into equal
 * slots chained through their own first words, and adds a chunk when the existing ones are used
 * up. Lists take their nodes from a pool and link them in a ring around a sentinel inside the list
 * record, so linking needs no special case for an empty list. An arena or list must be initialised
 * before its first use.
 */
#include "game/guest/objects/module_arena.h"

#include "game/guest/objects/module_context.h"
#include "game/guest/objects/module_reporter.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/call.h"

namespace zt::guest::objects {

// Zeroed addresses mean no chunk yet: the first non-empty request finds no room and makes the
// arena grow.
void ModuleArenaInit(rex::PPCContext& ctx, uint32_t arena, uint32_t context, bool tracking) {
  ctx.memory->Fill(arena, 0, sizeof(ModuleArena));
  ModuleArena* a = ctx.memory->View<ModuleArena>(arena);
  a->context = context;
  a->tracking = tracking ? 1 : 0;
}

// With both links on the sentinel itself, the first append finds a valid previous node, namely the
// sentinel.
void ModuleListInit(rex::PPCContext& ctx, uint32_t list, uint32_t pool) {
  ctx.memory->Fill(list, 0, sizeof(ModuleList));
  ModuleList* l = ctx.memory->View<ModuleList>(list);
  const uint32_t sentinel = list + offsetof(ModuleList, sentinel);
  l->pool = pool;
  l->sentinel.pool = pool;
  l->sentinel.previous = sentinel;
  l->sentinel.next = sentinel;
}

bool ModuleArenaGrow(rex::PPCContext& ctx, uint32_t arena, uint32_t size) {
  // Small requests share a chunk: 100 bytes still asks the callback for 12248 + 8 = 12256 bytes.
  if (size < kModuleArenaChunkMinimum) size = kModuleArenaChunkMinimum;
  const uint32_t context = ctx.memory->View<ModuleArena>(arena)->context;
  if (!ModuleCheck(ctx, context != 0, "arena has a context")) return false;
  const ModuleContext* c = ctx.memory->View<ModuleContext>(context);
  const uint32_t chunk = rex::Call<uint32_t>(ctx, c->allocate, uint32_t(c->user), size + kModuleArenaChunkHeader);
  if (!ModuleCheck(ctx, chunk != 0, "arena chunk allocated")) return false;
  ModuleArena* a = ctx.memory->View<ModuleArena>(arena);
  // The new chunk becomes the head of the chain, and its header names the one before. Allocation
  // continues only in the new chunk, so space left in the former one is not used.
  ctx.memory->Write<uint32_t>(chunk, a->chunks);
  ctx.memory->Write<uint32_t>(chunk + 4, size + kModuleArenaChunkHeader);
  a->chunks = chunk;
  a->current = chunk + kModuleArenaChunkHeader;
  a->last = chunk + kModuleArenaChunkHeader;
  a->end = chunk + kModuleArenaChunkHeader + size;
  return true;
}

uint32_t ModuleArenaAlloc(rex::PPCContext& ctx, uint32_t arena, uint32_t size) {
  // A size whose chunk would not fit in 32 bits cannot be had.
  if (!ModuleCheck(ctx, size <= 0xFFFFFFFFu - kModuleArenaChunkHeader - 3, "arena block size in range")) return 0;
  // The check above keeps both this rounding and the later header from wrapping: the largest
  // accepted size, 0xFFFFFFF4, becomes 0xFFFFFFFC with its header.
  size = (size + 3) & ~3u;
  {
    const ModuleArena* a = ctx.memory->View<ModuleArena>(arena);
    // Compared in 64 bits, as the current address plus a large size could wrap and seem to fit.
    if (uint64_t(a->end) < uint64_t(a->current) + size && !ModuleArenaGrow(ctx, arena, size)) return 0;
  }
  ModuleArena* a = ctx.memory->View<ModuleArena>(arena);
  const uint32_t start = a->current;
  a->last = start;
  // Only the part below the mark counts as reused. With the mark at 108, a 12-byte block starting
  // at 100 adds 8 bytes and then moves the mark to 112.
  if (a->tracking != 0 && start < a->highWater) {
    a->reuses = a->reuses + 1;
    a->reusedBytes = a->reusedBytes + (start + size < a->highWater ? size : a->highWater - start);
  }
  a->current = start + size;
  if (a->current > a->highWater) a->highWater = a->current;
  return start;
}

void ModuleArenaFreeLast(rex::PPCContext& ctx, uint32_t arena, uint32_t address) {
  ModuleArena* a = ctx.memory->View<ModuleArena>(arena);
  // Only the newest block can go back, since the arena knows no other block's start. `last` is not
  // moved to the block before, so rewinding reaches one block deep.
  if (a->tracking == 0 || address != a->last) return;
  const uint32_t current = a->current;
  // Clears the returned bytes, so that a later block placed here starts from zeros, up to the old
  // end. The high-water mark stays, which is how that block is recognised as reuse.
  if (current > address) ctx.memory->Fill(address, 0, current - address);
  a = ctx.memory->View<ModuleArena>(arena);
  a->rewoundBytes = a->rewoundBytes + (current - address);
  a->current = address;
  a->rewinds = a->rewinds + 1;
}

uint32_t ModulePoolCreateChunk(rex::PPCContext& ctx, uint32_t count, uint32_t size, uint32_t allocate, uint32_t free,
                               uint32_t user) {
  // Computed in 64 bits so that the limit below sees the true size. Two slots of 12 bytes take 16
  // each, and with the head slot the block is 48 bytes.
  const uint64_t slot = (uint64_t(size) + 7) & ~uint64_t(7);
  const uint64_t bytes = (uint64_t(count) + 1) * slot;
  const uint32_t header = rex::Call<uint32_t>(ctx, allocate, user, uint32_t(sizeof(ModulePoolChunk)));
  if (header == 0) return 0;
  ModulePoolChunk* h = ctx.memory->View<ModulePoolChunk>(header);
  h->allocate = allocate;
  h->free = free;
  h->user = user;
  h->slotSize = uint32_t(slot);
  // A data block beyond 32 bits is one the callback cannot give.
  const uint32_t data = bytes > 0xFFFFFFFFu ? 0 : rex::Call<uint32_t>(ctx, allocate, user, uint32_t(bytes));
  if (data == 0) {
    // The header is already allocated at this point, so it is given back when there is no data
    // block.
    if (free != 0) rex::Call(ctx, free, user, header);
    return 0;
  }
  h = ctx.memory->View<ModulePoolChunk>(header);
  h->data = data;
  h->slotCount = count;
  h->freeSlots = count;
  h->next = 0;
  // Links slot 0 to slot 1 and so on. The last slot's link is not set, so freeSlots, not a null
  // link, marks the end of the list.
  for (uint32_t i = 0; i < count; ++i) {
    ctx.memory->Write<uint32_t>(data + i * uint32_t(slot), data + (i + 1) * uint32_t(slot));
  }
  return header;
}

namespace {

// Takes the head of the chunk's free list.
uint32_t TakeSlot(rex::PPCContext& ctx, uint32_t chunk) {
  // The caller must have seen a non-zero freeSlots. The taken slot's first word becomes the new
  // head; the slot is not cleared.
  ModulePoolChunk* c = ctx.memory->View<ModulePoolChunk>(chunk);
  const uint32_t data = c->data;
  const uint32_t slot = ctx.memory->Read<uint32_t>(data);
  ctx.memory->Write<uint32_t>(data, ctx.memory->Read<uint32_t>(slot));
  c->freeSlots = c->freeSlots - 1;
  return slot;
}

}  // namespace

uint32_t ModulePoolAlloc(rex::PPCContext& ctx, uint32_t pool) {
  if (!ModuleCheck(ctx, pool != 0, "pool is not null")) {
    ModuleReportCheck(ctx, "pool slot allocated");
    return 0;
  }
  uint32_t chunk = pool;
  for (;;) {
    const ModulePoolChunk* c = ctx.memory->View<ModulePoolChunk>(chunk);
    if (c->freeSlots != 0u) return TakeSlot(ctx, chunk);
    if (c->next == 0u) break;
    chunk = c->next;
  }
  // The loop ended on the last chunk, whose slot count, slot size and callbacks the new chunk
  // inherits. It is linked only once it exists, so a failed growth leaves the chain as it was.
  const ModulePoolChunk last = *ctx.memory->View<ModulePoolChunk>(chunk);
  // A pool of chunks without slots would link another empty chunk on
  // every request.
  if (!ModuleCheck(ctx, last.slotCount != 0u, "pool has slots")) return 0;
  const uint32_t added = ModulePoolCreateChunk(ctx, last.slotCount, last.slotSize, last.allocate, last.free, last.user);
  if (!ModuleCheck(ctx, added != 0, "pool chunk added")) return 0;
  ctx.memory->View<ModulePoolChunk>(chunk)->next = added;
  return TakeSlot(ctx, added);
}

uint32_t ModuleListNewNode(rex::PPCContext& ctx, uint32_t pool) {
  const uint32_t node = ModulePoolAlloc(ctx, pool);
  if (!ModuleCheck(ctx, node != 0, "list node allocated")) return 0;
  ModuleListNode* n = ctx.memory->View<ModuleListNode>(node);
  n->pool = pool;
  n->previous = 0;
  n->next = 0;
  return node;
}

bool ModuleListLinkBefore(rex::PPCContext& ctx, uint32_t at, uint32_t node) {
  if (node == 0) return false;
  if (!ModuleCheck(ctx, at != 0, "link position is not null")) return false;
  // The neighbour is read before any link changes. In an empty list it is the sentinel, which then
  // gets the node as both its next and its previous.
  const uint32_t previous = ctx.memory->View<ModuleListNode>(at)->previous;
  if (!ModuleCheck(ctx, previous != 0, "link position is linked")) return false;
  {
    const ModuleListNode* n = ctx.memory->View<ModuleListNode>(node);
    // Only a report: a node with links left in it is still linked, and its old links are
    // overwritten.
    ModuleCheck(ctx, n->previous == 0u && n->next == 0u, "node is not linked yet");
  }
  ModuleListNode* n = ctx.memory->View<ModuleListNode>(node);
  n->next = at;
  n->previous = previous;
  ctx.memory->View<ModuleListNode>(previous)->next = node;
  ctx.memory->View<ModuleListNode>(at)->previous = node;
  return true;
}

void ModuleListAppendNode(rex::PPCContext& ctx, uint32_t list, uint32_t node) {
  if (!ModuleCheck(ctx, list != 0, "list is not null")) return;
  if (!ModuleCheck(ctx, node != 0, "node is not null")) return;
  const uint32_t sentinel = list + offsetof(ModuleList, sentinel);
  ModuleCheck(ctx, node != sentinel, "node is not the sentinel");
  // In front of the sentinel is the end of the ring. ModuleListLinkBefore does not know the list,
  // so the count is kept here, and only after success.
  if (!ModuleListLinkBefore(ctx, sentinel, node)) return;
  ModuleList* l = ctx.memory->View<ModuleList>(list);
  l->count = l->count + 1;
}

uint32_t ModuleListPushBack(rex::PPCContext& ctx, uint32_t list, uint32_t value) {
  if (!ModuleCheck(ctx, list != 0, "list is not null")) return 0;
  const uint32_t node = ModuleListNewNode(ctx, ctx.memory->View<ModuleList>(list)->pool);
  if (!ModuleCheck(ctx, node != 0, "pushed node allocated")) return 0;
  // The value is stored before the node becomes reachable through the list.
  ctx.memory->View<ModuleListNode>(node)->value = value;
  ModuleListAppendNode(ctx, list, node);
  return node;
}

}  // namespace zt::guest::objects
