// The script runtime's costs against their references in the same run: a
// table- and string-churning script on the console-heap allocator against
// Lua's own allocator (target: at most 2x its time); GetScriptTableNumber
// through its protected entry against a bare lua_getfield / lua_rawget
// sequence (target: at most 2x), and N keys read under one protected entry
// against the bare reads of the same keys, per key; and a Lua loop of
// 10,000 game.GetSongInfo(0, 0, 0) calls through the binding's trampoline
// against the same loop over a plain C function that pushes the same four
// numbers (target: at most 3x).
#include <benchmark/benchmark.h>

#include <iterator>
#include <span>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include "fuzz/guest_console.h"
#include "game/guest/core/progress.h"
#include "game/guest/image_data.h"
#include "game/guest/script/lua_state.h"
#include "game/guest/script/script_archive.h"
#include "game/guest/script/script_services.h"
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

// N keys of the key table read under one protected entry against the bare
// reads of the same keys from the table fetched once; `per_key` is the CPU
// time of one key.
constexpr const char* kKeys[] = {"KEY_250", "KEY_7",  "KEY_399", "KEY_33", "KEY_120", "KEY_64", "KEY_301", "KEY_2",
                                 "KEY_188", "KEY_45", "KEY_276", "KEY_99", "KEY_350", "KEY_11", "KEY_222", "KEY_160"};

void PerKey(benchmark::State& state) {
  state.counters["per_key"] = benchmark::Counter(
      double(state.range(0)), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_GetScriptTableNumbersProtected(benchmark::State& state) {
  Console c;
  uint32_t holder = 0;
  lua_State* L = StateWithKeyTable(c, &holder);
  script::ScriptTableRead reads[std::size(kKeys)];
  const size_t n = size_t(state.range(0));
  for (size_t i = 0; i < n; ++i) reads[i].key = kKeys[i];
  for (auto _ : state) {
    script::GetScriptTableNumbers(c.ctx, holder, std::span(reads, n));
    benchmark::DoNotOptimize(reads);
  }
  PerKey(state);
  lua_close(L);
}
BENCHMARK(BM_GetScriptTableNumbersProtected)->Arg(1)->Arg(4)->Arg(16);

void BM_GetScriptTableNumbersBareLua(benchmark::State& state) {
  Console c;
  uint32_t holder = 0;
  lua_State* L = StateWithKeyTable(c, &holder);
  int32_t numbers[std::size(kKeys)];
  const size_t n = size_t(state.range(0));
  for (auto _ : state) {
    lua_getfield(L, LUA_GLOBALSINDEX, "Strings");
    for (size_t i = 0; i < n; ++i) {
      lua_pushstring(L, kKeys[i]);
      lua_rawget(L, -2);
      numbers[i] = script::SaturatingInt(lua_tonumber(L, -1));
      lua_settop(L, -2);
    }
    benchmark::DoNotOptimize(numbers);
    lua_settop(L, 0);
  }
  PerKey(state);
  lua_close(L);
}
BENCHMARK(BM_GetScriptTableNumbersBareLua)->Arg(1)->Arg(4)->Arg(16);

// The game's script state with its modules over a catalogue of one pack
// with one track; the reference function in a table of its own.
struct SongInfoConsole {
  zt::fuzzing::GuestConsole console;
  lua_State* L = nullptr;
  int binding_loop = 0, reference_loop = 0;  // registry references of the two chunks

  static inline double numbers[4] = {0.25, 0.5, 0.125, 0.25};
  static int Reference(lua_State* L) {
    for (double n : numbers) lua_pushnumber(L, n);
    return 4;
  }

  SongInfoConsole() {
    rex::PPCContext& ctx = console.ctx();
    image::CommitChosenRegion(console.memory());
    console.AddPack("Content", 0, {0});
    for (uint32_t player = 0; player < 2; ++player) {
      rex::Call(ctx, image::Read(image::kResetProgressRecordEntry), zt::guest::core::ProgressRecordAddress(player));
    }
    const uint32_t holder = image::Read(image::kScriptStateHolderGlobal);
    script::HolderStreamConstruct(ctx, holder + script::kHolderStream);
    script::CreateScriptState(ctx, holder);
    L = script::HolderState(ctx);
    if (L == nullptr) return;
    // The reference answers what the binding answers (its fixed four when
    // the binding gives none).
    if (luaL_loadstring(L, "return game.GetSongInfo(0, 0, 0)") == 0 &&
        script::ProtectedCall(ctx, L, 0, LUA_MULTRET, 0) == 0 && lua_gettop(L) == 4) {
      for (int i = 0; i < 4; ++i) numbers[i] = lua_tonumber(L, i + 1);
    }
    lua_settop(L, 0);
    lua_createtable(L, 0, 1);
    lua_pushcfunction(L, &Reference);
    lua_setfield(L, -2, image::Read(console.memory(), image::kBindGetSongInfo).c_str());
    lua_setfield(L, LUA_GLOBALSINDEX, "reference");
    binding_loop = Loop("for i = 1, 10000 do game.GetSongInfo(0, 0, 0) end");
    reference_loop = Loop("for i = 1, 10000 do reference.GetSongInfo(0, 0, 0) end");
  }

  int Loop(const char* code) {
    if (luaL_loadstring(L, code) != 0) return LUA_NOREF;
    return luaL_ref(L, LUA_REGISTRYINDEX);
  }

  void Run(benchmark::State& state, int loop) {
    if (L == nullptr || loop == LUA_NOREF) {
      state.SkipWithError("no script state");
      return;
    }
    for (auto _ : state) {
      lua_rawgeti(L, LUA_REGISTRYINDEX, loop);
      if (script::ProtectedCall(console.ctx(), L, 0, 0, 0) != 0) {
        state.SkipWithError(script::MessageText(L, -1));
        break;
      }
    }
    lua_settop(L, 0);
    state.SetItemsProcessed(int64_t(state.iterations()) * 10000);
  }
};

SongInfoConsole& SongInfo() {
  static SongInfoConsole console;
  return console;
}

void BM_GetSongInfoBinding(benchmark::State& state) { SongInfo().Run(state, SongInfo().binding_loop); }
BENCHMARK(BM_GetSongInfoBinding);

void BM_GetSongInfoReference(benchmark::State& state) { SongInfo().Run(state, SongInfo().reference_loop); }
BENCHMARK(BM_GetSongInfoReference);

}  // namespace
