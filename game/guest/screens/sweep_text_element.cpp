/*
 * Builds, animates, draws and tears down a text element with up to two effects. Configuring
 * decides whether the text is a pool index or a text id, and creates the effects that the
 * description asks for. Updates advance both effects through their class tables; drawing loads the
 * element's transform, chosen effect and digit mode into the one global Font before asking it to
 * draw. The slot functions used by scripts go through a common lookup that answers 0 for a bad or
 * empty slot, and so does the draw.
 */
#include "game/guest/screens/sweep_text_element.h"

#include <algorithm>

#include "console/crt/runtime_library.h"
#include "game/guest/core/guest_call.h"
#include "game/guest/image_data_text_element.h"
#include "game/guest/image_data_text_layout.h"
#include "game/guest/screens/text_effects.h"
#include "game/guest/script/lua_state.h"
#include "game/guest/script/table_glue.h"
#include "game/guest/ui/font_records.h"
#include "game/guest/ui/table_quads.h"
#include "game/guest/ui/text_draw.h"
#include "game/guest/ui/ui_elements.h"
#include "game/guest/ui/ui_script_entries.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/function_table.h"
#include "runtime/rex/ppc/stack.h"

namespace zt::guest::ui {
namespace {

// Has to match the length of SweepTextElement::effects, which the loops below index by this count.
constexpr uint32_t kSlotCount = 2;
// The largest prepare format the draw carries, in units.
constexpr uint32_t kPrepareFormatUnits = 32;

SweepTextElement* View(rex::PPCContext& ctx, uint32_t element) { return ctx.memory->View<SweepTextElement>(element); }

// The effect in slot `slot`; 0 for a slot other than 0 and 1 or an empty one.
uint32_t EffectIn(rex::PPCContext& ctx, uint32_t element, int32_t slot) {
  if (slot < 0 || uint32_t(slot) >= kSlotCount) return 0;
  return View(ctx, element)->effects[slot];
}

// The description's keys, out of the image before Lua is entered.
struct ElementKeys {
  TableKey text, number, face, glyph_count;
  TableKey effects[kSlotCount];
};

ElementKeys LoadKeys(const rex::Memory& m) {
  ElementKeys k{KeyOf(m, image::kTextElementKeyText),
                KeyOf(m, image::kTextElementKeyNumber),
                KeyOf(m, image::kTextElementKeyFace),
                KeyOf(m, image::kTextElementKeyGlyphCount),
                {}};
  for (uint32_t i = 0; i < kSlotCount; ++i) {
    // The image holds a table of 4-byte addresses here, one key text per slot: slot 1's address
    // lies 4 bytes after slot 0's.
    k.effects[i] = TextAt(m, m.Read<uint32_t>(image::kTextElementEffectKeyTable + 4 * i));
  }
  return k;
}

// The glue stores the number at a guest address, so it passes through scratch. The next read with
// the same scratch word overwrites it.
int32_t ReadNumber(rex::PPCContext& ctx, uint32_t state, const TableKey& key, uint32_t scratch) {
  script::GetTableNumberField(ctx, state, key.text, scratch);
  return ctx.memory->Read<int32_t>(scratch);
}

// Tests the field's Lua type, so a string of digits does not count as a number.
bool IsNumber(rex::PPCContext& ctx, uint32_t state, const TableKey& key) {
  return script::PushTableField(ctx, state, key.text) == LUA_TNUMBER;
}

}  // namespace

uint32_t CopyImageWideText(const rex::Memory& m, const image::WideString& text, uint32_t dest, uint32_t units) {
  // With no room even for the terminator, nothing is written.
  if (units == 0) return 0;
  uint32_t n = 0;
  if (text.addressed()) {
    // Both limits keep back one unit. size counts bytes: a size of 8 lets n reach 3, so three
    // units are copied and the fourth is left to the terminator. A zero unit ends the copy
    // earlier.
    for (; n + 1 < units && 2 * (n + 1) < text.size; ++n) {
      const uint16_t unit = m.Read<uint16_t>(text.address + 2 * n);
      if (unit == 0) break;
      m.Write<uint16_t>(dest + 2 * n, unit);
    }
  } else {
    // Each byte widens to one unit. The cast to uint8_t keeps a byte such as 0xE9 at 0x00E9 where
    // a signed char would turn it into 0xFFE9.
    for (; n + 1 < units && n < text.text.size(); ++n) m.Write<uint16_t>(dest + 2 * n, uint8_t(text.text[n]));
  }
  // The loops stop with n at units - 1 or below, so the terminator fits.
  m.Write<uint16_t>(dest + 2 * n, 0);
  return n;
}

// Lua errors can cross this frame (the table glue runs in the creating
// script): it holds only trivially destructible values, and gives the
// guest stack back by hand (after an error the enclosing entry does).
void ConfigureTextElement(rex::PPCContext& ctx, uint32_t element, uint32_t state) {
  const rex::Memory& m = *ctx.memory;
  const ElementKeys keys = LoadKeys(m);
  const uint64_t r1 = ctx.r[1];
  // One block serves every read below. Each result is used or stored before the next read reuses
  // the word.
  const uint32_t scratch = script::PushGuestBlock(ctx, 16);
  SweepTextElement* e = View(ctx, element);

  const uint32_t text_type = script::PushTableField(ctx, state, keys.text.text);
  if (text_type == LUA_TSTRING) {
    script::GetTableStringField(ctx, state, keys.text.text, scratch);
    const uint32_t text = m.Read<uint32_t>(scratch);
    // A text id of 48 bytes or more does not fit: the copy leaves it empty.
    console::CrtStrcpyS(ctx, element + uint32_t(offsetof(SweepTextElement, textId)), kSweepTextIdBytes, text);
    // Tells DrawSweepTextElement to look the text up by textId at each draw.
    e->textIndex = -1;
  } else if (text_type == LUA_TNUMBER) {
    // Empties the id, because the number is used directly as the pool index.
    e->textId[0] = 0;
    e->textIndex = ReadNumber(ctx, state, keys.text, scratch);
  } else {
    // Neither a string nor a number: the element shows pool text 0.
    e->textIndex = 0;
  }
  e->fontWord = IsNumber(ctx, state, keys.number) ? ReadNumber(ctx, state, keys.number, scratch) : 0;
  e->face = ReadNumber(ctx, state, keys.face, scratch);

  for (uint32_t i = 0; i < kSlotCount; ++i) {
    // A slot without a number in the description is left as it was.
    if (!IsNumber(ctx, state, keys.effects[i])) continue;
    const int32_t kind = ReadNumber(ctx, state, keys.effects[i], scratch);
    const uint32_t effect = CallEntry<&CreateTextEffect>(ctx, image::kCreateTextEffectEntry, element, kind);
    e->effects[i] = effect;
    // CreateTextEffect answers 0 for a kind outside 1 to 3 or a failed allocation, and the slot
    // then stays empty. Without a glyph count the effect keeps the 384 set by its constructor.
    if (effect == 0 || !IsNumber(ctx, state, keys.glyph_count)) continue;
    // The effect keeps 384 values: a longer count would run its cursor
    // past them.
    const uint32_t count = uint32_t(ReadNumber(ctx, state, keys.glyph_count, scratch));
    // The count is unsigned by now: 100 stays 100, 500 becomes 384, and -1, read as 4294967295,
    // becomes 384 as well.
    m.View<TextEffect>(effect)->effectGlyphCount = std::min(count, kTextEffectGlyphs);
  }
  ctx.r[1] = r1;
}

// The effect that is not shown advances too, so a slot selected later appears at the point it has
// reached by then.
void SweepTextElementUpdate(rex::PPCContext& ctx, uint32_t element, float step) {
  for (uint32_t i = 0; i < kSlotCount; ++i) {
    const uint32_t effect = View(ctx, element)->effects[i];
    if (effect != 0) TextEffectCallUpdate(ctx, effect, step);
  }
}

void DrawSweepTextElement(rex::PPCContext& ctx, uint32_t element) {
  const rex::Memory& m = *ctx.memory;
  SweepTextElement* e = View(ctx, element);
  const uint32_t font = image::Read(image::kFont);
  Font* f = m.View<Font>(font);

  const scene::Unit u = scene::ReadUnit(m);
  const scene::Mat4 placed = scene::TranslateLocal(scene::Load(e->base.local), scene::Load(e->base.position), u);
  // The Font is a global object, so its transform is set anew for this element ahead of the draw.
  scene::Store4x3(f->transform, scene::MultiplyAffine(placed, scene::Load(e->base.second), u));

  int32_t text = e->textIndex;
  if (text == -1) {
    // Holds 2 * 32 = 64 bytes on the guest stack, because FontPrepareText takes the format by
    // guest address. The block ends with this branch; only the number in text is carried on.
    rex::StackScope format(ctx, 2 * kPrepareFormatUnits);
    CopyImageWideText(m, image::kSweepTextPrepareFormat, format.address(), kPrepareFormatUnits);
    const uint32_t found = CallEntry<&LookupText>(ctx, image::kLookupTextEntry, image::Read(image::kTextRecords),
                                                  element + uint32_t(offsetof(SweepTextElement, textId)));
    text = CallEntry<&FontPrepareText>(ctx, image::kFontPrepareTextEntry, font, format.address(), found);
  }

  const uint32_t effect = EffectIn(ctx, element, e->activeEffect);
  // With no effect in the active slot, the Font's listener field is left untouched.
  if (effect != 0) f->layoutListener = effect;
  f->digitMode = e->fontWord;

  const uint32_t colours = element + uint32_t(offsetof(UiElement, colours));
  const uint32_t texture = element + uint32_t(offsetof(UiElement, textureFlags));
  // The Font fields above must be set before this call. Note that size.y is passed ahead of
  // size.x.
  CallEntry<&DrawText>(ctx, image::kDrawTextEntry, font, colours, text, e->base.anchor, e->face, 0u, texture, -1,
                       texture, float(e->base.size.y), float(e->base.size.x), image::Read(m, image::kSweepTextScale));
}

void SweepTextElementDestruct(rex::PPCContext& ctx, uint32_t element) {
  SweepTextElement* e = View(ctx, element);
  // The element carries its own class table while its effects are deleted and the base table
  // afterwards, the order in which C++ destructors step down a class. The element's memory is not
  // freed here.
  e->base.vtable = ElementTypeClassTable(kTextElementType);
  for (uint32_t i = 0; i < kSlotCount; ++i) {
    const uint32_t effect = e->effects[i];
    if (effect == 0) continue;
    TextEffectCallDelete(ctx, effect);
    // An emptied slot can't be deleted twice, and the lookups treat it as having no effect.
    e->effects[i] = 0;
  }
  e->base.vtable = UiElementClassTable();
}

void ElementChildReset(rex::PPCContext& ctx, uint32_t element, int32_t slot) {
  const uint32_t effect = EffectIn(ctx, element, slot);
  if (effect != 0) TextEffectRestart(ctx, effect);
}

// Stores the slot unchecked. EffectIn tests it at each draw, so a value other than 0 or 1 leads to
// a draw that sets no effect.
void SweepTextSelectSweep(rex::PPCContext& ctx, uint32_t element, int32_t slot) {
  View(ctx, element)->activeEffect = slot;
}

void ElementChildFill(rex::PPCContext& ctx, uint32_t element, int32_t slot) {
  const uint32_t effect = EffectIn(ctx, element, slot);
  if (effect != 0) TextEffectFill(ctx, effect);
}

uint32_t ElementChildIsDone(rex::PPCContext& ctx, uint32_t element, int32_t slot) {
  const uint32_t effect = EffectIn(ctx, element, slot);
  // An empty slot gives the same answer as an effect that is still running, so a script can't tell
  // the two apart by this test.
  return effect != 0 && TextEffectIsDone(ctx, effect) ? 1 : 0;
}

void RegisterSweepTextElementEntries(rex::FunctionTable& table) {
  RegisterEntry<&ConfigureTextElement>(table, image::kConfigureTextElementEntry);
  RegisterEntry<&SweepTextElementUpdate>(table, image::kSweepTextElementUpdateEntry);
  RegisterEntry<&DrawSweepTextElement>(table, image::kDrawSweepTextElementEntry);
  RegisterEntry<&SweepTextElementDestruct>(table, image::kSweepTextElementDestructEntry);
  RegisterEntry<&ElementChildReset>(table, image::kElementChildResetEntry);
  RegisterEntry<&SweepTextSelectSweep>(table, image::kSweepTextSelectSweepEntry);
  RegisterEntry<&ElementChildFill>(table, image::kElementChildFillEntry);
  RegisterEntry<&ElementChildIsDone>(table, image::kElementChildIsDoneEntry);
  // Configuring and deleting reach the effects through entries, so these are registered together
  // with the element's own.
  RegisterTextEffectEntries(table);
}

}  // namespace zt::guest::ui
