// Fuzzes the object module's readers of what its caller puts in nodes: the
// first byte is the program's base-select byte, the second the count of
// nodes (1 to 6); then each node takes a record of bytes: its kind, the
// kind it is given after construction, its flags byte (bits 0x2 and 0x80
// kept), predicate mode, clamp byte, per slot a file, a signed number,
// four selectors, a negate and a flag byte, an operand offset and a
// producer (a node made before it, or none), a linked node and a second
// one, its fetch slot and coordinate mode, and its fifteen fetch settings.
// Each node is bound, then encoded by the arithmetic and fetch encoders
// and the four move and linked-result encoders, each run as the module's
// caller runs it (ModuleRunGuarded). The instruction array and the owner
// table each end where committed memory ends, so a write past them is
// refused; any exception but the module's abandon, and any refused
// access, aborts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzz/guest_console.h"
#include "game/guest/objects/module_context.h"
#include "game/guest/objects/module_data.h"
#include "game/guest/objects/module_guard.h"
#include "game/guest/objects/module_nodes.h"
#include "game/guest/objects/module_reporter.h"
#include "tests/guest/objects/module_graph_builder.h"

namespace {

using namespace zt::guest;
using namespace zt::guest::objects;
using image::GraphFunction;

constexpr uint32_t kArenaRegion = 0x60000000;
constexpr uint32_t kArenaSize = 0x00400000;
constexpr uint32_t kInstructionRegion = 0x61000000;
constexpr uint32_t kOwnerRegion = 0x62000000;
constexpr uint32_t kPage = 0x1000;
constexpr uint32_t kInstructionCount = 8;
constexpr uint32_t kAllocate = 0x83F40000;
constexpr uint32_t kPrint = 0x83F40004;
constexpr uint32_t kMostNodes = 6;
constexpr size_t kNodeRecord = 5 + 6 * 10 + 4 + 15 * 2;

uint32_t g_next = kArenaRegion;
uint32_t FuzzAllocate(rex::PPCContext&, uint32_t, uint32_t size) {
  if (size > kArenaRegion + kArenaSize - g_next) return 0;
  const uint32_t a = g_next;
  g_next += (size + 7) & ~7u;
  return a;
}

// The reports are formatted and dropped (printed into the listing, a
// full listing's own report would go on without end).
void FuzzPrint(rex::PPCContext&, uint32_t, uint32_t) {}

struct Session {
  zt::fuzzing::GuestConsole console;
  uint32_t instructions = kInstructionRegion + kPage - 12 * kInstructionCount;
  uint32_t owners = kOwnerRegion + kPage - 8 * kInstructionCount;

  Session() {
    rex::Memory& m = console.memory();
    if (!m.Commit(kArenaRegion, kArenaSize) || !m.Commit(kInstructionRegion, kPage) || !m.Commit(kOwnerRegion, kPage)) {
      std::abort();
    }
    LayObjectModuleData(m);
    console.functions().Register(kAllocate, &rex::Thunk<&FuzzAllocate>);
    console.functions().Register(kPrint, &rex::Thunk<&FuzzPrint>);
    zt::guest::testing::RegisterGraphBuilder(console.functions());
  }

