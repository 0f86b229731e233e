#include "game/guest/screens/list_entries.h"

#include <cstddef>

#include "console/crt/runtime_library.h"
#include "game/guest/core/guest_call.h"
#include "game/guest/image_data_lists.h"
#include "game/guest/script/lua_state.h"
#include "game/guest/script/table_glue.h"
#include "game/guest/ui/table_quads.h"
#include "game/guest/ui/ui_elements.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/function_table.h"

namespace zt::guest::ui {
namespace {

BufferedElement* View(rex::PPCContext& ctx, uint32_t element) { return ctx.memory->View<BufferedElement>(element); }

// The entries table's keys, out of the image before Lua is entered.
struct EntryKeys {
  TableKey entries, text, number, extra_height, second_text, flags;
};

struct EntriesCall {
  rex::PPCContext* ctx;
  uint32_t element;
  uint32_t state;
  uint32_t scratch;  // a word for the glue's results
  EntryKeys keys;
};

// The flag mask's bit for flag j (counted from 1): bits 1 to 31 for the
// first 31 flags, none for flags 32 to 63, and from 64 on the position
// modulo 64 (bit 0 for 64).
uint32_t FlagBit(size_t j) {
  const size_t position = j % 64;
  return position < 32 ? uint32_t(1) << position : 0;
}

// The text of the entry table's `key` into the 48-byte `dest` when it is a
// string: true. A text of 48 bytes or more leaves `dest` empty.
bool CopyTextField(const EntriesCall& c, const TableKey& key, uint32_t dest) {
  if (script::PushTableField(*c.ctx, c.state, key.text) != LUA_TSTRING) return false;
  script::GetTableStringField(*c.ctx, c.state, key.text, c.scratch);
  console::CrtStrcpyS(*c.ctx, dest, kListEntryKeyBytes, c.ctx->memory->Read<uint32_t>(c.scratch));
  return true;
}

// Reads the entry table at the stack top into the record at `entry`.
void ReadEntry(lua_State* L, const EntriesCall& c, uint32_t entry) {
  rex::PPCContext& ctx = *c.ctx;
  const rex::Memory& m = *ctx.memory;
  ListEntry* e = m.View<ListEntry>(entry);

  const uint32_t text_type = script::PushTableField(ctx, c.state, c.keys.text.text);
  if (text_type == LUA_TSTRING) {
    CopyTextField(c, c.keys.text, entry + uint32_t(offsetof(ListEntry, textKey)));
    e->textId = -1;
  } else if (text_type == LUA_TNUMBER) {
    e->textKey[0] = 0;
    script::GetTableNumberField(ctx, c.state, c.keys.text.text, entry + uint32_t(offsetof(ListEntry, textId)));
  } else {
    e->textId = 0;
  }
  script::GetTableNumberField(ctx, c.state, c.keys.number.text, entry + uint32_t(offsetof(ListEntry, number)));
  script::GetTableFloatField(ctx, c.state, c.keys.extra_height.text,
                             entry + uint32_t(offsetof(ListEntry, extraHeight)));
  if (!CopyTextField(c, c.keys.second_text, entry + uint32_t(offsetof(ListEntry, secondTextKey)))) {
    e->secondTextKey[0] = 0;
  }

  uint32_t mask = 0;
  if (script::PushTableField(ctx, c.state, c.keys.flags.text) == LUA_TTABLE) {
    lua_pushstring(L, c.keys.flags.text);
    lua_rawget(L, -2);
    mask = 1;
    const size_t n = lua_objlen(L, -1);
    for (size_t j = 1; j <= n; ++j) {
      lua_rawgeti(L, -1, int(j));
      if (lua_toboolean(L, -1) != 0) mask |= FlagBit(j);
      lua_settop(L, -2);
    }
    lua_settop(L, -2);
  }
  e->flagMask = mask;
  e->enabled = 1;
}

void ReadEntriesBody(lua_State* L, void* data) {
  const auto& c = *static_cast<const EntriesCall*>(data);
  rex::PPCContext& ctx = *c.ctx;
  BufferedElement* b = View(ctx, c.element);
  b->selectedIndex = 0;
  b->entryCount = 0;
  if (script::PushTableField(ctx, c.state, c.keys.entries.text) != LUA_TTABLE) return;
  lua_pushstring(L, c.keys.entries.text);
  lua_gettable(L, -2);
  const size_t n = lua_objlen(L, -1);
  // A size past 32 bits asks for the largest block, which the heap refuses.
  const uint64_t bytes = uint64_t(n) * sizeof(ListEntry);
  const uint32_t size = bytes > UINT32_MAX ? UINT32_MAX : uint32_t(bytes);
  // An earlier read's array goes first (a configure may run again).
  console::OperatorDeleteArray(ctx, b->entries);
  b->entries = 0;
  const uint32_t array = console::OperatorNewArray(ctx, size);
  b->entries = array;
  for (size_t i = 1; i <= n; ++i) {
    lua_rawgeti(L, -1, int(i));
    ReadEntry(L, c, array + uint32_t(sizeof(ListEntry)) * uint32_t(b->entryCount));
    lua_settop(L, -2);
    b->entryCount = b->entryCount + 1;
  }
  lua_settop(L, -2);
}

}  // namespace

uint32_t BufferedElementConstruct(rex::PPCContext& ctx, uint32_t element) {
  ElementBaseConstructor(ctx, element);
  BufferedElement* b = View(ctx, element);
  b->base.vtable = BufferedElementClassTable();
  b->entries = 0;
  b->entryCount = 0;
  b->selectedIndex = 0;
  return element;
}

void BufferedElementDestruct(rex::PPCContext& ctx, uint32_t element) {
  BufferedElement* b = View(ctx, element);
  b->base.vtable = BufferedElementClassTable();
  console::OperatorDeleteArray(ctx, b->entries);
  b->entries = 0;
  b->base.vtable = UiElementClassTable();
}

// Lua errors can cross this frame when a script runs (the configure of a
// created element): it holds only trivially destructible values and gives
// the guest stack back by hand.
void ReadListEntries(rex::PPCContext& ctx, uint32_t element, uint32_t state) {
  const rex::Memory& m = *ctx.memory;
  lua_State* L = script::StateAt(m, state);
  if (L == nullptr) return;
  EntriesCall call{&ctx,
                   element,
                   state,
                   0,
                   {KeyOf(m, image::kListEntriesKey), KeyOf(m, image::kListEntryKeyText),
                    KeyOf(m, image::kListEntryKeyNumber), KeyOf(m, image::kListEntryKeyExtraHeight),
                    KeyOf(m, image::kListEntryKeySecondText), KeyOf(m, image::kListEntryKeyFlags)}};
  const uint64_t r1 = ctx.r[1];
  call.scratch = script::PushGuestBlock(ctx, 16);
  script::RunGuarded(ctx, L, &ReadEntriesBody, &call, "list entries");
  ctx.r[1] = r1;
}

uint32_t BufferedElementEntryAt(rex::PPCContext& ctx, uint32_t element, int32_t index) {
  const BufferedElement* b = View(ctx, element);
  if (b->entries == 0 || index < 0 || index >= b->entryCount) return 0;
  return b->entries + uint32_t(sizeof(ListEntry)) * uint32_t(index);
}

namespace {
// The index of the first entry numbered `number`, or -1.
int32_t FindEntry(rex::PPCContext& ctx, uint32_t element, int32_t number) {
  const BufferedElement* b = View(ctx, element);
  const int32_t count = b->entryCount;
  for (int32_t i = 0; i < count; ++i) {
    if (ctx.memory->View<ListEntry>(BufferedElementEntryAt(ctx, element, i))->number == number) return i;
  }
  return -1;
}
}  // namespace

void BufferedElementSelectByNumber(rex::PPCContext& ctx, uint32_t element, int32_t number) {
  const int32_t i = FindEntry(ctx, element, number);
  if (i >= 0) View(ctx, element)->selectedIndex = i;
}

void BufferedElementSetEntryEnabled(rex::PPCContext& ctx, uint32_t element, int32_t number, uint32_t flag) {
  const int32_t i = FindEntry(ctx, element, number);
  if (i >= 0) ctx.memory->View<ListEntry>(BufferedElementEntryAt(ctx, element, i))->enabled = uint8_t(flag);
}

void RegisterListEntriesFunctions(rex::FunctionTable& table) {
  RegisterEntry<&BufferedElementConstruct>(table, image::kBufferedElementConstructEntry);
  RegisterEntry<&BufferedElementDestruct>(table, image::kBufferedElementDestructEntry);
  RegisterEntry<&ReadListEntries>(table, image::kReadListEntriesEntry);
  RegisterEntry<&BufferedElementSelectByNumber>(table, image::kBufferedElementSelectByNumberEntry);
  RegisterEntry<&BufferedElementSetEntryEnabled>(table, image::kBufferedElementSetEntryEnabledEntry);
  RegisterEntry<&ConfigureListElement>(table, image::kConfigureListElementEntry);
  RegisterEntry<&ListElementDestruct>(table, image::kListElementDestructEntry);
}

}  // namespace zt::guest::ui
