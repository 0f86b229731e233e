#pragma once
// The registers that take their values from special inputs or source
// nodes: the special-input definitions (one DefineNode118 per program and
// input, cached), the three special register classes that copy from them,
// and the input register's operations that make and adjust the source
// nodes reading it.
#include <cstdint>

#include "runtime/rex/ppc/context.h"

namespace rex {
class FunctionTable;
}

namespace zt::guest::objects {

// The special input register of source `id` (file 15), its definition made
// on first use; an id past the special-source table is reported and taken
// as row 0.
uint32_t ModuleSpecialSource(rex::PPCContext& ctx, uint32_t reg, uint32_t id, uint32_t context);

uint32_t InputRegisterMakeSourceNode(rex::PPCContext& ctx, uint32_t reg, uint32_t mask, uint32_t program,
                                     uint32_t context);
uint32_t InputRegisterMakeSecondSourceNode(rex::PPCContext& ctx, uint32_t reg, uint32_t mask, uint32_t program,
                                           uint32_t context);
// Before their source node exists the refreshes report and change nothing.
uint32_t InputRegisterRefreshSourceNode(rex::PPCContext& ctx, uint32_t reg, uint32_t mask);
uint32_t InputRegisterRefreshSecondSourceNode(rex::PPCContext& ctx, uint32_t reg, uint32_t mask, uint32_t program);

void RegisterSpecialFunctions(rex::FunctionTable& table);

}  // namespace zt::guest::objects
