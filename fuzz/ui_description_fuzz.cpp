// Builds element and quad description tables from arbitrary bytes (the
// registry's keys and arbitrary ones; numbers, texts, booleans and nested
// tables to a bounded depth) and runs the interface's table readers on
// them: an element of every type and a quad. The list, the nine-quad panel,
// the player meter and the selector are also made by their creators and
// run through their own configure (as the element binding runs it, inside
// a protected call) and their deleting destructor. Every reader leaves the
// script stack and the guest stack as it found them and writes nothing past
// the records it fills; the destructor gives back every block the creator
// and the configure took.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "fuzz/guest_console.h"
#include "game/guest/image_data_lists.h"
#include "game/guest/image_data_ui.h"
#include "game/guest/script/lua_state.h"
#include "game/guest/ui/table_quads.h"
#include "game/guest/ui/ui_elements.h"
#include "game/guest/ui/ui_records.h"
#include "game/guest/ui/ui_script_entries.h"

namespace {

using namespace zt::guest;

// Each type's size; the readers fill only the base.
constexpr uint32_t kTypeSizes[ui::kElementTypeCount] = {844,  764, 3228, 2076, 2160, 1476, 1340,
                                                        5912, 808, 808,  1008, 2248, 776};
constexpr uint32_t kGuard = 32;
constexpr uint8_t kGuardByte = 0xA5;
constexpr int kMaxDepth = 4;
constexpr const char* kQuadKey = "quad";

struct Builder {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  const std::vector<std::string>* keys;

  uint8_t Next() { return at < size ? data[at++] : 0; }

  void PushText(lua_State* L, size_t length) {
    char text[32];
    size_t n = 0;
    for (; n < length && n < sizeof(text); ++n) text[n] = char(Next());
    lua_pushlstring(L, text, n);
  }

  void PushKey(lua_State* L) {
    switch (Next() % 4) {
      case 0:
      case 1:
        lua_pushstring(L, (*keys)[Next() % keys->size()].c_str());
        break;
      case 2:
        lua_pushnumber(L, 1 + Next() % 8);
        break;
      default:
        PushText(L, Next() % 8);
        break;
    }
  }

  void PushValue(lua_State* L, int depth) {
    switch (Next() % 6) {
      case 0:
        lua_pushnumber(L, int(Next()) - 128);
        break;
      case 1: {
        uint32_t bits = uint32_t(Next()) << 24 | uint32_t(Next()) << 16 | uint32_t(Next()) << 8 | Next();
        float f;
        std::memcpy(&f, &bits, sizeof(f));
        lua_pushnumber(L, f);
        break;
      }
      case 2:
        PushText(L, Next() % 24);
        break;
      case 3: {
        char text[48];
        int a = Next(), b = Next(), c = Next(), d = Next();
        std::snprintf(text, sizeof(text), "%d %d %d %d", a - 16, b, c, d * 3);
        lua_pushstring(L, text);
        break;
      }
      case 4:
        lua_pushboolean(L, Next() & 1);
        break;
      default:
        if (depth < kMaxDepth) {
          PushTable(L, depth + 1);
        } else {
          lua_pushnil(L);
        }
        break;
    }
  }

