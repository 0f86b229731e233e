#include "game/guest/ui/strings_file.h"

#include <algorithm>
#include <cstring>
#include <string>

extern "C" {
#include <lua.h>
}

#include "console/crt/format.h"
#include "console/crt/runtime_library.h"
#include "console/sys/system.h"
#include "game/guest/image_data_ui.h"
#include "game/guest/script/lua_state.h"
#include "game/guest/ui/data_file.h"
#include "runtime/rex/kernel/critical_section.h"
#include "runtime/rex/logging.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/call.h"
#include "runtime/rex/ppc/function_table.h"

// The loaders and the parser call Lua, whose errors long-jump: their frames
// hold only trivially destructible values (fixed buffers, the guest stack
// pointer moved and restored by hand).
namespace zt::guest::ui {
namespace {

constexpr uint16_t kEquals = 0x003D;
constexpr uint16_t kSpace = 0x0020;
constexpr uint16_t kCr = 0x000D;
constexpr uint16_t kLf = 0x000A;
constexpr uint16_t kNoUnit = 0xFFFF;
constexpr uint32_t kKeyLimit = 200;
constexpr uint32_t kValueLimit = 1000;
constexpr uint32_t kKeyNameSize = 1000;
constexpr uint32_t kPathSize = 256;

// The parser's work space on the guest stack: the unit just read, the key
// (one unit more than its limit, always terminated) and its 8-bit name.
struct ParseSpace {
  uint8_t unit[4];
  be<uint16_t> key[kKeyLimit + 1];
  uint8_t pad[2];
  char keyName[kKeyNameSize];
};

// A loader's record on the guest stack: the file and its path.
struct LoadSpace {
  DataFile file;
  char path[kPathSize];
};

struct TableName {
  char text[64];
};
TableName KeyTableName(const rex::Memory& m) {
  TableName name{};
  std::string text = image::Read(m, image::kStringKeyTableName);
  std::memcpy(name.text, text.data(), std::min(text.size(), sizeof(name.text) - 1));
  return name;
}

// The pool's lock, once the global constructors have made it.
bool EnterPoolLock(rex::PPCContext& ctx) {
  uint32_t lock = image::Read(image::kStringPoolLock);
  if (!ctx.memory->IsCommitted(lock, 28) || ctx.memory->Read<uint8_t>(lock) != 1) return false;
  rex::kernel::RtlEnterCriticalSection(*ctx.memory, lock);
  return true;
}
void LeavePoolLock(rex::PPCContext& ctx, bool locked) {
  if (locked) rex::kernel::RtlLeaveCriticalSection(*ctx.memory, image::Read(image::kStringPoolLock));
}

struct Reader {
  rex::PPCContext* ctx;
  uint32_t file;
  uint32_t unit;  // a 2-byte slot on the guest stack

