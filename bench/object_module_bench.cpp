// The object module's two hot paths against the standard containers: the
// result log's list growing from a pool of 4 slots by 10,000 pushes, and
// the register table's hash set of 256 (file, number) keys from one bucket,
// each found once, with its hash and compare called through the function
// table.
#include <benchmark/benchmark.h>

#include <list>
#include <unordered_set>

#include "game/guest/image_data.h"
#include "game/guest/objects/module_arena.h"
#include "game/guest/objects/module_containers.h"
#include "game/guest/objects/module_context.h"
#include "game/guest/objects/module_data.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/call.h"
#include "runtime/rex/ppc/function_table.h"
#include "runtime/rex/ppc/stack.h"

namespace {

using namespace zt::guest;
using namespace zt::guest::objects;

constexpr uint32_t kRegion = 0x60000000;
constexpr uint32_t kRegionSize = 0x01000000;
constexpr uint32_t kAllocate = 0x83F20000;
constexpr uint32_t kHash = 0x83F20004;
constexpr uint32_t kCompare = 0x83F20008;
constexpr int kPushes = 10000;
constexpr uint32_t kKeys = 256;

// The owner's allocation callback: a bump over the region, emptied before
// each run.
uint32_t g_next = kRegion;
uint32_t BenchAllocate(rex::PPCContext&, uint32_t, uint32_t size) {
  const uint32_t a = g_next;
  g_next += (size + 7) & ~7u;
  return g_next <= kRegion + kRegionSize ? a : 0;
}

// A (file, number) key: hashed and compared by both words.
uint32_t KeyHash(uint32_t file, uint32_t number) { return file * 0x9E3779B1u ^ number * 0x85EBCA77u; }
uint32_t BenchHash(rex::PPCContext& ctx, uint32_t key) {
  return KeyHash(ctx.memory->Read<uint32_t>(key), ctx.memory->Read<uint32_t>(key + 4));
}
uint32_t BenchCompare(rex::PPCContext& ctx, uint32_t element, uint32_t key) {
  return ctx.memory->Read<uint64_t>(element) == ctx.memory->Read<uint64_t>(key) ? 0 : 1;
}

struct ModuleConsole {
  rex::Memory memory;
  rex::FunctionTable functions;
  rex::PPCContext ctx;
  uint32_t keys = 0;

  ModuleConsole() {
    memory.Commit(rex::layout::kImageBase, 0x320000);
    image::CommitChosenRegion(memory);
    memory.Commit(kRegion, kRegionSize);
    LayObjectModuleData(memory);
    functions.Register(kAllocate, &rex::Thunk<&BenchAllocate>);
    functions.Register(kHash, &rex::Thunk<&BenchHash>);
    functions.Register(kCompare, &rex::Thunk<&BenchCompare>);
    rex::GuestStackRange stack = memory.stacks().Allocate(0);
    ctx.memory = &memory;
    ctx.functions = &functions;
    rex::UseStack(ctx, stack);
  }
  void Reset() {
    g_next = kRegion;
    keys = BenchAllocate(ctx, 0, 8 * kKeys);
    for (uint32_t i = 0; i < kKeys; ++i) {
      memory.Write<uint32_t>(keys + 8 * i, i % 4);
      memory.Write<uint32_t>(keys + 8 * i + 4, i / 4);
    }
  }
};

void BM_ModuleListPushBack(benchmark::State& state) {
  ModuleConsole c;
  for (auto _ : state) {
    c.Reset();
    const uint32_t pool = ModulePoolCreateChunk(c.ctx, 4, sizeof(ModuleListNode), kAllocate, 0, 0);
    const uint32_t list = BenchAllocate(c.ctx, 0, sizeof(ModuleList));
    ModuleListInit(c.ctx, list, pool);
    for (int i = 0; i < kPushes; ++i) ModuleListPushBack(c.ctx, list, uint32_t(i));
    benchmark::DoNotOptimize(c.memory.View<ModuleList>(list)->count);
  }
}

void BM_ModuleListPushBackReference(benchmark::State& state) {
  for (auto _ : state) {
    std::list<uint32_t> list;
    for (int i = 0; i < kPushes; ++i) list.push_back(uint32_t(i));
    benchmark::DoNotOptimize(list.size());
  }
}

void BM_ModuleHashSet(benchmark::State& state) {
  ModuleConsole c;
  for (auto _ : state) {
    c.Reset();
    const uint32_t context = BenchAllocate(c.ctx, 0, sizeof(ModuleContext));
    c.memory.Fill(context, 0, sizeof(ModuleContext));
    c.memory.View<ModuleContext>(context)->allocate = kAllocate;
    const uint32_t arena = BenchAllocate(c.ctx, 0, sizeof(ModuleArena));
    ModuleArenaInit(c.ctx, arena, context, false);
    const uint32_t set = ModuleArenaAlloc(c.ctx, arena, sizeof(ModuleHashSet));
    const uint32_t buckets = ModuleArenaAlloc(c.ctx, arena, 4);
    c.memory.Write<uint32_t>(buckets, 0);
    *c.memory.View<ModuleHashSet>(set) = {1, 0, buckets, kCompare, kHash, arena};
    for (uint32_t i = 0; i < kKeys; ++i) ModuleHashSetInsert(c.ctx, set, c.keys + 8 * i);
    uint32_t found = 0;
    for (uint32_t i = 0; i < kKeys; ++i) found += ModuleHashSetFind(c.ctx, set, c.keys + 8 * i) != 0;
    if (found != kKeys) state.SkipWithError("a key was not found");
    benchmark::DoNotOptimize(found);
  }
}

struct Key {
  uint32_t file;
  uint32_t number;
  bool operator==(const Key&) const = default;
};
struct KeyHasher {
  size_t operator()(const Key& k) const { return KeyHash(k.file, k.number); }
};

void BM_ModuleHashSetReference(benchmark::State& state) {
  for (auto _ : state) {
    std::unordered_multiset<Key, KeyHasher> set;
    for (uint32_t i = 0; i < kKeys; ++i) set.insert({i % 4, i / 4});
    uint32_t found = 0;
    for (uint32_t i = 0; i < kKeys; ++i) found += set.find({i % 4, i / 4}) != set.end();
    benchmark::DoNotOptimize(found);
  }
}

}  // namespace

BENCHMARK(BM_ModuleListPushBack)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ModuleListPushBackReference)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ModuleHashSet)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ModuleHashSetReference)->Unit(benchmark::kMicrosecond);
