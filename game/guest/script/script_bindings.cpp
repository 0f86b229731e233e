/*
 * Pairs each script module's name with its opener, and gives the openers a shared way to turn a
 * function table from the guest image into a global Lua table.
 */
#include "game/guest/script/script_bindings.h"

#include <cstdio>

extern "C" {
#include <lauxlib.h>
}

namespace zt::guest::script {
namespace {
// Counts the terminator, so snprintf keeps at most 31 characters of a name.
constexpr size_t kMaxFunctionName = 32;
}  // namespace

std::span<const BindingModule> BindingModules() {
  static const BindingModule modules[] = {
      {&image::kElementModuleName, &Trampoline<&OpenElementBindings>},
      {&image::kGameModuleName, &Trampoline<&OpenGameBindings>},
      {&image::kScreenModuleName, &Trampoline<&OpenScreenBindings>},
      {&image::kUiModuleName, &Trampoline<&OpenUiBindings>},
      {&image::kSystemModuleName, &Trampoline<&OpenSystemBindings>},
      {&image::kOnlineModuleName, &Trampoline<&OpenOnlineBindings>},
  };
  return modules;
}

int OpenModuleFunctions(rex::PPCContext& ctx, lua_State* L, std::span<const ModuleFunction> functions) {
  // Names in fixed buffers: luaL_register may raise a memory error.
  char names[kMaxModuleFunctions][kMaxFunctionName];
  // The extra slot is for the null pair that ends the list, so a full table of 40 functions still
  // fits.
  luaL_Reg list[kMaxModuleFunctions + 1];
  size_t n = 0;
  for (const ModuleFunction& f : functions) {
    if (n == kMaxModuleFunctions) break;  // OpenModule's tables never reach it
    std::snprintf(names[n], kMaxFunctionName, "%s", image::Read(*ctx.memory, *f.name).c_str());
    list[n] = {names[n], f.function};
    ++n;
  }
  list[n] = {nullptr, nullptr};
  // Raises a Lua error when argument 1 is not a string; no object with a destructor is alive here.
  const char* module = luaL_checkstring(L, 1);
  luaL_register(L, module, list);
  return 1;
}

}  // namespace zt::guest::script
