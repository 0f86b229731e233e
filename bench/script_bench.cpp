// The script runtime's costs against their references in the same run: a
// table- and string-churning script on the console-heap allocator against
// Lua's own allocator (target: at most 2x its time), and
// GetScriptTableNumber through its protected entry against a bare
// lua_getfield / lua_rawget sequence (target: at most 3x).
#include <benchmark/benchmark.h>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include "game/guest/image_data.h"
#include "game/guest/script/lua_state.h"
#include "game/guest/script/table_glue.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/function_table.h"
#include "runtime/rex/ppc/stack.h"

namespace {

namespace image = zt::guest::image;
namespace script = zt::guest::script;

constexpr char kChurn[] = R"(
  local rows = {}
  for i = 1, 500 do rows[i] = {name = "row" .. i, value = i * 3, tags = {"a" .. i, "b" .. i}} end
  local parts = {}
  for i = 1, #rows do parts[#parts + 1] = rows[i].name .. "=" .. rows[i].value .. rows[i].tags[2] end
  return table.concat(parts, ",")
)";

// A console with the image's values laid, a guest stack and the holder.
struct Console {
  rex::Memory memory;
  rex::FunctionTable functions;
  rex::PPCContext ctx;

  Console() {
    memory.Commit(0x82000000, 0x00320000);
    image::CommitChosenRegion(memory);
    image::LayDefaults(memory);
    ctx.memory = &memory;
    ctx.functions = &functions;
    rex::UseStack(ctx, memory.stacks().Allocate(0));
  }
};

void RunChurn(benchmark::State& state, lua_State* L) {
  luaL_openlibs(L);
  luaL_loadstring(L, kChurn);
  for (auto _ : state) {
    lua_pushvalue(L, 1);
    if (lua_pcall(L, 0, 1, 0) != 0) state.SkipWithError(lua_tostring(L, -1));
    benchmark::DoNotOptimize(lua_tostring(L, -1));
    lua_settop(L, 1);
  }
  lua_close(L);
}

void BM_ScriptChurnConsoleHeap(benchmark::State& state) {
  Console c;
  RunChurn(state, script::NewConsoleState(c.memory));
}
BENCHMARK(BM_ScriptChurnConsoleHeap);

void BM_ScriptChurnLuaAllocator(benchmark::State& state) { RunChurn(state, luaL_newstate()); }
BENCHMARK(BM_ScriptChurnLuaAllocator);

// The string key table with a few hundred keys, as the strings file fills it.
lua_State* StateWithKeyTable(Console& c, uint32_t* holder) {
  lua_State* L = script::NewConsoleState(c.memory);
  luaL_openlibs(L);
  luaL_dostring(L, "Strings = {} for i = 1, 400 do Strings['KEY_' .. i] = i end");
  lua_settop(L, 0);
  *holder = c.memory.heap().Allocate(104);
  c.memory.Fill(*holder, 0, 104);
  c.memory.Write<uint32_t>(*holder, script::GuestAddressOf(c.memory, L));
  return L;
}

void BM_GetScriptTableNumberProtected(benchmark::State& state) {
  Console c;
  uint32_t holder = 0;
  lua_State* L = StateWithKeyTable(c, &holder);
  for (auto _ : state) benchmark::DoNotOptimize(script::GetScriptTableNumber(c.ctx, holder, "KEY_250"));
  lua_close(L);
}
BENCHMARK(BM_GetScriptTableNumberProtected);

void BM_GetScriptTableNumberBareLua(benchmark::State& state) {
  Console c;
  uint32_t holder = 0;
  lua_State* L = StateWithKeyTable(c, &holder);
  for (auto _ : state) {
    lua_getfield(L, LUA_GLOBALSINDEX, "Strings");
    lua_pushstring(L, "KEY_250");
    lua_rawget(L, -2);
    benchmark::DoNotOptimize(script::SaturatingInt(lua_tonumber(L, -1)));
    lua_settop(L, 0);
  }
  lua_close(L);
}
BENCHMARK(BM_GetScriptTableNumberBareLua);

}  // namespace
