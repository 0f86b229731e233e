#include "game/guest/script/table_glue.h"

#include <algorithm>
#include <cstring>

#include "game/guest/image_data.h"
#include "game/guest/script/lua_state.h"
#include "game/guest/script/script_archive.h"
#include "runtime/rex/logging.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/convert.h"

namespace zt::guest::script {
namespace {

// The registry slot that keeps the last number-to-text conversion alive.
char g_converted_text_key;

enum class Value : uint8_t { kNumber, kUnsigned, kFloat, kBool };

struct Access {
  explicit Access(const char* k, Value v = Value::kNumber, int32_t n = 0, uint32_t u = 0, double r = 0)
      : key(k), kind(v), number(n), unsigned_number(u), real(r) {}
  const char* key;
  Value kind;
  int32_t number = 0;
  uint32_t unsigned_number = 0;
  double real = 0;
  // Results of a read.
  int type = LUA_TNIL;
  double read_number = 0;
  bool read_bool = false;
  const char* read_text = nullptr;
};

bool TopIsTable(lua_State* L) { return lua_type(L, -1) == LUA_TTABLE; }

void SetBody(lua_State* L, void* data) {
  auto& a = *static_cast<Access*>(data);
  if (!TopIsTable(L)) return;
  lua_pushstring(L, a.key);
  switch (a.kind) {
    case Value::kNumber:
      lua_pushnumber(L, double(a.number));
      break;
    case Value::kUnsigned:
      lua_pushnumber(L, double(a.unsigned_number));
      break;
    case Value::kFloat:
      lua_pushnumber(L, a.real);
      break;
    case Value::kBool:
      lua_pushboolean(L, (a.unsigned_number & 0xFF) != 0);
      break;
  }
  lua_rawset(L, -3);
}

// t[key] raw, converted while it is on the stack.
void GetBody(lua_State* L, void* data) {
  auto& a = *static_cast<Access*>(data);
  a.type = LUA_TNIL;
  a.read_number = 0;
  a.read_bool = false;
  a.read_text = nullptr;
  if (!TopIsTable(L)) return;
  lua_pushstring(L, a.key);
  lua_rawget(L, -2);
  a.type = lua_type(L, -1);
  a.read_number = lua_tonumber(L, -1);
  a.read_bool = lua_toboolean(L, -1) != 0;
  if (a.type == LUA_TSTRING) {
    a.read_text = lua_tostring(L, -1);
  } else if (a.type == LUA_TNUMBER) {
    a.read_text = lua_tostring(L, -1);  // converted in the slot
    lua_pushlightuserdata(L, &g_converted_text_key);
    lua_pushvalue(L, -2);
    lua_rawset(L, LUA_REGISTRYINDEX);
  }
  lua_settop(L, -2);
}

void PushFieldBody(lua_State* L, void* data) {
  auto& a = *static_cast<Access*>(data);
  a.type = LUA_TNIL;
  int type = lua_type(L, -1);
  if (type != LUA_TTABLE && type != LUA_TUSERDATA) return;
  lua_pushstring(L, a.key);
  lua_gettable(L, -2);
  a.type = lua_type(L, -1);
  lua_settop(L, -2);
}

// A read of the string key table: the table's name, the key, the result.
struct KeyTableRead {
  const char* table_name;
  const char* key;
  int32_t result;
};

void ScriptNumberBody(lua_State* L, void* data) {
  auto& a = *static_cast<KeyTableRead*>(data);
  a.result = -1;
  lua_getfield(L, LUA_GLOBALSINDEX, a.table_name);
  if (lua_type(L, -1) == LUA_TTABLE) {
    lua_pushstring(L, a.key);
    lua_rawget(L, -2);
    a.result = SaturatingInt(lua_tonumber(L, -1));
    lua_settop(L, -3);
  } else {
    lua_settop(L, -2);
  }
}

// The reads of several keys from `next` on, the table fetched once: each
// read's number, and `next` past it, before the next read begins, so that
// after a Lua error `next` names the read that raised it.
struct KeyTableReads {
  const char* table_name;
  std::span<ScriptTableRead> reads;
  size_t next;
};

void ScriptNumbersBody(lua_State* L, void* data) {
  auto& a = *static_cast<KeyTableReads*>(data);
  lua_getfield(L, LUA_GLOBALSINDEX, a.table_name);
  const bool table = lua_type(L, -1) == LUA_TTABLE;
  for (; a.next < a.reads.size(); ++a.next) {
    ScriptTableRead& r = a.reads[a.next];
    if (!table) {
      r.number = -1;
      continue;
    }
    lua_pushstring(L, r.key);
    lua_rawget(L, -2);
    r.number = SaturatingInt(lua_tonumber(L, -1));
    lua_settop(L, -2);
  }
  lua_settop(L, -2);
}

lua_State* State(rex::PPCContext& ctx, uint32_t state) { return StateAt(*ctx.memory, state); }

// An image text as image::Read gives it (page by page up to its terminator
// or its capacity less one), into a buffer: no heap text, since a Lua
// error may pass over the caller's frame.
template <size_t N>
void ReadImageText(const rex::Memory& m, const image::String& value, char (&out)[N]) {
  size_t n = 0;
  if (!value.addressed()) {
    n = std::min(value.text.size(), N - 1);
    std::memcpy(out, value.text.data(), n);
  } else {
    const size_t max = std::min<size_t>(value.size - 1, N - 1);
    while (n < max) {
      const uint32_t at = value.address + uint32_t(n);
      const uint32_t chunk = uint32_t(std::min<size_t>(rex::layout::kPageSize - at % rex::layout::kPageSize, max - n));
      const char* p = reinterpret_cast<const char*>(m.Translate(at, chunk));
      const void* nul = std::memchr(p, 0, chunk);
      const size_t got = nul != nullptr ? size_t(static_cast<const char*>(nul) - p) : chunk;
      std::memcpy(out + n, p, got);
      n += got;
      if (nul != nullptr) break;
    }
  }
  out[n] = 0;
}

// The same text where it lies when its capacity is on one page and holds
// its terminator (the usual case: no copy), else copied into `buffer`.
template <size_t N>
const char* ImageText(const rex::Memory& m, const image::String& value, char (&buffer)[N]) {
  const uint32_t in_page = value.address % rex::layout::kPageSize;
  if (value.addressed() && value.size != 0 && value.size <= rex::layout::kPageSize - in_page) {
    const char* p = reinterpret_cast<const char*>(m.Translate(value.address, value.size));
    for (uint32_t i = 0; i < value.size; ++i) {
      if (p[i] == 0) return p;
    }
  }
  ReadImageText(m, value, buffer);
  return buffer;
}

void Set(rex::PPCContext& ctx, uint32_t state, Access a) {
  lua_State* L = State(ctx, state);
  if (L != nullptr) RunGuarded(ctx, L, &SetBody, &a, a.key);
}

// Reads t[key]; false (the defaults) when the state is missing or the read
// failed.
bool Get(rex::PPCContext& ctx, uint32_t state, Access& a) {
  a.type = LUA_TNIL;
  a.read_number = 0;
  a.read_bool = false;
  a.read_text = nullptr;
  lua_State* L = State(ctx, state);
  return L != nullptr && RunGuarded(ctx, L, &GetBody, &a, a.key);
}

}  // namespace

int32_t SaturatingInt(double v) { return rex::SaturateToInt32(v); }
uint64_t WrappingInt(double v) { return uint64_t(rex::SaturateToInt64(v)); }

void SetTableNumberField(rex::PPCContext& ctx, uint32_t state, const char* key, int32_t value) {
  Set(ctx, state, Access(key, Value::kNumber, value));
}

void SetTableUnsignedField(rex::PPCContext& ctx, uint32_t state, const char* key, uint32_t value) {
  Set(ctx, state, Access(key, Value::kUnsigned, 0, value));
}

void SetTableFloatField(rex::PPCContext& ctx, uint32_t state, const char* key, double value) {
  Set(ctx, state, Access(key, Value::kFloat, 0, 0, value));
}

void SetTableBoolField(rex::PPCContext& ctx, uint32_t state, const char* key, uint32_t value) {
  Set(ctx, state, Access(key, Value::kBool, 0, value));
}

void GetTableNumberField(rex::PPCContext& ctx, uint32_t state, const char* key, uint32_t out) {
  Access a(key);
  Get(ctx, state, a);
  ctx.memory->Write<int32_t>(out, SaturatingInt(a.read_number));
}

void GetTableNumberFieldTo(rex::PPCContext& ctx, uint32_t state, const char* key, uint32_t out) {
  Access a(key);
  Get(ctx, state, a);
  ctx.memory->Write<uint32_t>(out, uint32_t(WrappingInt(a.read_number)));
}

void GetTableShortFieldTo(rex::PPCContext& ctx, uint32_t state, const char* key, uint32_t out) {
  Access a(key);
  Get(ctx, state, a);
  ctx.memory->Write<uint16_t>(out, uint16_t(WrappingInt(a.read_number)));
}

void GetTableFloatField(rex::PPCContext& ctx, uint32_t state, const char* key, uint32_t out) {
  Access a(key);
  Get(ctx, state, a);
  ctx.memory->Write<float>(out, float(a.read_number));
}

void GetTableBoolField(rex::PPCContext& ctx, uint32_t state, const char* key, uint32_t out) {
  Access a(key);
  Get(ctx, state, a);
  ctx.memory->Write<uint8_t>(out, a.read_bool ? 1 : 0);
}

void GetTableStringField(rex::PPCContext& ctx, uint32_t state, const char* key, uint32_t out) {
  Access a(key);
  Get(ctx, state, a);
  ctx.memory->Write<uint32_t>(out, GuestAddressOf(*ctx.memory, a.read_text));
}

uint32_t PushTableField(rex::PPCContext& ctx, uint32_t state, const char* key) {
  Access a(key);
  a.type = LUA_TNIL;
  lua_State* L = State(ctx, state);
  if (L != nullptr && !RunGuarded(ctx, L, &PushFieldBody, &a, key)) return LUA_TNIL;
  return uint32_t(a.type);
}

int32_t GetScriptTableNumber(rex::PPCContext& ctx, uint32_t holder, const char* key) {
  lua_State* L = StateAt(*ctx.memory, ctx.memory->View<ScriptStateHolder>(holder)->state);
  if (L == nullptr) return -1;
  char buffer[64];
  KeyTableRead a{ImageText(*ctx.memory, image::kStringKeyTableName, buffer), key, -1};
  if (!RunGuarded(ctx, L, &ScriptNumberBody, &a, key)) return -1;
  return a.result;
}

void GetScriptTableNumbers(rex::PPCContext& ctx, uint32_t holder, std::span<ScriptTableRead> reads) {
  lua_State* L = StateAt(*ctx.memory, ctx.memory->View<ScriptStateHolder>(holder)->state);
  if (L == nullptr) {
    for (ScriptTableRead& r : reads) r.number = -1;
    return;
  }
  char buffer[64];
  KeyTableReads a{ImageText(*ctx.memory, image::kStringKeyTableName, buffer), reads, 0};
  if (InsideLua()) {  // a Lua error travels to the running script's protected call
    ScriptNumbersBody(L, &a);
    return;
  }
  // A read that raised is logged under its key and gives -1, as alone; the
  // reads after it go on in a new entry.
  while (a.next < reads.size()) {
    if (TryProtected(ctx, L, &ScriptNumbersBody, &a) == 0) break;
    REX_CORE_ERROR("[script] error in {}: {}", reads[a.next].key, MessageText(L, -1));
    lua_pop(L, 1);
    reads[a.next++].number = -1;
  }
}

}  // namespace zt::guest::script
