#pragma once
// Lua functions that stand in the function table by console address, for
// host modules that call them with console arguments: states and texts as
// console addresses. Each is safe outside a running script: an error is
// logged and nil or 0 stands in place of the value.
#include <cstdint>

#include "runtime/rex/ppc/context.h"

namespace rex {
class FunctionTable;
}

namespace zt::guest::script {

int32_t LuaTypeAt(rex::PPCContext& ctx, uint32_t state, int32_t index);
// The console address of the text of the value (a number is converted in
// its slot, as Lua does); 0 for other values. The length through
// `length_out` when it is not 0.
uint32_t LuaToLStringAt(rex::PPCContext& ctx, uint32_t state, int32_t index, uint32_t length_out);
// A null text pushes nil.
void LuaPushStringAt(rex::PPCContext& ctx, uint32_t state, uint32_t text);
void LuaGetFieldAt(rex::PPCContext& ctx, uint32_t state, int32_t index, uint32_t key);
void LuaSetTopAt(rex::PPCContext& ctx, uint32_t state, int32_t index);
// Loads `size` bytes of script text; precompiled chunks are refused.
int32_t LuaLoadBufferAt(rex::PPCContext& ctx, uint32_t state, uint32_t buffer, uint32_t size, uint32_t name);

void RegisterLuaApi(rex::FunctionTable& table);

}  // namespace zt::guest::script
