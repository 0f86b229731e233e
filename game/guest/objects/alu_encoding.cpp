/*
 * Packs one graph node into the bit fields of an ALU instruction in guest memory. EncodeAluNode is
 * the entry point reached through the function table: it records the node as the instruction's
 * owner, then writes sources, swizzles, opcode, destination and predicate. Each write changes only
 * its own field, so a vector node and a scalar node can fill the same instruction one after the
 * other. Order matters within a source, because later steps read back the temporary flags and the
 * selectors that earlier steps wrote. Encoding also rewrites the node's own selectors.
 */
#include "game/guest/objects/alu_encoding.h"

#include <bit>

#include "game/guest/objects/module_context.h"
#include "game/guest/objects/module_nodes.h"
#include "game/guest/objects/module_program.h"
#include "game/guest/objects/module_reporter.h"
#include "game/guest/objects/node_operations.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/call.h"
#include "runtime/rex/ppc/function_table.h"

namespace zt::guest::objects {
namespace {

// The result may be 0: a source then reports a failed check when it needs a constant base, while a
// destination uses base 0.
uint32_t NodeProgram(rex::PPCContext& ctx, uint32_t node) {
  return ctx.memory->View<ModuleContext>(NodeAt(ctx, node)->context)->program;
}

void SetBit(rex::PPCContext& ctx, uint32_t instruction, BitField field, uint32_t bit) {
  SetField(ctx, instruction, field, GetField(ctx, instruction, field) | 1u << bit);
}

// The constant-form bits (W1 29 to 31 as form bits 0 to 2) for a constant
// source: c counts the positions not marked temporary.
void EncodeConstantForm(rex::PPCContext& ctx, uint32_t node, uint32_t instruction, uint32_t slot, uint32_t klass,
                        uint32_t producer) {
  // The caller has just cleared this source's temporary flag, so c is at least 1 here. It serves
  // as the ordinal of the constant source: with two positions marked temporary c is 1, the first,
  // and with none marked it is 3.
  const uint32_t temps = std::popcount(GetField(ctx, instruction, alu::kTemporary[0]) |
                                       GetField(ctx, instruction, alu::kTemporary[1]) << 1 |
                                       GetField(ctx, instruction, alu::kTemporary[2]) << 2);
  const uint32_t c = 3 - temps;
  const bool file11 = NodeAt(ctx, producer)->files[0] == 11u;
  bool checked = false;
  // The first constant source sets the instruction-wide flag; a later one can only confirm that it
  // is already set.
  if (NodeAt(ctx, node)->flagBytes[slot] != 0) {
    if (c == 1) {
      SetField(ctx, instruction, alu::kConstantSources, 1);
      checked = true;
    } else {
      ModuleCheck(ctx, GetField(ctx, instruction, alu::kConstantSources) != 0, "constant sources flag is set");
    }
  }
  uint32_t form = GetField(ctx, instruction, alu::kConstantForm);
  if (!checked && c > 1) {
    ModuleCheck(ctx, (form == 1) == file11, "constant form matches a file-11 producer");
  }
  const bool b29 = (form & 1) != 0, b30 = (form & 2) != 0, b31 = (form & 4) != 0;
  // The first source chooses the form and later ones must agree with it. Two class-2 sources go
  // from 0 to 0b101 and then 0b111; two class-1 sources go to 0b100 and then 0b110. A class-1
  // source after a class-2 one finds bits 0 and 2 both set and is reported, as is the reverse
  // order, which finds bit 2 without bit 0. A third source changes nothing in any class.
  switch (klass) {
    case 2:
      if (c == 1) {
        form |= 0b101;
      } else if (c == 2) {
        ModuleCheck(ctx, b29 || !b31, "constant form of a second class-2 source");
        form |= 0b011;
      } else {
        ModuleCheck(ctx, b29 && b30, "constant form of a third class-2 source");
      }
      break;
    case 1:
      if (c == 1) {
        form = (form | 0b100) & ~1u;
      } else if (c == 2) {
        ModuleCheck(ctx, !(b29 && b31), "constant form of a second class-1 source");
        form = (form | 0b010) & ~1u;
      } else {
        ModuleCheck(ctx, !(b29 && !b30), "constant form of a third class-1 source");
      }
      break;
    default:
      if (file11) {
        if (c == 1) form = 0b001;
      } else if (c == 1) {
        form = 0;
      } else if (c == 2) {
        form &= ~0b010u;
      } else {
        ModuleCheck(ctx, !b30, "constant form of a third source");
      }
      break;
  }
  SetField(ctx, instruction, alu::kConstantForm, form);
}

}  // namespace

uint32_t GetField(rex::PPCContext& ctx, uint32_t instruction, BitField field) {
  return (ctx.memory->Read<uint32_t>(instruction + 4 * field.word) >> field.first) & field.mask();
}

// Bits of the value beyond the field's width are dropped, so an oversized value cannot spill into
// neighbouring fields.
void SetField(rex::PPCContext& ctx, uint32_t instruction, BitField field, uint32_t value) {
  const uint32_t address = instruction + 4 * field.word;
  const uint32_t mask = field.mask() << field.first;
  const uint32_t word = ctx.memory->Read<uint32_t>(address);
  ctx.memory->Write<uint32_t>(address, (word & ~mask) | ((value << field.first) & mask));
}

void ModuleRecordOwner(rex::PPCContext& ctx, uint32_t node, uint32_t output, uint32_t instruction) {
  const ModuleCodeOutput out = *ctx.memory->View<ModuleCodeOutput>(output);
  // An instruction before the array has no owner entry: its index would
  // land in front of the table.
  if (!ModuleCheck(ctx, instruction >= out.instructions, "instruction is in the instruction array")) return;
  // Each instruction has two 4-byte owner places, the second used when the first is taken. An
  // instruction two places into the array has index 2, so its owners are at offsets 16 and 20 of
  // the table.
  const int64_t index = (int64_t(instruction) - int64_t(uint32_t(out.instructions))) / kModuleInstructionSize;
  const uint32_t entry = out.owners + 8 * uint32_t(index);
  ctx.memory->Write<uint32_t>(ctx.memory->Read<uint32_t>(entry) == 0 ? entry : entry + 4, node);
}

uint32_t ModuleProgramBaseSelect(rex::PPCContext& ctx, uint32_t program) {
  return ctx.memory->View<ModuleProgram>(program)->baseSelect;
}

// Each selector is stored relative to its own component, two bits apiece, so the identity 0, 1, 2,
// 3 gives 0. Selecting 0 four times gives differences 0, 3, 2, 1 and the byte 0x6C.
uint32_t ModuleSwizzleByte(rex::PPCContext& ctx, uint32_t node, uint32_t slot) {
  const uint8_t* s = NodeAt(ctx, node)->selectors[slot];
  uint32_t byte = 0;
  for (uint32_t c = 0; c < 4; ++c) byte |= ((uint32_t(s[c]) - c) & 3) << (2 * c);
  return byte;
}

void EncodeAluNode(rex::PPCContext& ctx, uint32_t node, uint32_t output, uint32_t instruction, uint32_t) {
  ModuleRecordOwner(ctx, node, output, instruction);
  const uint32_t kind = NodeAt(ctx, node)->kind;
  if (ModuleKindScalar(ctx, kind)) {
    // Both scalar operands are read from one register field, so only slot 1 is encoded as a source
    // and the second operand must have the same producer.
    if (ModuleNodeSourceCount(ctx, node) > 1) {
      ModuleCheck(ctx, NodeAt(ctx, node)->producers[1] == NodeAt(ctx, node)->producers[2],
                  "scalar sources share a producer");
    }
    if (ModuleNodeSourceCount(ctx, node) > 0) {
      EncodeAluSource(ctx, node, instruction, 1, 3);
      ModuleCheck(ctx, SelectorsEqual(ctx, node, 1), "scalar source selectors are equal");
      // Read only after EncodeAluSource, which may have folded the selectors. The value stored in
      // bits 6 and 7 is the selector relative to component 3: 0 becomes 1, and 3 becomes 0.
      const uint32_t a = NodeAt(ctx, node)->selectors[1][0];
      SetField(ctx, instruction, alu::kSwizzle[2], (a >= 3 ? a - 3 : a + 1) << 6);
    }
    const uint32_t n = ModuleNodeSourceCount(ctx, node);
    if (n > 1) {
      // The second operand goes in bits 0 and 1, relative to component 0, so its selector is
      // stored unchanged.
      SetField(ctx, instruction, alu::kSwizzle[2],
               GetField(ctx, instruction, alu::kSwizzle[2]) | NodeAt(ctx, node)->selectors[2][0]);
      ModuleCheck(ctx, SelectorsEqual(ctx, node, 2), "second scalar source selectors are equal");
    } else if (kind == 99 || kind == 100) {
      SetField(ctx, instruction, alu::kSwizzle[2],
               GetField(ctx, instruction, alu::kSwizzle[2]) | NodeAt(ctx, node)->selectors[1][0]);
    }
    SetField(ctx, instruction, alu::kScalarOpcode, ModuleKindOpcode(ctx, kind));
  } else {
    for (uint32_t s = 1; s <= 3 && ModuleNodeSourceCount(ctx, node) >= s; ++s) {
      EncodeAluSource(ctx, node, instruction, s, s);
      // Must follow EncodeAluSource, whose folding can change the selectors this byte is built
      // from.
      SetField(ctx, instruction, alu::kSwizzle[s - 1], ModuleSwizzleByte(ctx, node, s));
    }
    SetField(ctx, instruction, alu::kVectorOpcode, ModuleKindOpcode(ctx, kind));
  }
  EncodeAluDestination(ctx, node, instruction);
  // The predicate is shared by everything in the instruction. A nonzero value already there must
  // match the node's; 0 is not checked, since it looks the same as a field not yet set.
  const uint32_t predicate = GetField(ctx, instruction, alu::kPredicate);
  const uint32_t mode = NodeAt(ctx, node)->predicate;
  if (predicate != 0) ModuleCheck(ctx, predicate == mode, "instruction's predicate is the node's");
  SetField(ctx, instruction, alu::kPredicate, mode & 3);
}

// The slot indexes the node's operands, where 0 is the result; the position, 1 to 3, picks the
// instruction's source fields. Scalar kinds use the third position whatever is passed.
void EncodeAluSource(rex::PPCContext& ctx, uint32_t node, uint32_t instruction, uint32_t slot, uint32_t position) {
  if (!ModuleCheck(ctx, slot >= 1 && slot < kNodeSlots, "source slot is in range")) return;
  const uint32_t q = NodeAt(ctx, node)->producers[slot];
  if (!ModuleCheck(ctx, q != 0, "source operand has a producer")) return;
  const uint32_t program = NodeProgram(ctx, node);
  const int32_t r = ModuleNodeResultNumber(ctx, program, q);
  ModuleCheck(ctx, r >= 0, "source register number is not negative");
  const uint32_t group = ModuleFileGroup(ctx, NodeAt(ctx, q)->files[0]);
  // File groups 1 to 4 are encoded as constants, any other group as a temporary.
  const bool temp = group < 1 || group > 4;
  const uint32_t klass = ModuleNodeOperandClass(ctx, node, slot);
  uint32_t index = NodeAt(ctx, node)->offsets[slot];
  if (temp && klass == 1 && ModuleCheck(ctx, program != 0, "node's context has a program")) {
    const ModuleProgram* p = ctx.memory->View<ModuleProgram>(program);
    index += ModuleProgramBaseSelect(ctx, program) != 0 ? p->constantBaseA : p->constantBaseB;
  }
  const uint32_t p = ModuleKindScalar(ctx, NodeAt(ctx, node)->kind) || position < 1 || position > 3 ? 2 : position - 1;
  // Written before EncodeConstantForm runs, because that function counts these flags, this one
  // included.
  SetField(ctx, instruction, alu::kTemporary[p], temp ? 1 : 0);
  uint32_t byte = klass == 0 ? uint32_t(r) : index;
  // The bit is only set here; a source without negation leaves it as it was.
  if (NodeAt(ctx, node)->negate[slot] != 0) SetField(ctx, instruction, alu::kNegate[p], 1);
  if (temp) {
    ModuleCheck(ctx, klass != 2, "temporary source is not of class 2");
    // A class-1 temporary with offset 3 and base 8 gives index 11 and the byte 0x4B, or 0xCB when
    // the flag byte is set as well.
    if (klass == 1) byte |= 0x40;
    if (NodeAt(ctx, node)->flagBytes[slot] != 0) byte |= 0x80;
    SetField(ctx, instruction, alu::kRegister[p], byte);
  } else {
    SetField(ctx, instruction, alu::kRegister[p], byte);
    EncodeConstantForm(ctx, node, instruction, slot, klass, q);
  }
  FoldOperandSwizzle(ctx, node, slot);
}

void EncodeAluDestination(rex::PPCContext& ctx, uint32_t node, uint32_t instruction) {
  const ModuleNode n = *NodeAt(ctx, node);
  const bool scalar = ModuleKindScalar(ctx, n.kind);
  SetField(ctx, instruction, scalar ? alu::kScalarClamp : alu::kVectorClamp, n.clamp != 0 ? 1 : 0);
  const BitField own = scalar ? alu::kScalarMask : alu::kVectorMask;
  // Without kNodeValue, an even selector enables its component: 0, 1, 0, 1 gives mask 0b0101.
  if ((n.flags & kNodeValue) == 0) {
    uint32_t m = 0;
    for (uint32_t c = 0; c < 4; ++c) {
      if ((n.selectors[0][c] & 1) == 0) m |= 1u << c;
    }
    SetField(ctx, instruction, own, m);
  } else {
    SetField(ctx, instruction, alu::kPerComponent, 1);
    bool ones = false, twos = false;
    // Bits are added one at a time so that those set by the instruction's other half survive. For
    // a vector node, selectors 0, 3, 1, 0 add components 0, 1 and 3 to the vector mask and
    // component 1 to the scalar mask; selectors 1 and 2 add no mask bit.
    for (uint32_t c = 0; c < 4; ++c) {
      switch (n.selectors[0][c]) {
        case 0:
          SetBit(ctx, instruction, own, c);
          break;
        case 1:
          ModuleCheck(ctx, !ones, "one selector 1 in per-component mode");
          ones = true;
          SetField(ctx, instruction, alu::kScalarDestinationConstant, 0);
          break;
        case 2:
          ModuleCheck(ctx, !twos, "one selector 2 in per-component mode");
          twos = true;
          SetField(ctx, instruction, alu::kScalarDestinationConstant, 1);
          break;
        case 3:
          SetBit(ctx, instruction, alu::kVectorMask, c);
          SetBit(ctx, instruction, alu::kScalarMask, c);
          break;
        default:
          ModuleCheck(ctx, false, "per-component selector is at most 3");
          break;
      }
    }
  }
  const uint32_t program = NodeProgram(ctx, node);
  const int32_t kind = ModuleMapFile(ctx, int32_t(n.files[0]), n.context);
  const int32_t r = ModuleNodeResultNumber(ctx, program, node);
  uint32_t base = 0;
  // Destinations use constantBaseB whatever the program's base select says, unlike class-1
  // temporary sources.
  if (program != 0) base = ctx.memory->View<ModuleProgram>(program)->constantBaseB;
  const uint32_t index = base + n.offsets[0];
  // These kinds have fixed destination numbers, written to the vector destination even for a
  // scalar node; the result number and operand class play no part.
  switch (kind) {
    case 5:
      SetField(ctx, instruction, alu::kVectorDestination, 62);
      return;
    case 6:
      SetField(ctx, instruction, alu::kVectorDestination, 63);
      return;
    case 7:
      SetField(ctx, instruction, alu::kVectorDestination, 61);
      return;
    case 43:
      SetField(ctx, instruction, alu::kVectorDestination, 32);
      return;
    case 44:
      SetField(ctx, instruction, alu::kVectorDestination, 33);
      return;
    default:
      break;
  }
  const uint32_t klass = ModuleNodeOperandClass(ctx, node, 0);
  // A scalar node uses the scalar destination fields only when its file maps to kind 48; otherwise
  // it writes the vector ones.
  const bool scalarRule = kind == 48 && scalar;
  const BitField destination = scalarRule ? alu::kScalarDestination : alu::kVectorDestination;
  const BitField constant = scalarRule ? alu::kScalarDestinationConstant : alu::kVectorDestinationConstant;
  if (klass == 0) {
    SetField(ctx, instruction, destination, uint32_t(r));
  } else if (klass == 1) {
    SetField(ctx, instruction, destination, index);
    SetField(ctx, instruction, constant, 1);
  } else {
    ModuleCheck(ctx, false, "destination class is 0 or 1");
  }
}

// Composes the operand's selectors with those of a file-11 producer, in place, so a second call on
// the same operand would fold them again.
void FoldOperandSwizzle(rex::PPCContext& ctx, uint32_t node, uint32_t slot) {
  const uint32_t q = NodeAt(ctx, node)->producers[slot];
  if (!ModuleCheck(ctx, q != 0, "folded operand has a producer")) return;
  if (rex::CallVirtual<uint32_t>(ctx, q, 16) == 0 || NodeAt(ctx, q)->files[0] != 11u) return;
  const uint32_t d = NodeAt(ctx, q)->defaultSelectors;
  ModuleNode* n = NodeAt(ctx, node);
  for (uint32_t c = 0; c < 4; ++c) {
    const uint32_t s = n->selectors[slot][c];
    if (!ModuleCheck(ctx, s <= 3, "folded selector is at most 3")) continue;
    // The producer's selector 0 sits in the highest byte. With 0x03020100, selector 0 becomes 3
    // and selector 3 becomes 0; 0x00010203 changes nothing. A selector above 3 has no byte here
    // and is skipped.
    n->selectors[slot][c] = uint8_t(d >> (24 - 8 * s));
  }
}

void RegisterAluFunctions(rex::FunctionTable& table) {
  table.Register(GraphFunctionAddress(image::GraphFunction::kEncodeAluNode), &rex::Thunk<&EncodeAluNode>);
}

}  // namespace zt::guest::objects
