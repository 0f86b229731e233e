// The selector's configure from its description table, its text looks'
// reader and its deleting destructor.
//
// The configure runs inside the creating script, where a Lua error
// long-jumps to the script's protected call: its frames hold only trivially
// destructible values (keys in fixed buffers), and guest scratch comes off
// the script's stack and is given back by hand.
#include <cstddef>

#include "console/crt/runtime_library.h"
#include "game/guest/core/guest_call.h"
#include "game/guest/image_data_lists.h"
#include "game/guest/scene/math.h"
#include "game/guest/screens/list_entries.h"
#include "game/guest/screens/selector_element.h"
#include "game/guest/script/lua_state.h"
#include "game/guest/script/table_glue.h"
#include "game/guest/ui/element_config.h"
#include "game/guest/ui/table_quads.h"
#include "game/guest/ui/text_draw.h"
#include "game/guest/ui/ui_elements.h"
#include "game/guest/ui/ui_script_entries.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/call.h"

namespace zt::guest::ui {
namespace {

// The text address takes the first 4 bytes, and the origin's three floats run from +16 to +28, so
// both fit and can be in use together.
constexpr uint32_t kScratchSize = 32;
// Scratch: +0 a text address, +16 the bar's origin.
constexpr uint32_t kScratchOrigin = 16;

// Carries the arguments through the guarded call's single data pointer and brings the result back.
// The result stays 0 unless the body runs to its end.
struct LookCall {
  rex::PPCContext* ctx;
  uint32_t look;
  uint32_t state;
  const char* key;
  TableKey colour;
  uint32_t scratch;
  uint32_t read = 0;
};

void LookBody(lua_State* L, void* data) {
  auto& c = *static_cast<LookCall*>(data);
  rex::PPCContext& ctx = *c.ctx;
  if (script::PushTableField(ctx, c.state, c.key) != LUA_TTABLE) return;
  // lua_gettable replaces the pushed key with the sub-table, which then lies on top of the stack.
  // The reads below therefore look up their keys inside it.
  lua_pushstring(L, c.key);
  lua_gettable(L, -2);
  // The colours are parsed only when the field is a string; otherwise the look keeps the ones it
  // has.
  if (script::PushTableField(ctx, c.state, c.colour.text) == LUA_TSTRING) {
    script::GetTableStringField(ctx, c.state, c.colour.text, c.scratch);
    ParseColourWrapper(ctx, c.look + uint32_t(offsetof(TextLook, colours)), ctx.memory->Read<uint32_t>(c.scratch));
  }
  ReadTableVec3(ctx, c.look + uint32_t(offsetof(TextLook, texture)), c.state);
  // Drops the one value pushed above, so the caller's table is on top again for the next read.
  lua_settop(L, -2);
  c.read = 1;
}

struct TextKeys {
  TableKey table, face, offset, size, title;
};

struct TextCall {
  rex::PPCContext* ctx;
  uint32_t element;
  uint32_t state;
  TextKeys keys;
};

// The text sub-table's four fields into the element; without the sub-table
// they read as absent (0), as a missing key does.
void TextBody(lua_State* L, void* data) {
  auto& c = *static_cast<TextCall*>(data);
  rex::PPCContext& ctx = *c.ctx;
  BufferedPanelElement* e = ctx.memory->View<BufferedPanelElement>(c.element);
  if (script::PushTableField(ctx, c.state, c.keys.table.text) != LUA_TTABLE) {
    e->fontFace = 0;
    e->titleOffsetY = 0.0f;
    e->textSize = 0.0f;
    e->titleText = 0;
    return;
  }
  lua_pushstring(L, c.keys.table.text);
  lua_gettable(L, -2);
  const uint32_t el = c.element;
  script::GetTableNumberField(ctx, c.state, c.keys.face.text, el + uint32_t(offsetof(BufferedPanelElement, fontFace)));
  script::GetTableFloatField(ctx, c.state, c.keys.offset.text,
                             el + uint32_t(offsetof(BufferedPanelElement, titleOffsetY)));
  script::GetTableFloatField(ctx, c.state, c.keys.size.text, el + uint32_t(offsetof(BufferedPanelElement, textSize)));
  script::GetTableNumberField(ctx, c.state, c.keys.title.text,
                              el + uint32_t(offsetof(BufferedPanelElement, titleText)));
  lua_settop(L, -2);
}

// The order of looks and bars must match kLookFields and kBarFields, because the configure pairs
// keys and fields by index.
struct PanelKeys {
  TableKey looks[4];
  TableKey player, bar_height, bars[3], highlight;
};

PanelKeys LoadPanelKeys(const rex::Memory& m) {
  return {{KeyOf(m, image::kSelectorKeyTitleLook), KeyOf(m, image::kSelectorKeyTitleLookDisabled),
           KeyOf(m, image::kSelectorKeyEntryLook), KeyOf(m, image::kSelectorKeyEntryLookDisabled)},
          KeyOf(m, image::kSelectorKeyPlayer),
          KeyOf(m, image::kSelectorKeyBarHeight),
          {KeyOf(m, image::kSelectorKeyBarLeft), KeyOf(m, image::kSelectorKeyBarMiddle),
           KeyOf(m, image::kSelectorKeyBarRight)},
          KeyOf(m, image::kSelectorKeyHighlight)};
}

constexpr size_t kLookFields[4] = {
    offsetof(BufferedPanelElement, titleLook), offsetof(BufferedPanelElement, titleLookDisabled),
    offsetof(BufferedPanelElement, entryLook), offsetof(BufferedPanelElement, entryLookDisabled)};
// Listed from left to right, since the configure moves the origin along by each width in this
// order.
constexpr size_t kBarFields[3] = {offsetof(BufferedPanelElement, barLeft), offsetof(BufferedPanelElement, barMiddle),
                                  offsetof(BufferedPanelElement, barRight)};

}  // namespace

// Returns 1 once the look has been read, and 0 when there is no Lua state or the key does not hold
// a table. In both of those cases the look is left untouched.
uint32_t ReadTextLook(rex::PPCContext& ctx, uint32_t look, uint32_t state, const char* key) {
  const rex::Memory& m = *ctx.memory;
  lua_State* L = script::StateAt(m, state);
  if (L == nullptr) return 0;
  LookCall call{&ctx, look, state, key, KeyOf(m, image::kSelectorKeyLookColour), 0};
  const uint64_t r1 = ctx.r[1];
  call.scratch = script::PushGuestBlock(ctx, kScratchSize);
  script::RunGuarded(ctx, L, &LookBody, &call, "a text look");
  ctx.r[1] = r1;
  return call.read;
}

void ConfigureBufferedPanelElement(rex::PPCContext& ctx, uint32_t element, uint32_t state) {
  const rex::Memory& m = *ctx.memory;
  lua_State* L = script::StateAt(m, state);
  if (L == nullptr) return;
  // The keys stay in this frame for the whole configure, because the calls below get pointers to
  // their text.
  const PanelKeys keys = LoadPanelKeys(m);
  const uint64_t r1 = ctx.r[1];
  const uint32_t scratch = script::PushGuestBlock(ctx, kScratchSize);
  BufferedPanelElement* e = m.View<BufferedPanelElement>(element);

  // The results are not used: a look without a table keeps its fields, and the configure goes on.
  for (uint32_t i = 0; i < 4; ++i) ReadTextLook(ctx, element + uint32_t(kLookFields[i]), state, keys.looks[i].text);

  TextCall text{
      &ctx,
      element,
      state,
      {KeyOf(m, image::kSelectorKeyText), KeyOf(m, image::kSelectorKeyFace), KeyOf(m, image::kSelectorKeyTitleOffset),
       KeyOf(m, image::kSelectorKeyTextSize), KeyOf(m, image::kSelectorKeyTitleText)}};
  script::RunGuarded(ctx, L, &TextBody, &text, "a selector's text table");

  // Set before the lookup, so -1 remains when the key is absent or does not hold a number.
  e->playerFilter = -1;
  if (script::PushTableField(ctx, state, keys.player.text) == LUA_TNUMBER) {
    script::GetTableNumberField(ctx, state, keys.player.text,
                                element + uint32_t(offsetof(BufferedPanelElement, playerFilter)));
  }

  ReadListEntries(ctx, element, state);
  // Has to come before the bar's layout, which takes all three widths from this height.
  script::GetTableFloatField(ctx, state, keys.bar_height.text,
                             element + uint32_t(offsetof(BufferedPanelElement, barHeight)));

  // The bar's three quads from the anchored origin: the ends half the bar's
  // height wide, the middle the rest of the element's width.
  const float height = e->barHeight;
  // With a height of 20, a half of 0.5 and an element 300 wide, the widths are 10, 280 and 10,
  // which add up to the element's width again.
  const float end = height * image::Read(m, image::kListsHalf);
  const float middle = float(e->buffered.base.size.x) - height;
  const float widths[3] = {end, middle, end};
  scene::Vec3 origin = SelectorBarOrigin(m, *e);
  for (uint32_t i = 0; i < 3; ++i) {
    // The quad's configure takes the origin by guest address, so the moved origin is written to
    // the scratch again for each piece. In the example above the pieces start 0, 10 and 290 to the
    // right of the bar's origin.
    scene::StoreVector(m, scratch + kScratchOrigin, origin);
    ConfigureQuadFromTable(ctx, element + uint32_t(kBarFields[i]), state, keys.bars[i].text, scratch + kScratchOrigin,
                           widths[i], height);
    origin.x = origin.x + widths[i];
  }

  // An absent or empty colour text leaves the highlight colours as they were.
  script::GetTableStringField(ctx, state, keys.highlight.text, scratch);
  ParseColourWrapper(ctx, element + uint32_t(offsetof(BufferedPanelElement, highlightColours)),
                     m.Read<uint32_t>(scratch));

  // The element's texture record is each bar quad's style block.
  for (size_t bar : kBarFields) {
    uint8_t record[sizeof(UiQuadStyle)];
    // Done after the quads are configured, so the element's record is what ends up in their style
    // blocks.
    m.ReadBytes(element + uint32_t(offsetof(UiElement, textureFlags)), record, uint32_t(sizeof(record)));
    m.WriteBytes(element + uint32_t(bar + offsetof(UiQuad, style)), record, uint32_t(sizeof(record)));
  }

  // The offset is what the text call returns for the title, so it needs the title text and size
  // that TextBody has stored by now.
  e->entryOffsetX =
      CallEntry<&DrawTextVariantB>(ctx, image::kDrawTextVariantBEntry, image::Read(image::kFont), int32_t(e->titleText),
                                   0, float(e->textSize), image::Read(m, image::kListsLine));
  // The width is zero while the entries are measured, so a value from an earlier configure is not
  // in the record during that call.
  e->entryWidth = image::Read(m, image::kListsZero);
  const float width = MeasurePanelEntry(ctx, element);
  e->entryWidth = width;
  // The scratch was last read for the highlight colours, so it can be given back before the
  // virtual call.
  ctx.r[1] = r1;
  // Comes last, when the element's fields, bar quads and measured widths are all in place.
  rex::CallVirtual<void>(ctx, element, kSlotSetFlag, 1u);
}

// Bit 0 of the flags decides whether the memory goes too: flags of 0 only destroy the element and
// leave its storage to the caller, while 1 or 3 also free it. The address is returned in both
// cases, but after a free it must not be used to reach the element.
uint32_t BufferedPanelElementDeletingDestruct(rex::PPCContext& ctx, uint32_t element, uint32_t flags) {
  CallEntry<&BufferedElementDestruct>(ctx, image::kBufferedElementDestructEntry, element);
  if ((flags & 1) != 0) console::OperatorDelete(ctx, element);
  return element;
}

}  // namespace zt::guest::ui
