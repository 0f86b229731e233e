// The list's draw: every entry's bar placed on its row, coloured by its
// state and faded at the window's edges, then its second text and its
// title. Within an entry the second text's lookup and draw come before the
// title's lookup and draw: the song-length override relies on that order.
#include <algorithm>
#include <cstring>

#include "game/guest/core/guest_call.h"
#include "game/guest/image_data_list_element.h"
#include "game/guest/image_data_text_layout.h"
#include "game/guest/scene/math.h"
#include "game/guest/screens/list_element.h"
#include "game/guest/screens/list_parts.h"
#include "game/guest/ui/font_records.h"
#include "game/guest/ui/text_draw.h"
#include "game/guest/ui/text_ids.h"
#include "game/guest/ui/ui_quads.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/stack.h"

namespace zt::guest::ui {
namespace {

constexpr uint32_t kBarQuads = 3;
// Corners 0 and 1 are the top edge, 2 and 3 the bottom one; the fades below depend on this order.
constexpr uint32_t kCorners = 4;

using Colours = uint8_t[kCorners][4];

// The three bar quads, in the saved corners' order.
UiQuad* BarQuad(ListElement& l, uint32_t i) {
  UiQuad* quads[kBarQuads] = {&l.leftCap, &l.middle, &l.rightCap};
  return quads[i];
}

// Works from the saved corners and not from the current vertices, so the one set of quads can be
// moved to entry after entry without offsets adding up.
void PlaceBar(ListElement& l, float x, float y, float z) {
  for (uint32_t q = 0; q < kBarQuads; ++q) {
    UiQuad* quad = BarQuad(l, q);
    for (uint32_t k = 0; k < kCorners; ++k) {
      // Corner 1 of the right cap is at 3 * (4 * 2 + 1) = 27, as LayBar stored it.
      const be<float>* saved = &l.savedCorners[3 * (kCorners * q + k)];
      quad->vertices[k].x = float(float(saved[0]) + x);
      quad->vertices[k].y = float(float(saved[1]) + y);
      quad->vertices[k].z = float(float(saved[2]) + z);
    }
  }
}

// Rewrites all four bytes of each corner, which also undoes the fade of the entry before; without
// it FadeBar would scale colours already scaled.
void ColourBar(ListElement& l, const Colours& block) {
  for (uint32_t q = 0; q < kBarQuads; ++q) {
    UiQuad* quad = BarQuad(l, q);
    for (uint32_t k = 0; k < kCorners; ++k) std::memcpy(quad->vertices[k].colour, block[k], 4);
  }
}

// Bytes 1 to 3 of the top corners (0, 1) scaled by `top` / 255, of the
// bottom corners (2, 3) by `bottom` / 255.
void FadeBar(ListElement& l, uint32_t top, uint32_t bottom) {
  for (uint32_t q = 0; q < kBarQuads; ++q) {
    UiQuad* quad = BarQuad(l, q);
    for (uint32_t k = 0; k < kCorners; ++k) {
      const uint32_t alpha = k < 2 ? top : bottom;
      uint8_t* c = quad->vertices[k].colour;
      // The division rounds down: 200 at alpha 128 gives 25600 / 255 = 100. An alpha of 255 leaves
      // the byte as it was.
      for (uint32_t b = 1; b < 4; ++b) c[b] = uint8_t(uint32_t(c[b]) * alpha / 255);
    }
  }
}

const Colours& BarColours(const ListElement& l, bool selected, bool enabled) {
  if (selected) return enabled ? l.selectedColours : l.selectedDisabledColours;
  return enabled ? l.buffered.base.colours : l.disabledColours;
}

// Gives a guest address and not a host pointer, since DrawText takes the style that way.
uint32_t TitleStyle(uint32_t list, bool selected, bool enabled) {
  if (enabled) {
    return list + uint32_t(selected ? offsetof(ListElement, styleSelected) : offsetof(ListElement, styleNormal));
  }
  return list +
         uint32_t(selected ? offsetof(ListElement, styleSelectedDisabled) : offsetof(ListElement, styleDisabled));
}

// One text's state for DrawText.
struct TextDraw {
  uint32_t font;
  // The block is shared by the texts of one draw and PrepareText overwrites it, so each text must
  // be drawn before the next is prepared.
  uint32_t colours;  // a 16-byte guest block
  float size;
  float zero;
  float spacing;
  scene::Unit unit;
};

// Places the Font at `p` through the element's transforms and writes the
// text colours faded at p.y (top corners) and p.y + size (bottom corners).
void PrepareText(rex::PPCContext& ctx, uint32_t list, const TextDraw& d, scene::Vec3 p) {
  const rex::Memory& m = *ctx.memory;
  ListElement* l = m.View<ListElement>(list);
  const scene::Mat4 placed = scene::TranslateLocal(scene::Load(l->buffered.base.local), p, d.unit);
  // The position is applied in the element's local space before its second transform. The result
  // goes into the shared Font, so it holds just until the next PrepareText.
  scene::Store4x3(m.View<Font>(d.font)->transform,
                  scene::MultiplyAffine(placed, scene::Load(l->buffered.base.second), d.unit));
  const uint32_t top = ListFadeValue(ctx, list, p.y);
  const uint32_t bottom = ListFadeValue(ctx, list, float(p.y + d.size));
  Colours colours;
  std::memcpy(colours, l->textColours, sizeof(colours));
  // Unlike FadeBar this replaces bytes 1 to 3 and does not scale them; from textColours just byte
  // 0 of each corner gets through.
  for (uint32_t k = 0; k < kCorners; ++k) std::fill(colours[k] + 1, colours[k] + 4, uint8_t(k < 2 ? top : bottom));
  m.WriteBytes(d.colours, colours, sizeof(colours));
}

// The key is the guest address of an entry's key text. The string found for it is run through the
// list's format, and the result is the handle DrawText takes.
int32_t PrepareLookedUp(rex::PPCContext& ctx, uint32_t font, uint32_t key) {
  const uint32_t found = CallEntry<&LookupText>(ctx, image::kLookupTextEntry, image::Read(image::kTextRecords), key);
  return CallEntry<&FontPrepareText>(ctx, image::kFontPrepareTextEntry, font, image::kListTextFormat.address, found);
}

void CallDrawText(rex::PPCContext& ctx, const TextDraw& d, int32_t text, int32_t alignment, int32_t style_number,
                  uint32_t style) {
  CallEntry<&DrawText>(ctx, image::kDrawTextEntry, d.font, d.colours, text, alignment, style_number, 0u, 0u, -1, style,
                       d.size, d.zero, d.spacing);
}

}  // namespace

// Walks the entries with a running y relative to the element. The quads, the Font and the colour
// block are reused from entry to entry, so the steps within one pass must keep their order.
void DrawListElement(rex::PPCContext& ctx, uint32_t list) {
  const rex::Memory& m = *ctx.memory;
  ListElement* l = m.View<ListElement>(list);
  const int32_t n = l->buffered.entryCount;
  const uint32_t entries = l->buffered.entries;
  const uint32_t slides = l->slides;
  if (n <= 0 || entries == 0 || slides == 0) return;

  const int32_t s = l->buffered.selectedIndex;
  const float row_height = l->rowHeight;
  // The entry that lands on the element's y when no extra heights or scroll apply. With selection
  // 5, row offset -2 and row height 40, first is 3 and y starts at -120, which brings entry 3 to
  // 0.
  const int32_t first = int32_t(uint32_t(s) + uint32_t(int32_t(l->rowOffset)));
  float y = float(-float(float(first) * row_height) - float(l->pixelScroll));
  if (ListVisibleRows(*l) < n) {
    // The main loop adds these extra heights back, so the selected row ends at -rowOffset *
    // row_height less the scroll, whatever the heights above it. The min keeps a selection past
    // the end from reading beyond the entries.
    for (int32_t i = 0; i < std::min(s, n); ++i) y = float(y - float(ListEntryAt(m, *l, i)->extraHeight));
  }

  rex::StackScope colours(ctx, sizeof(Colours));
  const uint32_t font = image::Read(image::kFont);
  const TextDraw d{font,
                   colours.address(),
                   l->textSize,
                   image::Read(m, image::kListsZero),
                   image::Read(m, image::kListLineSpacing),
                   scene::ReadUnit(m)};
  const uint32_t quads = image::Read(image::kUiQuadListGlobal);
  const uint32_t effect = list + uint32_t(offsetof(ListElement, effect));
  const scene::Vec3 at = scene::Load(l->buffered.base.position);

  for (int32_t i = 0; i < n; ++i) {
    const uint32_t entry_at = entries + uint32_t(sizeof(ListEntry)) * uint32_t(i);
    const ListEntry* entry = m.View<ListEntry>(entry_at);
    const float slide_x = m.View<ListSlideState>(slides + uint32_t(sizeof(ListSlideState)) * uint32_t(i))->x;
    const float row_y = float(at.y + y);
    const bool selected = i == s;
    const bool enabled = entry->enabled != 0;
    PlaceBar(*l, slide_x, row_y, at.z);
    ColourBar(*l, BarColours(*l, selected, enabled));
    // Read from the quad just placed, so PlaceBar has to come first.
    const uint32_t top = ListFadeValue(ctx, list, l->leftCap.vertices[0].y);
    const uint32_t bottom = ListFadeValue(ctx, list, l->leftCap.vertices[2].y);
    // A row that is partly faded is still drawn, with its own value at each edge; one at 0 on both
    // skips its texts and lookups too.
    if (top != 0 || bottom != 0) {
      FadeBar(*l, top, bottom);
      AddUiQuad(ctx, quads, list + uint32_t(offsetof(ListElement, leftCap)));
      AddUiQuad(ctx, quads, list + uint32_t(offsetof(ListElement, middle)));
      AddUiQuad(ctx, quads, list + uint32_t(offsetof(ListElement, rightCap)));

      if (entry->secondTextKey[0] != 0) {
        const scene::Vec3 off = scene::Load(l->secondOffset);
        // Based on the element's x and not on slide_x, so the second text stays put while the bar
        // and title trail.
        PrepareText(ctx, list, d, {float(at.x + off.x), float(float(at.y + off.y) + y), float(at.z + off.z)});
        const int32_t handle = PrepareLookedUp(ctx, font, entry_at + uint32_t(offsetof(ListEntry, secondTextKey)));
        CallDrawText(ctx, d, handle, kAlignLeft, l->styleNumber, list + uint32_t(offsetof(ListElement, styleSecond)));
      }

      PrepareText(ctx, list, d, {float(slide_x + float(l->textX)), float(float(at.y + float(l->textY)) + y), at.z});
      int32_t text = entry->textId;
      // ReadEntry stores -1 when the script gave a text key; another id goes to DrawText as it is.
      if (text == -1) text = PrepareLookedUp(ctx, font, entry_at + uint32_t(offsetof(ListEntry, textKey)));
      // Attached after the second text is drawn; set any earlier, the effect would already be on
      // the Font during that draw.
      if (selected) m.View<Font>(font)->layoutListener = effect;
      CallDrawText(ctx, d, text, kAlignCentre, l->styleNumber, TitleStyle(list, selected, enabled));
    }
    // Outside the visibility test, because skipped rows must still take up their height.
    y = float(float(y + float(entry->extraHeight)) + row_height);
  }
}

}  // namespace zt::guest::ui
