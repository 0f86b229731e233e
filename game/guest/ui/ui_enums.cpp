// The enumeration tables: named numbers that the interface scripts write
// instead of numbers (element types, element and quad options, textures),
// published as sub-tables of the constant root table before the start-up
// scripts run.
#include <cstddef>
#include <cstdint>
#include <span>

#include "console/crt/platform_string.h"
#include "game/guest/image_data_ui.h"
#include "game/guest/script/lua_state.h"
#include "game/guest/script/table_glue.h"
#include "game/guest/ui/table_quads.h"
#include "game/guest/ui/ui_records.h"
#include "game/guest/ui/ui_script_entries.h"
#include "runtime/rex/memory/memory.h"

namespace zt::guest::ui {
namespace {

// The key points to a string of the image; its text is read only when a publisher passes it to
// KeyOf, which is what lets the tables below be constexpr.
struct EnumEntry {
  const image::String* key;
  int32_t value;
};
struct EnumTable {
  const image::String* name;
  const EnumEntry* entries;
  uint32_t count;
};

// N is deduced from the array itself, so the count cannot drift from the entries when one is added
// or removed.
template <size_t N>
constexpr EnumTable Table(const image::String& name, const EnumEntry (&entries)[N]) {
  return {&name, entries, uint32_t(N)};
}

using namespace image;
// The last three keys are second names for the numbers 0, 1 and 2. Values may repeat within a
// sub-table, but a repeated key would leave only its last value.
constexpr EnumEntry kEnum2[] = {{&kUiEnum2Key0, 0}, {&kUiEnum2Key1, 1},  {&kUiEnum2Key2, 2},  {&kUiEnum2Key3, 3},
                                {&kUiEnum2Key4, 4}, {&kUiEnum2Key5, 5},  {&kUiEnum2Key6, 6},  {&kUiEnum2Key7, 7},
                                {&kUiEnum2Key8, 8}, {&kUiEnum2Key9, 0},  {&kUiEnum2Key10, 1}, {&kUiEnum2Key11, 2}};
// The numbers do not follow the entry order: the first key gives 6 and the fourth gives 0.
// Reordering the lines is harmless, renumbering them is not.
constexpr EnumEntry kEnum3[] = {{&kUiEnum3Key0, 6}, {&kUiEnum3Key1, 8}, {&kUiEnum3Key2, 7},
                                {&kUiEnum3Key3, 0}, {&kUiEnum3Key4, 1}, {&kUiEnum3Key5, 2},
                                {&kUiEnum3Key6, 3}, {&kUiEnum3Key7, 4}, {&kUiEnum3Key8, 5}};
constexpr EnumEntry kEnum4[] = {{&kUiEnum4Key0, 0}, {&kUiEnum4Key1, 1}, {&kUiEnum4Key2, 2}};
constexpr EnumEntry kEnum5[] = {{&kUiEnum5Key0, 1}, {&kUiEnum5Key1, 0}, {&kUiEnum5Key2, 2}};
// Keys shared with sub-tables 3 and 5 take this table's values here.
constexpr EnumEntry kEnum6[] = {{&kUiEnum3Key0, 0}, {&kUiEnum6Key1, 1}, {&kUiEnum6Key2, 2}, {&kUiEnum6Key3, 3},
                                {&kFireworkKey3, 4}, {&kUiEnum6Key5, 5}, {&kUiEnum6Key6, 6}, {&kUiEnum6Key7, 7}};
// The first three entries use the keys of sub-table 5 with the same numbers, so those keys mean
// the same in both tables.
constexpr EnumEntry kEnum7[] = {{&kUiEnum5Key1, 0}, {&kUiEnum5Key0, 1}, {&kUiEnum5Key2, 2},   {&kUiEnum7Key3, 3},
                                {&kUiEnum7Key4, 4}, {&kUiEnum7Key5, 5}, {&kUiEnum7Key6, 6},   {&kUiEnum7Key7, 7},
                                {&kUiEnum7Key8, 8}, {&kUiEnum7Key9, 9}, {&kUiEnum7Key10, 10}, {&kUiEnum7Key11, 11}};
constexpr EnumEntry kEnum8[] = {{&kUiEnum8Key0, 0}, {&kUiEnum8Key1, 1}, {&kUiEnum8Key2, 2}};
constexpr EnumEntry kEnum9[] = {{&kUiEnum9Key0, 0}, {&kUiEnum9Key1, 1}, {&kUiEnum9Key2, 2}, {&kUiEnum9Key3, 3}};
constexpr EnumEntry kEnum10[] = {{&kUiEnum10Key0, 0}, {&kUiEnum10Key1, 1}, {&kUiEnum10Key2, 2}};
constexpr EnumEntry kEnum11[] = {{&kUiEnum11Key0, 0}, {&kUiEnum11Key1, 1}};

// Sub-tables 2 to 9 (after the element types) and 10, 11.
constexpr EnumTable kOptionTables[] = {Table(kUiEnumName2, kEnum2), Table(kUiEnumName3, kEnum3),
                                       Table(kUiEnumName4, kEnum4), Table(kUiEnumName5, kEnum5),
                                       Table(kUiEnumName6, kEnum6), Table(kUiEnumName7, kEnum7),
                                       Table(kUiEnumName8, kEnum8), Table(kUiEnumName9, kEnum9)};
constexpr EnumTable kQuadTables[] = {Table(kUiEnumName10, kEnum10), Table(kUiEnumName11, kEnum11)};

// One capacity serves every sub-table, so it has to cover the texture names, kElementTypeCount and
// the longest option table, which has 12 entries.
constexpr uint32_t kMaxEntries = kUiTextureNameCount;
// PublishUiEnums uses all nine places: the element types and the eight option tables. Another
// option table needs a larger number here.
constexpr uint32_t kMaxTables = 9;

// A sub-table with its texts read out of console memory before Lua is
// entered.
struct Prepared {
  TableKey name;
  TableKey keys[kMaxEntries];
  uint32_t values[kMaxEntries];
  uint32_t count;
  // Chooses the setter in PublishBody. The values are held as uint32_t in both cases and turned
  // back to int32_t for the signed one.
  bool unsigned_values;
};

// Everything PublishBody needs, handed through Lua's single data pointer. It is a local of the
// publishing function, which stays on the stack until the guarded run returns.
struct PublishCall {
  rex::PPCContext* ctx;
  uint32_t state;
  TableKey root;
  Prepared tables[kMaxTables];
  uint32_t count;
};

// Takes the next place without checking kMaxTables. The reference stays good while further
// sub-tables are added, because the array never moves. Keys and values start out unset; only the
// first count of them are read.
Prepared& Add(PublishCall& call, const TableKey& name, bool unsigned_values = false) {
  Prepared& p = call.tables[call.count++];
  p.name = name;
  p.count = 0;
  p.unsigned_values = unsigned_values;
  return p;
}

// There is no check against kMaxEntries, so callers must stay within it.
void AddEntry(Prepared& p, const TableKey& key, uint32_t value) {
  p.keys[p.count] = key;
  p.values[p.count++] = value;
}

void AddTables(PublishCall& call, const rex::Memory& m, std::span<const EnumTable> tables) {
  for (const EnumTable& t : tables) {
    Prepared& p = Add(call, KeyOf(m, *t.name));
    for (uint32_t i = 0; i < t.count; ++i) AddEntry(p, KeyOf(m, *t.entries[i].key), uint32_t(t.entries[i].value));
  }
}

// Runs inside the guarded call, since Lua may raise an error while it allocates or sets fields. It
// leaves the Lua stack at the height it found.
void PublishBody(lua_State* L, void* data) {
  auto& call = *static_cast<PublishCall*>(data);
  lua_getfield(L, LUA_GLOBALSINDEX, call.root.text);
  // A missing root arrives as nil and still takes one stack slot, so it is popped before leaving;
  // nothing is published then.
  if (lua_type(L, -1) != LUA_TTABLE) {
    lua_settop(L, -2);
    return;
  }
  for (uint32_t t = 0; t < call.count; ++t) {
    const Prepared& p = call.tables[t];
    // The name goes under the new table, so that the stack reads root, name, sub-table while the
    // fields are set, the order that lua_rawset needs.
    lua_pushstring(L, p.name.text);
    lua_createtable(L, 0, 0);
    for (uint32_t i = 0; i < p.count; ++i) {
      if (p.unsigned_values) {
        script::SetTableUnsignedField(*call.ctx, call.state, p.keys[i].text, p.values[i]);
      } else {
        script::SetTableNumberField(*call.ctx, call.state, p.keys[i].text, int32_t(p.values[i]));
      }
    }
    // Takes the name and sub-table off the stack and stores them in the root at -3. The raw form
    // passes by any metamethod of the root, and a sub-table already there under that name is
    // replaced, not merged.
    lua_rawset(L, -3);
  }
  lua_settop(L, -2);
}

// A state that gives no lua_State publishes nothing and reports nothing.
void Publish(PublishCall& call) {
  lua_State* L = script::StateAt(*call.ctx->memory, call.state);
  if (L == nullptr) return;
  script::RunGuarded(*call.ctx, L, &PublishBody, &call, "the enumeration tables");
}

// The call's root, with no sub-table yet.
void Begin(PublishCall& call, rex::PPCContext& ctx, uint32_t state) {
  call.ctx = &ctx;
  call.state = state;
  call.root = KeyOf(*ctx.memory, kConstantRootTable);
  call.count = 0;
}

}  // namespace

// The type names and their words are read from the element set at the time of the call, so the
// types must be registered in it beforehand.
void PublishUiEnums(rex::PPCContext& ctx, uint32_t element_set, uint32_t state) {
  const rex::Memory& m = *ctx.memory;
  PublishCall call;
  Begin(call, ctx, state);
  // Sub-table 1: each registered type's name, with its record's word +4.
  Prepared& types = Add(call, KeyOf(m, kUiEnumName1));
  for (uint32_t t = 0; t < uint32_t(kElementTypeCount); ++t) {
    // The records lie back to back, so type t starts t record sizes into the set.
    uint32_t record = element_set + sizeof(ElementTypeRecord) * t;
    uint32_t name = record + offsetof(ElementTypeRecord, name);
    AddEntry(types, TextAt(m, console::StringText(m, name)),
             m.Read<uint32_t>(record + offsetof(ElementTypeRecord, word4)));
  }
  AddTables(call, m, kOptionTables);
  Publish(call);
}

// Publishes the two quad option tables. The unnamed argument keeps the parameter list the same as
// PublishUiEnums.
void PublishUiEnumsB(rex::PPCContext& ctx, uint32_t, uint32_t state) {
  PublishCall call;
  Begin(call, ctx, state);
  AddTables(call, *ctx.memory, kQuadTables);
  Publish(call);
}

void PublishUiEnumsC(rex::PPCContext& ctx, uint32_t, uint32_t state) {
  const rex::Memory& m = *ctx.memory;
  PublishCall call;
  Begin(call, ctx, state);
  // Sub-table 12: the image's texture names by id, the last one with no
  // texture.
  Prepared& textures = Add(call, KeyOf(m, kFireworkKey9), true);
  for (uint32_t i = 0; i < kUiTextureNameCount; ++i) {
    // The word holds the address of the name's text, hence two reads. The index i becomes the
    // script's number for the texture, and LoadUiResourceBundle fills its table from the same name
    // list in the same order.
    AddEntry(textures, TextAt(m, image::Read(m, *kUiTextureNameWords[i])), i);
  }
  Publish(call);
}

}  // namespace zt::guest::ui
