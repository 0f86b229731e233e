/*
 * Makes special registers, which receive their value from copy nodes in the program's entry block,
 * and the source nodes of input registers. A special factory allocates a register, initialises it,
 * chooses a source id from the context's state or the register's file, and has ModuleSpecialSource
 * turn the id into a file-15 register that CopyStep reads. Input registers keep pairs of source
 * node and base register in their extra words; the make functions fill a pair and the refresh
 * functions need it filled. The program record holds the shared state, such as the source cache,
 * the blocks and the value array.
 */
#include "game/guest/objects/special_registers.h"

#include <iterator>
#include <tuple>
#include <utility>

#include "game/guest/image_data.h"
#include "game/guest/objects/module_containers.h"
#include "game/guest/objects/module_context.h"
#include "game/guest/objects/module_nodes.h"
#include "game/guest/objects/module_program.h"
#include "game/guest/objects/module_registers.h"
#include "game/guest/objects/module_reporter.h"
#include "game/guest/objects/module_rules.h"
#include "game/guest/objects/node_operations.h"
#include "game/guest/objects/register_binding.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/call.h"
#include "runtime/rex/ppc/function_table.h"
#include "runtime/rex/ppc/stack.h"

namespace zt::guest::objects {
namespace {

using image::GraphFunction;

constexpr uint32_t kStateRuleName = 60;
constexpr uint32_t kNoSelectors = 0xFFFFFFFFu;  // a copy that keeps slot 1's selectors

ModuleRegister* R(rex::PPCContext& ctx, uint32_t reg) { return ctx.memory->View<ModuleRegister>(reg); }
ModuleProgram* P(rex::PPCContext& ctx, uint32_t program) { return ctx.memory->View<ModuleProgram>(program); }

uint32_t Program(rex::PPCContext& ctx, uint32_t context) {
  const uint32_t program = ctx.memory->View<ModuleContext>(context)->program;
  ModuleCheck(ctx, program != 0, "special register's context has a program");
  return program;
}

// A copy node: slot 1 reads S (with `selectors` unless kNoSelectors), slot
// 0 is R; it goes after the entry block's second marker.
void CopyStep(rex::PPCContext& ctx, uint32_t reg, uint32_t source, uint32_t selectors, uint32_t context) {
  const uint32_t copy = ModuleCreateNode(ctx, 49, context);
  if (!ModuleCheck(ctx, copy != 0 && source != 0, "copy node and its source are made")) return;
  // The operand calls copy file and number out of the register records, so both registers must be
  // initialised before a copy is made.
  ModuleNodeSetOperand(ctx, copy, 1, source);
  if (selectors != kNoSelectors) ModuleNodeSetSelectors(ctx, copy, 1, selectors);
  ModuleNodeSetOperand(ctx, copy, 0, reg);
  ModuleRegisterAddReference(ctx, reg, 0, copy);
  // Each copy goes directly behind the marker, so a later copy stands in front of an earlier one.
  ModuleBlockInsertAtSecondMarker(ctx, P(ctx, Program(ctx, context))->entryBlock, copy);
}

void CopyFrom(rex::PPCContext& ctx, uint32_t reg, uint32_t id, uint32_t selectors, uint32_t context) {
  CopyStep(ctx, reg, ModuleSpecialSource(ctx, reg, id, context), selectors, context);
}

// The derived code of the context's state (0 when the derivation fails),
// held to the code tables' rows.
uint32_t DerivedCode(rex::PPCContext& ctx, uint32_t context) {
  // The result is written through a guest address, so it needs a place on the guest stack. It is
  // zeroed first, so that a derivation that writes nothing reads as code 0.
  rex::StackRecord<be<uint32_t>> out(ctx);
  *out.get() = 0;
  ModuleDerivedCode(ctx, ctx.memory->View<ModuleContext>(context)->stateTable, out.address(),
                    image::Read(image::kModuleTextAppendEntry), context);
  const uint32_t code = *out.get();
  return ModuleCheck(ctx, code < image::kModuleCodeCount, "derived code is in the code tables") ? code : 0;
}

// Single-source pair `pair` of code `code`: {id, selector word}.
std::pair<uint32_t, uint32_t> SingleSource(rex::PPCContext& ctx, uint32_t code, uint32_t pair) {
  // Each code has a row of 32 bytes with four pairs of 8. Code 3, pair 1 starts at 96 + 8 = 104,
  // with the id there and the selector word at 108.
  const uint32_t row = image::Read(image::kModuleSingleSourceTable) + 32 * code + 8 * pair;
  return {ctx.memory->Read<uint32_t>(row), ctx.memory->Read<uint32_t>(row + 4)};
}

void InitSpecialFixed(rex::PPCContext& ctx, uint32_t reg, int32_t number, uint32_t file, uint32_t context) {
  ModuleCountedRegisterInit(ctx, reg, number, file, context);
  CopyFrom(ctx, reg, image::kSpecialSourceFixed, kNoSelectors, context);
}

uint32_t StateRuleRow() {
  // The rule is found by its name because ModuleRunRule wants a row number, which would shift if
  // the table were reordered.
  for (uint32_t row = 0; row < std::size(kModuleRuleRows); ++row) {
    if (kModuleRuleRows[row].name == kStateRuleName) return row;
  }
  return 0;
}

// Three outcomes are possible: the rule answers 0 and the unset source is copied; the derived code
// names a source pair and two copies are made; or it names none and the code's single source 0 is
// copied.
void InitSpecialByState(rex::PPCContext& ctx, uint32_t reg, int32_t number, uint32_t file, uint32_t context) {
  ModuleCountedRegisterInit(ctx, reg, number, file, context);
  const ModuleContext c = *ctx.memory->View<ModuleContext>(context);
  // Without a state object the log stays 0 and the rule is still run.
  uint32_t log = 0;
  if (ModuleCheck(ctx, c.stateObject != 0, "context has its state object")) {
    log = rex::CallVirtual<uint32_t>(ctx, c.stateObject, 7);
  }
  if (ModuleRunRule(ctx, StateRuleRow(), c.stateTable, 0, log, image::Read(image::kModuleTextAppendEntry), context) ==
      0) {
    CopyFrom(ctx, reg, image::kSpecialSourceUnset, kNoSelectors, context);
    return;
  }
  const uint32_t code = DerivedCode(ctx, context);
  // The first word of the code's 16-byte row is the pair index. It is read as signed because a
  // negative value means that the code has no pair.
  const int32_t pair = ctx.memory->Read<int32_t>(image::Read(image::kModuleCodeCaseTable) + 16 * code);
  if (pair >= 0 && ModuleCheck(ctx, uint32_t(pair) < image::kModuleSourcePairCount, "source pair is in its table")) {
    // A row holds id, selectors, id, selectors. Pair 2 starts at offset 32, with its ids at 32 and
    // 40 and its selector words at 36 and 44.
    const uint32_t row = image::Read(image::kModuleSourcePairTable) + 16 * uint32_t(pair);
    const uint32_t a = ModuleSpecialSource(ctx, reg, ctx.memory->Read<uint32_t>(row), context);
    const uint32_t b = ModuleSpecialSource(ctx, reg, ctx.memory->Read<uint32_t>(row + 8), context);
    CopyStep(ctx, reg, a, ctx.memory->Read<uint32_t>(row + 4), context);
    CopyStep(ctx, reg, b, ctx.memory->Read<uint32_t>(row + 12), context);
    return;
  }
  // Only an index past the pair table, already reported, gets here without being negative; the
  // register is then left without a copy.
  if (pair >= 0) return;
  const auto [id, selectors] = SingleSource(ctx, code, 0);
  CopyFrom(ctx, reg, id, selectors, context);
}

void InitSpecialByFile(rex::PPCContext& ctx, uint32_t reg, int32_t number, uint32_t file, uint32_t context) {
  ModuleCountedRegisterInit(ctx, reg, number, file, context);
  const uint32_t code = DerivedCode(ctx, context);
  uint32_t id = code;
  uint32_t selectors = kNoSelectors;
  if (file == 12 || file == 13 || file == 14) {
    // Files 12, 13 and 14 take pairs 2, 3 and 1 of the code's row; pair 0 is the one
    // InitSpecialByState uses.
    std::tie(id, selectors) = SingleSource(ctx, code, file == 14 ? 1 : file - 10);
  } else {
    // Another file is reported twice and still gets a copy, with the code itself as source id and
    // the selectors untouched.
    ModuleCheckAt(ctx, false, "special register's file is 12, 13 or 14", 757);
    ModuleCheckAt(ctx, false, "special register has its selector word", 788);
  }
  CopyFrom(ctx, reg, id, selectors, context);
}

template <void (*Init)(rex::PPCContext&, uint32_t, int32_t, uint32_t, uint32_t)>
uint32_t SpecialFactory(rex::PPCContext& ctx, int32_t number, uint32_t file, uint32_t context) {
  // Init runs only on a register that was really allocated; otherwise the factory answers 0.
  const uint32_t reg = ModuleRegisterAllocate(ctx, context, 1);
  if (reg != 0) Init(ctx, reg, number, file, context);
  return reg;
}

// The base register of pair `pair`: made on first use, numbered by the
// context's base counter.
uint32_t PairBase(rex::PPCContext& ctx, uint32_t reg, uint32_t pair, uint32_t program, uint32_t context) {
  // Pair 0 uses extra words 0 and 1, pair 1 words 2 and 3: first the source node, then the base
  // register. A base that could not be created stays 0, so the next call tries again.
  if (R(ctx, reg)->extra[2 * pair + 1] == 0u) {
    ModuleContext* c = ctx.memory->View<ModuleContext>(context);
    c->baseCounter = c->baseCounter - 1;
    const uint32_t base =
        ModuleRegisterTableCreate(ctx, P(ctx, program)->registerTable, 0, int32_t(uint32_t(c->baseCounter)));
    R(ctx, reg)->extra[2 * pair + 1] = base;
  }
  return R(ctx, reg)->extra[2 * pair + 1];
}

// Slot 0's selectors from word H and the mask's bytes.
void MaskSelectors(rex::PPCContext& ctx, uint32_t node, uint32_t mask) {
  uint32_t word = image::kModuleSelectorWordH.bits;
  for (uint32_t i = 0; i < 4; ++i) {
    // Component 0 is the highest byte of the mask. For mask 0x01000000 component 0 takes the low
    // byte of table entry 1 and the other three that of entry 0. A byte of 8 or more is reported
    // and leaves word H's byte in place.
    const uint32_t m = (mask >> (24 - 8 * i)) & 0xFF;
    if (!ModuleCheckAt(ctx, m < 8, "mask byte is below 8", 361)) continue;
    const uint32_t selector = ctx.memory->Read<uint32_t>(image::Read(image::kModuleMaskSelectorTable) + 4 * m) & 0xFF;
    word = (word & ~(0xFFu << (24 - 8 * i))) | selector << (24 - 8 * i);
  }
  ModuleNodeSetSelectors(ctx, node, 0, word);
}

void AppendValue(rex::PPCContext& ctx, uint32_t program, uint32_t node) {
  const uint32_t values = P(ctx, program)->valueArray;
  const uint32_t slot = ModuleArrayAt(ctx, values, ctx.memory->View<ModuleArray>(values)->count);
  if (slot != 0) ctx.memory->Write<uint32_t>(slot, node);
}

// The source node of pair `pair`, slot 0 the register, kept in the pair.
uint32_t MakeSource(rex::PPCContext& ctx, uint32_t reg, uint32_t pair, uint32_t program) {
  const uint32_t node = ModuleMakeSourceNode48(ctx, P(ctx, program)->context);
  if (!ModuleCheck(ctx, node != 0, "source node is made")) return 0;
  ModuleNodeSetOperand(ctx, node, 0, reg);
  R(ctx, reg)->extra[2 * pair] = node;
  return node;
}

void Refresh(rex::PPCContext& ctx, uint32_t node, uint32_t mask) {
  if (!ModuleCheck(ctx, node != 0, "refreshed source node exists")) return;
  for (uint32_t i = 0; i < 4; ++i) {
    // Only components whose mask byte is 0 are passed to the node's operation 21. For mask
    // 0x01000001 these are components 1 and 2.
    if (((mask >> (24 - 8 * i)) & 0xFF) == 0) rex::CallVirtual(ctx, node, 21, 0u, i, 0u);
  }
}

}  // namespace

uint32_t ModuleSpecialSource(rex::PPCContext& ctx, uint32_t reg, uint32_t id, uint32_t context) {
  const uint32_t program = Program(ctx, context);
  if (program == 0) return 0;
  // An id past the table is reported and served as id 0, so the table read below stays within its
  // rows; k is treated the same way for the cache.
  if (!ModuleCheck(ctx, id < image::kModuleSpecialSourceCount, "special source is in its table")) id = 0;
  uint32_t k = ctx.memory->Read<uint32_t>(image::Read(image::kModuleSpecialSources) + 8 * id);
  if (!ModuleCheck(ctx, k < image::kModuleSpecialInputCount, "special input is in the cache")) k = 0;
  // The cache is keyed by the input k, not by the id, so ids that lead to the same input share one
  // definition node and its register.
  if (const uint32_t cached = P(ctx, program)->specialSources[k]; cached != 0) {
    return ctx.memory->View<ModuleNode>(cached)->registers[0];
  }
  const uint32_t source = ModuleRegisterTableGet(ctx, P(ctx, program)->registerTable, 15, int32_t(k));
  const uint32_t node = ModuleMakeDefineNode118(ctx, reg, context);
  if (!ModuleCheck(ctx, node != 0 && source != 0, "special definition is made")) return source;
  ModuleBlockInsertAtFirstMarker(ctx, P(ctx, program)->entryBlock, node);
  ModuleNodeSetOperand(ctx, node, 0, source);
  ModuleRegisterAddReference(ctx, source, 0, node);
  // The node is cached only once its slot 0 is bound, since the cached path above answers that
  // slot's register. When the definition fails, the register is returned uncached and a later call
  // tries again.
  P(ctx, program)->specialSources[k] = node;
  return source;
}

uint32_t InputRegisterMakeSourceNode(rex::PPCContext& ctx, uint32_t reg, uint32_t mask, uint32_t program,
                                     uint32_t context) {
  const uint32_t base = PairBase(ctx, reg, 0, program, context);
  const uint32_t node = MakeSource(ctx, reg, 0, program);
  // The base register is answered even when no source node could be made.
  if (node == 0) return base;
  ModuleProgram* p = P(ctx, program);
  // The register's file decides where the program remembers the node. Only files 7 and 8 also
  // enter the value array, and only file 7 gets its own selectors for slot 1.
  switch (R(ctx, reg)->file) {
    case 5:
      p->file5Node = node;
      break;
    case 6:
      p->file6Node = node;
      p->file6Byte = 1;
      break;
    case 7:
      ModuleNodeSetSelectors(ctx, node, 1, image::kModuleSelectorWordG.bits);
      P(ctx, program)->file7Node = node;
      AppendValue(ctx, program, node);
      break;
    case 8:
      p->file8Node = node;
      AppendValue(ctx, program, node);
      break;
    default:
      break;
  }
  if (base != 0) ModuleNodeSetOperand(ctx, node, 1, base);
  // Slots 0 and 1 are filled by now because binding looks registers up by the file and number in
  // them.
  ModuleBindNodeRegisters(ctx, program, node);
  ModuleBlockInsertAtFirstMarker(ctx, P(ctx, program)->secondBlock, node);
  // The mask is applied last because binding reads slot 0's selectors, both as the result's mask
  // and to adjust the sources; set earlier, it would change what is bound.
  MaskSelectors(ctx, node, mask);
  return base;
}

uint32_t InputRegisterMakeSecondSourceNode(rex::PPCContext& ctx, uint32_t reg, uint32_t mask, uint32_t program,
                                           uint32_t context) {
  const uint32_t base = PairBase(ctx, reg, 1, program, context);
  // With baseSelect 0 there is no second source node and the register itself is the answer, though
  // its base has been made by then.
  if (P(ctx, program)->baseSelect == 0) return reg;
  const uint32_t node = MakeSource(ctx, reg, 1, program);
  if (node == 0) return base;
  if (base != 0) ModuleNodeSetOperand(ctx, node, 1, base);
  ModuleBindNodeRegisters(ctx, program, node);
  // The first source node goes in front of the block's first marker, this second one behind its
  // second marker.
  ModuleBlockInsertAtSecondMarker(ctx, P(ctx, program)->secondBlock, node);
  AppendValue(ctx, program, node);
  MaskSelectors(ctx, node, mask);
  return base;
}

uint32_t InputRegisterRefreshSourceNode(rex::PPCContext& ctx, uint32_t reg, uint32_t mask) {
  // The pair's node must have been made before; a missing one is reported and nothing is
  // refreshed, but the stored base is still answered.
  Refresh(ctx, R(ctx, reg)->extra[0], mask);
  return R(ctx, reg)->extra[1];
}

uint32_t InputRegisterRefreshSecondSourceNode(rex::PPCContext& ctx, uint32_t reg, uint32_t mask, uint32_t program) {
  // The same test as in InputRegisterMakeSecondSourceNode, so a program for which no second node
  // was made does not reach the refresh.
  if (P(ctx, program)->baseSelect == 0) return reg;
  Refresh(ctx, R(ctx, reg)->extra[2], mask);
  return R(ctx, reg)->extra[3];
}

void RegisterSpecialFunctions(rex::FunctionTable& table) {
  using F = GraphFunction;
  // The thunks adapt typed functions to the table's common signature; the three factories differ
  // only in the Init function given to the template.
  auto put = [&](F f, rex::PPCFunc* fn) { table.Register(GraphFunctionAddress(f), fn); };
  put(F::kSpecialRegisterFixedFactory, &rex::Thunk<&SpecialFactory<&InitSpecialFixed>>);
  put(F::kSpecialRegisterByStateFactory, &rex::Thunk<&SpecialFactory<&InitSpecialByState>>);
  put(F::kSpecialRegisterByFileFactory, &rex::Thunk<&SpecialFactory<&InitSpecialByFile>>);
  put(F::kInputMakeSourceNode, &rex::Thunk<&InputRegisterMakeSourceNode>);
  put(F::kInputMakeSecondSourceNode, &rex::Thunk<&InputRegisterMakeSecondSourceNode>);
  put(F::kInputRefreshSourceNode, &rex::Thunk<&InputRegisterRefreshSourceNode>);
  put(F::kInputRefreshSecondSourceNode, &rex::Thunk<&InputRegisterRefreshSecondSourceNode>);
}

}  // namespace zt::guest::objects
