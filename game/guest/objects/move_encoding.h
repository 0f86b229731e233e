#pragma once
// The encoders that node classes answer instead of, or in front of, the
// general arithmetic encoder: two moves (one source in every source
// position, a fixed opcode), one of them in per-component mode, and two
// that first take the result operand from a linked node.
#include <cstdint>

#include "runtime/rex/ppc/context.h"

namespace rex {
class FunctionTable;
}

namespace zt::guest::objects {

void EncodePerComponentMove(rex::PPCContext& ctx, uint32_t node, uint32_t output, uint32_t instruction,
                            uint32_t context);
void EncodeMoveNode(rex::PPCContext& ctx, uint32_t node, uint32_t output, uint32_t instruction, uint32_t context);
void EncodeLinkedResultNode(rex::PPCContext& ctx, uint32_t node, uint32_t output, uint32_t instruction,
                            uint32_t context);
void EncodeMappedLinkedResultNode(rex::PPCContext& ctx, uint32_t node, uint32_t output, uint32_t instruction,
                                  uint32_t context);

void RegisterMoveFunctions(rex::FunctionTable& table);

}  // namespace zt::guest::objects
