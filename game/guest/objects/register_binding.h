#pragma once
// Binding a node's operand slots to registers of the program's register
// table: the result, then each source in order. Sources of files 26 and 27
// take fresh numbers and get a feeder node reading the file-18 register,
// bound in turn and put into the program's feeder block.
#include <cstdint>

#include "runtime/rex/ppc/context.h"

namespace rex {
class FunctionTable;
}

namespace zt::guest::objects {

// A slot whose register operation answers none is reported and left
// unbound.
void ModuleBindNodeRegisters(rex::PPCContext& ctx, uint32_t program, uint32_t node);
// The file-18 register (made on first use); sets the program's file-18
// flag and index.
uint32_t ModuleProgramUseFile18Register(rex::PPCContext& ctx, uint32_t program);

void RegisterBindingFunctions(rex::FunctionTable& table);

}  // namespace zt::guest::objects
