/*
 * Gives the operand slots of a node their registers. ModuleBindNodeRegisters starts from the file
 * and number in each slot, lets SlotRegister find or create a register in the program's table,
 * records the use on that register and writes it back into the slot. A source bound to file 26 or
 * 27 also gets a feeder node, which is bound by the same function. A node's slots therefore need
 * their files and numbers before it is passed in.
 */
#include "game/guest/objects/register_binding.h"

#include "game/guest/image_data.h"
#include "game/guest/objects/module_context.h"
#include "game/guest/objects/module_nodes.h"
#include "game/guest/objects/module_program.h"
#include "game/guest/objects/module_registers.h"
#include "game/guest/objects/module_reporter.h"
#include "game/guest/objects/node_operations.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/call.h"
#include "runtime/rex/ppc/function_table.h"

namespace zt::guest::objects {
namespace {

// The register that slot `slot` binds: its register operation on the
// register found, or on the one made; 0 (reported) when there is none.
uint32_t SlotRegister(rex::PPCContext& ctx, uint32_t program, uint32_t node, uint32_t slot, uint32_t mask) {
  const ModuleProgram p = *ctx.memory->View<ModuleProgram>(program);
  uint32_t b = 0;
  // A register is created only when the table has none for the operand. The register bound is the
  // one the bind operation answers, which need not be the one handed to it.
  if (const uint32_t r = ModuleRegisterTableFindOperand(ctx, p.registerTable, node, slot); r != 0) {
    b = ModuleRegisterBindFound(ctx, r, mask, program);
  } else if (const uint32_t made = ModuleRegisterTableCreate(ctx, p.registerTable, NodeAt(ctx, node)->files[slot],
                                                             NodeAt(ctx, node)->numbers[slot]);
             made != 0) {
    b = ModuleRegisterBindNew(ctx, made, mask, program, p.context);
  }
  ModuleCheck(ctx, b != 0, "operand's register operation gives a register");
  return b;
}

// The feeder of a file-26 (kind 62) or file-27 (kind 49) source register.
void AddFeeder(rex::PPCContext& ctx, uint32_t program, uint32_t reg, uint32_t kind) {
  const uint32_t a = ModuleProgramUseFile18Register(ctx, program);
  const uint32_t context = ctx.memory->View<ModuleProgram>(program)->context;
  const uint32_t h = ModuleCreateNode(ctx, kind, context);
  if (!ModuleCheck(ctx, h != 0 && a != 0, "feeder node and its source are made")) return;
  if (kind == 62) ctx.memory->View<ModuleProgram>(program)->feederFlag = 1;
  ModuleNodeSetOperand(ctx, h, 0, reg);
  ModuleNodeSetOperand(ctx, h, 1, a);
  // Kind 62 takes a whole selector word for its source, while kind 49 sets only components 0 and
  // 1, to selectors 2 and 3.
  if (kind == 62) {
    ModuleNodeSetSelectors(ctx, h, 1, image::kFeederSelectorWord.bits);
  } else {
    ModuleNodeSetSelector(ctx, h, 1, 0, 2);
    ModuleNodeSetSelector(ctx, h, 1, 1, 3);
  }
  // This calls back into the function that asked for the feeder. The file-26 or file-27 register
  // sits in the feeder's slot 0, and only slots from 1 on are tested for feeders, so it does not
  // ask for another one.
  ModuleBindNodeRegisters(ctx, program, h);
  ModuleBlockInsertAtSecondMarker(ctx, ctx.memory->View<ModuleProgram>(program)->feederBlock, h);
  ModuleCheck(ctx, ModuleNodeCheck(ctx, h) != 0, "feeder node passes its check");
}

}  // namespace

void ModuleBindNodeRegisters(rex::PPCContext& ctx, uint32_t program, uint32_t node) {
  if (NodeAt(ctx, node)->resultCount != 0u) {
    const uint32_t b = SlotRegister(ctx, program, node, 0, ModuleNodeSelectorWord(ctx, node, 0));
    if (b != 0) {
      ModuleRegisterAddDefinition(ctx, b, node);
      ModuleNodeSetOperand(ctx, node, 0, b);
    }
  }
  const uint32_t context = ctx.memory->View<ModuleProgram>(program)->context;
  for (uint32_t s = 1; s <= NodeAt(ctx, node)->sourceCount && s < kNodeSlots; ++s) {
    const uint32_t file = NodeAt(ctx, node)->files[s];
    if (file == 26 || file == 27) {
      ModuleContext* c = ctx.memory->View<ModuleContext>(context);
      // The counter is lowered before use, so successive sources get different numbers: from -4,
      // the next source gets -5 and the one after it -6. This must come before SlotRegister, which
      // looks the register up by that number.
      c->feederCounter = c->feederCounter - 1;
      NodeAt(ctx, node)->numbers[s] = int32_t(uint32_t(c->feederCounter));
    }
    const uint32_t b = SlotRegister(ctx, program, node, s, image::kSourceMaskWord.bits);
    if (b == 0) continue;
    ModuleRegisterAddReference(ctx, b, s, node);
    ModuleNodeSetOperand(ctx, node, s, b);
    // The file is read again from the bound register, because the register operation may have
    // answered one of another file than the slot named.
    const uint32_t bound = ctx.memory->View<ModuleRegister>(b)->file;
    if (bound == 26) AddFeeder(ctx, program, b, 62);
    if (bound == 27) AddFeeder(ctx, program, b, 49);
    const uint32_t flags = ModuleKindFlags(ctx, NodeAt(ctx, node)->kind);
    // Where the result's selector is 1, the source component is set to its own index. With result
    // selectors 1, 0, 1, 0 the source gets 0 and 2 in components 0 and 2, and keeps components 1
    // and 3. File 11 sources are left as they are.
    if ((flags & image::kDescriptorKeepSources) == 0 && (flags & image::kDescriptorIdentitySources) != 0 &&
        bound != 11) {
      ModuleNode* n = NodeAt(ctx, node);
      for (uint32_t c = 0; c < 4; ++c) {
        if (n->selectors[0][c] == 1) n->selectors[s][c] = uint8_t(c);
      }
    }
  }
}

uint32_t ModuleProgramUseFile18Register(rex::PPCContext& ctx, uint32_t program) {
  // Number 0 is asked for each time, so the feeders of a program read one common register.
  const uint32_t reg = ModuleRegisterTableGet(ctx, ctx.memory->View<ModuleProgram>(program)->registerTable, 18, 0);
  ModuleProgram* p = ctx.memory->View<ModuleProgram>(program);
  p->file18Flag = 1;
  if (ModuleCheck(ctx, reg != 0, "file-18 register is made"))
    p->file18Index = ctx.memory->View<ModuleRegister>(reg)->index;
  return reg;
}

void RegisterBindingFunctions(rex::FunctionTable& table) {
  table.Register(GraphFunctionAddress(image::GraphFunction::kBindNodeRegisters), &rex::Thunk<&ModuleBindNodeRegisters>);
}

}  // namespace zt::guest::objects
