#pragma once
// The binding modules of the script state, in the order the opener walk
// opens them after the standard libraries. Each opener is a Lua C function
// that takes the module's name and fills the module's global table.
#include <span>

extern "C" {
#include <lua.h>
}

#include "game/guest/image_data.h"

namespace zt::guest::script {

struct BindingModule {
  const image::String* name;
  lua_CFunction open;  // null: the module's place, filled by its own work
};
std::span<const BindingModule> BindingModules();

}  // namespace zt::guest::script
