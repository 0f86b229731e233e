#pragma once
// What a caller of the object module builds around its program graph: the
// program record with its register table, arrays and number bits, three
// blocks each closed by four marker nodes (a head, the two markers, a
// tail), a block class whose eleventh operation adds a node before the
// first marker, and a state object whose eighth operation answers its
// result log (its word +4). Every record comes from the context's arena. Shared by the
// tests, the fuzz target and the benchmark.
#include <cstdint>

#include "game/guest/image_data.h"
#include "game/guest/objects/module_arena.h"
#include "game/guest/objects/module_containers.h"
#include "game/guest/objects/module_context.h"
#include "game/guest/objects/module_nodes.h"
#include "game/guest/objects/module_program.h"
#include "game/guest/objects/module_registers.h"
#include "game/guest/objects/node_operations.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/call.h"
#include "runtime/rex/ppc/function_table.h"

namespace zt::guest::testing {

struct GraphBuilderFunctions {
  static constexpr uint32_t kBase = 0x83F30000;
  static constexpr uint32_t kBlockAdd = kBase + 0x00;  // (block, node)
  static constexpr uint32_t kStateLog = kBase + 0x04;  // (state object) -> its word +4
  static constexpr uint32_t kNodeHash = kBase + 0x08;  // the sized sets': by address
  static constexpr uint32_t kNodeCompare = kBase + 0x0C;
};

inline void GraphBlockAdd(rex::PPCContext& ctx, uint32_t block, uint32_t node) {
  objects::ModuleBlockInsertAtFirstMarker(ctx, block, node);
}
inline uint32_t GraphStateLog(rex::PPCContext& ctx, uint32_t object) { return ctx.memory->Read<uint32_t>(object + 4); }
inline uint32_t GraphNodeHash(rex::PPCContext&, uint32_t node) { return node >> 2; }
inline uint32_t GraphNodeCompare(rex::PPCContext&, uint32_t a, uint32_t b) { return a == b ? 0 : 1; }

inline void RegisterGraphBuilder(rex::FunctionTable& functions) {
  using F = GraphBuilderFunctions;
  functions.Register(F::kBlockAdd, &rex::Thunk<&GraphBlockAdd>);
  functions.Register(F::kStateLog, &rex::Thunk<&GraphStateLog>);
  functions.Register(F::kNodeHash, &rex::Thunk<&GraphNodeHash>);
  functions.Register(F::kNodeCompare, &rex::Thunk<&GraphNodeCompare>);
}

struct GraphProgram {
  uint32_t program = 0;
  uint32_t table = 0;
  uint32_t entry = 0;
  uint32_t second = 0;
  uint32_t feeder = 0;
  uint32_t stateObject = 0;
};

// A zeroed block of the context's arena.
inline uint32_t GraphBlock(rex::PPCContext& ctx, uint32_t context, uint32_t size) {
  const uint32_t block = objects::ModuleArenaAlloc(ctx, ctx.memory->View<objects::ModuleContext>(context)->arena, size);
  if (block != 0) ctx.memory->Fill(block, 0, size);
  return block;
}

inline uint32_t GraphHashSet(rex::PPCContext& ctx, uint32_t context, uint32_t compare, uint32_t hash) {
  return objects::ModuleHashSetCreate(ctx, ctx.memory->View<objects::ModuleContext>(context)->arena, 8, compare, hash);
}

// A class table of `slots` words, `function` in the last.
inline uint32_t GraphClassTable(rex::PPCContext& ctx, uint32_t context, uint32_t slots, uint32_t function) {
  const uint32_t table = GraphBlock(ctx, context, 4 * slots);
  ctx.memory->Write<uint32_t>(table + 4 * (slots - 1), function);
  return table;
}

// A block whose list runs head, first marker, second marker, tail.
inline uint32_t GraphNewBlock(rex::PPCContext& ctx, uint32_t context, uint32_t block_class) {
  using objects::ModuleNode;
  const uint32_t block = GraphBlock(ctx, context, sizeof(objects::ModuleBlock));
  uint32_t markers[4];
  for (uint32_t& m : markers) {
    m = objects::ModuleCreateNode(ctx, 0, context);
    ctx.memory->View<ModuleNode>(m)->block = block;
  }
  for (uint32_t i = 0; i + 1 < 4; ++i) objects::ModuleNodeInsertAfter(ctx, markers[i + 1], markers[i]);
  *ctx.memory->View<objects::ModuleBlock>(block) = {block_class, markers[1], markers[2]};
  return block;
}

// A program made current in `context`, its limits the module's, with
// `state_table` for the special registers.
inline GraphProgram GraphNewProgram(rex::PPCContext& ctx, uint32_t context, uint32_t state_table = 0) {
  using namespace objects;
  GraphProgram g;
  g.program = GraphBlock(ctx, context, sizeof(ModuleProgram));
  ModuleContext* c = ctx.memory->View<ModuleContext>(context);
  c->program = g.program;
  c->limits = image::Read(image::kModuleLimits);
  c->stateTable = state_table;
  const uint32_t arena = c->arena;
  g.table = GraphBlock(ctx, context, sizeof(ModuleRegisterTable));
  const uint32_t probe = GraphBlock(ctx, context, sizeof(ModuleRegister));
  const uint32_t main = GraphHashSet(ctx, context, GraphFunctionAddress(image::GraphFunction::kRegisterCompare),
                                     GraphFunctionAddress(image::GraphFunction::kRegisterHash));
  ModuleRegisterTable* t = ctx.memory->View<ModuleRegisterTable>(g.table);
  t->context = context;
  t->mainSet = main;
  t->probe = probe;
  for (uint32_t k = 0; k < 4; ++k) {
    const uint32_t set =
        GraphHashSet(ctx, context, GraphBuilderFunctions::kNodeCompare, GraphBuilderFunctions::kNodeHash);
    ctx.memory->View<ModuleRegisterTable>(g.table)->sizedSets[k] = set;
  }
  const uint32_t bits = GraphBlock(ctx, context, 8 + 4 * 4);
  ctx.memory->Write<uint32_t>(bits, 4);
  for (uint32_t w = 0; w < 4; ++w) ctx.memory->Write<uint32_t>(bits + 8 + 4 * w, 0xFFFFFFFFu);
  const uint32_t values = ModuleArrayCreate(ctx, arena);
  const uint32_t nodes = ModuleArrayCreate(ctx, arena);
  const uint32_t block_class = GraphClassTable(ctx, context, 11, GraphBuilderFunctions::kBlockAdd);
  g.entry = GraphNewBlock(ctx, context, block_class);
  g.second = GraphNewBlock(ctx, context, block_class);
  g.feeder = GraphNewBlock(ctx, context, block_class);
  g.stateObject = GraphBlock(ctx, context, 8);
  ctx.memory->Write<uint32_t>(g.stateObject, GraphClassTable(ctx, context, 8, GraphBuilderFunctions::kStateLog));
  ctx.memory->View<ModuleContext>(context)->stateObject = g.stateObject;
  ModuleProgram* p = ctx.memory->View<ModuleProgram>(g.program);
  p->context = context;
  p->registerTable = g.table;
  p->valueArray = values;
  p->nodeArray = nodes;
  p->numberBits = bits;
  p->entryBlock = g.entry;
  p->secondBlock = g.second;
  p->feederBlock = g.feeder;
  return g;
}

}  // namespace zt::guest::testing
