#pragma once
// Encoding a node into the graphics processor's 12-byte arithmetic
// instruction: three big-endian words W0 to W2. Every field is listed once
// (word, first bit, width) and written through one setter. A vector and a
// scalar operation can share an instruction; the owner table records the
// (up to two) nodes in each.
#include <cstdint>

#include "runtime/rex/ppc/context.h"

namespace rex {
class FunctionTable;
}

namespace zt::guest::objects {

struct BitField {
  uint32_t word;
  uint32_t first;
  uint32_t width;
  constexpr uint32_t mask() const { return width == 32 ? 0xFFFFFFFFu : (1u << width) - 1; }
};

uint32_t GetField(rex::PPCContext& ctx, uint32_t instruction, BitField field);
// Writes the value's low `width` bits; the field's other bits keep theirs.
void SetField(rex::PPCContext& ctx, uint32_t instruction, BitField field, uint32_t value);

namespace alu {
inline constexpr BitField kVectorDestination{0, 0, 6};
inline constexpr BitField kVectorDestinationConstant{0, 6, 1};
inline constexpr BitField kConstantSources{0, 7, 1};
inline constexpr BitField kScalarDestination{0, 8, 6};
inline constexpr BitField kScalarDestinationConstant{0, 14, 1};
inline constexpr BitField kPerComponent{0, 15, 1};
inline constexpr BitField kVectorMask{0, 16, 4};
inline constexpr BitField kScalarMask{0, 20, 4};
inline constexpr BitField kVectorClamp{0, 24, 1};
inline constexpr BitField kScalarClamp{0, 25, 1};
inline constexpr BitField kScalarOpcode{0, 26, 6};
// Per source position 1 to 3 (index 0 to 2): swizzle, negate, register
// byte, temporary bit.
inline constexpr BitField kSwizzle[3] = {{1, 16, 8}, {1, 8, 8}, {1, 0, 8}};
inline constexpr BitField kNegate[3] = {{1, 26, 1}, {1, 25, 1}, {1, 24, 1}};
inline constexpr BitField kPredicate{1, 27, 2};
inline constexpr BitField kConstantForm{1, 29, 3};
inline constexpr BitField kRegister[3] = {{2, 16, 8}, {2, 8, 8}, {2, 0, 8}};
inline constexpr BitField kVectorOpcode{2, 24, 5};
inline constexpr BitField kTemporary[3] = {{2, 31, 1}, {2, 30, 1}, {2, 29, 1}};
}  // namespace alu

// Stores the node in the first free word of the instruction's owner entry;
// an instruction below the array is reported and records nothing.
void ModuleRecordOwner(rex::PPCContext& ctx, uint32_t node, uint32_t output, uint32_t instruction);
uint32_t ModuleProgramBaseSelect(rex::PPCContext& ctx, uint32_t program);
// A slot's four selectors as one swizzle byte: bits 2c..2c+1 = (s[c] - c)
// mod 4.
uint32_t ModuleSwizzleByte(rex::PPCContext& ctx, uint32_t node, uint32_t slot);

void EncodeAluNode(rex::PPCContext& ctx, uint32_t node, uint32_t output, uint32_t instruction, uint32_t context);
// A slot without a producer is reported and writes nothing.
void EncodeAluSource(rex::PPCContext& ctx, uint32_t node, uint32_t instruction, uint32_t slot, uint32_t position);
void EncodeAluDestination(rex::PPCContext& ctx, uint32_t node, uint32_t instruction);
// A selector above 3 is reported and kept.
void FoldOperandSwizzle(rex::PPCContext& ctx, uint32_t node, uint32_t slot);

void RegisterAluFunctions(rex::FunctionTable& table);

}  // namespace zt::guest::objects
