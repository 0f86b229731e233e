#pragma once
// The object module's arena-based containers: a growable array of 32-bit
// words, and a chained hash set whose buckets are such arrays, newest
// element first, with its hash and compare as module functions. An
// allocation the arena cannot make leaves the container as it was.
#include <cstddef>
#include <cstdint>

#include "runtime/rex/memory/be.h"
#include "runtime/rex/ppc/context.h"

namespace zt::guest::objects {

using rex::be;

struct ModuleArray {
  be<uint32_t> capacity;  // +0 word slots in the data block
  be<uint32_t> count;     // +4 slots in use
  be<uint32_t> data;      // +8
  be<uint32_t> arena;     // +12 the ModuleArena of the data blocks
};
static_assert(sizeof(ModuleArray) == 16);
static_assert(offsetof(ModuleArray, data) == 8);

struct ModuleHashSet {
  be<uint32_t> bucketCount;  // +0 a power of two
  be<uint32_t> insertions;   // +4
  be<uint32_t> buckets;      // +8 bucket-count words: 0 or a ModuleArray
  be<uint32_t> compare;      // +12 compare(element, key) -> 0 when they match
  be<uint32_t> hash;         // +16 hash(key) -> 32-bit hash
  be<uint32_t> arena;        // +20
};
static_assert(sizeof(ModuleHashSet) == 24);
static_assert(offsetof(ModuleHashSet, compare) == 12);
static_assert(offsetof(ModuleHashSet, arena) == 20);

// The owner word in front of every arena object: its arena.
inline constexpr uint32_t kModuleOwnerWordSize = 4;

// Capacity 2, count 0, a block of 2 words from `arena`.
void ModuleArrayInit(rex::PPCContext& ctx, uint32_t array, uint32_t arena);
// An array record with its owner word from `arena`, initialised; 0 when
// the arena has none.
uint32_t ModuleArrayCreate(rex::PPCContext& ctx, uint32_t arena);
// The address of slot `index`, the array grown so that it exists and moved
// to a fresh block; 0 when no block could be had (the array unchanged).
uint32_t ModuleArrayAt(rex::PPCContext& ctx, uint32_t array, uint32_t index);
// The address of a new zero slot at `index`, the later elements moved up;
// 0 when the array could not grow (unchanged).
uint32_t ModuleArrayInsertAt(rex::PPCContext& ctx, uint32_t array, uint32_t index);
// Removes the element at `index` when it is below the count.
void ModuleArrayRemoveAt(rex::PPCContext& ctx, uint32_t array, uint32_t index);

// The owner's set-up: a set record and its zeroed bucket table from
// `arena`; 0 when the arena has no room, or when `buckets` is not a power
// of two (reported: its mask would reach past the table).
uint32_t ModuleHashSetCreate(rex::PPCContext& ctx, uint32_t arena, uint32_t buckets, uint32_t compare, uint32_t hash);
uint32_t ModuleHashSetFind(rex::PPCContext& ctx, uint32_t set, uint32_t key);
// Adds `key` first in its bucket (keys already there are not looked for);
// nothing when the arena cannot hold it.
void ModuleHashSetInsert(rex::PPCContext& ctx, uint32_t set, uint32_t key);
// Doubles the bucket count, splitting bucket i into i and i + n; the set
// stays as it was when the arena cannot hold the new buckets.
void ModuleHashSetRehash(rex::PPCContext& ctx, uint32_t set);
void ModuleHashSetRemove(rex::PPCContext& ctx, uint32_t set, uint32_t key);

}  // namespace zt::guest::objects
