/*
 * Draws a selector's three-quad bar, its title and its selected entry, and steps the selection
 * when its player's events arrive. The selected index and entryWidth belong together: both
 * functions here that change the index measure the entry again straight after, and the draw
 * centres the line with that stored width. The draw writes the bar's corner positions under the
 * geometry bit, while SelectorSetEnabled writes its corner colours, so either can change without
 * the other.
 */
#include "game/guest/screens/selector_element.h"

#include <algorithm>
#include <cstring>

#include "console/crt/format.h"
#include "game/guest/core/guest_call.h"
#include "game/guest/gameplay/game_sounds.h"
#include "game/guest/gameplay/play_records.h"
#include "game/guest/image_data_lists.h"
#include "game/guest/scene/math.h"
#include "game/guest/screens/list_entries.h"
#include "game/guest/script/lua_state.h"
#include "game/guest/ui/font_records.h"
#include "game/guest/ui/table_quads.h"
#include "game/guest/ui/text_draw.h"
#include "game/guest/ui/text_ids.h"
#include "game/guest/ui/ui_quads.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/function_table.h"

namespace zt::guest::ui {
namespace {

// The game sound of a move, played at the current user's effects volume.
constexpr uint32_t kMoveSound = 64;
// The buffer an entry's text id is formatted into before it is measured.
constexpr uint32_t kMeasureUnits = 32;

BufferedPanelElement* View(rex::PPCContext& ctx, uint32_t element) {
  return ctx.memory->View<BufferedPanelElement>(element);
}

uint32_t Field(uint32_t element, size_t offset) { return element + uint32_t(offset); }

// The console address of the look a text is drawn with while the element
// is enabled or disabled.
uint32_t LookAddress(uint32_t element, const BufferedPanelElement& e, size_t enabled, size_t disabled) {
  return Field(element, e.buffered.base.enabled != 0 ? enabled : disabled);
}

void DrawWithLook(rex::PPCContext& ctx, const BufferedPanelElement& e, uint32_t look, int32_t text) {
  const rex::Memory& m = *ctx.memory;
  CallEntry<&DrawText>(ctx, image::kDrawTextEntry, image::Read(image::kFont),
                       look + uint32_t(offsetof(TextLook, colours)), text, kAlignLeft, int32_t(e.fontFace), 0u, 0u, -1,
                       look + uint32_t(offsetof(TextLook, texture)), float(e.textSize),
                       image::Read(m, image::kSelectorBoxWidth), image::Read(m, image::kListsLine));
}

// Lays the quad's four corners out: the unit corners scaled by `scale`,
// placed by the element's transforms moved to `at`. Only positions change.
void PlaceBarQuad(const rex::Memory& m, UiQuad& quad, const scene::Mat4& local, const scene::Mat4& second,
                  scene::Vec3 at, scene::Vec3 scale, scene::Unit u) {
  const scene::Mat4 matrix = scene::MultiplyAffine(scene::TranslateLocal(local, at, u), second, u);
  for (uint32_t i = 0; i < 4; ++i) {
    // A corner is three floats, so corner 2 is read at byte 24. Scaling comes before the
    // transform, and corner i goes to vertex i, the same index that SelectorSetEnabled uses for
    // colours.
    const scene::Vec3 c = scene::LoadVector(m, image::kUiCornerTable + 12 * i);
    const scene::Vec3 p = scene::TransformPoint(matrix, {c.x * scale.x, c.y * scale.y, c.z * scale.z});
    quad.vertices[i].x = p.x;
    quad.vertices[i].y = p.y;
    quad.vertices[i].z = p.z;
  }
}

bool NameIs(const rex::Memory& m, const char* name, const image::String& event) {
  return std::strcmp(name, KeyOf(m, event).text) == 0;
}

}  // namespace

scene::Vec3 SelectorBarOrigin(const rex::Memory& memory, const BufferedPanelElement& e) {
  const UiElement& base = e.buffered.base;
  const scene::Vec3 p = scene::Load(base.position);
  const scene::Vec3 size = scene::Load(base.size);
  const float half = image::Read(memory, image::kListsHalf);
  // With position x 100 and size x 40 the bar starts at 80 for anchor 1, at 60 for anchor 2 and at
  // 100 for any other value.
  switch (int32_t(base.anchor)) {
    case 1:
      return {p.x - size.x * half, p.y - size.y * half, p.z - size.z * half};
    case 2:
      return {p.x - size.x, p.y - size.y, p.z - size.z};
    default:
      return p;
  }
}

float MeasurePanelEntry(rex::PPCContext& ctx, uint32_t element) {
  const rex::Memory& m = *ctx.memory;
  const BufferedPanelElement* e = View(ctx, element);
  // A selection that names no entry (none read, or an empty table) has no
  // text to measure.
  const uint32_t entry = BufferedElementEntryAt(ctx, element, e->buffered.selectedIndex);
  if (entry == 0) return image::Read(m, image::kListsZero);
  const uint32_t font = image::Read(image::kFont);
  const float size = e->textSize;
  const float line = image::Read(m, image::kListsLine);
  const int32_t text_id = m.View<ListEntry>(entry)->textId;
  if (text_id != -1) {
    return CallEntry<&DrawTextVariantB>(ctx, image::kDrawTextVariantBEntry, font, text_id, 0, size, line);
  }
  // The text id itself, as the measuring format makes it 16-bit; one that
  // does not fit the buffer leaves it empty. The buffer is given back by
  // hand: the configure runs this inside a script.
  const uint64_t r1 = ctx.r[1];
  // Two bytes per unit make this a 64-byte block, while the formatter below is given the size in
  // units, 32.
  const uint32_t buffer = script::PushGuestBlock(ctx, 2 * kMeasureUnits);
  const console::TypedValue values[] = {console::TypedValue::Text(entry + uint32_t(offsetof(ListEntry, textKey)))};
  console::TypedArgs args(values);
  console::CrtSwprintfS(ctx, buffer, kMeasureUnits, image::kListsMeasureFormat.address, args);
  const float width = CallEntry<&DrawTextVariantA>(ctx, image::kDrawTextVariantAEntry, font, buffer, 0, size, line);
  ctx.r[1] = r1;
  return width;
}

void DrawBufferedPanelElement(rex::PPCContext& ctx, uint32_t element) {
  const rex::Memory& m = *ctx.memory;
  BufferedPanelElement* e = View(ctx, element);
  const UiElement& base = e->buffered.base;
  const scene::Unit u = scene::ReadUnit(m);
  const float zero = image::Read(m, image::kListsZero);
  const scene::Mat4 local = scene::Load(base.local);
  const scene::Mat4 second = scene::Load(base.second);

  // The bar: left end, middle, right end. Rebuilt only when the geometry
  // changed; its colours, coordinates and textures are the configure's.
  if ((base.changeMask & kChangeGeometry) != 0) {
    // The ends are half the height wide and the middle takes the rest: width 200 and height 20
    // give 10 + 180 + 10. A width below the height would turn the middle negative.
    const float height = e->barHeight;
    const float end = height * image::Read(m, image::kListsHalf);
    const float middle = float(base.size.x) - height;
    scene::Vec3 at = SelectorBarOrigin(m, *e);
    PlaceBarQuad(m, e->barLeft, local, second, at, {end, height, zero}, u);
    at.x = at.x + end;
    PlaceBarQuad(m, e->barMiddle, local, second, at, {middle, height, zero}, u);
    at.x = at.x + middle;
    PlaceBarQuad(m, e->barRight, local, second, at, {end, height, zero}, u);
  }
  const uint32_t list = image::Read(image::kUiQuadListGlobal);
  // Appended on each draw, rebuilt or not. The vertices stay in the element's record, so an
  // unchanged bar reuses the positions of an earlier draw.
  for (size_t quad : {offsetof(BufferedPanelElement, barLeft), offsetof(BufferedPanelElement, barMiddle),
                      offsetof(BufferedPanelElement, barRight)}) {
    AddUiQuad(ctx, list, Field(element, quad));
  }

  // The title, centred by both widths over the element's position.
  Font* font = m.View<Font>(image::Read(image::kFont));
  const scene::Vec3 position = scene::Load(base.position);
  const float offset_x = e->entryOffsetX;
  // entryOffsetX is the title's width, so the sum is the length of title and entry together. The
  // entry's place is built on the title's, so a stale entryWidth would shift both texts.
  const scene::Vec3 title_offset{image::Read(m, image::kListsCentre) * (offset_x + float(e->entryWidth)),
                                 e->titleOffsetY, zero};
  const scene::Mat4 titled = scene::TranslateLocal(scene::TranslateLocal(local, title_offset, u), position, u);
  // The font's transform places the text, so it must be stored before the draw call; the entry's
  // own transform replaces it further down.
  scene::Store4x3(font->transform, scene::MultiplyAffine(titled, second, u));
  DrawWithLook(ctx, *e,
               LookAddress(element, *e, offsetof(BufferedPanelElement, titleLook),
                           offsetof(BufferedPanelElement, titleLookDisabled)),
               e->titleText);

  // The selected entry's text beside it.
  const uint32_t entry = BufferedElementEntryAt(ctx, element, e->buffered.selectedIndex);
  // An element with no selected entry still shows its bar and title.
  if (entry == 0) return;
  int32_t text = m.View<ListEntry>(entry)->textId;
  // The key is looked up in the text records and the font turns the result into a text id, so both
  // kinds of entry reach DrawText the same way.
  if (text == -1) {
    const uint32_t found = CallEntry<&LookupText>(ctx, image::kLookupTextEntry, image::Read(image::kTextRecords),
                                                  entry + uint32_t(offsetof(ListEntry, textKey)));
    text = CallEntry<&FontPrepareText>(ctx, image::kFontPrepareTextEntry, image::Read(image::kFont),
                                       image::kListsWideTextFormat.address, found);
  }
  // Starts the entry after the title's width plus a gap that grows with the text size. It is added
  // to `titled`, which already holds the centring and the position.
  const scene::Vec3 entry_offset{offset_x + float(e->textSize) * image::Read(m, image::kListsEntryX), zero, zero};
  scene::Store4x3(font->transform, scene::MultiplyAffine(scene::TranslateLocal(titled, entry_offset, u), second, u));
  DrawWithLook(ctx, *e,
               LookAddress(element, *e, offsetof(BufferedPanelElement, entryLook),
                           offsetof(BufferedPanelElement, entryLookDisabled)),
               text);
}

void SelectorSelectByNumber(rex::PPCContext& ctx, uint32_t element, int32_t number) {
  // Selecting comes first because the measuring reads selectedIndex from the record. When no entry
  // has the number, the old selection is measured again.
  BufferedElementSelectByNumber(ctx, element, number);
  const float width = MeasurePanelEntry(ctx, element);
  View(ctx, element)->entryWidth = width;
}

void SelectorHandleEvent(rex::PPCContext& ctx, uint32_t element, uint32_t event) {
  const rex::Memory& m = *ctx.memory;
  BufferedPanelElement* e = View(ctx, element);
  if (e->buffered.base.enabled == 0) return;
  const UiEvent* ev = m.View<UiEvent>(event);
  const int32_t filter = e->playerFilter;
  if (filter != -1 && float(filter) != float(ev->value1)) return;

  // The event's name may fill its whole field without a terminator; the extra zeroed byte gives
  // strcmp an end to stop at.
  char name[sizeof(ev->name) + 1] = {};
  std::memcpy(name, ev->name, sizeof(ev->name));
  // No wrap: a press beyond either end does nothing and plays nothing.
  const int64_t index = int32_t(e->buffered.selectedIndex);
  int64_t next = index;
  if (NameIs(m, name, image::kSelectorPreviousEvent)) {
    if (index <= 0) return;
    next = index - 1;
  } else if (NameIs(m, name, image::kSelectorNextEvent)) {
    // With 3 entries index 1 moves to 2 and index 2 stays. With none the limit is -1, which stops
    // an index of -1 as well. The arithmetic is 64-bit, so taking one from the count or adding one
    // to the index cannot overflow.
    if (index >= int64_t(int32_t(e->buffered.entryCount)) - 1) return;
    next = index + 1;
  } else {
    return;
  }
  // Stored before measuring, which reads the index back from the record.
  e->buffered.selectedIndex = int32_t(next);
  const float width = MeasurePanelEntry(ctx, element);
  e->entryWidth = width;
  CallEntry<&gameplay::PlayGameSound>(ctx, image::kPlayGameSoundEntry, image::Read(image::kGame), kMoveSound,
                                      gameplay::ProfileVolume(m), 0u, 0u, 0u);
}

void SelectorSetEnabled(rex::PPCContext& ctx, uint32_t element, uint32_t flag) {
  BufferedPanelElement* e = View(ctx, element);
  UiElement& base = e->buffered.base;
  // Just the low byte counts: 256 stores 0 and disables the element. The stored byte also gates
  // SelectorHandleEvent and picks the text looks at the next draw.
  base.enabled = uint8_t(flag);
  for (uint32_t k = 0; k < 4; ++k) {
    // Corner k takes the same colour in all three quads, so a left-to-right blend would repeat in
    // each quad and not span the bar. Positions are left alone and no geometry bit is needed.
    const uint8_t* colour = base.enabled != 0 ? e->highlightColours[k] : base.colours[k];
    for (UiQuad* quad : {&e->barLeft, &e->barMiddle, &e->barRight}) {
      std::copy(colour, colour + 4, quad->vertices[k].colour);
    }
  }
}

void RegisterSelectorFunctions(rex::FunctionTable& table) {
  RegisterEntry<&BufferedPanelElementDeletingDestruct>(table, image::kBufferedPanelElementDeletingDestructEntry);
  RegisterEntry<&ConfigureBufferedPanelElement>(table, image::kConfigureBufferedPanelElementEntry);
  RegisterEntry<&SelectorHandleEvent>(table, image::kSelectorHandleEventEntry);
  RegisterEntry<&DrawBufferedPanelElement>(table, image::kDrawBufferedPanelElementEntry);
  RegisterEntry<&SelectorSetEnabled>(table, image::kSelectorSetEnabledEntry);
  RegisterEntry<&SelectorSelectByNumber>(table, image::kSelectorSelectByNumberEntry);
}

}  // namespace zt::guest::ui
