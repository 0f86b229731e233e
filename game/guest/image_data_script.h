#pragma once
// The registry's entries for the script runtime: the Lua functions that
// stand in the table by console address, the script archive's section and
// script names, the loader's texts, the start-up's names and constant
// tables, and the binding modules' names. Included by image_data.h; the
// rules there hold. The texts are our own defaults; the player's game image
// supplies the real ones.
#include <array>
#include <cstddef>
#include <cstdint>

namespace zt::guest::image {

// Chosen: functions from kChosenBase + 0xC0000, globals from + 0xC8000.
inline constexpr uint32_t kScriptFunctions = kChosenBase + 0xC0000;
inline constexpr uint32_t kScriptGlobals = kChosenBase + 0xC8000;

// --- Lua functions by console address ----------------------------------------
// The archive loader (host modules stand in its place) and the base
// library's gcinfo (the command bridge stands there).
inline constexpr Address kLuaLoadFile{"luaL_loadfile", 0x820A6898, 4};
inline constexpr Address kLuaGcInfo{"luaB_gcinfo", 0x820A79C8, 4};
inline constexpr Address kLuaType{"lua_type", kScriptFunctions + 0x00, 4};
inline constexpr Address kLuaToLString{"lua_tolstring", kScriptFunctions + 0x04, 4};
inline constexpr Address kLuaPushString{"lua_pushstring", kScriptFunctions + 0x08, 4};
inline constexpr Address kLuaGetField{"lua_getfield", kScriptFunctions + 0x0C, 4};
inline constexpr Address kLuaSetTop{"lua_settop", kScriptFunctions + 0x10, 4};
inline constexpr Address kLuaLoadBuffer{"luaL_loadbuffer", kScriptFunctions + 0x14, 4};
inline constexpr Address kLuaDoFile{"lua_dofile", kScriptFunctions + 0x18, 4};
// Runs a script file by name on the holder's state (the screen manager and
// the interface root call it).
inline constexpr Address kRunScriptFileEntry{"RunScriptFile", kScriptFunctions + 0x1C, 4};

// --- Script archive and loading ------------------------------------------------
// The read position of the selected archive entry (-1: nothing open).
inline constexpr Address kScriptReadPosition{"script archive read position", kScriptGlobals + 0x00, 4};
inline constexpr Word kScriptReadPositionInitial{"script archive read position at start", 0, 0xFFFFFFFFu};
inline constexpr Word kScriptSelectedInitial{"script archive selected entry at start", 0, 0};
inline constexpr String kScriptArchiveSection{"script archive section", 0, 9, "ztscript"};
inline constexpr String kFirstScriptName{"first script", 0, 64, "init.lua"};
inline constexpr String kScriptHolderName{"script state holder name", 0, 18, "ScriptStateHolder"};
inline constexpr String kChunkNameFormat{"script chunk name format", 0, 8, "@%s"};
inline constexpr String kScriptErrorFunction{"script error function", 0, 32, "OnScriptError"};

// --- Glue ---------------------------------------------------------------------------
// The global table that maps text identifiers to string-pool indexes.
inline constexpr String kStringKeyTableName{"string key table name", 0x82004CBC, 16, "StringKeyTable"};

// --- Binding modules ---------------------------------------------------------------
inline constexpr String kElementModuleName{"element binding module", 0, 16, "element"};
inline constexpr String kGameModuleName{"game binding module", 0, 16, "game"};
inline constexpr String kScreenModuleName{"screen binding module", 0, 16, "screen"};
inline constexpr String kUiModuleName{"interface binding module", 0, 16, "ui"};
inline constexpr String kSystemModuleName{"system binding module", 0, 16, "system"};
inline constexpr String kOnlineModuleName{"online binding module", 0, 16, "online"};

namespace detail {
inline constexpr const Value* kScriptFixed[] = {
    &kLuaLoadFile, &kLuaGcInfo, &kLuaType, &kLuaToLString, &kLuaPushString, &kLuaGetField, &kLuaSetTop,
    &kLuaLoadBuffer, &kLuaDoFile, &kRunScriptFileEntry, &kScriptReadPosition, &kScriptReadPositionInitial,
    &kScriptSelectedInitial, &kScriptArchiveSection, &kFirstScriptName, &kScriptHolderName, &kChunkNameFormat,
    &kScriptErrorFunction, &kStringKeyTableName, &kElementModuleName, &kGameModuleName, &kScreenModuleName,
    &kUiModuleName, &kSystemModuleName, &kOnlineModuleName,
};
constexpr size_t kScriptValueCount = sizeof(kScriptFixed) / sizeof(kScriptFixed[0]);
constexpr std::array<const Value*, kScriptValueCount> MakeScriptValues() {
  std::array<const Value*, kScriptValueCount> all{};
  size_t n = 0;
  for (const Value* v : kScriptFixed) all[n++] = v;
  return all;
}
}  // namespace detail
inline constexpr auto kScriptValues = detail::MakeScriptValues();

}  // namespace zt::guest::image
