#pragma once
// The conventions every binding module follows: argument types are checked
// with lua_type before anything is converted; a failed check ends the
// binding with no effect, no results and no script error. Numbers become
// integers by truncation toward zero, saturating to 32 bits or wrapping
// (64 bits, of which the low 32 or 16 are kept); players and console users
// are the low 8 bits of a number argument.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

extern "C" {
#include <lua.h>
}

#include "game/guest/core/game.h"
#include "game/guest/image_data.h"
#include "game/guest/script/lua_state.h"
#include "game/guest/script/table_glue.h"

namespace zt::guest::script {

inline bool IsNumber(lua_State* L, int i) { return lua_type(L, i) == LUA_TNUMBER; }
inline bool IsString(lua_State* L, int i) { return lua_type(L, i) == LUA_TSTRING; }
inline bool IsBoolean(lua_State* L, int i) { return lua_type(L, i) == LUA_TBOOLEAN; }
inline bool IsTable(lua_State* L, int i) { return lua_type(L, i) == LUA_TTABLE; }
// The "no argument" kind: acts only when argument 1 is absent.
inline bool NoArgument(lua_State* L) { return lua_type(L, 1) == LUA_TNONE; }
// True only for the boolean true (a missing or other value is false).
inline bool IsTrue(lua_State* L, int i) { return IsBoolean(L, i) && lua_toboolean(L, i) != 0; }

inline int32_t Saturating(lua_State* L, int i) { return SaturatingInt(lua_tonumber(L, i)); }
inline uint32_t Wrapping(lua_State* L, int i) { return uint32_t(WrappingInt(lua_tonumber(L, i))); }
inline uint16_t Wrapping16(lua_State* L, int i) { return uint16_t(WrappingInt(lua_tonumber(L, i))); }
inline float Single(lua_State* L, int i) { return float(lua_tonumber(L, i)); }
// A player or console user: the low 8 bits of the wrapping conversion.
inline uint8_t LowByte(lua_State* L, int i) { return uint8_t(WrappingInt(lua_tonumber(L, i))); }
// Progress records exist for players 0 and 1 only.
inline bool IsRecordPlayer(int64_t player) { return player == 0 || player == 1; }

// The game's captured sign-in record of console user `user`; 0 outside
// the four users.
inline uint32_t CapturedUserRecord(int64_t user) {
  if (user < 0 || user > 3) return 0;
  return image::Read(image::kGame) + uint32_t(offsetof(core::Game, onlineUsers)) +
         uint32_t(user) * core::kOnlineUserRecordSize;
}

// A registry text (a key, a table name) in a fixed buffer: a frame that a
// Lua error can cross holds no string object.
struct ImageText {
  char text[96];
};
inline ImageText ReadImageText(const rex::Memory& memory, const image::String& s) {
  ImageText t;
  std::snprintf(t.text, sizeof(t.text), "%s", image::Read(memory, s).c_str());
  return t;
}
// An image text copied onto the guest stack (the trampoline gives it back).
inline uint32_t PushImageText(rex::PPCContext& ctx, const image::String& s) {
  ImageText t = ReadImageText(*ctx.memory, s);
  return PushGuestText(ctx, t.text, std::strlen(t.text));
}

}  // namespace zt::guest::script
