#pragma once
// The script archive in a named section of the program's image, the one
// script state holder, and the loader that reads scripts from the archive:
// luaL_loadfile over the archive, lua_dofile and its error report.
//
// Archive ("QLUI"): magic, entry count, 16-byte directory entries {name
// offset, data offset, reserved, compressed size} (offsets from the data
// area), then the data area with the names and one zlib stream per entry,
// holding script text or a precompiled chunk. Every offset, count and size
// is checked against the section's size.
#include <cstddef>
#include <cstdint>

#include "console/crt/platform_string.h"
#include "game/guest/script/lua_state.h"
#include "runtime/rex/memory/be.h"

namespace zt::guest::script {

using rex::be;

inline constexpr uint32_t kScriptArchiveMagic = 0x514C5549;  // "QLUI"
inline constexpr uint32_t kScriptArchiveHeader = 8;
inline constexpr uint32_t kScriptArchiveEntrySize = 16;
// The reader's block, and the longest name the loader takes.
inline constexpr uint32_t kScriptReadBlock = 512;
inline constexpr uint32_t kMaxScriptName = 271;
// A precompiled entry is inflated whole; at most this much.
inline constexpr uint32_t kMaxPrecompiledEntry = 16u << 20;

struct ScriptArchiveEntry {
  be<uint32_t> name_offset;  // +0 from the data area
  be<uint32_t> data_offset;  // +4 from the data area
  be<uint32_t> reserved;     // +8
  be<uint32_t> size;         // +12 compressed bytes
};
static_assert(sizeof(ScriptArchiveEntry) == 16);

// The one script state holder (at its global's address). The inflate
// stream's console bytes stay clear: the stream itself is host-side.
struct ScriptStateHolder {
  be<uint32_t> state;              // +0 console address of the lua_State, 0 until it exists
  console::PlatformString name;    // +4
  uint8_t stream[56];              // +32
  be<uint32_t> directory;          // +88 first directory entry, 0 for none
  be<uint32_t> data_area;          // +92
  be<int32_t> entry_count;         // +96
  be<int32_t> selected;            // +100
};
static_assert(sizeof(ScriptStateHolder) == 104);
static_assert(offsetof(ScriptStateHolder, name) == 4);
static_assert(offsetof(ScriptStateHolder, stream) == 32);
static_assert(offsetof(ScriptStateHolder, directory) == 88);
static_assert(offsetof(ScriptStateHolder, entry_count) == 96);
static_assert(offsetof(ScriptStateHolder, selected) == 100);

// The holder's state (0 before CreateScriptState).
lua_State* HolderState(rex::PPCContext& ctx);

// Finds the archive section, creates the state in console memory, runs the
// first script and opens the libraries.
void CreateScriptState(rex::PPCContext& ctx, uint32_t holder);
void OpenScriptLibraries(rex::PPCContext& ctx, uint32_t holder);

// Selects the first entry named `name` (ASCII case-insensitive); false, and
// the selection unchanged, when there is none.
bool FindScriptArchiveEntry(rex::PPCContext& ctx, uint32_t holder, const char* name);
// Selects and restarts the entry; false when there is none.
bool OpenScriptArchiveEntry(rex::PPCContext& ctx, const char* name);
// The next inflated bytes of the open entry, at most `capacity`; 0 at its
// end, on damaged data, or when nothing is open.
uint32_t ReadScriptArchiveEntry(rex::PPCContext& ctx, uint8_t* buffer, uint32_t capacity);

// The archive loader (the table entry at the loader's known address): the
// entry `name` as a chunk on the stack top, or an error message; a Lua
// status. Replacement scripts stand in its place.
int32_t LuaLoadFile(rex::PPCContext& ctx, uint32_t state, uint32_t name);
// The loader through the table, then AuxDo; the status.
int32_t LuaDoFile(rex::PPCContext& ctx, uint32_t state, uint32_t name);
int LuaDoFile(rex::PPCContext& ctx, lua_State* L, const char* name);
// Runs a loaded chunk (status 0) and reports a failed load or run: logged
// with the script's name, then handed to the script's error function when
// one is defined. The stack is as before the load on failure. An error
// raised by the error function travels to the protected call that encloses
// this run (a script's pcall, an outer run); with none it is logged here.
int AuxDo(rex::PPCContext& ctx, lua_State* L, int status, const char* script);

// Script files run and failed since the counters were last cleared.
struct ScriptRunCounts {
  uint32_t run = 0;
  uint32_t failed = 0;
};
ScriptRunCounts& ScriptRuns();

// The holder's inflate stream (the holder's static construction and exit).
void HolderStreamConstruct(rex::PPCContext& ctx, uint32_t stream);
void HolderStreamDestroy(rex::PPCContext& ctx, uint32_t stream);

void RegisterScriptArchive(rex::FunctionTable& table);

}  // namespace zt::guest::script