  void PushTable(lua_State* L, int depth) {
    lua_createtable(L, 0, 0);
    for (int n = Next() % 9; n > 0; --n) {
      PushKey(L);
      PushValue(L, depth);
      lua_rawset(L, -3);
    }
  }
};

void BuildBody(lua_State* L, void* data) { static_cast<Builder*>(data)->PushTable(L, 0); }

void AddKeys(const rex::Memory& m, std::span<const image::Value* const> values, std::vector<std::string>& keys) {
  for (const image::Value* v : values) {
    if (v->kind == image::Kind::kString && v != &image::kUiColourScanFormat) {
      keys.push_back(image::Read(m, *static_cast<const image::String*>(v)));
    }
  }
}

// The registry's texts that readers look up (the interface's and the four
// configured types'), and one quad key.
std::vector<std::string> ReaderKeys(const rex::Memory& m) {
  std::vector<std::string> keys{kQuadKey, image::Read(m, image::kElementTypeKey)};
  AddKeys(m, image::kUiConfigValues, keys);
  AddKeys(m, image::kListEntriesValues, keys);
  AddKeys(m, image::kListElementValues, keys);
  AddKeys(m, image::kSelectorValues, keys);
  AddKeys(m, image::kPanelValues, keys);
  return keys;
}

// A zeroed record of `size` bytes followed by guard bytes.
uint32_t NewRecord(rex::Memory& m, uint32_t size) {
  uint32_t a = m.heap().Allocate(size + kGuard);
  m.Fill(a, 0, size);
  m.Fill(a + size, kGuardByte, kGuard);
  return a;
}

void CheckGuard(const rex::Memory& m, uint32_t a, uint32_t size) {
  for (uint32_t i = 0; i < kGuard; ++i) {
    if (m.Read<uint8_t>(a + size + i) != kGuardByte) std::abort();
  }
}

// The types whose configure slot reads the description table itself.
constexpr int32_t kConfiguredTypes[] = {2, 3, 4, 6};

struct Configure {
  rex::PPCContext* ctx;
  uint32_t element, state;
};

// The protected call puts the guest stack back on an error; a configure
// that returns must have done so itself.
void ConfigureBody(lua_State* L, void* data) {
  const Configure& c = *static_cast<Configure*>(data);
  const rex::Memory& m = *c.ctx->memory;
  const int top = lua_gettop(L);
  const uint64_t r1 = c.ctx->r[1];
  const uint32_t slot = m.Read<uint32_t>(m.Read<uint32_t>(c.element) + 4 * ui::kSlotConfigure);
  rex::Call<void, uint32_t, uint32_t>(*c.ctx, slot, c.element, c.state);
  if (lua_gettop(L) != top || c.ctx->r[1] != r1) std::abort();
}

// The script state's objects live on the same heap: a full collection on
// both sides of the count leaves only the element's own blocks in it.
uint64_t LiveBlocks(const rex::Memory& m, lua_State* L) {
  lua_gc(L, LUA_GCCOLLECT, 0);
  return m.heap().live_blocks();
}

// Creator, base configure, the type's configure and the deleting
// destructor on the description table at the top of the stack. A Lua error
// inside the configure is the script's (its protected call reports it);
// the element must still be whole enough to destroy.
void ConfigureAndDestroy(rex::PPCContext& ctx, lua_State* L, uint32_t state, int32_t type, bool count = true) {
  rex::Memory& m = *ctx.memory;
  const int top = lua_gettop(L);
  const uint64_t r1 = ctx.r[1];
  const uint64_t blocks = LiveBlocks(m, L);
  const uint32_t element = rex::Call<uint32_t>(ctx, image::Read(image::kElementCreators) + 4 * uint32_t(type));
  if (element == 0 || m.heap().SizeOf(element) < kTypeSizes[type]) std::abort();
  ui::ConfigureElementFromTable(ctx, element, state, type);
  Configure c{&ctx, element, state};
  script::TryProtected(ctx, L, &ConfigureBody, &c);
  lua_settop(L, top);
  if (ctx.r[1] != r1) std::abort();
  const uint32_t slot = m.Read<uint32_t>(m.Read<uint32_t>(element) + 4 * ui::kSlotDeletingDestruct);
  rex::Call<uint32_t, uint32_t, uint32_t>(ctx, slot, element, 1);
  if (lua_gettop(L) != top || ctx.r[1] != r1 || (count && LiveBlocks(m, L) != blocks)) std::abort();
}

// A number under `key` in the table at the top of the stack.
void SetField(lua_State* L, const rex::Memory& m, const image::String& key, double number) {
  lua_pushstring(L, image::Read(m, key).c_str());
  lua_pushnumber(L, number);
  lua_rawset(L, -3);
}

// A list with two entries and its row and bar heights. The first list
// configured in a process leaves one block that lives on (once, not per
// list), so each configured type runs once on this table before anything
// is counted.
void BuildWarmUp(lua_State* L, void* data) {
  const rex::Memory& m = *static_cast<const rex::Memory*>(data);
  lua_createtable(L, 0, 0);
  lua_pushstring(L, image::Read(m, image::kListEntriesKey).c_str());
  lua_createtable(L, 0, 0);
  for (int i = 1; i <= 2; ++i) {
    lua_createtable(L, 0, 0);
    lua_pushstring(L, image::Read(m, image::kListEntryKeyText).c_str());
    lua_pushstring(L, i == 1 ? "AB" : "CD");
    lua_rawset(L, -3);
    SetField(L, m, image::kListEntryKeyNumber, i);
    SetField(L, m, image::kListEntryKeyExtraHeight, 3);
    lua_rawseti(L, -2, i);
  }
  lua_rawset(L, -3);
  SetField(L, m, image::kListKeyRowHeight, 40);
  SetField(L, m, image::kListKeyBarHeight, 28);
}

// Lua keeps its text buffer once a message has been formatted: formatting
// one up front keeps the first error's buffer out of the counts.
bool PrimeTextBuffer(lua_State* L) {
  lua_pushfstring(L, "%s %d", "primed", 1);
  lua_pop(L, 1);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static zt::fuzzing::GuestConsole console;
  static lua_State* L = script::NewConsoleState(console.memory());
  static const std::vector<std::string> keys = ReaderKeys(console.memory());
  static const bool tables = image::CommitChosenRegion(console.memory()) &&
                             (ui::LayElementClassTables(console.memory()), true) && L != nullptr && PrimeTextBuffer(L);
  rex::PPCContext& ctx = console.ctx();
  rex::Memory& m = console.memory();
  if (L == nullptr || !tables) std::abort();
  const uint32_t state = script::GuestAddressOf(m, L);
  lua_settop(L, 0);
  Builder builder{data, size, 0, &keys};
  static const bool warm = [&] {
    if (!script::RunProtected(ctx, L, &BuildWarmUp, &m, "the fuzz warm-up", 1)) return false;
    for (int32_t type : kConfiguredTypes) ConfigureAndDestroy(ctx, L, state, type, false);
    lua_settop(L, 0);
    return true;
  }();
  if (!warm) std::abort();
  if (!script::RunProtected(ctx, L, &BuildBody, &builder, "the fuzz description", 1)) std::abort();
  const int top = lua_gettop(L);
  const uint64_t r1 = ctx.r[1];

  for (int32_t type = 0; type < ui::kElementTypeCount; ++type) {
    const uint32_t element = NewRecord(m, kTypeSizes[type]);
    ui::ConfigureElementFromTable(ctx, element, state, type);
    const ui::UiElement* e = m.View<ui::UiElement>(element);
    if (lua_gettop(L) != top || ctx.r[1] != r1) std::abort();
    if (e->type != type || e->trackCount > ui::kElementTrackCapacity || e->stepCount > ui::kElementStepCapacity) {
      std::abort();
    }
    for (uint32_t i = sizeof(ui::UiElement); i < kTypeSizes[type]; ++i) {
      if (m.Read<uint8_t>(element + i) != 0) std::abort();
    }
    CheckGuard(m, element, kTypeSizes[type]);
    m.heap().Free(element);
  }

  for (int32_t type : kConfiguredTypes) ConfigureAndDestroy(ctx, L, state, type);

  const uint32_t quad = NewRecord(m, sizeof(ui::UiQuad));
  const uint32_t origin = NewRecord(m, 12);
  ui::ConfigureQuadFromTable(ctx, quad, state, kQuadKey, origin, 10.0f, 20.0f);
  ui::ReadTableVec3(ctx, quad + offsetof(ui::UiQuad, style), state);
  if (lua_gettop(L) != top || ctx.r[1] != r1) std::abort();
  CheckGuard(m, quad, sizeof(ui::UiQuad));
  m.heap().Free(origin);
  m.heap().Free(quad);

  lua_settop(L, 0);
  lua_gc(L, LUA_GCCOLLECT, 0);
  return 0;
}
