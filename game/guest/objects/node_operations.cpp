/*
 * Edits and questions the nodes of the program graph, which are reached by guest address through
 * NodeAt. A node's operands lie in parallel slot arrays (files, registers, numbers), with the
 * result in slot 0 and the sources from slot 1 on. Nodes are held both in a doubly linked list
 * around a block's two markers and in arrays of the program, so taking a node out may have to
 * touch both. Questions about a register file go through FileEntry to a table in the image, and
 * broken conditions are reported through ModuleCheck.
 */
#include "game/guest/objects/node_operations.h"

#include "game/guest/image_data.h"
#include "game/guest/objects/module_containers.h"
#include "game/guest/objects/module_context.h"
#include "game/guest/objects/module_nodes.h"
#include "game/guest/objects/module_program.h"
#include "game/guest/objects/module_registers.h"
#include "game/guest/objects/module_reporter.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/call.h"
#include "runtime/rex/ppc/function_table.h"

namespace zt::guest::objects {
namespace {

// Answers 0 after reporting a file past the table, so callers must test for 0 before they read
// from the entry. The image word holds the table's address, hence the read before the offset is
// added.
uint32_t FileEntry(rex::PPCContext& ctx, uint32_t file) {
  if (!ModuleCheck(ctx, file < image::kModuleFileCount, "file is in the register-file table")) return 0;
  return image::Read(image::kModuleFileTable) + image::kModuleFileEntrySize * file;
}

// The three tests of a bound slot; false when it has no register.
void CheckSlot(rex::PPCContext& ctx, uint32_t node, uint32_t slot, uint32_t line) {
  const ModuleNode n = *NodeAt(ctx, node);
  const uint32_t reg = n.registers[slot];
  // An unbound slot ends the tests here, as there is no register record to compare with. The
  // reported numbers count from `line`: a result slot, called with 136, reports 136, 137 or 139.
  if (!ModuleCheckAt(ctx, reg != 0, "operand register is bound", line)) return;
  const ModuleRegister r = *ctx.memory->View<ModuleRegister>(reg);
  ModuleCheckAt(ctx, n.files[slot] == r.file, "operand file is its register's", line + 1);
  ModuleCheckAt(ctx, n.numbers[slot] == r.index || n.numbers[slot] == r.number, "operand number is its register's",
                line + 3);
}

}  // namespace

void ModuleNodeSetOperand(rex::PPCContext& ctx, uint32_t node, uint32_t slot, uint32_t reg) {
  if (!ModuleCheckAt(ctx, slot <= 5, "operand slot is at most 5", 251)) return;
  if (!ModuleCheck(ctx, reg != 0, "operand register is not null")) return;
  const ModuleRegister r = *ctx.memory->View<ModuleRegister>(reg);
  ModuleNode* n = NodeAt(ctx, node);
  // The three arrays are filled from one register record, which is what CheckSlot later compares;
  // a slot changed in only one of them would be reported there.
  n->files[slot] = r.file;
  n->registers[slot] = reg;
  n->numbers[slot] = r.number;
}

uint32_t ModuleNodeCheck(rex::PPCContext& ctx, uint32_t node) {
  const uint32_t results = NodeAt(ctx, node)->resultCount;
  for (uint32_t i = 0; i < results && i < kNodeSlots; ++i) {
    CheckSlot(ctx, node, i, 136);
    rex::CallVirtual<uint32_t>(ctx, node, 5);
  }
  // With one result and two sources the end is 3, so slots 1 and 2 are tested here and slot 0 in
  // the loop above.
  const uint32_t end = results + NodeAt(ctx, node)->sourceCount;
  for (uint32_t i = 1; i < end && i < kNodeSlots; ++i) {
    CheckSlot(ctx, node, i, 145);
    if (rex::CallVirtual<uint32_t>(ctx, node, 5) == 0) rex::CallVirtual<uint32_t>(ctx, node, 6);
  }
  ModuleCheckAt(ctx, NodeAt(ctx, node)->block != 0, "node is in a block", 153);
  // The answer is 1 whatever the tests found; their findings go out only as reports.
  return 1;
}

int32_t ModuleNodeResultNumber(rex::PPCContext& ctx, uint32_t, uint32_t node) {
  const ModuleNode* n = NodeAt(ctx, node);
  const int32_t number = n->numbers[0];
  if ((n->flags & kNodeMapped) == 0) return number;
  // The sign is tested first because the cast would turn a negative number into a huge one.
  if (!ModuleCheck(ctx, number >= 0 && uint32_t(number) < image::kModuleRegisterMapCount,
                   "result number is in the register map")) {
    return -1;
  }
  // Two reads lead to the map: the image word gives the address of a pointer, and that pointer
  // gives the map. Entries are 4 bytes, so number 3 is read at map + 12.
  const uint32_t map = ctx.memory->Read<uint32_t>(image::Read(image::kModuleRegisterMapWord));
  return ctx.memory->Read<int32_t>(map + 4 * uint32_t(number));
}

uint32_t ModuleNodeOperandClass(rex::PPCContext& ctx, uint32_t node, uint32_t slot) {
  const ModuleNode* n = NodeAt(ctx, node);
  const uint32_t producer = n->producers[slot];
  // A linked producer decides the file through its own result slot; the node's slot is used only
  // when there is no producer.
  const uint32_t file = producer != 0 ? uint32_t(NodeAt(ctx, producer)->files[0]) : uint32_t(n->files[slot]);
  // Classes 1 and 2 come out swapped as 2 and 1, and other classes give 0, as does a file that was
  // reported.
  switch (ModuleFileClass(ctx, file)) {
    case 1:
      return 2;
    case 2:
      return 1;
    default:
      return 0;
  }
}

int32_t ModuleMapFile(rex::PPCContext& ctx, int32_t file, uint32_t context) {
  const uint32_t program = ctx.memory->View<ModuleContext>(context)->program;
  if (!ModuleCheck(ctx, program != 0, "context has a program")) return 48;
  // 48 is the answer for a file with no mapping. With baseSelect 0 only files 7 and 8 keep their
  // number; otherwise file 21, for example, becomes 8, while here it would give 48.
  if (ctx.memory->View<ModuleProgram>(program)->baseSelect == 0) return file == 7 || file == 8 ? file : 48;
  switch (file) {
    case 4:
    case 19:
    case 20:
    case 23:
    case 24:
    case 32:
    case 33:
      return 4;
    case 21:
    case 22:
      return 8;
    case 5:
    case 6:
    case 7:
    case 8:
    case 9:
    case 43:
    case 44:
      return file;
    default:
      return 48;
  }
}

uint32_t ModuleFileGroup(rex::PPCContext& ctx, uint32_t file) {
  const uint32_t entry = FileEntry(ctx, file);
  return entry == 0 ? 0 : ctx.memory->Read<uint8_t>(entry + 6);
}
uint32_t ModuleFileClass(rex::PPCContext& ctx, uint32_t file) {
  const uint32_t entry = FileEntry(ctx, file);
  return entry == 0 ? 0 : ctx.memory->Read<uint8_t>(entry + 7);
}
uint32_t ModuleFileFactory(rex::PPCContext& ctx, uint32_t file) {
  const uint32_t entry = FileEntry(ctx, file);
  return entry == 0 ? 0 : ctx.memory->Read<uint32_t>(entry + 8);
}

void ModuleNodeSetFixedResult(rex::PPCContext& ctx, uint32_t node, uint32_t program, uint32_t file, int32_t number) {
  ModuleNode* n = NodeAt(ctx, node);
  // The result's file and number are kept in slot 0 although resultCount becomes 0. That zero
  // makes ModuleBindNodeRegisters pass over slot 0, so the fixed number is not replaced by a
  // register's.
  n->numbers[0] = number;
  n->resultCount = 0;
  n->files[0] = file;
  n->flags = n->flags | kNodeFixedResult | kNodeValue;
  ModuleProgramAppendNode(ctx, program, node);
}

void ModuleProgramAppendNode(rex::PPCContext& ctx, uint32_t program, uint32_t node) {
  if (!ModuleCheck(ctx, program != 0, "program is not null")) return;
  const uint32_t array = ctx.memory->View<ModuleProgram>(program)->nodeArray;
  // The index asked for is the current count, one past the last element, so the node lands at the
  // end. A slot address of 0 means there is no place and nothing is written.
  const uint32_t slot = ModuleArrayAt(ctx, array, ctx.memory->View<ModuleArray>(array)->count);
  if (slot != 0) ctx.memory->Write<uint32_t>(slot, node);
}

uint32_t ModuleNodeInsertAfter(rex::PPCContext& ctx, uint32_t node, uint32_t position) {
  // The old neighbour must be read before position's link is overwritten, or the rest of the list
  // would be lost. A next of 0 is accepted, so position may be the last node.
  const uint32_t next = NodeAt(ctx, position)->next;
  NodeAt(ctx, node)->next = next;
  if (next != 0) NodeAt(ctx, next)->previous = node;
  NodeAt(ctx, node)->previous = position;
  NodeAt(ctx, position)->next = node;
  return node;
}

uint32_t ModuleNodeInsertBefore(rex::PPCContext& ctx, uint32_t node, uint32_t position) {
  const uint32_t previous = NodeAt(ctx, position)->previous;
  NodeAt(ctx, node)->previous = previous;
  if (previous != 0) NodeAt(ctx, previous)->next = node;
  NodeAt(ctx, node)->next = position;
  NodeAt(ctx, position)->previous = node;
  return node;
}

void ModuleNodeUnlink(rex::PPCContext& ctx, uint32_t node) {
  const uint32_t next = NodeAt(ctx, node)->next;
  const uint32_t previous = NodeAt(ctx, node)->previous;
  if (!ModuleCheck(ctx, next != 0 && previous != 0, "unlinked node has both neighbours")) return;
  // Only the neighbours change; the node keeps its own old links until it is inserted again.
  NodeAt(ctx, next)->previous = previous;
  NodeAt(ctx, previous)->next = next;
}

void ModuleBlockInsertAtFirstMarker(rex::PPCContext& ctx, uint32_t block, uint32_t node) {
  // Inserting in front of the marker keeps call order: A and then B gives A, B, marker.
  ModuleNodeInsertBefore(ctx, node, ctx.memory->View<ModuleBlock>(block)->firstMarker);
  NodeAt(ctx, node)->block = block;
}

void ModuleBlockInsertAtSecondMarker(rex::PPCContext& ctx, uint32_t block, uint32_t node) {
  // Inserting right behind the marker reverses call order: A and then B gives marker, B, A.
  ModuleNodeInsertAfter(ctx, node, ctx.memory->View<ModuleBlock>(block)->secondMarker);
  NodeAt(ctx, node)->block = block;
}

void ModuleNodeRemove(rex::PPCContext& ctx, uint32_t node) {
  NodeAt(ctx, node)->flags = NodeAt(ctx, node)->flags & ~kNodeLive;
  ModuleNodeUnlink(ctx, node);
  // Only nodes flagged as values are looked up in the program's value array; for the others the
  // work ends with the unlinking.
  if ((NodeAt(ctx, node)->flags & kNodeValue) == 0) return;
  const uint32_t program = ctx.memory->View<ModuleContext>(NodeAt(ctx, node)->context)->program;
  if (!ModuleCheck(ctx, program != 0, "removed node's context has a program")) return;
  const uint32_t values = ctx.memory->View<ModuleProgram>(program)->valueArray;
  const ModuleArray a = *ctx.memory->View<ModuleArray>(values);
  for (uint32_t i = 0; i < a.count; ++i) {
    if (ctx.memory->Read<uint32_t>(a.data + 4 * i) == node) {
      // The search stops at the first match, so the count and data copied before the loop are not
      // used after the array has changed.
      ModuleArrayRemoveAt(ctx, values, i);
      return;
    }
  }
}

void ModuleNodeRemoveSized(rex::PPCContext& ctx, uint32_t node) {
  // File 11 results also have an entry in the register table, which is dropped while the node is
  // still linked. Unlike ModuleNodeRemove, this path does not search the value array.
  if (NodeAt(ctx, node)->files[0] == 11u) {
    const uint32_t program = ctx.memory->View<ModuleContext>(NodeAt(ctx, node)->context)->program;
    if (ModuleCheck(ctx, program != 0, "removed node's context has a program")) {
      ModuleRegisterTableRemoveSized(ctx, ctx.memory->View<ModuleProgram>(program)->registerTable, node);
    }
  }
  NodeAt(ctx, node)->flags = NodeAt(ctx, node)->flags & ~kNodeLive;
  ModuleNodeUnlink(ctx, node);
}

void RegisterNodeOperations(rex::FunctionTable& table) {
  table.Register(GraphFunctionAddress(image::GraphFunction::kNodeRemove), &rex::Thunk<&ModuleNodeRemove>);
  table.Register(GraphFunctionAddress(image::GraphFunction::kNodeRemoveSized), &rex::Thunk<&ModuleNodeRemoveSized>);
}

}  // namespace zt::guest::objects
