#pragma once
// The binding modules of the script state, in the order the opener walk
// opens them after the standard libraries. Each opener is a Lua C function
// that takes the module's name and fills the module's global table.
#include <cstddef>
#include <span>

extern "C" {
#include <lua.h>
}

#include "game/guest/image_data.h"
#include "game/guest/script/lua_state.h"

namespace zt::guest::script {

struct BindingModule {
  const image::String* name;
  lua_CFunction open;  // null: the module's place, filled by its own work
};
std::span<const BindingModule> BindingModules();

// One function of a module: its script-visible name and its trampoline.
struct ModuleFunction {
  const image::String* name;
  lua_CFunction function;
};
// The most functions one module registers (its names sit in fixed buffers
// while the table is filled).
inline constexpr size_t kMaxModuleFunctions = 40;
// Creates (or reuses) the global table named by argument 1 and fills it
// with `functions`; the table stays on the stack (1 result).
int OpenModuleFunctions(rex::PPCContext& ctx, lua_State* L, std::span<const ModuleFunction> functions);
// A module's whole table: one longer than the cap does not compile.
template <size_t N>
int OpenModule(rex::PPCContext& ctx, lua_State* L, const ModuleFunction (&functions)[N]) {
  static_assert(N <= kMaxModuleFunctions, "a module table longer than the cap would lose functions");
  return OpenModuleFunctions(ctx, L, functions);
}

int OpenElementBindings(rex::PPCContext& ctx, lua_State* L);
int OpenGameBindings(rex::PPCContext& ctx, lua_State* L);
int OpenScreenBindings(rex::PPCContext& ctx, lua_State* L);
int OpenUiBindings(rex::PPCContext& ctx, lua_State* L);
int OpenSystemBindings(rex::PPCContext& ctx, lua_State* L);
int OpenOnlineBindings(rex::PPCContext& ctx, lua_State* L);

}  // namespace zt::guest::script
