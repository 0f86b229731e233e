// The list's selection moves and its row fade.
#include <cstddef>

#include "game/guest/image_data_list_element.h"
#include "game/guest/screens/list_element.h"
#include "game/guest/screens/list_parts.h"
#include "game/guest/screens/text_effects.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/convert.h"

namespace zt::guest::ui {

// Moves the selection one entry at a time and works out how opaque a row is near the window's
// edges. A step changes selectedIndex and then either shifts rowOffset, which moves the highlight
// to another row, or adds a row height to pixelScroll, which UpdateListElement decays so the rows
// appear to slide. ListSelectByNumber reuses the same steps to reach an entry, then drops the
// slide. The step functions do not check the ends, so their callers must.
int32_t ListVisibleRows(const ListElement& list) {
  return rex::SaturateToInt32(float(float(list.buffered.base.size.y) / float(list.rowHeight)));
}

const ListEntry* ListEntryAt(const rex::Memory& m, const ListElement& list, int32_t index) {
  const uint32_t entries = list.buffered.entries;
  // An entries address of 0 gives null whatever the count says.
  if (entries == 0 || index < 0 || index >= list.buffered.entryCount) return nullptr;
  return m.View<ListEntry>(entries + uint32_t(sizeof(ListEntry)) * uint32_t(index));
}

namespace {

ListElement* View(rex::PPCContext& ctx, uint32_t list) { return ctx.memory->View<ListElement>(list); }

// An entry's extra height; 0 for an index that names no entry.
float ExtraHeight(const rex::Memory& m, const ListElement& list, int32_t index) {
  const ListEntry* entry = ListEntryAt(m, list, index);
  return entry != nullptr ? float(entry->extraHeight) : 0.0f;
}

void RestartEffect(rex::PPCContext& ctx, uint32_t list) {
  TextEffectRestart(ctx, list + uint32_t(offsetof(ListElement, effect)));
}

// The low 8 bits of k x t, converted toward zero with saturation.
uint32_t OpacityBits(float k, float t) { return uint32_t(uint64_t(rex::SaturateToInt64(float(k * t)))) & 0xFF; }

}  // namespace

void ListSelectPrevious(rex::PPCContext& ctx, uint32_t list) {
  const rex::Memory& m = *ctx.memory;
  ListElement* l = View(ctx, list);
  // rowOffset holds the highlight's row negated: -3 means row 3.
  const int32_t highlight = -int32_t(l->rowOffset);
  const int32_t s = int32_t(l->buffered.selectedIndex) - 1;
  l->buffered.selectedIndex = s;
  // With highlight 3 the highlight moves up to row 2; from row 2 it stays and the rows slide
  // instead, until the new index is 1 or 0 and the highlight takes the last two rows up.
  if (highlight > 2 || s < 2) {
    l->rowOffset = int32_t(l->rowOffset) + 1;
  } else if (float(l->rowHeight) > 0.0f) {
    // A row height of 0 or below leaves the rows where they are.
    float scroll = l->pixelScroll;
    // This is the entry being entered, the same one whose extra height ListSelectNext takes off
    // when leaving it downwards.
    if (ListVisibleRows(*l) < l->buffered.entryCount) scroll = scroll + ExtraHeight(m, *l, s);
    l->pixelScroll = float(scroll + float(l->rowHeight));
  }
  RestartEffect(ctx, list);
}

void ListSelectNext(rex::PPCContext& ctx, uint32_t list) {
  const rex::Memory& m = *ctx.memory;
  ListElement* l = View(ctx, list);
  const int32_t rows = ListVisibleRows(*l);
  const int32_t n = l->buffered.entryCount;
  const bool slides = float(l->rowHeight) > 0.0f;
  if (slides && rows < n) {
    // The entry being left gives up its extra height, scroll or not.
    l->pixelScroll = float(float(l->pixelScroll) - ExtraHeight(m, *l, l->buffered.selectedIndex));
  }
  const int32_t highlight = -int32_t(l->rowOffset);
  const int32_t s = int32_t(l->buffered.selectedIndex) + 1;
  l->buffered.selectedIndex = s;
  // With 7 rows and 20 entries the highlight moves down as far as row 4, then the rows slide; from
  // index 18 on it moves again and reaches row 6 at index 19.
  if (highlight < rows - 3 || s > n - 3) {
    l->rowOffset = int32_t(l->rowOffset) - 1;
  } else if (slides) {
    l->pixelScroll = float(float(l->pixelScroll) - float(l->rowHeight));
  }
  RestartEffect(ctx, list);
}

void ListSelectByNumber(rex::PPCContext& ctx, uint32_t list, int32_t number) {
  const rex::Memory& m = *ctx.memory;
  ListElement* l = View(ctx, list);
  const int32_t n = l->buffered.entryCount;
  int32_t found = -1;
  // The first entry with the number wins when several share it; without a match the list is left
  // untouched.
  for (int32_t i = 0; i < n && found < 0; ++i) {
    const ListEntry* entry = ListEntryAt(m, *l, i);
    if (entry == nullptr) return;
    if (int32_t(entry->number) == number) found = i;
  }
  if (found < 0) return;
  while (l->buffered.selectedIndex > found && l->buffered.selectedIndex > 0) ListSelectPrevious(ctx, list);
  while (l->buffered.selectedIndex < found && l->buffered.selectedIndex < n - 1) ListSelectNext(ctx, list);
  RestartEffect(ctx, list);
  // The steps above have piled up scroll; clearing it shows the new selection in place without a
  // slide.
  l->pixelScroll = image::Read(m, image::kListsZero);
}

uint32_t ListFadeValue(rex::PPCContext& ctx, uint32_t list, float y) {
  const rex::Memory& m = *ctx.memory;
  const ListElement* l = View(ctx, list);
  const float top = l->buffered.base.position.y;
  const float bottom = float(top + float(l->buffered.base.size.y));
  const float h = l->rowHeight;
  // Written as a negated test so that a height that is not a number also takes this branch.
  if (!(h > 0.0f)) {
    // Without a row height there is nothing to fade over.
    return (y < top || y > bottom) ? 0 : 255;
  }
  const float k = image::Read(m, image::kListFullOpacity);
  if (y < top) {
    // A y 10 above the top with a row height of 40 gives t = 0.75; one row height above gives 0.
    const float t = float(float(h + float(y - top)) / h);
    return t < 0.0f ? 0 : OpacityBits(k, t);
  }
  if (y > bottom) {
    // Here t grows with distance, so the bits are subtracted: 10 below with a height of 40 gives t
    // = 0.25.
    const float t = float(float(y - bottom) / h);
    return t > 1.0f ? 0 : 255 - OpacityBits(k, t);
  }
  return 255;
}

}  // namespace zt::guest::ui
