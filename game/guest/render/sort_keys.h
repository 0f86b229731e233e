#pragma once
// The growable array of 8-byte {value, key} records in console memory, and
// its stable least-significant-byte radix sort by key (unsigned, ascending).
// The main scene pass keys its draws with it; the leaderboard screen sorts
// its rows with it.
#include <cstddef>
#include <cstdint>

#include "runtime/rex/memory/be.h"
#include "runtime/rex/ppc/context.h"

namespace zt::guest::render {

struct SortKeyArray {
  rex::be<uint32_t> data;     // +0: storage of `capacity` records, 0 when none
  rex::be<int32_t> capacity;  // +4
  rex::be<int32_t> count;     // +8
};
static_assert(sizeof(SortKeyArray) == 12);

struct SortKeyRecord {
  rex::be<uint32_t> value;  // the caller's handle
  rex::be<uint32_t> key;
};
static_assert(sizeof(SortKeyRecord) == 8);

// The caller's scratch of the sort, reusable between sorts.
struct RadixSortScratch {
  rex::be<uint32_t> counters[4][256];  // +0: table p counts byte p of the keys
  rex::be<uint32_t> cursors[256];      // +4096: write addresses of one pass
  SortKeyArray buffer;                 // +5120: receives each pass's output
};
static_assert(offsetof(RadixSortScratch, cursors) == 4096);
static_assert(offsetof(RadixSortScratch, buffer) == 5120);
static_assert(sizeof(RadixSortScratch) == 5132);

// Records above this count have a byte size beyond 32 bits: refused.
inline constexpr int32_t kSortKeyArrayMaxRecords = 0x1FFFFFFF;

uint32_t SortKeyArrayInit(rex::PPCContext& ctx, uint32_t array, int32_t capacity);
// Room for n records keeping the first `keep`; grows only. 1, or 0 when the
// storage cannot be had (the array is then unchanged).
uint32_t SortKeyArrayReserve(rex::PPCContext& ctx, uint32_t array, int32_t n, int32_t keep);
// Appends a copy of the record at `record`, growing to 2n + 1; a record
// that finds no room is dropped.
void SortKeyArrayPush(rex::PPCContext& ctx, uint32_t array, uint32_t record);
// When the scratch buffer cannot be grown to the array's count the
// records stay where they are.
void SortKeyArrayRadixSort(rex::PPCContext& ctx, uint32_t scratch, uint32_t array);
// Exchanges the three words of two arrays.
void SwapGrowArrays(rex::PPCContext& ctx, uint32_t a, uint32_t b);

}  // namespace zt::guest::render
