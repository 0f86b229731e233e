// The object module's hot paths against plain host code: the result
// log's list growing from a pool of 4 slots by 10,000 pushes; the register
// table's hash set of 256 (file, number) keys from one bucket, each found
// once, with its hash and compare called through the function table; and
// a fresh program of 1,000 arithmetic nodes over 64 registers bound and
// encoded, against the same binding in a std::unordered_map and the same
// fields packed from host records.
#include <benchmark/benchmark.h>

#include <array>
#include <list>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "game/guest/image_data.h"
#include "game/guest/objects/alu_encoding.h"
#include "game/guest/objects/module_arena.h"
#include "game/guest/objects/module_containers.h"
#include "game/guest/objects/module_context.h"
#include "game/guest/objects/module_data.h"
#include "game/guest/objects/objects_services.h"
#include "game/guest/objects/register_binding.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/call.h"
#include "runtime/rex/ppc/function_table.h"
#include "runtime/rex/ppc/stack.h"
#include "tests/guest/objects/module_graph_builder.h"

namespace {

using namespace zt::guest;
using namespace zt::guest::objects;

// Sixteen MiB of console memory that serve every allocation made through BenchAllocate.
constexpr uint32_t kRegion = 0x60000000;
constexpr uint32_t kRegionSize = 0x01000000;
// Addresses for the three callbacks below. The module code receives them as plain numbers and
// reaches the host functions through the function table, so they must be registered before use.
constexpr uint32_t kAllocate = 0x83F20000;
constexpr uint32_t kHash = 0x83F20004;
constexpr uint32_t kCompare = 0x83F20008;
constexpr int kPushes = 10000;
constexpr uint32_t kKeys = 256;

// The owner's allocation callback: a bump over the region, emptied before
// each run.
uint32_t g_next = kRegion;
// Sizes round up to a multiple of 8, so 12 bytes take 16. A request that ends exactly at the
// region's end succeeds; one that passes it returns 0, with g_next already moved beyond the end
// until Reset rewinds it.
uint32_t BenchAllocate(rex::PPCContext&, uint32_t, uint32_t size) {
  const uint32_t a = g_next;
  g_next += (size + 7) & ~7u;
  return g_next <= kRegion + kRegionSize ? a : 0;
}

// A (file, number) key: hashed and compared by both words.
uint32_t KeyHash(uint32_t file, uint32_t number) { return file * 0x9E3779B1u ^ number * 0x85EBCA77u; }
// Reads the key's two words from console memory and shares KeyHash with the reference, so both
// sets hash equal keys to equal values.
uint32_t BenchHash(rex::PPCContext& ctx, uint32_t key) {
  return KeyHash(ctx.memory->Read<uint32_t>(key), ctx.memory->Read<uint32_t>(key + 4));
}
// One 64-bit read covers both words. The result is 0 for equal and 1 for any difference, so it
// tells equality but gives no order.
uint32_t BenchCompare(rex::PPCContext& ctx, uint32_t element, uint32_t key) {
  return ctx.memory->Read<uint64_t>(element) == ctx.memory->Read<uint64_t>(key) ? 0 : 1;
}

// The context holds pointers to this object's own memory and function table, so a console must
// stay where it was built and not be copied.
struct ModuleConsole {
  rex::Memory memory;
  rex::FunctionTable functions;
  rex::PPCContext ctx;
  uint32_t keys = 0;

