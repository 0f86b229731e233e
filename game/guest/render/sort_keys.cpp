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

void SortKeyArrayRadixSort(rex::PPCContext& ctx, uint32_t scratch, uint32_t array) {
  rex::Memory& m = *ctx.memory;
  const int32_t count = m.View<SortKeyArray>(array)->count;
  if (count <= 0) return;
  RadixSortScratch* s = m.View<RadixSortScratch>(scratch);
  std::memset(s->counters, 0, sizeof(s->counters));
  {
    const SortKeyArray* a = m.View<SortKeyArray>(array);
    const SortKeyRecord* r = m.View<SortKeyRecord>(a->data);
    uint32_t counts[4][256] = {};
    for (int32_t i = 0; i < count; ++i) {
      const uint32_t key = r[i].key;
      for (int p = 0; p < 4; ++p) ++counts[p][(key >> (8 * p)) & 0xFF];
    }
    for (int p = 0; p < 4; ++p) {
      for (int b = 0; b < 256; ++b) s->counters[p][b] = counts[p][b];
    }
  }
  const uint32_t buffer = scratch + offsetof(RadixSortScratch, buffer);
  if (s->buffer.count < count) {
    SortKeyArrayReserve(ctx, buffer, count, s->buffer.count);
    s = m.View<RadixSortScratch>(scratch);
    // No room for a second copy: the records stay where they are.
    if (s->buffer.capacity < count) return;
  }
  s->buffer.count = count;
  for (int p = 0; p < 4; ++p) {
    const int shift = 8 * p;
    SortKeyArray* a = m.View<SortKeyArray>(array);
    const SortKeyRecord* from = m.View<SortKeyRecord>(a->data);
    if (s->counters[p][(uint32_t(from[0].key) >> shift) & 0xFF] >= uint32_t(count)) continue;
    uint32_t cursor = s->buffer.data;
    for (int b = 0; b < 256; ++b) {
      s->cursors[b] = cursor;
      cursor += sizeof(SortKeyRecord) * uint32_t(s->counters[p][b]);
    }
    SortKeyRecord* to = m.View<SortKeyRecord>(s->buffer.data);
    const uint32_t base = s->buffer.data;
    for (int32_t i = 0; i < count; ++i) {
      const uint32_t byte = (uint32_t(from[i].key) >> shift) & 0xFF;
      const uint32_t at = s->cursors[byte];
      to[(at - base) / sizeof(SortKeyRecord)] = from[i];
      s->cursors[byte] = at + sizeof(SortKeyRecord);
    }
    SwapGrowArrays(ctx, array, buffer);
  }
}

}  // namespace zt::guest::render
