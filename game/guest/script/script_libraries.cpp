#include "game/guest/script/script_libraries.h"

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

extern "C" {
#include <lualib.h>
}

#include "console/platform.h"
#include "console/sys/vfs.h"
#include "game/guest/core/guest_call.h"
#include "game/guest/image_data.h"
#include "game/guest/script/chunk_transcoder.h"
#include "game/guest/script/script_archive.h"
#include "game/guest/script/script_bindings.h"
#include "runtime/rex/memory/memory.h"

namespace zt::guest::script {
namespace {

constexpr char kPrecompiledRefused[] = "precompiled chunks load only from the script archive";

// A binding closure over its upvalues.
template <Binding Fn>
void PushClosure(lua_State* L, int upvalues = 0) {
  lua_pushcclosure(L, &Trampoline<Fn>, upvalues);
}

// Loads the script `name` through the loader's table entry (so replacement
// scripts apply): the chunk or the message on the stack top.
int LoadThroughTable(rex::PPCContext& ctx, lua_State* L, const char* name, size_t length) {
  uint32_t text = PushGuestText(ctx, name, length);
  return CallEntry<&LuaLoadFile>(ctx, image::kLuaLoadFile, GuestAddressOf(*ctx.memory, L), text);
}

int NoPrint(rex::PPCContext&, lua_State*) { return 0; }

int DoFile(rex::PPCContext& ctx, lua_State* L) {
  size_t length = 0;
  const char* name = luaL_checklstring(L, 1, &length);
  int n = lua_gettop(L);
  ++ScriptRuns().run;  // a failure travels to the calling script, which counts it
  if (LoadThroughTable(ctx, L, name, length) != 0) return lua_error(L);
  lua_call(L, 0, LUA_MULTRET);
  return lua_gettop(L) - n;
}

int LoadFile(rex::PPCContext& ctx, lua_State* L) {
  size_t length = 0;
  const char* name = luaL_checklstring(L, 1, &length);
  if (LoadThroughTable(ctx, L, name, length) == 0) return 1;
  lua_pushnil(L);
  lua_insert(L, -2);
  return 2;
}

int LoadString(rex::PPCContext&, lua_State* L) {
  size_t length = 0;
  const char* text = luaL_checklstring(L, 1, &length);
  const char* name = luaL_optstring(L, 2, text);
  if (IsPrecompiledChunk(text, length)) {
    lua_pushnil(L);
    lua_pushstring(L, kPrecompiledRefused);
    return 2;
  }
  if (luaL_loadbuffer(L, text, length, name) == 0) return 1;
  lua_pushnil(L);
  lua_insert(L, -2);
  return 2;
}

// load(f [, name]): the pieces of f joined, then as loadstring.
int Load(rex::PPCContext& ctx, lua_State* L) {
  luaL_checktype(L, 1, LUA_TFUNCTION);
  const char* name = luaL_optstring(L, 2, "=(load)");
  lua_settop(L, 2);
  luaL_Buffer buffer;
  luaL_buffinit(L, &buffer);
  for (;;) {
    lua_pushvalue(L, 1);
    lua_call(L, 0, 1);
    if (lua_isnil(L, -1)) {
      lua_pop(L, 1);
      break;
    }
    if (!lua_isstring(L, -1)) return luaL_error(L, "reader function must return a string");
    luaL_addvalue(&buffer);
  }
  luaL_pushresult(&buffer);
  lua_replace(L, 1);
  lua_pushstring(L, name);
  lua_replace(L, 2);
  return LoadString(ctx, L);
}

// gcinfo: through the table at its known address.
int GcInfo(rex::PPCContext& ctx, lua_State* L) {
  return int(rex::Call<int32_t>(ctx, image::Read(image::kLuaGcInfo), GuestAddressOf(*ctx.memory, L)));
}

// A host failure that unwound Lua below a protected call goes on up.
void RaiseIfHostFailure(lua_State* L) {
  if (CurrentEntry().pending) lua_error(L);
}

int PCall(rex::PPCContext& ctx, lua_State* L) {
  luaL_checkany(L, 1);
  uint64_t r1 = ctx.r[1];
  int status = lua_pcall(L, lua_gettop(L) - 1, LUA_MULTRET, 0);
  ctx.r[1] = r1;
  RaiseIfHostFailure(L);
  lua_pushboolean(L, status == 0);
  lua_insert(L, 1);
  return lua_gettop(L);
}

int XPCall(rex::PPCContext& ctx, lua_State* L) {
  luaL_checkany(L, 2);
  lua_settop(L, 2);
  lua_insert(L, 1);
  uint64_t r1 = ctx.r[1];
  int status = lua_pcall(L, 0, LUA_MULTRET, 1);
  ctx.r[1] = r1;
  RaiseIfHostFailure(L);
  lua_pushboolean(L, status == 0);
  lua_replace(L, 1);
  return lua_gettop(L);
}

// coroutine.resume over the library's own (upvalue 1).
int Resume(rex::PPCContext& ctx, lua_State* L) {
  uint64_t r1 = ctx.r[1];
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_insert(L, 1);
  lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
  ctx.r[1] = r1;
  RaiseIfHostFailure(L);
  return lua_gettop(L);
}

// require's searcher over the archive: "a.b" is the entry "a/b.lua".
int ArchiveSearcher(rex::PPCContext& ctx, lua_State* L) {
  const char* module = luaL_checkstring(L, 1);
  luaL_gsub(L, module, ".", "/");
  lua_pushliteral(L, ".lua");
  lua_concat(L, 2);
  size_t length = 0;
  const char* entry = lua_tolstring(L, -1, &length);
  int status = LoadThroughTable(ctx, L, entry, length);
  if (status == 0) return 1;
  if (status == LUA_ERRFILE) {
    lua_pop(L, 1);
    lua_pushfstring(L, "\n\tno entry '%s' in the script archive", lua_tostring(L, -1));
    return 1;
  }
  return luaL_error(L, "error loading module '%s' from the script archive:\n\t%s", module, lua_tostring(L, -1));
}

// The host path of a console path for reading; raises nothing: pushes nil
// and a message and gives false when refused.
bool ConsolePath(lua_State* L, int index, const char* what) {
  const char* path = luaL_checkstring(L, index);
  char host[4096];
  bool ok = false;
  {
    std::string error;
    std::optional<std::filesystem::path> resolved = console::platform().vfs().Resolve(path, &error);
    // The name as the C library's file calls take it (the system's code
    // page on Windows).
    std::string name;
    if (resolved) {
      try {
        name = resolved->string();
      } catch (const std::exception&) {
        resolved.reset();
        error = "the host path has characters the system's file calls cannot take";
      }
    }
    if (resolved && name.size() < sizeof(host)) {
      std::strcpy(host, name.c_str());
      ok = true;
    }
    if (!resolved && error.empty()) error = "not a path of the console's file system";
    if (resolved && !ok) error = "path too long";
    if (!ok) {
      std::strncpy(host, error.c_str(), sizeof(host) - 1);
      host[sizeof(host) - 1] = 0;
    }
  }
  if (!ok) {
    lua_pushnil(L);
    lua_pushfstring(L, "%s: %s: %s", what, path, host);
    return false;
  }
  lua_pushstring(L, host);
  lua_replace(L, index);
  return true;
}

bool ReadMode(const char* mode) { return std::strcmp(mode, "r") == 0 || std::strcmp(mode, "rb") == 0; }

// io.open(path [, mode]) over the library's own (upvalue 1).
int IoOpen(rex::PPCContext&, lua_State* L) {
  const char* mode = luaL_optstring(L, 2, "r");
  if (!ReadMode(mode)) {
    lua_pushnil(L);
    lua_pushfstring(L, "io.open: %s: files open only for reading", luaL_checkstring(L, 1));
    return 2;
  }
  if (!ConsolePath(L, 1, "io.open")) return 2;
  lua_settop(L, 2);
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_insert(L, 1);
  lua_call(L, 2, LUA_MULTRET);
  return lua_gettop(L);
}

// io.lines and io.input with a file name: the name is resolved first.
int IoWithPath(rex::PPCContext&, lua_State* L) {
  if (lua_type(L, 1) == LUA_TSTRING && !ConsolePath(L, 1, "io")) return luaL_error(L, "%s", lua_tostring(L, -1));
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_insert(L, 1);
  lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
  return lua_gettop(L);
}

// io.output with a file handle only: naming a file would open it for writing.
int IoOutput(rex::PPCContext&, lua_State* L) {
  if (lua_type(L, 1) == LUA_TSTRING) return luaL_error(L, "io.output: files open only for reading");
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_insert(L, 1);
  lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
  return lua_gettop(L);
}

int Refused(rex::PPCContext&, lua_State* L) {
  return luaL_error(L, "%s is not available to scripts", lua_tostring(L, lua_upvalueindex(1)));
}

template <Binding Fn>
void WrapField(lua_State* L, const char* name) {
  lua_getfield(L, -1, name);
  PushClosure<Fn>(L, 1);
  lua_setfield(L, -2, name);
}

void RefuseField(lua_State* L, const char* table, const char* name) {
  lua_pushfstring(L, "%s.%s", table, name);
  PushClosure<&Refused>(L, 1);
  lua_setfield(L, -2, name);
}

template <Binding Fn>
void SetGlobal(lua_State* L, const char* name) {
  PushClosure<Fn>(L);
  lua_setfield(L, LUA_GLOBALSINDEX, name);
}

struct Opener {
  const char* name;
  lua_CFunction open;
};

void OpenBody(lua_State* L, void* data) {
  auto& ctx = *static_cast<rex::PPCContext*>(data);
  const Opener standard[] = {
      {"", &luaopen_base},           {LUA_LOADLIBNAME, &luaopen_package}, {LUA_TABLIBNAME, &luaopen_table},
      {LUA_IOLIBNAME, &luaopen_io},  {LUA_STRLIBNAME, &luaopen_string},   {LUA_MATHLIBNAME, &luaopen_math},
      {LUA_DBLIBNAME, &luaopen_debug},
  };
  // io and package set their environment, which needs a running C function.
  for (const Opener& o : standard) {
    lua_pushcfunction(L, o.open);
    lua_pushstring(L, o.name);
    lua_call(L, 1, 0);
  }
  for (const BindingModule& module : BindingModules()) {
    if (module.open == nullptr) continue;  // a module still to come
    char name[64];
    std::snprintf(name, sizeof(name), "%s", image::Read(*ctx.memory, *module.name).c_str());
    lua_pushcfunction(L, module.open);
    lua_pushstring(L, name);
    lua_call(L, 1, 0);
  }

  SetGlobal<&NoPrint>(L, "print");
  SetGlobal<&DoFile>(L, "dofile");
  SetGlobal<&LoadFile>(L, "loadfile");
  SetGlobal<&LoadString>(L, "loadstring");
  SetGlobal<&Load>(L, "load");
  SetGlobal<&GcInfo>(L, "gcinfo");
  SetGlobal<&PCall>(L, "pcall");
  SetGlobal<&XPCall>(L, "xpcall");

  lua_getfield(L, LUA_GLOBALSINDEX, LUA_COLIBNAME);
  WrapField<&Resume>(L, "resume");
  lua_pop(L, 1);

  // require: the preload searcher, then the archive; no native libraries.
  lua_getfield(L, LUA_GLOBALSINDEX, LUA_LOADLIBNAME);
  lua_pushnil(L);
  lua_setfield(L, -2, "loadlib");
  lua_pushliteral(L, "");
  lua_setfield(L, -2, "cpath");
  lua_getfield(L, -1, "loaders");
  lua_createtable(L, 2, 0);
  lua_rawgeti(L, -2, 1);
  lua_rawseti(L, -2, 1);
  PushClosure<&ArchiveSearcher>(L);
  lua_rawseti(L, -2, 2);
  lua_setfield(L, -3, "loaders");
  lua_pop(L, 2);

  lua_getfield(L, LUA_GLOBALSINDEX, LUA_IOLIBNAME);
  WrapField<&IoOpen>(L, "open");
  WrapField<&IoWithPath>(L, "lines");
  WrapField<&IoWithPath>(L, "input");
  WrapField<&IoOutput>(L, "output");
  RefuseField(L, "io", "popen");
  RefuseField(L, "io", "tmpfile");
  lua_pop(L, 1);
}

}  // namespace

void OpenLibraries(rex::PPCContext& ctx, lua_State* L) {
  RunProtected(ctx, L, &OpenBody, &ctx, "the library set-up");
  lua_settop(L, 0);
}

int32_t LuaGcInfo(rex::PPCContext& ctx, uint32_t state) {
  // Runs inside the script's call of gcinfo.
  lua_State* L = StateAt(*ctx.memory, state);
  lua_pushinteger(L, lua_getgccount(L));
  return 1;
}

void RegisterScriptLibraries(rex::FunctionTable& table) { RegisterEntry<&LuaGcInfo>(table, image::kLuaGcInfo); }

}  // namespace zt::guest::script
