// The song and menu list's configure and destructor.
#include <cmath>
#include <cstddef>
#include <cstring>

#include "console/crt/runtime_library.h"
#include "game/guest/core/guest_call.h"
#include "game/guest/image_data_lists.h"
#include "game/guest/image_data_text_element.h"
#include "game/guest/screens/list_entries.h"
#include "game/guest/script/lua_state.h"
#include "game/guest/script/table_glue.h"
#include "game/guest/ui/element_config.h"
#include "game/guest/ui/table_quads.h"
#include "game/guest/ui/ui_elements.h"
#include "game/guest/ui/ui_script_entries.h"
#include "runtime/rex/memory/memory.h"

namespace zt::guest::ui {
namespace {

using script::PushTableField;

ListElement* View(rex::PPCContext& ctx, uint32_t list) { return ctx.memory->View<ListElement>(list); }

// memmove keeps the copy right even if the two guest ranges overlap.
void CopyBytes(const rex::Memory& m, uint32_t dest, uint32_t source, uint32_t size) {
  std::memmove(m.Translate(dest, size), m.Translate(source, size), size);
}

// The description's keys, out of the image before Lua is entered.
struct ListKeys {
  // Three keys serve in two tables: text finds the sub-table and then the style number inside it,
  // while selected_disabled and disabled name a colour in the description and a style in the
  // sub-table.
  TableKey selected_colour, selected_disabled, disabled, row_height, bar_height, player;
  TableKey text, text_y, text_colour, text_size, style_selected, style_normal, style_second;
  TableKey second[3], slide_delay, left_cap, middle, right_cap;
};

ListKeys LoadKeys(const rex::Memory& m) {
  using namespace image;
  // The initialisers are positional and share one type, so their order must match the fields of
  // ListKeys. Two swapped entries would still compile and read the wrong keys.
  return {KeyOf(m, kListKeySelectedColour),
          KeyOf(m, kListKeySelectedDisabled),
          KeyOf(m, kListKeyDisabled),
          KeyOf(m, kListKeyRowHeight),
          KeyOf(m, kListKeyBarHeight),
          KeyOf(m, kListKeyPlayer),
          KeyOf(m, kListKeyText),
          KeyOf(m, kListKeyTextY),
          KeyOf(m, kListKeyTextColour),
          KeyOf(m, kListKeyTextSize),
          KeyOf(m, kListKeyStyleSelected),
          KeyOf(m, kListKeyStyleNormal),
          KeyOf(m, kListKeyStyleSecond),
          {KeyOf(m, kListKeySecondX), KeyOf(m, kListKeySecondY), KeyOf(m, kListKeySecondZ)},
          KeyOf(m, kListKeySlideDelay),
          KeyOf(m, kListKeyLeftCap),
          KeyOf(m, kListKeyMiddle),
          KeyOf(m, kListKeyRightCap)};
}

// Carries the arguments through RunGuarded's void pointer into ConfigureBody. The scratch address
// must be that of a 16-byte guest block before the body runs.
struct ConfigureCall {
  rex::PPCContext* ctx;
  uint32_t list;
  uint32_t state;
  uint32_t scratch;  // a word for the glue's results, then the bar's origin (3 floats)
  ListKeys keys;
};

// The getter writes its result to the scratch word and the value is read back from there, so T
// must be the type that getter stores. The next read overwrites the word.
template <typename T>
T ReadField(const ConfigureCall& c, void (*get)(rex::PPCContext&, uint32_t, const char*, uint32_t),
            const TableKey& key) {
  get(*c.ctx, c.state, key.text, c.scratch);
  return c.ctx->memory->Read<T>(c.scratch);
}
float ReadFloat(const ConfigureCall& c, const TableKey& key) {
  return ReadField<float>(c, &script::GetTableFloatField, key);
}
int32_t ReadInteger(const ConfigureCall& c, const TableKey& key) {
  return ReadField<int32_t>(c, &script::GetTableNumberField, key);
}

// A colour block: the colour text under `key` in all four corners, else
// the element's own corner colours.
void ReadColourBlock(const ConfigureCall& c, const TableKey& key, uint32_t offset) {
  rex::PPCContext& ctx = *c.ctx;
  const uint32_t block = c.list + offset;
  if (PushTableField(ctx, c.state, key.text) == LUA_TSTRING) {
    script::GetTableStringField(ctx, c.state, key.text, c.scratch);
    ParseColourWrapper(ctx, block, ctx.memory->Read<uint32_t>(c.scratch));
  } else {
    // The 16 bytes are four corners of four bytes. This is a copy of the colours as they stand
    // now, so a later change to the element's colours does not reach the block.
    CopyBytes(*ctx.memory, block, c.list + uint32_t(offsetof(UiElement, colours)), 16);
  }
}

// A style of the text sub-table, when `key` holds a table; otherwise
// `absent_clears` clears its first byte (the state styles) or the style
// is kept (the second text's).
void ReadStyle(lua_State* L, const ConfigureCall& c, const TableKey& key, uint32_t offset, bool absent_clears) {
  rex::PPCContext& ctx = *c.ctx;
  if (PushTableField(ctx, c.state, key.text) != LUA_TTABLE) {
    if (absent_clears) ctx.memory->Write<uint8_t>(c.list + offset, 0);
    return;
  }
  // Fetches the style table itself: with the key on top, index -2 is the text sub-table. The
  // settop below pops the style again, so the next key is looked up in the sub-table.
  lua_pushstring(L, key.text);
  lua_gettable(L, -2);
  ReadTableVec3(ctx, c.list + offset, c.state);
  lua_settop(L, -2);
}

void ReadTextTable(lua_State* L, const ConfigureCall& c) {
  rex::PPCContext& ctx = *c.ctx;
  const ListKeys& k = c.keys;
  // Without a text table the style number, text position, size, colours and styles keep what they
  // held; the clearing in ReadStyle is not reached either.
  if (PushTableField(ctx, c.state, k.text.text) != LUA_TTABLE) return;
  lua_pushstring(L, k.text.text);
  // From here to the settop the sub-table is the stack's top, so the reads below look in it and
  // not in the description. Leaving it there would send the later reads of ConfigureBody to the
  // wrong table.
  lua_gettable(L, -2);
  ListElement* e = View(ctx, c.list);
  e->styleNumber = ReadInteger(c, k.text);
  e->textY = ReadFloat(c, k.text_y);
  ReadColourBlock(c, k.text_colour, offsetof(ListElement, textColours));
  e->textSize = ReadFloat(c, k.text_size);
  ReadStyle(L, c, k.style_selected, offsetof(ListElement, styleSelected), true);
  ReadStyle(L, c, k.style_normal, offsetof(ListElement, styleNormal), true);
  ReadStyle(L, c, k.selected_disabled, offsetof(ListElement, styleSelectedDisabled), true);
  ReadStyle(L, c, k.disabled, offsetof(ListElement, styleDisabled), true);
  ReadStyle(L, c, k.style_second, offsetof(ListElement, styleSecond), false);
  lua_settop(L, -2);
}

// One slide state per entry: the description's delay and the element's x.
// An earlier configure's array goes first.
void MakeSlideStates(const ConfigureCall& c) {
  rex::PPCContext& ctx = *c.ctx;
  const float delay = ReadFloat(c, c.keys.slide_delay);
  ListElement* e = View(ctx, c.list);
  // The pointer is cleared between the delete and the new allocation, so an error in between
  // cannot leave the list holding a freed array.
  console::OperatorDeleteArray(ctx, e->slides);
  e->slides = 0;
  // The count comes from ReadListEntries, which therefore has to run first.
  const int32_t count = e->buffered.entryCount;
  // A count whose byte size does not fit in 32 bits asks for the largest
  // block, which the heap refuses.
  const uint32_t size = uint32_t(count) > 0x1FFFFFFFu ? UINT32_MAX : uint32_t(count) * sizeof(ListSlideState);
  const uint32_t slides = console::OperatorNewArray(ctx, size);
  e->slides = slides;
  for (int32_t i = 0; i < count; ++i) {
    ListSlideState* s = ctx.memory->View<ListSlideState>(slides + uint32_t(sizeof(ListSlideState)) * uint32_t(i));
    s->delay = delay;
    s->x = float(e->buffered.base.position.x);
  }
}

// One bar quad at {x, 0, 0}; its style block is the element's.
void ConfigureBarQuad(const ConfigureCall& c, uint32_t quad_offset, const TableKey& key, float x, float width,
                      float height) {
  rex::PPCContext& ctx = *c.ctx;
  const rex::Memory& m = *ctx.memory;
  const float zero = image::Read(m, image::kListsZero);
  // The origin starts one word into the scratch block, past the word the glue's results use.
  const uint32_t origin = c.scratch + 4;
  m.Write<float>(origin, x);
  m.Write<float>(origin + 4, zero);
  m.Write<float>(origin + 8, zero);
  const uint32_t quad = c.list + quad_offset;
  ConfigureQuadFromTable(ctx, quad, c.state, key.text, origin, width, height);
  // Copied after the table configure, so whatever that left in the quad's style block is replaced.
  // It relies on the element's fields from textureFlags on having the layout of UiQuadStyle.
  CopyBytes(m, quad + uint32_t(offsetof(UiQuad, style)), c.list + uint32_t(offsetof(UiElement, textureFlags)),
            sizeof(UiQuadStyle));
}

// The bar's three quads by the anchor, the title's x offset, and the
// corners the draw moves the quads from.
void LayBar(const ConfigureCall& c) {
  rex::PPCContext& ctx = *c.ctx;
  const rex::Memory& m = *ctx.memory;
  ListElement* e = View(ctx, c.list);
  const float w = e->buffered.base.size.x;
  const float h = e->barHeight;
  const float centre = image::Read(m, image::kListCentreFraction);
  const float zero = image::Read(m, image::kListsZero);
  float x0;
  // The anchor says where the element's x lies on the bar: the left end for 0, the right end for
  // 2, a point within it otherwise. If the centre fraction is 0.5 and w is 400, x0 and textX are 0
  // and 200, -400 and -200, or -200 and 0.
  switch (int32_t(e->buffered.base.anchor)) {
    case 0:
      x0 = zero;
      e->textX = centre * w;
      break;
    case 2:
      x0 = -w;
      e->textX = -(centre * w);
      break;
    default:
      x0 = -(centre * w);
      e->textX = zero;
      break;
  }
  const float cap = centre * h;
  // The caps take their width from the bar's height and the middle fills the rest. With a fraction
  // of 0.5, w 400, h 40 and x0 0, the left cap spans 0 to 20, the middle 20 to 380 and the right
  // cap 380 to 400.
  const float middle = w - h;
  // The fma rounds once; a separate multiply and add could differ in the last bit.
  const float x1 = std::fma(centre, h, x0);
  ConfigureBarQuad(c, offsetof(ListElement, leftCap), c.keys.left_cap, x0, cap, h);
  ConfigureBarQuad(c, offsetof(ListElement, middle), c.keys.middle, x1, middle, h);
  ConfigureBarQuad(c, offsetof(ListElement, rightCap), c.keys.right_cap, x1 + middle, cap, h);

  const UiQuad* quads[3] = {&e->leftCap, &e->middle, &e->rightCap};
  for (uint32_t q = 0; q < 3; ++q) {
    for (uint32_t i = 0; i < 4; ++i) {
      const UiQuadVertex& v = quads[q]->vertices[i];
      // Twelve floats per quad, three per corner: corner 2 of the middle quad starts at 18.
      // PlaceBar in the draw reads the same layout, so both must change together.
      be<float>* saved = &e->savedCorners[12 * q + 3 * i];
      saved[0] = float(v.x);
      saved[1] = float(v.y);
      saved[2] = float(v.z);
    }
  }
}

// Runs with the description table at the top of the script stack, and each helper must leave it
// there. The order matters further down: LayBar needs the bar height, and MakeSlideStates needs
// the entry count.
void ConfigureBody(lua_State* L, void* data) {
  const auto& c = *static_cast<const ConfigureCall*>(data);
  rex::PPCContext& ctx = *c.ctx;
  const rex::Memory& m = *ctx.memory;
  const ListKeys& k = c.keys;
  ListElement* e = View(ctx, c.list);

  e->busy = 0;
  ReadColourBlock(c, k.selected_colour, offsetof(ListElement, selectedColours));
  ReadColourBlock(c, k.selected_disabled, offsetof(ListElement, selectedDisabledColours));
  ReadColourBlock(c, k.disabled, offsetof(ListElement, disabledColours));
  e->rowHeight = ReadFloat(c, k.row_height);
  e->barHeight = ReadFloat(c, k.bar_height);
  // The type test tells a missing player from player 0; a value that is not of number type also
  // gives -1.
  e->playerFilter = PushTableField(ctx, c.state, k.player.text) == LUA_TNUMBER ? ReadInteger(c, k.player) : -1;
  ReadTextTable(L, c);
  be<float>* second[3] = {&e->secondOffset.x, &e->secondOffset.y, &e->secondOffset.z};
  for (uint32_t i = 0; i < 3; ++i) *second[i] = ReadFloat(c, k.second[i]);

  // Together with the selected index 0 that ReadListEntries sets, this puts the first entry on the
  // top row with no scroll pending.
  e->rowOffset = 0;
  e->pixelScroll = image::Read(m, image::kListsZero);
  e->slideMode = 1;
  CallEntry<&ReadListEntries>(ctx, image::kReadListEntriesEntry, c.list, c.state);
  MakeSlideStates(c);
  LayBar(c);

  TextEffect* effect = m.View<TextEffect>(c.list + uint32_t(offsetof(ListElement, effect)));
  effect->timerRate = image::Read(m, image::kListEffectTimerRate);
  effect->decayRate = image::Read(m, image::kListEffectDecayRate);
  effect->glyphParameter = image::Read(m, image::kListEffectGlyphParameter);
  effect->effectGlyphCount = image::kListEffectGlyphs;
}

}  // namespace

// Lua errors can cross this frame (the configure runs in the creating
// script): it holds only trivially destructible values and gives the guest
// stack back by hand.
void ConfigureListElement(rex::PPCContext& ctx, uint32_t list, uint32_t state) {
  const rex::Memory& m = *ctx.memory;
  lua_State* L = script::StateAt(m, state);
  // Without a Lua state the list is left untouched.
  if (L == nullptr) return;
  ConfigureCall call{&ctx, list, state, 0, LoadKeys(m)};
  const uint64_t r1 = ctx.r[1];
  // Sixteen bytes: the result word and the three floats of the bar's origin. r1 is saved before
  // the push so that the restore below drops the block.
  call.scratch = script::PushGuestBlock(ctx, 16);
  script::RunGuarded(ctx, L, &ConfigureBody, &call, "list configure");
  ctx.r[1] = r1;
}

void ListElementDestruct(rex::PPCContext& ctx, uint32_t element) {
  ListElement* e = View(ctx, element);
  // Sets the list's own table for the duration of its part; BufferedElementDestruct then steps it
  // down to the base classes' tables.
  e->buffered.base.vtable = ElementTypeClassTable(kListElementType);
  console::OperatorDeleteArray(ctx, e->slides);
  e->slides = 0;
  // The embedded effect is part of the list: it only takes its base table.
  ctx.memory->View<TextEffect>(element + uint32_t(offsetof(ListElement, effect)))->vtable =
      image::Read(image::kTextEffectBaseClassTable);
  // Runs last because it frees the entries and ends the object's life as a list. The element's own
  // memory is not released here.
  CallEntry<&BufferedElementDestruct>(ctx, image::kBufferedElementDestructEntry, element);
}

}  // namespace zt::guest::ui
