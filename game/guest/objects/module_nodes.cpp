/*
 * Builds the program graph's nodes in the module's arena and holds the functions their class
 * tables point to. ModuleCreateNode goes from a kind to its descriptor, from there to a factory
 * index, and calls that factory through the function table; the factory allocates a node, runs the
 * common base set-up and applies its row of kRows. The makers for kinds 48, 117, 118 and 122 skip
 * the lookup and use their rows directly. Creation by kind needs both the laid module data and
 * RegisterNodeFunctions to have run first.
 */
#include "game/guest/objects/module_nodes.h"

#include <iterator>
#include <utility>

#include "game/guest/objects/module_arena.h"
#include "game/guest/objects/module_containers.h"
#include "game/guest/objects/module_context.h"
#include "game/guest/objects/module_registers.h"
#include "game/guest/objects/module_reporter.h"
#include "game/guest/objects/node_operations.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/call.h"
#include "runtime/rex/ppc/function_table.h"

namespace zt::guest::objects {
namespace {

using image::GraphFunction;
using image::NodeClass;

// What a constructor sets beyond the base.
enum Setting : uint32_t {
  kWordE = 0x1,        // slot 0 selectors = word E
  kClearLinks = 0x2,   // second linked node and both class words 0
  kCopyFiles = 0x4,    // slots 0 and 1: number -1, file 0
  kFetch = 0x8,        // the fetch node's fields and settings
  kLinkedZero = 0x10,  // linked node 0
  kFlags40 = 0x20,
  // Looked at only for joined rows, where it picks kNodeValue with 0x10 in place of kNodeJoined.
  kFlags12 = 0x40,
};

// One constructor written as data. The counts are stored after the base set-up has zeroed them,
// and a fixed kind wins over the kind the factory was called with: row 10 makes kind 125 whatever
// it is passed.
struct ConstructorRow {
  NodeClass cls;
  int32_t kind;  // -1: the factory's kind
  uint32_t results;
  uint32_t sources;
  uint32_t settings;
  bool joined;  // appended to the program's node array (flags 0x18)
};

using C = NodeClass;
// Rows 0 to 19 in the order of the factory table; then the makers' rows.
constexpr ConstructorRow kRows[] = {
    {C::kUnaryNode, -1, 1, 1, 0, false},
    {C::kUnaryNodeWithLinks, -1, 1, 1, kClearLinks, false},
    {C::kBinaryNode, -1, 1, 2, 0, false},
    {C::kTernaryNode, -1, 1, 3, 0, false},
    {C::kNullaryNode, -1, 1, 0, 0, false},
    {C::kNullaryNode, -1, 0, 0, kWordE, false},
    {C::kCopyNode, -1, 1, 1, kCopyFiles, false},
    {C::kFetchNode, -1, 1, 1, kFetch, false},
    {C::kListedUnaryNode, -1, 1, 1, kLinkedZero, true},
    {C::kListedBinaryNode, -1, 1, 2, kLinkedZero, true},
    {C::kListedNode125, 125, 1, 0, 0, true},
    {C::kUnaryNode126, 126, 1, 1, 0, false},
    {C::kUnaryNode128, 128, 1, 1, 0, false},
    {C::kListedNode134, 134, 0, 2, kWordE, true},
    {C::kListedNode135, 135, 0, 1, 0, true},
    {C::kListedNode136, 136, 0, 1, 0, true},
    {C::kConstantNode142, 142, 1, 0, kLinkedZero, false},
    {C::kConstantNode143, 143, 1, 0, kLinkedZero, false},
    {C::kConstantNode144, 144, 1, 0, kLinkedZero, false},
    {C::kConstantNode145, 145, 1, 0, kLinkedZero, false},
    {C::kSourceNode48, 48, 0, 1, kFlags12, true},
    {C::kDefineNode117, 117, 1, 0, 0, false},
    {C::kDefineNode118, 118, 1, 0, 0, false},
    {C::kInputNode122, 122, 1, 0, kFlags40, false},
};
// This checks the number of rows, not their order. A row moved or inserted among the first 20
// changes which factory index builds what, and the four constants below must follow their rows.
static_assert(std::size(kRows) == image::kModuleFactoryCount + 4);
constexpr size_t kSourceRow = 20;
constexpr size_t kDefine117Row = 21;
constexpr size_t kDefine118Row = 22;
constexpr size_t kInputRow = 23;

// The base set-up comes first because it resets class, flags, counts and operands; anything the
// row sets earlier would be overwritten. The kind is settled before that call since the default
// selectors depend on it.
void Construct(rex::PPCContext& ctx, uint32_t node, const ConstructorRow& row, uint32_t kind, uint32_t context) {
  ModuleObjectBaseInit(ctx, node, row.kind >= 0 ? uint32_t(row.kind) : kind, context);
  ModuleNode* n = NodeAt(ctx, node);
  n->classTable = NodeClassTable(row.cls);
  if (row.joined) {
    n->flags = n->flags | ((row.settings & kFlags12) != 0 ? kNodeValue | 0x10 : kNodeJoined);
    // The node joins the context's current program, so that word must be set before a joined row
    // is built.
    ModuleProgramAppendNode(ctx, ctx.memory->View<ModuleContext>(context)->program, node);
    n = NodeAt(ctx, node);
  }
  n->resultCount = row.results;
  n->sourceCount = row.sources;
  if (row.kind >= 0) n->kind = uint32_t(row.kind);
  // Replaces the word A that the operand set-up gave slot 0.
  if ((row.settings & kWordE) != 0) ModuleNodeSetSelectors(ctx, node, 0, image::kModuleSelectorWordE.bits);
  if ((row.settings & kClearLinks) != 0) {
    n->secondLinked = 0;
    n->classWords[0] = 0;
    n->classWords[1] = 0;
  }
  // The number is already -1 from the operand set-up; the change here is file 0 in place of the
  // default 48.
  if ((row.settings & kCopyFiles) != 0) {
    for (uint32_t s = 0; s < 2; ++s) {
      n->numbers[s] = -1;
      n->files[s] = 0;
    }
  }
  if ((row.settings & kLinkedZero) != 0) n->linked = 0;
  if ((row.settings & kFlags40) != 0) n->flags = n->flags | kNodeFixedResult;
  if ((row.settings & kFetch) != 0) {
    n->secondLinked = 0;
    n->classWords[0] = 0xFFFFFFFFu;
    for (uint32_t s = 0; s < 2; ++s) {
      n->files[s] = 0;
      n->extra[s] = 0;
    }
    const uint32_t arena = ctx.memory->View<ModuleContext>(context)->arena;
    // The settings are a separate arena block without an owner word. When the arena has no room
    // the node is still returned, with fetchSettings 0, so a reader has to allow for that.
    const uint32_t settings = ModuleArenaAlloc(ctx, arena, sizeof(ModuleFetchSettings));
    if (settings != 0) {
      ctx.memory->Fill(settings, 0, sizeof(ModuleFetchSettings));
      static constexpr uint16_t kDefaults[15] = {3, 3, 3, 7, 7, 3, 3, 1, 0, 1, 0, 0, 0, 0, 0};
      ModuleFetchSettings* f = ctx.memory->View<ModuleFetchSettings>(settings);
      // Only the first 15 values are given defaults; whatever else the record holds stays 0 from
      // the fill.
      for (uint32_t i = 0; i < 15; ++i) f->values[i] = kDefaults[i];
    }
    NodeAt(ctx, node)->fetchSettings = settings;
  }
}

// Answers 0 when the allocation fails. Construct is then not reached, so the failed attempt uses
// up no node serial.
uint32_t Make(rex::PPCContext& ctx, size_t row, uint32_t kind, uint32_t context) {
  const uint32_t node = ModuleAllocateObject(ctx, context, sizeof(ModuleNode));
  if (node == 0) return 0;
  Construct(ctx, node, kRows[row], kind, context);
  return node;
}

// One instance per row gives each factory an address of its own, with the (kind, context)
// arguments that ModuleCreateNode passes.
template <size_t Row>
uint32_t Factory(rex::PPCContext& ctx, uint32_t kind, uint32_t context) {
  return Make(ctx, Row, kind, context);
}

// The 0 passed as kind is unused, as both definition rows fix theirs. With a null register the
// check fails and the node comes back with no operand bound in slot 0; otherwise the register is
// also marked defined.
uint32_t MakeDefine(rex::PPCContext& ctx, size_t row, uint32_t reg, uint32_t context) {
  const uint32_t node = Make(ctx, row, 0, context);
  if (node == 0 || !ModuleCheck(ctx, reg != 0, "definition's register is not null")) return node;
  ModuleNodeSetOperand(ctx, node, 0, reg);
  ctx.memory->View<ModuleRegister>(reg)->defined = 1;
  return node;
}

// The whole-word functions pass component 0, so for them only the slot is really tested.
bool SlotInRange(rex::PPCContext& ctx, uint32_t slot, uint32_t component) {
  return ModuleCheck(ctx, slot < kNodeSlots && component < 4, "selector's slot and component are in range");
}

// A value of 4 or 5 is reported under `line` and the selector keeps its old value. The three
// checked setters share this body and differ only in the line they report.
void SetChecked(rex::PPCContext& ctx, uint32_t node, uint32_t slot, uint32_t component, uint32_t value, uint32_t line) {
  if (!ModuleCheckAt(ctx, value != 4 && value != 5, "selector is not 4 or 5", line)) return;
  ModuleNodeSetSelector(ctx, node, slot, component, value);
}
void SetSelectorCheckedSecond(rex::PPCContext& ctx, uint32_t node, uint32_t slot, uint32_t component, uint32_t value) {
  SetChecked(ctx, node, slot, component, value, 1699);
}
void SetSelectorCheckedFetch(rex::PPCContext& ctx, uint32_t node, uint32_t slot, uint32_t component, uint32_t value) {
  SetChecked(ctx, node, slot, component, value, 1712);
}

// Puts the root class back, then, if bit 0 of `flags` is set, gives the block to its arena. The
// block begins 4 bytes before the node, at the owner word: node 0x1004 has block 0x1000. The
// node's address is answered even then, and nothing here takes the node out of the program's array
// or its links.
uint32_t Delete(rex::PPCContext& ctx, uint32_t node, uint32_t flags) {
  if (node == 0) return 0;
  NodeAt(ctx, node)->classTable = NodeClassTable(NodeClass::kModuleArenaObject);
  if ((flags & 1) != 0) {
    const uint32_t block = node - kModuleOwnerWordSize;
    ModuleArenaFreeLast(ctx, ctx.memory->Read<uint32_t>(block), block);
  }
  return node;
}
uint32_t SourceCount(rex::PPCContext& ctx, uint32_t node) { return NodeAt(ctx, node)->sourceCount; }
uint32_t ResultCount(rex::PPCContext& ctx, uint32_t node) { return NodeAt(ctx, node)->resultCount; }
// Finds the class number from the distance between the node's class table and the root table, so
// the tables must lie back to back in NodeClass order, kNodeClassSlots words each. A table two
// strides past the root is class 2. An address that gives a number past the last class falls back
// to class 0's text.
uint32_t ClassText(rex::PPCContext& ctx, uint32_t node) {
  const uint32_t root = NodeClassTable(NodeClass::kModuleArenaObject);
  uint32_t c = (NodeAt(ctx, node)->classTable - root) / (4 * image::kNodeClassSlots);
  if (c >= image::kNodeClassCount) c = 0;
  return image::Read(image::kModuleNodeClassTextCopies) + image::kNodeClassTextSize * c;
}
uint32_t BaseRecord(rex::PPCContext&) { return image::Read(image::kModuleNodeRecord); }
// Class slots with a constant answer can share these bodies; each is registered once under its own
// guest address.
uint32_t ReturnZero(rex::PPCContext&) { return 0; }
uint32_t ReturnOne(rex::PPCContext&) { return 1; }
uint32_t ReturnTwo(rex::PPCContext&) { return 2; }
void DoNothing(rex::PPCContext&) {}

// The fold registers Factory<0> at kUnaryFactory, Factory<1> at the value after it, and so on, so
// GraphFunction's factories must stand in the order of kRows.
template <size_t... Row>
void RegisterFactories(rex::FunctionTable& table, std::index_sequence<Row...>) {
  (table.Register(GraphFunctionAddress(GraphFunction(uint32_t(GraphFunction::kUnaryFactory) + Row)),
                  &rex::Thunk<&Factory<Row>>),
   ...);
}

}  // namespace

// Asks for 4 bytes more than `size` and stores the arena in them, which is how Delete finds it
// again. For a size of 100, a 104-byte block at 0x2000 gives the object at 0x2004. Nothing here
// clears the object; its fields are the caller's to set.
uint32_t ModuleAllocateObject(rex::PPCContext& ctx, uint32_t context, uint32_t size) {
  if (!ModuleCheck(ctx, context != 0, "object's context is not null")) return 0;
  const uint32_t arena = ctx.memory->View<ModuleContext>(context)->arena;
  const uint32_t block = ModuleArenaAlloc(ctx, arena, size + kModuleOwnerWordSize);
  if (block == 0) return 0;
  ctx.memory->Write<uint32_t>(block, arena);
  return block + kModuleOwnerWordSize;
}

// A kind outside the table is reported and answers 0, which a caller can't tell from a descriptor
// whose flags are 0.
uint32_t ModuleKindFlags(rex::PPCContext& ctx, uint32_t kind) {
  if (!ModuleCheck(ctx, kind < image::kModuleKindCount, "kind is in the descriptor table")) return 0;
  const uint32_t descriptor = image::Read(image::kModuleOpDescriptorTable) + image::kModuleOpDescriptorSize * kind;
  return ctx.memory->Read<uint32_t>(descriptor);
}

uint32_t ModuleKindOpcode(rex::PPCContext& ctx, uint32_t kind) {
  if (!ModuleCheck(ctx, kind < image::kModuleKindCount, "kind is in the opcode table")) return 0;
  return ctx.memory->Read<uint32_t>(image::Read(image::kModuleOpcodeTable) + 4 * kind);
}

// Needs a valid context, which it reads without a check. The kind must be stored before
// ModuleNodeInitOperands, which reads it back from the node.
uint32_t ModuleObjectBaseInit(rex::PPCContext& ctx, uint32_t node, uint32_t kind, uint32_t context) {
  ModuleNode* n = NodeAt(ctx, node);
  n->kind = kind;
  n->classTable = NodeClassTable(NodeClass::kModuleArenaObject);
  n->next = 0;
  n->previous = 0;
  ModuleContext* c = ctx.memory->View<ModuleContext>(context);
  // The node takes the counter's present value and the counter moves on: at 7, the node is number
  // 7 and the next one 8.
  n->serial = c->nodeSerial;
  c->nodeSerial = c->nodeSerial + 1;
  n->word880 = 0;
  n->block = 0;
  n->lastWord = 0;
  n->context = context;
  n->flags = kNodeLive;
  ModuleNodeInitOperands(ctx, node);
  return node;
}

// Resets the operand slots, counts, producers and lanes; counts or selectors set before this call
// are lost.
void ModuleNodeInitOperands(rex::PPCContext& ctx, uint32_t node) {
  const bool scalar = ModuleKindScalar(ctx, NodeAt(ctx, node)->kind);
  ModuleNode* n = NodeAt(ctx, node);
  n->predicate = 0;
  n->resultCount = 0;
  n->sourceCount = 0;
  n->reserved = 0;
  for (uint32_t s = 0; s < kNodeSlots; ++s) {
    n->numbers[s] = -1;
    n->files[s] = 48;
    // Slot 0 gets word A and the others word B. For a scalar kind slot 1 gets word C instead and
    // the later slots word D, while slot 0 keeps A.
    uint32_t word = s == 0 ? image::kModuleSelectorWordA.bits : image::kModuleSelectorWordB.bits;
    if (scalar && s > 0) word = s == 1 ? image::kModuleSelectorWordC.bits : image::kModuleSelectorWordD.bits;
    ModuleNodeSetSelectors(ctx, node, s, word);
    n->registers[s] = 0;
    n->offsets[s] = 0;
    n->negate[s] = 0;
    n->flagBytes[s] = 0;
  }
  n->defaultSelectors = image::kModuleSelectorWordB.bits;
  n->clamp = 0;
  for (uint32_t i = 0; i < 32; ++i) {
    n->producers[i] = 0;
    for (uint32_t w = 0; w < 4; ++w) n->lanes[i][w] = 3;
  }
  for (uint32_t i = 0; i < 12; ++i) n->trailing[i] = 0;
}

// Both table indexes are checked before use, as a bad one would lead to a call through an
// unrelated word. With 2 at descriptor + 48, the function is read at offset 16 of the factory
// table and builds a binary node. The result is 0 on a failed check or a full arena.
uint32_t ModuleCreateNode(rex::PPCContext& ctx, uint32_t kind, uint32_t context) {
  if (!ModuleCheck(ctx, kind < image::kModuleKindCount, "node's kind is in the descriptor table")) return 0;
  const uint32_t descriptor = image::Read(image::kModuleOpDescriptorTable) + image::kModuleOpDescriptorSize * kind;
  const uint32_t index = ctx.memory->Read<uint32_t>(descriptor + 48);
  if (!ModuleCheck(ctx, index < image::kModuleFactoryCount, "node's factory is in the factory table")) return 0;
  const uint32_t factory = ctx.memory->Read<uint32_t>(image::Read(image::kModuleFactoryTable) + 8 * index);
  return rex::Call<uint32_t>(ctx, factory, kind, context);
}

// This node is appended to the current program as it is made, unlike those of the other three
// makers.
uint32_t ModuleMakeSourceNode48(rex::PPCContext& ctx, uint32_t context) { return Make(ctx, kSourceRow, 48, context); }
uint32_t ModuleMakeDefineNode117(rex::PPCContext& ctx, uint32_t reg, uint32_t context) {
  return MakeDefine(ctx, kDefine117Row, reg, context);
}
uint32_t ModuleMakeDefineNode118(rex::PPCContext& ctx, uint32_t reg, uint32_t context) {
  return MakeDefine(ctx, kDefine118Row, reg, context);
}
uint32_t ModuleMakeInputNode122(rex::PPCContext& ctx, uint32_t context) { return Make(ctx, kInputRow, 122, context); }

// Goes through the node's class table rather than reading sourceCount, so a class can answer in
// its own way.
uint32_t ModuleNodeSourceCount(rex::PPCContext& ctx, uint32_t node) { return rex::CallVirtual<uint32_t>(ctx, node, 1); }

// Answers 0 for a slot or component out of range, which is also a possible selector value.
uint32_t ModuleNodeGetSelector(rex::PPCContext& ctx, uint32_t node, uint32_t slot, uint32_t component) {
  if (!SlotInRange(ctx, slot, component)) return 0;
  return NodeAt(ctx, node)->selectors[slot][component];
}

void ModuleNodeSetSelector(rex::PPCContext& ctx, uint32_t node, uint32_t slot, uint32_t component, uint32_t value) {
  if (!SlotInRange(ctx, slot, component)) return;
  NodeAt(ctx, node)->selectors[slot][component] = uint8_t(value);
}

void ModuleNodeSetSelectorChecked(rex::PPCContext& ctx, uint32_t node, uint32_t slot, uint32_t component, uint32_t value) {
  SetChecked(ctx, node, slot, component, value, 1686);
}

// The word's high byte goes to component 0: 0x00010203 sets the selectors 0, 1, 2, 3. Values 4 and
// 5 are not refused here, as they are in the checked setters.
void ModuleNodeSetSelectors(rex::PPCContext& ctx, uint32_t node, uint32_t slot, uint32_t word) {
  if (!SlotInRange(ctx, slot, 0)) return;
  for (uint32_t c = 0; c < 4; ++c) NodeAt(ctx, node)->selectors[slot][c] = uint8_t(word >> (24 - 8 * c));
}

// The reverse of ModuleNodeSetSelectors: selectors 0, 1, 2, 3 give 0x00010203.
uint32_t ModuleNodeSelectorWord(rex::PPCContext& ctx, uint32_t node, uint32_t slot) {
  if (!SlotInRange(ctx, slot, 0)) return 0;
  const uint8_t* s = NodeAt(ctx, node)->selectors[slot];
  return uint32_t(s[0]) << 24 | uint32_t(s[1]) << 16 | uint32_t(s[2]) << 8 | s[3];
}

// Binds the host functions to the guest addresses that the laid class and factory tables contain.
// Without a binding here, a table word of that address has no function of this file behind it.
void RegisterNodeFunctions(rex::FunctionTable& table) {
  using F = GraphFunction;
  RegisterFactories(table, std::make_index_sequence<image::kModuleFactoryCount>{});
  auto put = [&](F f, rex::PPCFunc* fn) { table.Register(GraphFunctionAddress(f), fn); };
  put(F::kNodeDelete, &rex::Thunk<&Delete>);
  put(F::kNodeSourceCount, &rex::Thunk<&SourceCount>);
  put(F::kNodeResultCount, &rex::Thunk<&ResultCount>);
  put(F::kNodeClassText, &rex::Thunk<&ClassText>);
  put(F::kNodeBaseRecord, &rex::Thunk<&BaseRecord>);
  put(F::kReturnZero, &rex::Thunk<&ReturnZero>);
  put(F::kReturnOne, &rex::Thunk<&ReturnOne>);
  put(F::kReturnTwo, &rex::Thunk<&ReturnTwo>);
  put(F::kDoNothing, &rex::Thunk<&DoNothing>);
  put(F::kNodeGetSelector, &rex::Thunk<&ModuleNodeGetSelector>);
  put(F::kNodeSetSelector, &rex::Thunk<&ModuleNodeSetSelector>);
  put(F::kNodeSetSelectorChecked, &rex::Thunk<&ModuleNodeSetSelectorChecked>);
  put(F::kNodeSetSelectorCheckedSecond, &rex::Thunk<&SetSelectorCheckedSecond>);
  put(F::kNodeSetSelectorCheckedFetch, &rex::Thunk<&SetSelectorCheckedFetch>);
  put(F::kCreateNode, &rex::Thunk<&ModuleCreateNode>);
}

}  // namespace zt::guest::objects
