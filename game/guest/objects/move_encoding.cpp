/*
 * Encodes move nodes, and nodes whose slot 0 comes from a linked node, into the bit fields of an
 * instruction. The two move encoders record the owner, choose the scalar or vector opcode by the
 * node's kind, write slot 1 as the source, then the destination, and then settle the predicate
 * against the bits already in the instruction. The two linked encoders first rewrite slot 0 of the
 * node itself and then leave the encoding to EncodeAluNode.
 */
#include "game/guest/objects/move_encoding.h"

#include "game/guest/image_data.h"
#include "game/guest/objects/alu_encoding.h"
#include "game/guest/objects/module_context.h"
#include "game/guest/objects/module_nodes.h"
#include "game/guest/objects/module_reporter.h"
#include "game/guest/objects/node_operations.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/call.h"
#include "runtime/rex/ppc/function_table.h"

namespace zt::guest::objects {
namespace {

// Slot 1 read in source positions 1 and 2 with the same swizzle byte.
void WriteVectorSwizzles(rex::PPCContext& ctx, uint32_t node, uint32_t instruction) {
  const uint32_t byte = ModuleSwizzleByte(ctx, node, 1);
  SetField(ctx, instruction, alu::kSwizzle[0], byte);
  SetField(ctx, instruction, alu::kSwizzle[1], byte);
}

// Slot 0 takes the linked node's result operand when it is live, else
// nothing (number 0, file 0, word F).
void TakeLinkedResult(rex::PPCContext& ctx, uint32_t node, uint32_t linked, bool mapped) {
  if (linked != 0 && (NodeAt(ctx, linked)->flags & kNodeLive) != 0) {
    // A copy of the linked node, so the values taken do not depend on the writes to `node` that
    // follow.
    const ModuleNode l = *NodeAt(ctx, linked);
    ModuleNode* n = NodeAt(ctx, node);
    n->files[0] = l.files[0];
    // A mapped link asks for the linked node's result number, passing 0 where EncodeMoveNode
    // passes the context's program; a plain one takes the stored number as it is.
    n->numbers[0] = mapped ? ModuleNodeResultNumber(ctx, 0, linked) : int32_t(l.numbers[0]);
    for (uint32_t c = 0; c < 4; ++c) NodeAt(ctx, node)->selectors[0][c] = l.selectors[0][c];
    return;
  }
  ModuleNode* n = NodeAt(ctx, node);
  n->numbers[0] = 0;
  n->files[0] = 0;
  ModuleNodeSetSelectors(ctx, node, 0, image::kModuleSelectorWordF.bits);
}

}  // namespace

void EncodePerComponentMove(rex::PPCContext& ctx, uint32_t node, uint32_t output, uint32_t instruction, uint32_t) {
  ModuleRecordOwner(ctx, node, output, instruction);
  if (ModuleKindScalar(ctx, NodeAt(ctx, node)->kind)) {
    SetField(ctx, instruction, alu::kScalarOpcode, image::kModuleScalarMoveOpcode.bits);
    // A node without sources skips the source and swizzle steps but still gets its opcode,
    // destination and predicate.
    if (ModuleNodeSourceCount(ctx, node) >= 1) {
      EncodeAluSource(ctx, node, instruction, 1, 3);
      SetField(ctx, instruction, alu::kSwizzle[2], 0);
      ModuleCheckAt(ctx, SelectorsEqual(ctx, node, 1), "scalar move selectors are equal", 2621);
      const uint32_t c = NodeAt(ctx, node)->selectors[1][0];
      // The low bits hold the selector and bits 6 and 7 hold (c - 3) & 3, where the unsigned wrap
      // is harmless because of the mask. For selectors 0, 1, 2 and 3 the byte is 0x40, 0x81, 0xC2
      // and 0x03.
      SetField(ctx, instruction, alu::kSwizzle[2], ((c - 3) & 3) << 6 | c);
    }
  } else {
    SetField(ctx, instruction, alu::kVectorOpcode, image::kModuleVectorMoveOpcode.bits);
    if (ModuleNodeSourceCount(ctx, node) >= 1) {
      EncodeAluSource(ctx, node, instruction, 1, 1);
      EncodeAluSource(ctx, node, instruction, 1, 2);
      WriteVectorSwizzles(ctx, node, instruction);
    }
  }
  EncodeAluDestination(ctx, node, instruction);
  const uint32_t predicate = GetField(ctx, instruction, alu::kPredicate);
  const uint32_t mode = NodeAt(ctx, node)->predicate;
  // Bits already set must agree with the node's mode; a mismatch is only reported, and the mode's
  // low two bits then replace them.
  if (predicate != 0) ModuleCheckAt(ctx, predicate == mode, "move's predicate is the node's", 2648);
  SetField(ctx, instruction, alu::kPredicate, mode & 3);
  SetField(ctx, instruction, alu::kPerComponent, 1);
}

void EncodeMoveNode(rex::PPCContext& ctx, uint32_t node, uint32_t output, uint32_t instruction, uint32_t context) {
  ModuleRecordOwner(ctx, node, output, instruction);
  if (ModuleKindScalar(ctx, NodeAt(ctx, node)->kind)) {
    EncodeAluSource(ctx, node, instruction, 1, 1);
    SetField(ctx, instruction, alu::kScalarOpcode, image::kModuleScalarMoveOpcode.bits);
    ModuleCheckAt(ctx, SelectorsEqual(ctx, node, 1), "scalar move selectors are equal", 2755);
    SetField(ctx, instruction, alu::kSwizzle[2], ModuleSwizzleByte(ctx, node, 1));
  } else {
    EncodeAluSource(ctx, node, instruction, 1, 1);
    EncodeAluSource(ctx, node, instruction, 1, 2);
    SetField(ctx, instruction, alu::kVectorOpcode, image::kModuleVectorMoveOpcode.bits);
    const uint32_t producer = NodeAt(ctx, node)->producers[1];
    const uint32_t program = ctx.memory->View<ModuleContext>(context)->program;
    // The swizzles are written only when slot 1 has a producer whose result number in the
    // context's program is not negative; otherwise this step leaves both fields alone. A producer
    // of 0 means none and is not looked up.
    if (producer != 0 && ModuleNodeResultNumber(ctx, program, producer) >= 0)
      WriteVectorSwizzles(ctx, node, instruction);
  }
  EncodeAluDestination(ctx, node, instruction);
  // Read after EncodeAluDestination and before the switch overwrites the field, so the checks see
  // what the instruction held by then.
  const uint32_t bits = GetField(ctx, instruction, alu::kPredicate);
  // A mode may go over clear bits or over its own: mode 3 over bits 2 is reported and then stored
  // as 3.
  switch (NodeAt(ctx, node)->predicate) {
    case 0:
      ModuleCheckAt(ctx, bits == 0, "unpredicated move's bits are clear", 2772);
      SetField(ctx, instruction, alu::kPredicate, 0);
      break;
    case 2:
      ModuleCheckAt(ctx, bits == 0 || bits == 2, "move's predicate bits are 0 or 2", 2776);
      SetField(ctx, instruction, alu::kPredicate, 2);
      break;
    case 3:
      ModuleCheckAt(ctx, bits == 0 || bits == 3, "move's predicate bits are 0 or 3", 2780);
      SetField(ctx, instruction, alu::kPredicate, 3);
      break;
    // Mode 1, or one above 3, is reported and leaves the field untouched, where
    // EncodePerComponentMove would store its low two bits.
    default:
      ModuleCheckAt(ctx, false, "move's predicate mode is 0, 2 or 3", 2784);
      break;
  }
}

void EncodeLinkedResultNode(rex::PPCContext& ctx, uint32_t node, uint32_t output, uint32_t instruction,
                            uint32_t context) {
  // Must come before EncodeAluNode, which is handed only the node's address; the new slot 0 is
  // stored in the node, not in a temporary copy.
  TakeLinkedResult(ctx, node, NodeAt(ctx, node)->linked, false);
  EncodeAluNode(ctx, node, output, instruction, context);
}

void EncodeMappedLinkedResultNode(rex::PPCContext& ctx, uint32_t node, uint32_t output, uint32_t instruction,
                                  uint32_t context) {
  // A failure is only reported; the encoding goes on with the node's second link.
  ModuleCheckAt(ctx, (NodeAt(ctx, node)->flags & kNodeMapped) == 0, "node with a mapped link is not mapped itself",
                2813);
  TakeLinkedResult(ctx, node, NodeAt(ctx, node)->secondLinked, true);
  EncodeAluNode(ctx, node, output, instruction, context);
}

void RegisterMoveFunctions(rex::FunctionTable& table) {
  using F = image::GraphFunction;
  // The four encoders share one parameter list, so EncodePerComponentMove takes a last word as
  // well, though it does not use it.
  table.Register(GraphFunctionAddress(F::kEncodePerComponentMove), &rex::Thunk<&EncodePerComponentMove>);
  table.Register(GraphFunctionAddress(F::kEncodeMoveNode), &rex::Thunk<&EncodeMoveNode>);
  table.Register(GraphFunctionAddress(F::kEncodeLinkedResultNode), &rex::Thunk<&EncodeLinkedResultNode>);
  table.Register(GraphFunctionAddress(F::kEncodeMappedLinkedResultNode), &rex::Thunk<&EncodeMappedLinkedResultNode>);
}

}  // namespace zt::guest::objects
