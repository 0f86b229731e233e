// The cost of the guest-call design: calls by console address with
// marshalled arguments, virtual calls through a class table, record access
// through be<T>, and the guest heap's small allocations.
#include <benchmark/benchmark.h>

#include "runtime/rex/memory/heap.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/call.h"
#include "runtime/rex/ppc/function_table.h"
#include "runtime/rex/ppc/stack.h"

namespace {

using rex::be;
using rex::PPCContext;

// kAdd and kWide lie in the 0x10000 bytes of code addresses loaded from kCodeBase; kClassTable
// lies in the separate 0x10000 bytes at 0x82000000 that Console commits so that it can be written.
constexpr uint32_t kCodeBase = 0x82060000;
constexpr uint32_t kAdd = 0x82060100;
constexpr uint32_t kWide = 0x82060200;
constexpr uint32_t kClassTable = 0x82001000;

// The float is truncated, so the calls below with b = 2 and c = 3.0 return a + 5.
uint32_t Add(PPCContext&, uint32_t a, uint32_t b, float c) { return a + b + uint32_t(c); }
// Ten integer words are two more than the eight the PowerPC convention passes in registers, so i
// and j travel on the guest stack.
uint32_t Wide(PPCContext&, uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e, uint32_t f, uint32_t g,
              uint32_t h, uint32_t i, uint32_t j) {
  return a + b + c + d + e + f + g + h + i + j;
}

// BM_RecordAccessPerField spells these offsets as numbers (time 8, position[1] 12 + 4 = 16, button
// 24, mask 28), so a moved field must be changed there too.
struct Record {
  be<uint32_t> class_table;
  be<uint32_t> next;
  be<float> time;
  be<float> position[3];
  be<int32_t> button;
  be<uint32_t> mask;
};

// One console with a table, a stack for the calling context and an object.
struct Console {
  rex::Memory memory;
  rex::FunctionTable functions;
  PPCContext ctx;
  uint32_t object = 0;

  Console() {
    const rex::PPCFuncMapping table[] = {
        {kAdd, &rex::Thunk<&Add>}, {kWide, &rex::Thunk<&Wide>}, {0, nullptr}};
    functions.Load({kCodeBase, 0x10000, 0x82000000, 0x10000, table, {}}, nullptr);
    memory.Commit(0x82000000, 0x10000);
    rex::GuestStackRange stack = memory.stacks().Allocate(0);
    // ctx keeps pointers to this object's own members, so a Console has to stay where it was made.
    ctx.memory = &memory;
    ctx.functions = &functions;
    rex::UseStack(ctx, stack);
    // Slots are four bytes each, so offset 4 is slot 1, the index BM_VirtualCall passes.
    memory.Write<uint32_t>(kClassTable + 4, kAdd);
    object = memory.heap().Allocate(sizeof(Record));
    memory.Write<uint32_t>(object, kClassTable);
  }
};

void BM_CallByAddress(benchmark::State& state) {
  Console c;
  uint32_t sum = 0;
  for (auto _ : state) {
    // The sum goes back in as the first argument, so each call depends on the one before; it grows
    // by 5 and wraps modulo 2^32.
    sum += rex::Call<uint32_t>(c.ctx, kAdd, sum, 2u, 3.0f);
  }
  benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_CallByAddress);

void BM_CallByAddressWithStackWords(benchmark::State& state) {
  Console c;
  uint32_t sum = 0;
  for (auto _ : state) {
    sum += rex::Call<uint32_t>(c.ctx, kWide, sum, 1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 9u);
  }
  benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_CallByAddressWithStackWords);

void BM_VirtualCall(benchmark::State& state) {
  Console c;
  uint32_t sum = 0;
  for (auto _ : state) {
    // The object's own address arrives as Add's first argument, so each call returns object + 5.
    sum += rex::CallVirtual<uint32_t>(c.ctx, c.object, 1, 2u, 3.0f);
  }
  benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_VirtualCall);

// One checked view, then field access through be<T>.
void BM_RecordAccessThroughView(benchmark::State& state) {
  Console c;
  for (auto _ : state) {
    Record* r = c.memory.View<Record>(c.object);
    r->time = r->time + 0.016f;
    r->position[1] = r->position[1] + r->time;
    // The mask keeps the shift within 0 to 3: a button of 6 gives 2 and sets the bit of value 4.
    r->mask = r->mask | (1u << (r->button & 3));
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_RecordAccessThroughView);

// The same fields, each access checked on its own.
void BM_RecordAccessPerField(benchmark::State& state) {
  Console c;
  const rex::Memory& m = c.memory;
  uint32_t o = c.object;
  for (auto _ : state) {
    float t = m.Read<float>(o + 8) + 0.016f;
    m.Write<float>(o + 8, t);
    m.Write<float>(o + 16, m.Read<float>(o + 16) + t);
    m.Write<uint32_t>(o + 28, m.Read<uint32_t>(o + 28) | (1u << (m.Read<int32_t>(o + 24) & 3)));
  }
}
BENCHMARK(BM_RecordAccessPerField);

void BM_HeapSmallAllocateFree(benchmark::State& state) {
  Console c;
  rex::GuestHeap& heap = c.memory.heap();
  uint32_t blocks[64];
  for (auto _ : state) {
    // Sizes cycle from 16 to 128 bytes, eight blocks of each, and all 64 are live at once (8 * 576
    // = 4,608 bytes) before the first is freed.
    for (uint32_t i = 0; i < 64; ++i) blocks[i] = heap.Allocate(16 + (i % 8) * 16);
    for (uint32_t i = 0; i < 64; ++i) heap.Free(blocks[i]);
  }
  state.SetItemsProcessed(state.iterations() * 64);
}
BENCHMARK(BM_HeapSmallAllocateFree);

}  // namespace