  // The next unit, the file's little-endian value (0xFFFF past the end of a
  // file that is not fatal on error).
  uint16_t Next() const {
    FileRead(*ctx, file, unit, 2);
    const uint8_t* b = ctx->memory->Translate(unit, 2);
    return uint16_t(b[0] | (b[1] << 8));
  }
  bool AtEnd() const {
    const DataFile* f = ctx->memory->View<DataFile>(file);
    return f->position >= f->size;
  }
};

struct MapCall {
  const char* key;
  uint32_t index;
};
// The table at the stack top (-1) maps the key to the index.
void MapKeyBody(lua_State* L, void* data) {
  const auto& call = *static_cast<const MapCall*>(data);
  if (lua_type(L, -1) != LUA_TTABLE) return;
  lua_pushstring(L, call.key);
  lua_pushnumber(L, double(call.index));
  lua_rawset(L, -3);
}

// Appends a copy of `units` (big-endian, `length` of them) as the pool's
// next text.
void StoreText(rex::PPCContext& ctx, uint32_t pool, const be<uint16_t>* units, uint32_t length) {
  rex::Memory& m = *ctx.memory;
  uint32_t bytes = 2 * (length + 1);
  uint32_t text = console::OperatorNewArray(ctx, bytes);
  m.Fill(text, 0, bytes);
  if (length != 0) m.WriteBytes(text, units, 2 * length);
  StringPoolRecord* p = m.View<StringPoolRecord>(pool);
  p->texts[p->count] = text;
  p->count = p->count + 1;
}

struct NewTableCall {
  TableName name;
};
void NewTableBody(lua_State* L, void* data) {
  const auto& call = *static_cast<const NewTableCall*>(data);
  lua_createtable(L, 0, 0);
  lua_pushvalue(L, -1);
  lua_setfield(L, LUA_GLOBALSINDEX, call.name.text);
}
void GetTableBody(lua_State* L, void* data) {
  const auto& call = *static_cast<const NewTableCall*>(data);
  lua_getfield(L, LUA_GLOBALSINDEX, call.name.text);
}

// Opens the file at `path` (fatal on error) and reads it into memory: false
// when the open failed.
bool OpenWhole(rex::PPCContext& ctx, uint32_t file, uint32_t path) {
  DataFileInit(ctx, file, true);
  if (!FileOpenForRead(ctx, file, path)) return false;
  FileReadChunk(ctx, file);
  return true;
}

void LogLoaded(const rex::Memory& m, uint32_t path, uint32_t before, uint32_t pool) {
  uint32_t now = m.View<StringPoolRecord>(pool)->count;
  REX_CORE_INFO("[text] strings file {}: {} texts", m.ReadCString(path, kPathSize), now - before);
  if (now == before) {
    REX_CORE_WARN("[text] strings file {} gives no texts: the screens that show them stay blank",
                  m.ReadCString(path, kPathSize));
  }
}

// The load shared by both loaders once the path stands in `space`: the
// table (new or the existing one) is pushed, the file parsed into it and
// the table popped.
void LoadInto(rex::PPCContext& ctx, uint32_t pool, uint32_t script_state, uint32_t space, bool new_table,
              const image::String* opened_text, const image::String* parsed_text) {
  rex::Memory& m = *ctx.memory;
  uint32_t file = space + uint32_t(offsetof(LoadSpace, file));
  uint32_t path = space + uint32_t(offsetof(LoadSpace, path));
  if (OpenWhole(ctx, file, path)) {
    if (opened_text) rex::Call(ctx, image::Read(image::kGameDebugPrint), opened_text->address, path);
    uint32_t before = m.View<StringPoolRecord>(pool)->count;
    lua_State* L = script::StateAt(m, script_state);
    if (new_table) m.View<StringPoolRecord>(pool)->scriptState = script_state;
    if (L != nullptr) {
      NewTableCall call{KeyTableName(m)};
      if (script::RunGuarded(ctx, L, new_table ? &NewTableBody : &GetTableBody, &call, "the string key table", 1)) {
        ParseStringsFile(ctx, pool, script_state, file);
      }
      lua_settop(L, -2);
    }
    if (parsed_text) rex::Call(ctx, image::Read(image::kGameDebugPrint), parsed_text->address, path);
    LogLoaded(m, path, before, pool);
    FileClose(ctx, file);
  }
  FileObjectDestroy(ctx, file);
}

}  // namespace

void StringPoolClear(rex::PPCContext& ctx, uint32_t pool) {
  rex::Memory& m = *ctx.memory;
  uint32_t count = m.View<StringPoolRecord>(pool)->count;
  for (uint32_t i = 0; i < count && i < kStringPoolEntries; ++i) {
    uint32_t text = m.View<StringPoolRecord>(pool)->texts[i];
    console::OperatorDeleteArray(ctx, text);
    m.View<StringPoolRecord>(pool)->texts[i] = 0;
  }
}

uint32_t GetPooledString(rex::PPCContext& ctx, uint32_t pool, int32_t index) {
  const StringPoolRecord* p = ctx.memory->View<StringPoolRecord>(pool);
  uint32_t i = static_cast<uint32_t>(index);
  if (i >= p->count || i >= kStringPoolEntries) return image::kStringsDefaultText.address;
  return p->texts[i];
}

uint32_t StringsFileLanguage(rex::PPCContext& ctx) {
  switch (console::SysGetConsoleLocale(ctx)) {
    case 3: return image::kStringsLanguage3.address;
    case 4: return image::kStringsLanguage4.address;
    case 5: return image::kStringsLanguage5.address;
    case 6: return image::kStringsLanguage6.address;
    default: return image::kStringsLanguageDefault.address;
  }
}

void ParseStringsFile(rex::PPCContext& ctx, uint32_t pool, uint32_t script_state, uint32_t file) {
  rex::Memory& m = *ctx.memory;
  lua_State* L = script::StateAt(m, script_state);
  const uint64_t saved_r1 = ctx.r[1];
  const uint32_t space = script::PushGuestBlock(ctx, sizeof(ParseSpace));
  ParseSpace* s = m.View<ParseSpace>(space);
  const Reader in{&ctx, file, space + uint32_t(offsetof(ParseSpace, unit))};
  be<uint16_t> value[kValueLimit + 1];
  uint32_t key_length = 0;

  in.Next();  // the byte order mark, whatever it holds
  uint16_t c = in.Next();
  for (;;) {
    // The key: up to the first space, at most its limit.
    key_length = 0;
    bool spaced = false;
    bool stop = false;
    while (c != kEquals) {
      if (in.AtEnd()) {
        stop = true;
        break;
      }
      if (!spaced && key_length < kKeyLimit) s->key[key_length++] = c;
      c = in.Next();
      if (c == kSpace) {
        spaced = true;
      } else if (c < kSpace) {
        stop = true;
        break;
      }
    }
    if (stop) break;
    s->key[key_length] = 0;

    c = in.Next();
    while (c == kSpace) c = in.Next();

    // The value: up to CR, LF or 0xFFFF, at most its limit.
    uint32_t value_length = 0;
    if (c != kLf) {
      for (;;) {
        if (c == kCr || c == kNoUnit) break;
        if (in.AtEnd()) {
          stop = true;
          break;
        }
        if (value_length < kValueLimit) value[value_length++] = c;
        c = in.Next();
        if (c == kLf) break;
      }
    }
    if (stop) break;
    value[value_length] = 0;

    // A key maps only to a text the pool holds.
    if (m.View<StringPoolRecord>(pool)->count >= kStringPoolEntries) {
      REX_CORE_WARN("[text] strings file: more than {} texts; the rest is not stored", kStringPoolEntries);
      break;
    }
    console::FormatValue key_arg[] = {{false, space + uint32_t(offsetof(ParseSpace, key)), 0}};
    console::ValueArgs args(key_arg);
    console::CrtSprintfS(ctx, space + uint32_t(offsetof(ParseSpace, keyName)), kKeyNameSize,
                         image::kStringsKeyFormat.address, args);
    if (L != nullptr) {
      MapCall call{s->keyName, m.View<StringPoolRecord>(pool)->count};
      script::RunGuarded(ctx, L, &MapKeyBody, &call, "the string key table");
    }

    c = in.Next();  // the LF of CR LF
    StoreText(ctx, pool, value, value_length);
    if (c == kNoUnit || in.AtEnd()) break;
    c = in.Next();
  }
  ctx.r[1] = saved_r1;
}

void LoadStringsFile(rex::PPCContext& ctx, uint32_t pool, uint32_t script_state) {
  rex::Memory& m = *ctx.memory;
  m.View<StringPoolRecord>(pool)->count = 0;
  const uint64_t saved_r1 = ctx.r[1];
  const uint32_t space = script::PushGuestBlock(ctx, sizeof(LoadSpace));
  console::FormatValue language[] = {{false, StringsFileLanguage(ctx), 0}};
  console::ValueArgs args(language);
  console::CrtSprintfS(ctx, space + uint32_t(offsetof(LoadSpace, path)), kPathSize,
                       image::kStringsFilePathFormat.address, args);
  LoadInto(ctx, pool, script_state, space, true, nullptr, nullptr);
  ctx.r[1] = saved_r1;
}

void LoadStringsFileForCatalogue(rex::PPCContext& ctx, uint32_t pool, uint32_t script_state, uint32_t pack,
                                 uint32_t root) {
  // The catalogue loader runs on the loading or a job thread while the
  // frame's scripts use the same pool and table.
  const bool locked = EnterPoolLock(ctx);
  const uint64_t saved_r1 = ctx.r[1];
  const uint32_t space = script::PushGuestBlock(ctx, sizeof(LoadSpace));
  console::FormatValue parts[] = {{false, root, 0}, {false, StringsFileLanguage(ctx), 0}, {false, pack, 0}};
  console::ValueArgs args(parts);
  console::CrtSprintfS(ctx, space + uint32_t(offsetof(LoadSpace, path)), kPathSize,
                       image::kStringsPackPathFormat.address, args);
  LoadInto(ctx, pool, script_state, space, false, &image::kDbgStringsPackOpened, &image::kDbgStringsPackParsed);
  ctx.r[1] = saved_r1;
  LeavePoolLock(ctx, locked);
}

void RegisterStringsFileFunctions(rex::FunctionTable& table) {
  table.Register(image::Read(image::kGetPooledStringEntry), &rex::Thunk<&GetPooledString>);
  table.Register(image::Read(image::kStringsFileLanguageEntry), &rex::Thunk<&StringsFileLanguage>);
  table.Register(image::Read(image::kParseStringsFileEntry), &rex::Thunk<&ParseStringsFile>);
  table.Register(image::Read(image::kStringPoolClearEntry), &rex::Thunk<&StringPoolClear>);
  table.Register(image::Read(image::kLoadStringsFileEntry), &rex::Thunk<&LoadStringsFile>);
  table.Register(image::Read(image::kLoadStringsFileForCatalogueEntry), &rex::Thunk<&LoadStringsFileForCatalogue>);
}

}  // namespace zt::guest::ui
