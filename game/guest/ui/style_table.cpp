// The style table: the start-up scripts' array of inline image styles,
// converted once into the Font's 64-byte style records.
#include <cstddef>

#include "console/crt/format.h"
#include "console/crt/runtime_library.h"
#include "game/guest/image_data_text_layout.h"
#include "game/guest/script/lua_state.h"
#include "game/guest/script/table_glue.h"
#include "game/guest/ui/element_config.h"
#include "game/guest/ui/font_records.h"
#include "game/guest/ui/table_quads.h"
#include "game/guest/ui/text_draw.h"
#include "runtime/rex/memory/memory.h"

namespace zt::guest::ui {
namespace {

// A count above this asks for more than the address space.
constexpr uint32_t kMaxStyles = 0x3FFFFFF;

struct StyleKeys {
  TableKey global, name, kind, colour, u, v, du, dv;
};

// What the protected body works with; plain data only, as a Lua error may
// cross its frame.
struct StyleTableCall {
  rex::PPCContext *ctx;
  uint32_t font;
  uint32_t state;
  uint32_t scratch; // one word for the field readers' results
  StyleKeys keys;
};

void ReadStyle(StyleTableCall &c, uint32_t record) {
  rex::PPCContext &ctx = *c.ctx;
  const rex::Memory &m = *ctx.memory;
  // A name that is not a string leaves the name empty (the record is zeroed).
  if (script::PushTableField(ctx, c.state, c.keys.name.text) == LUA_TSTRING) {
    script::GetTableStringField(ctx, c.state, c.keys.name.text, c.scratch);
    const console::TypedValue values[] = {
        console::TypedValue::Text(m.Read<uint32_t>(c.scratch))};
    console::TypedArgs args(values);
    console::CrtSwprintfS(ctx, record + uint32_t(offsetof(StyleRecord, name)),
                          kStyleNameUnits, image::kStyleNameFormat.address,
                          args);
  }
  script::GetTableStringField(ctx, c.state, c.keys.colour.text, c.scratch);
  ParseColourText(ctx, record + uint32_t(offsetof(StyleRecord, colour)),
                  m.Read<uint32_t>(c.scratch));
  script::GetTableNumberField(ctx, c.state, c.keys.kind.text,
                              record + uint32_t(offsetof(StyleRecord, kind)));
  script::GetTableFloatField(ctx, c.state, c.keys.u.text,
                             record + uint32_t(offsetof(StyleRecord, u)));
  script::GetTableFloatField(ctx, c.state, c.keys.v.text,
                             record + uint32_t(offsetof(StyleRecord, v)));
  script::GetTableFloatField(ctx, c.state, c.keys.du.text,
                             record + uint32_t(offsetof(StyleRecord, du)));
  script::GetTableFloatField(ctx, c.state, c.keys.dv.text,
                             record + uint32_t(offsetof(StyleRecord, dv)));
}

void StyleTableBody(lua_State *L, void *data) {
  auto &c = *static_cast<StyleTableCall *>(data);
  rex::PPCContext &ctx = *c.ctx;
  const rex::Memory &m = *ctx.memory;
  Font *f = m.View<Font>(c.font);
  lua_getfield(L, LUA_GLOBALSINDEX, c.keys.global.text);
  if (lua_type(L, -1) == LUA_TTABLE) {
    const uint32_t n = uint32_t(lua_objlen(L, -1));
    if (n > 0) {
      // A second load replaces the first array.
      if (f->styleRecords != 0) {
        console::OperatorDeleteArray(ctx, f->styleRecords);
        f->styleRecords = 0;
        f->styleCount = 0;
      }
      const uint32_t bytes =
          n > kMaxStyles ? 0xFFFFFFFFu : n * uint32_t(sizeof(StyleRecord));
      const uint32_t records = console::OperatorNewArray(ctx, bytes);
      f->styleRecords = records;
      if (records != 0) {
        m.Fill(records, 0, bytes);
        f->styleCount = int32_t(n);
        for (uint32_t i = 1; i <= n; ++i) {
          lua_rawgeti(L, -1, int(i));
          // An element that is not a table leaves its record zero.
          if (lua_type(L, -1) == LUA_TTABLE)
            ReadStyle(c, records + uint32_t(sizeof(StyleRecord)) * (i - 1));
          lua_settop(L, -2);
        }
      }
    }
  }
  lua_settop(L, -2);
}

} // namespace

void LoadStyleTable(rex::PPCContext &ctx, uint32_t font, uint32_t state) {
  const rex::Memory &m = *ctx.memory;
  lua_State *L = script::StateAt(m, state);
  if (L == nullptr)
    return;
  StyleTableCall call{
      &ctx,
      font,
      state,
      0,
      {KeyOf(m, image::kStyleTableName), KeyOf(m, image::kStyleKeyName),
       KeyOf(m, image::kStyleKeyKind), KeyOf(m, image::kStyleKeyColour),
       KeyOf(m, image::kStyleKeyU), KeyOf(m, image::kStyleKeyV),
       KeyOf(m, image::kStyleKeyWidth), KeyOf(m, image::kStyleKeyHeight)}};
  const uint64_t r1 = ctx.r[1];
  call.scratch = script::PushGuestBlock(ctx, 16);
  script::RunGuarded(ctx, L, &StyleTableBody, &call, "the style table");
  ctx.r[1] = r1;
}

} // namespace zt::guest::ui
