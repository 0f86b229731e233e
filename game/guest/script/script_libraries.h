#pragma once
// The libraries of the game's script state and the game's changes to them:
// no os library; print writes nothing; dofile, loadfile and require load
// through the game's loader; io reads files of the console's file system
// only; precompiled chunks load only from the archive; pcall, xpcall and
// coroutine.resume give back the guest stack and never hide a host failure.
#include "game/guest/script/lua_state.h"

namespace zt::guest::script {

// The opener walk: each library and binding module opener through
// lua_call with its name, then the changes above; the stack is emptied.
void OpenLibraries(rex::PPCContext& ctx, lua_State* L);

// The base library's gcinfo (at its known address): pushes the state's
// memory in KiB; one result.
int32_t LuaGcInfo(rex::PPCContext& ctx, uint32_t state);

void RegisterScriptLibraries(rex::FunctionTable& table);

}  // namespace zt::guest::script