  ModuleConsole() {
    // The image range has to be committed before LayObjectModuleData writes the module's data into
    // it.
    memory.Commit(rex::layout::kImageBase, 0x320000);
    image::CommitChosenRegion(memory);
    memory.Commit(kRegion, kRegionSize);
    LayObjectModuleData(memory);
    functions.Register(kAllocate, &rex::Thunk<&BenchAllocate>);
    functions.Register(kHash, &rex::Thunk<&BenchHash>);
    functions.Register(kCompare, &rex::Thunk<&BenchCompare>);
    RegisterObjectsServices(functions);
    zt::guest::testing::RegisterGraphBuilder(functions);
    rex::GuestStackRange stack = memory.stacks().Allocate(0);
    ctx.memory = &memory;
    ctx.functions = &functions;
    rex::UseStack(ctx, stack);
  }
  // Rewinding g_next drops everything the previous iteration allocated, but the old bytes remain,
  // which is why callers fill their structures with zeros. The keys are always the first
  // allocation.
  void Reset() {
    g_next = kRegion;
    keys = BenchAllocate(ctx, 0, 8 * kKeys);
    for (uint32_t i = 0; i < kKeys; ++i) {
      // Key i is (i % 4, i / 4): key 5 is (1, 1) and key 255 is (3, 63). All 256 pairs differ.
      memory.Write<uint32_t>(keys + 8 * i, i % 4);
      memory.Write<uint32_t>(keys + 8 * i + 4, i / 4);
    }
  }
};

void BM_ModuleListPushBack(benchmark::State& state) {
  ModuleConsole c;
  for (auto _ : state) {
    c.Reset();
    // The pool is made anew after each Reset, since the old one lay in the rewound region. Every
    // iteration therefore repeats the full growth from 4 slots.
    const uint32_t pool = ModulePoolCreateChunk(c.ctx, 4, sizeof(ModuleListNode), kAllocate, 0, 0);
    const uint32_t list = BenchAllocate(c.ctx, 0, sizeof(ModuleList));
    ModuleListInit(c.ctx, list, pool);
    for (int i = 0; i < kPushes; ++i) ModuleListPushBack(c.ctx, list, uint32_t(i));
    benchmark::DoNotOptimize(c.memory.View<ModuleList>(list)->count);
  }
}

void BM_ModuleListPushBackReference(benchmark::State& state) {
  for (auto _ : state) {
    // The list is also destroyed inside the loop, so freeing its nodes is timed; the module's list
    // is simply abandoned by the next Reset.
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
    // The callback must be in the context before the arena is initialised on it and starts serving
    // the set.
    c.memory.View<ModuleContext>(context)->allocate = kAllocate;
    const uint32_t arena = BenchAllocate(c.ctx, 0, sizeof(ModuleArena));
    ModuleArenaInit(c.ctx, arena, context, false);
    const uint32_t set = ModuleHashSetCreate(c.ctx, arena, 1, kCompare, kHash);
    for (uint32_t i = 0; i < kKeys; ++i) ModuleHashSetInsert(c.ctx, set, c.keys + 8 * i);
    uint32_t found = 0;
    for (uint32_t i = 0; i < kKeys; ++i) found += ModuleHashSetFind(c.ctx, set, c.keys + 8 * i) != 0;
    // Guards the measurement: a lookup that misses would make the time meaningless, so the run is
    // reported as an error.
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
    // A multiset accepts equal keys without refusing them, but the 256 keys are distinct, so it
    // ends with the same contents as the module's set.
    std::unordered_multiset<Key, KeyHasher> set;
    for (uint32_t i = 0; i < kKeys; ++i) set.insert({i % 4, i / 4});
    uint32_t found = 0;
    for (uint32_t i = 0; i < kKeys; ++i) found += set.find({i % 4, i / 4}) != set.end();
    benchmark::DoNotOptimize(found);
  }
}

constexpr uint32_t kGraphNodes = 1000;
constexpr uint32_t kGraphRegisters = 64;
constexpr uint32_t kGraphKind = 1;  // a vector operation of two sources

// Node i writes register i mod 64 and reads registers 7i and 13i + 1 mod
// 64, all of file 0.
std::array<uint32_t, 3> GraphNumbers(uint32_t i) {
  // The first number is the destination and the other two are sources. Node 10 gives {10, 6, 3}:
  // 70 mod 64 is 6 and 131 mod 64 is 3.
  return {i % kGraphRegisters, (7 * i) % kGraphRegisters, (13 * i + 1) % kGraphRegisters};
}

void BM_ModuleBindEncode(benchmark::State& state) {
  ModuleConsole c;
  rex::Memory& m = c.memory;
  for (auto _ : state) {
    c.Reset();
    const uint32_t context = BenchAllocate(c.ctx, 0, sizeof(ModuleContext));
    m.Fill(context, 0, sizeof(ModuleContext));
    const uint32_t arena = BenchAllocate(c.ctx, 0, sizeof(ModuleArena));
    m.View<ModuleContext>(context)->arena = arena;
    m.View<ModuleContext>(context)->allocate = kAllocate;
    ModuleArenaInit(c.ctx, arena, context, false);
    const zt::guest::testing::GraphProgram g = zt::guest::testing::GraphNewProgram(c.ctx, context);
    const uint32_t output = BenchAllocate(c.ctx, 0, sizeof(ModuleCodeOutput));
    // Each node owns 12 bytes of instruction, three 32-bit words, and 8 bytes in the owners array.
    const uint32_t instructions = BenchAllocate(c.ctx, 0, 12 * kGraphNodes);
    const uint32_t owners = BenchAllocate(c.ctx, 0, 8 * kGraphNodes);
    m.Fill(instructions, 0, 12 * kGraphNodes);
    m.Fill(owners, 0, 8 * kGraphNodes);
    *m.View<ModuleCodeOutput>(output) = {instructions, owners};
    // The register of each number is produced by the last node writing it.
    std::array<uint32_t, kGraphRegisters> producer{};
    for (uint32_t i = 0; i < kGraphNodes; ++i) {
      const uint32_t node = ModuleCreateNode(c.ctx, kGraphKind, context);
      const std::array<uint32_t, 3> numbers = GraphNumbers(i);
      ModuleNode* n = m.View<ModuleNode>(node);
      for (uint32_t s = 0; s < 3; ++s) {
        n->files[s] = 0;
        n->numbers[s] = int32_t(numbers[s]);
      }
      // A source that no earlier node wrote names the node itself, so a producer is never zero.
      // Node 0 reads registers 0 and 1 and is its own producer for both.
      n->producers[1] = producer[numbers[1]] != 0 ? producer[numbers[1]] : node;
      n->producers[2] = producer[numbers[2]] != 0 ? producer[numbers[2]] : node;
      ModuleBindNodeRegisters(c.ctx, g.program, node);
      EncodeAluNode(c.ctx, node, output, instructions + 12 * i, context);
      // Recorded only after the sources are resolved. Node 64 reads and writes register 0, and its
      // source must be node 0, the earlier writer, not itself.
      producer[numbers[0]] = node;
    }
    benchmark::DoNotOptimize(m.Read<uint32_t>(instructions + 12 * (kGraphNodes - 1) + 8));
  }
}

// The plain form: registers in a std::unordered_map by (file, number),
// nodes and instructions as host records, the same fields packed.
struct HostRegister {
  uint32_t file = 0;
  int32_t number = 0;
  std::vector<uint32_t> definitions;
  std::vector<uint32_t> references;
};
// The register pointers lead into the unordered_map, whose elements keep their addresses when it
// rehashes.
struct HostNode {
  uint32_t files[3];
  int32_t numbers[3];
  uint8_t selectors[3][4];
  HostRegister* registers[3];
  const HostNode* producers[3];
};

void BM_ModuleBindEncodeReference(benchmark::State& state) {
  std::vector<std::array<uint32_t, 3>> code(kGraphNodes);
  for (auto _ : state) {
    std::unordered_map<uint64_t, HostRegister> table;
    // Sized once up front, because producers point at elements and a reallocation would leave them
    // dangling.
    std::vector<HostNode> nodes(kGraphNodes);
    std::array<const HostNode*, kGraphRegisters> producer{};
    for (uint32_t i = 0; i < kGraphNodes; ++i) {
      HostNode& n = nodes[i];
      const std::array<uint32_t, 3> numbers = GraphNumbers(i);
      for (uint32_t s = 0; s < 3; ++s) {
        n.files[s] = 0;
        n.numbers[s] = int32_t(numbers[s]);
        for (uint32_t k = 0; k < 4; ++k) n.selectors[s][k] = uint8_t(k);
        // The file fills the upper 32 bits of the key and the number the lower 32. Indexing
        // creates a register on first use, so the table ends with 64 entries.
        HostRegister& r = table[uint64_t(n.files[s]) << 32 | uint32_t(n.numbers[s])];
        r.file = n.files[s];
        r.number = n.numbers[s];
        (s == 0 ? r.definitions : r.references).push_back(i);
        n.registers[s] = &r;
      }
      n.producers[1] = producer[numbers[1]] != nullptr ? producer[numbers[1]] : &n;
      n.producers[2] = producer[numbers[2]] != nullptr ? producer[numbers[2]] : &n;
      std::array<uint32_t, 3> w{0, 0, 0};
      for (uint32_t s = 1; s <= 2; ++s) {
        uint32_t swizzle = 0;
        // Each selector is stored as its distance from its own position, in two bits. The identity
        // selectors used here give 0; selector 0 at position 1 would give 3, shifted to 12.
        for (uint32_t k = 0; k < 4; ++k) swizzle |= ((n.selectors[s][k] - k) & 3) << (2 * k);
        w[1] |= swizzle << (s == 1 ? 16 : 8);
        // Source 1 sets bit 31 and puts its register number at bit 16; source 2 uses bit 30 and
        // bit 8. The number is the producer's destination. With the kind's field added below, node
        // 10 ends with 0xC6060300.
        w[2] |= 1u << (32 - s) | (uint32_t(n.producers[s]->numbers[0]) & 0xFF) << (s == 1 ? 16 : 8);
      }
      w[2] |= ((kGraphKind * 5 + 1) & 31) << 24;
      uint32_t mask = 0;
      // Even selectors set their bit, so the identity gives binary 0101. Word 0 of node 10 is then
      // 0x0005000A.
      for (uint32_t k = 0; k < 4; ++k) mask |= (n.selectors[0][k] & 1) == 0 ? 1u << k : 0;
      w[0] = mask << 16 | (uint32_t(n.numbers[0]) & 63);
      code[i] = w;
      producer[numbers[0]] = &n;
    }
    benchmark::DoNotOptimize(code.back()[2]);
  }
}

}  // namespace

// Each benchmark is registered next to its reference, so the two times to compare appear together
// in the output.
BENCHMARK(BM_ModuleBindEncode)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ModuleBindEncodeReference)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ModuleListPushBack)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ModuleListPushBackReference)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ModuleHashSet)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ModuleHashSetReference)->Unit(benchmark::kMicrosecond);