  // A fresh context over an empty arena.
  uint32_t NewContext() {
    rex::Memory& m = console.memory();
    g_next = kArenaRegion;
    const uint32_t context = FuzzAllocate(console.ctx(), 0, sizeof(ModuleContext));
    m.Fill(context, 0, sizeof(ModuleContext));
    const uint32_t arena = FuzzAllocate(console.ctx(), 0, sizeof(ModuleArena));
    ModuleContext* c = m.View<ModuleContext>(context);
    c->arena = arena;
    c->allocate = kAllocate;
    c->text = FuzzAllocate(console.ctx(), 0, kModuleTextSize);
    ModuleArenaInit(console.ctx(), arena, context, true);
    ModuleReportSinks* sinks = m.View<ModuleReportSinks>(image::Read(image::kModuleReportSinks));
    sinks->print = kPrint;
    m.Write<int32_t>(image::Read(image::kModuleChannelTable), kModuleChannelPrint);
    return context;
  }
};

uint32_t Guarded(Session& s, uint32_t context, GraphFunction f, uint32_t a, uint32_t b, uint32_t c = 0,
                 uint32_t d = 0) {
  return ModuleRunGuarded(s.console.ctx(), context, GraphFunctionAddress(f), a, b, c, d);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Session session;
  rex::PPCContext& ctx = session.console.ctx();
  rex::Memory& m = session.console.memory();
  if (size < 2) return 0;
  const uint32_t count = 1 + data[1] % kMostNodes;
  if (size < 2 + count * kNodeRecord) return 0;
  try {
    const uint32_t context = session.NewContext();
    const zt::guest::testing::GraphProgram g = zt::guest::testing::GraphNewProgram(ctx, context);
    m.View<ModuleProgram>(g.program)->baseSelect = data[0];
    const uint8_t* p = data + 2;
    std::vector<uint32_t> nodes;
    for (uint32_t i = 0; i < count; ++i, p += kNodeRecord) {
      const uint32_t node = ModuleCreateNode(ctx, p[0] % image::kModuleKindCount, context);
      if (node == 0) continue;
      auto made = [&](uint8_t b) { return b == 0 || nodes.empty() ? 0u : nodes[b % nodes.size()]; };
      ModuleNode* n = m.View<ModuleNode>(node);
      n->kind = p[1];
      n->flags = n->flags | (p[2] & (kNodeValue | kNodeMapped));
      n->predicate = p[3];
      n->clamp = p[4];
      for (uint32_t s = 0; s < kNodeSlots; ++s) {
        const uint8_t* slot = p + 5 + 10 * s;
        n->files[s] = slot[0] % (image::kModuleFileCount + 2);
        n->numbers[s] = int8_t(slot[1]);
        for (uint32_t c = 0; c < 4; ++c) n->selectors[s][c] = slot[2 + c];
        n->negate[s] = slot[6];
        n->flagBytes[s] = slot[7];
        n->offsets[s] = slot[8];
        n->producers[s] = made(slot[9]);
      }
      const uint8_t* tail = p + 5 + 60;
      n->linked = made(tail[0]);
      n->secondLinked = made(tail[1]);
      n->classWords[0] = int8_t(tail[2]);
      n->classWords[1] = tail[3];
      // Only fetch nodes have their settings; the other classes leave the
      // word as allocated, and a caller puts 0 there.
      if (n->classTable != NodeClassTable(image::NodeClass::kFetchNode)) n->fetchSettings = 0;
      if (n->fetchSettings != 0u) {
        ModuleFetchSettings* f = m.View<ModuleFetchSettings>(n->fetchSettings);
        for (uint32_t k = 0; k < 15; ++k) f->values[k] = uint16_t(tail[4 + 2 * k] << 8 | tail[5 + 2 * k]);
      }
      nodes.push_back(node);
    }
    const uint32_t output = FuzzAllocate(ctx, 0, sizeof(ModuleCodeOutput));
    *m.View<ModuleCodeOutput>(output) = {session.instructions, session.owners};
    m.Fill(session.instructions, 0, 12 * kInstructionCount);
    m.Fill(session.owners, 0, 8 * kInstructionCount);
    for (uint32_t node : nodes) Guarded(session, context, GraphFunction::kBindNodeRegisters, g.program, node);
    static constexpr GraphFunction kEncoders[] = {
        GraphFunction::kEncodeAluNode,          GraphFunction::kEncodeFetchNode,
        GraphFunction::kEncodePerComponentMove, GraphFunction::kEncodeMoveNode,
        GraphFunction::kEncodeLinkedResultNode, GraphFunction::kEncodeMappedLinkedResultNode};
    uint32_t i = 0;
    for (uint32_t node : nodes) {
      for (GraphFunction encoder : kEncoders) {
        // Two encodings share each instruction; a third finds both owner
        // words taken and takes the second again.
        const uint32_t instruction = session.instructions + 12 * (i++ / 2 % kInstructionCount);
        Guarded(session, context, encoder, node, output, instruction, context);
      }
    }
    if (m.View<ModuleContext>(context)->textLength > kModuleTextSize) std::abort();
  } catch (...) {
    std::abort();
  }
  return 0;
}
