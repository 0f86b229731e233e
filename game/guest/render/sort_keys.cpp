#include "game/guest/render/sort_keys.h"

#include <algorithm>
#include <cstring>

#include "console/crt/runtime_library.h"
#include "runtime/rex/memory/heap.h"
#include "runtime/rex/memory/memory.h"

namespace zt::guest::render {

uint32_t SortKeyArrayInit(rex::PPCContext& ctx, uint32_t array, int32_t capacity) {
  rex::Memory& m = *ctx.memory;
  SortKeyArray* a = m.View<SortKeyArray>(array);
  a->data = 0;
  a->capacity = 0;
  a->count = 0;
  if (capacity > 0 && capacity <= kSortKeyArrayMaxRecords) {
    const uint32_t data = m.heap().Allocate(uint32_t(capacity) * sizeof(SortKeyRecord));
    if (data != 0) {
      a = m.View<SortKeyArray>(array);
      a->data = data;
      a->capacity = capacity;
    }
  }
  return array;
}

uint32_t SortKeyArrayReserve(rex::PPCContext& ctx, uint32_t array, int32_t n, int32_t keep) {
  rex::Memory& m = *ctx.memory;
  SortKeyArray* a = m.View<SortKeyArray>(array);
  if (n == a->capacity) return 1;
  if (n <= 0) {
    console::OperatorDeleteArray(ctx, a->data);
    a = m.View<SortKeyArray>(array);
    a->data = 0;
    a->capacity = 0;
    return 1;
  }
  if (n < a->capacity) return 1;
  if (n > kSortKeyArrayMaxRecords) return 0;
  // The heap answers 0 when it has no room (operator new would end the game).
  const uint32_t data = m.heap().Allocate(uint32_t(n) * sizeof(SortKeyRecord));
  if (data == 0) return 0;
  a = m.View<SortKeyArray>(array);
  const uint32_t old = a->data;
  if (keep > 0 && old != 0) {
    const uint32_t bytes = uint32_t(std::min(keep, int32_t(a->capacity))) * sizeof(SortKeyRecord);
    std::memcpy(m.Translate(data, bytes), m.Translate(old, bytes), bytes);
  }
  console::OperatorDeleteArray(ctx, old);
  a = m.View<SortKeyArray>(array);
  a->data = data;
  a->capacity = n;
  return 1;
}

void SortKeyArrayPush(rex::PPCContext& ctx, uint32_t array, uint32_t record) {
  rex::Memory& m = *ctx.memory;
  // Read first: the record may lie in the storage that the growth replaces.
  const SortKeyRecord copy = *m.View<SortKeyRecord>(record);
  SortKeyArray* a = m.View<SortKeyArray>(array);
  const int32_t count = a->count;
  if (count == a->capacity) {
    if (count > (kSortKeyArrayMaxRecords - 1) / 2) return;
    if (SortKeyArrayReserve(ctx, array, 2 * count + 1, count) == 0) return;
    a = m.View<SortKeyArray>(array);
  }
  *m.View<SortKeyRecord>(a->data + uint32_t(count) * sizeof(SortKeyRecord)) = copy;
  a->count = count + 1;
}

void SwapGrowArrays(rex::PPCContext& ctx, uint32_t a, uint32_t b) {
  rex::Memory& m = *ctx.memory;
  std::swap(*m.View<SortKeyArray>(a), *m.View<SortKeyArray>(b));
}

// The records move as the 8 bytes they are in console memory; byte p of a
// key (0 the least significant) lies at +7 - p of its record. Counters and
// cursors are kept on the host during the walks and written to the scratch
// once: the counters after the histogram, the cursors after each pass.
void SortKeyArrayRadixSort(rex::PPCContext& ctx, uint32_t scratch, uint32_t array) {
  rex::Memory& m = *ctx.memory;
  const int32_t count = m.View<SortKeyArray>(array)->count;
  if (count <= 0) return;
  constexpr uint32_t kSize = sizeof(SortKeyRecord);
  const uint32_t n = uint32_t(count);
  const uint32_t bytes = uint32_t(std::min<uint64_t>(uint64_t(n) * kSize, UINT32_MAX));
  uint32_t counts[4][256] = {};
  {
    const uint8_t* r = m.Translate(m.View<SortKeyArray>(array)->data, bytes);
    for (uint32_t i = 0; i < n; ++i, r += kSize) {
      ++counts[0][r[7]];
      ++counts[1][r[6]];
      ++counts[2][r[5]];
      ++counts[3][r[4]];
    }
  }
  RadixSortScratch* s = m.View<RadixSortScratch>(scratch);
  for (int p = 0; p < 4; ++p) {
    for (int b = 0; b < 256; ++b) s->counters[p][b] = counts[p][b];
  }
  const uint32_t buffer = scratch + offsetof(RadixSortScratch, buffer);
  if (s->buffer.count < count) {
    SortKeyArrayReserve(ctx, buffer, count, s->buffer.count);
    s = m.View<RadixSortScratch>(scratch);
    // No room for a second copy: the records stay where they are.
    if (s->buffer.capacity < count) return;
  }
  s->buffer.count = count;
  uint32_t next[256];  // the record index each byte value writes next
  for (int p = 0; p < 4; ++p) {
    const unsigned at = 7 - unsigned(p);
    const uint8_t* from = m.Translate(m.View<SortKeyArray>(array)->data, bytes);
    if (counts[p][from[at]] >= n) continue;
    const uint32_t base = s->buffer.data;
    uint8_t* to = m.Translate(base, bytes);
    uint32_t index = 0;
    for (int b = 0; b < 256; ++b) {
      next[b] = index;
      index += counts[p][b];
    }
    for (uint32_t i = 0; i < n; ++i, from += kSize) std::memcpy(to + kSize * next[from[at]]++, from, kSize);
    for (int b = 0; b < 256; ++b) s->cursors[b] = base + kSize * next[b];
    SwapGrowArrays(ctx, array, buffer);
  }
}

}  // namespace zt::guest::render
