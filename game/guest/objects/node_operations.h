#pragma once
// The operations on a node of the program graph: binding a register to an
// operand slot, the consistency check, the questions about its result and
// operands (through the register map and the register-file table), and
// its moves in and out of the program's arrays and its block's list.
#include <cstdint>

#include "runtime/rex/ppc/context.h"

namespace rex {
class FunctionTable;
}

namespace zt::guest::objects {

// A slot above 5 is reported (line 251) and nothing changes; so is a null
// register.
void ModuleNodeSetOperand(rex::PPCContext& ctx, uint32_t node, uint32_t slot, uint32_t reg);
uint32_t ModuleNodeCheck(rex::PPCContext& ctx, uint32_t node);
// Slot 0's number, through the register map when flag 0x80 is set; a
// number outside the map is reported and answers -1.
int32_t ModuleNodeResultNumber(rex::PPCContext& ctx, uint32_t program, uint32_t node);
uint32_t ModuleNodeOperandClass(rex::PPCContext& ctx, uint32_t node, uint32_t slot);
int32_t ModuleMapFile(rex::PPCContext& ctx, int32_t file, uint32_t context);
// The register-file table's group and class bytes and factory of a file;
// a file past the table is reported and reads 0.
uint32_t ModuleFileGroup(rex::PPCContext& ctx, uint32_t file);
uint32_t ModuleFileClass(rex::PPCContext& ctx, uint32_t file);
uint32_t ModuleFileFactory(rex::PPCContext& ctx, uint32_t file);

void ModuleNodeSetFixedResult(rex::PPCContext& ctx, uint32_t node, uint32_t program, uint32_t file, int32_t number);
// A null program is reported and the node is not appended.
void ModuleProgramAppendNode(rex::PPCContext& ctx, uint32_t program, uint32_t node);
uint32_t ModuleNodeInsertAfter(rex::PPCContext& ctx, uint32_t node, uint32_t position);
uint32_t ModuleNodeInsertBefore(rex::PPCContext& ctx, uint32_t node, uint32_t position);
// A node without both neighbours is reported and left linked as it is.
void ModuleNodeUnlink(rex::PPCContext& ctx, uint32_t node);
void ModuleBlockInsertAtFirstMarker(rex::PPCContext& ctx, uint32_t block, uint32_t node);
void ModuleBlockInsertAtSecondMarker(rex::PPCContext& ctx, uint32_t block, uint32_t node);
void ModuleNodeRemove(rex::PPCContext& ctx, uint32_t node);
void ModuleNodeRemoveSized(rex::PPCContext& ctx, uint32_t node);

void RegisterNodeOperations(rex::FunctionTable& table);

}  // namespace zt::guest::objects
