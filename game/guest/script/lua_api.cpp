/*
 * Works a Lua state for callers that hold only console addresses. An entry turns the state's
 * address into a host pointer, resolves the index against the present stack, then reads, pushes or
 * loads. Number conversion, field reads and text pushes can raise a Lua error, so they run as
 * small bodies under a protected call and leave nil when they fail.
 */
#include "game/guest/script/lua_api.h"

#include <cstdio>
#include <string>

#include "game/guest/core/guest_call.h"
#include "game/guest/image_data.h"
#include "game/guest/script/chunk_transcoder.h"
#include "game/guest/script/lua_state.h"
#include "runtime/rex/memory/memory.h"

namespace zt::guest::script {
namespace {

constexpr uint32_t kMaxKey = 4096;

// The absolute index of an acceptable index (pseudo-indices stay); 0 for
// one that names no slot.
int AbsoluteIndex(lua_State* L, int index) {
  // With three values on the stack, -1 becomes 3, while 4 and -4 become 0. The result still names
  // the same slot after further pushes.
  int top = lua_gettop(L);
  if (index > 0) return index <= top ? index : 0;
  if (index <= LUA_REGISTRYINDEX) return index;
  if (index < 0 && -index <= top) return top + index + 1;
  return 0;
}

// The runner returns what lies above its argument, so the converted text is pushed again;
// converting the argument alone would give nil.
void ToStringBody(lua_State* L, void*) {
  lua_tostring(L, -1);
  lua_pushvalue(L, -1);
}

void GetFieldBody(lua_State* L, void* data) { lua_getfield(L, -1, static_cast<const char*>(data)); }

}  // namespace

int32_t LuaTypeAt(rex::PPCContext& ctx, uint32_t state, int32_t index) {
  lua_State* L = StateAt(*ctx.memory, state);
  int at = AbsoluteIndex(L, index);
  return at == 0 ? LUA_TNONE : lua_type(L, at);
}

uint32_t LuaToLStringAt(rex::PPCContext& ctx, uint32_t state, int32_t index, uint32_t length_out) {
  lua_State* L = StateAt(*ctx.memory, state);
  int at = AbsoluteIndex(L, index);
  int type = at == 0 ? LUA_TNONE : lua_type(L, at);
  uint32_t address = 0;
  size_t length = 0;
  if (type == LUA_TNUMBER && at > 0) {
    // The conversion allocates: made under protection, then put in the slot.
    lua_pushvalue(L, at);
    // The stack now holds the copy and, above it, the result. Both branches take the result off,
    // and the last pop drops the copy. A number at a pseudo-index is not converted and gives 0.
    if (RunProtected(ctx, L, &ToStringBody, nullptr, "lua_tolstring", 1) && lua_type(L, -1) == LUA_TSTRING) {
      lua_replace(L, at);
      type = LUA_TSTRING;
    } else {
      lua_pop(L, 1);
    }
    lua_pop(L, 1);
  }
  if (type == LUA_TSTRING) address = GuestAddressOf(*ctx.memory, lua_tolstring(L, at, &length));
  if (length_out != 0) ctx.memory->Write<uint32_t>(length_out, address ? uint32_t(length) : 0);
  return address;
}

void LuaPushStringAt(rex::PPCContext& ctx, uint32_t state, uint32_t text) {
  lua_State* L = StateAt(*ctx.memory, state);
  if (text == 0) {
    lua_pushnil(L);
    return;
  }
  std::string copy = ctx.memory->ReadCString(text);
  PushMessage(ctx, L, copy.c_str());
}

void LuaGetFieldAt(rex::PPCContext& ctx, uint32_t state, int32_t index, uint32_t key) {
  lua_State* L = StateAt(*ctx.memory, state);
  int at = AbsoluteIndex(L, index);
  if (at == 0 || key == 0) {
    lua_pushnil(L);
    return;
  }
  std::string name = ctx.memory->ReadCString(key, kMaxKey);
  lua_pushvalue(L, at);
  // The body finds the copied value on top. The result lands above that copy, so removing slot -2
  // leaves one new value, nil after an error.
  RunProtected(ctx, L, &GetFieldBody, name.data(), "lua_getfield", 1);
  lua_remove(L, -2);
}

void LuaSetTopAt(rex::PPCContext& ctx, uint32_t state, int32_t index) {
  lua_State* L = StateAt(*ctx.memory, state);
  int top = lua_gettop(L);
  if (index < 0) {
    // With two values, -3 already empties the stack; anything lower is clamped to empty as well.
    lua_settop(L, -index > top + 1 ? 0 : index);
  } else if (index <= top || lua_checkstack(L, index - top)) {
    // Growing fills the new slots with nil; if the stack cannot grow that far, the top stays put.
    lua_settop(L, index);
  }
}

int32_t LuaLoadBufferAt(rex::PPCContext& ctx, uint32_t state, uint32_t buffer, uint32_t size, uint32_t name) {
  lua_State* L = StateAt(*ctx.memory, state);
  std::string chunk_name = name ? ctx.memory->ReadCString(name, kMaxKey) : std::string("=(buffer)");
  const char* text = size ? reinterpret_cast<const char*>(ctx.memory->Translate(buffer, size)) : "";
  if (IsPrecompiledChunk(text, size)) {
    char message[160];
    std::snprintf(message, sizeof(message), "%.80s: precompiled chunks load only from the script archive",
                  chunk_name.c_str());
    PushMessage(ctx, L, message);
    // Ends as a syntax error does, with the message on top of the stack.
    return LUA_ERRSYNTAX;
  }
  // lua_load reads the whole text inside its own protection.
  return luaL_loadbuffer(L, text, size, chunk_name.c_str());
}

void RegisterLuaApi(rex::FunctionTable& table) {
  RegisterEntry<&LuaTypeAt>(table, image::kLuaType);
  RegisterEntry<&LuaToLStringAt>(table, image::kLuaToLString);
  RegisterEntry<&LuaPushStringAt>(table, image::kLuaPushString);
  RegisterEntry<&LuaGetFieldAt>(table, image::kLuaGetField);
  RegisterEntry<&LuaSetTopAt>(table, image::kLuaSetTop);
  RegisterEntry<&LuaLoadBufferAt>(table, image::kLuaLoadBuffer);
}

}  // namespace zt::guest::script
