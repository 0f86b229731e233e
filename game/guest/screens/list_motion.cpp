// The list's per-frame update: the selected title's effect, the pixel
// scroll's decay and the entries trailing the selected one.
#include <cmath>

#include "game/guest/core/guest_call.h"
#include "game/guest/image_data_list_element.h"
#include "game/guest/image_data_text_element.h"
#include "game/guest/screens/list_element.h"
#include "game/guest/screens/list_parts.h"
#include "game/guest/screens/text_effects.h"
#include "runtime/rex/memory/memory.h"

namespace zt::guest::ui {

// Advances the list by one frame. UpdateListElement steps the text effect, shrinks the pixel
// scroll, reopens the list to events by clearing busy, then pins the selected entry's x to the
// element and lets FollowNeighbourOffset pull the others along outwards from it. In mode 1 an
// entry that is off its target first uses up its delay, then moves by a fixed step without
// overshooting; in mode 2 it takes the target at once.
void FollowNeighbourOffset(rex::PPCContext& ctx, uint32_t entry, uint32_t neighbour, int32_t mode, float frame,
                           float step) {
  ListSlideState* e = ctx.memory->View<ListSlideState>(entry);
  const float target = ctx.memory->View<ListSlideState>(neighbour)->x;
  if (mode == 2) {
    e->x = target;
    return;
  }
  const float x = e->x;
  if (mode != 1 || x == target) return;
  const float zero = image::Read(*ctx.memory, image::kListsZero);
  const float delay = e->delay;
  // The update that brings the delay to zero does not move the entry; movement starts with the
  // following one.
  if (delay > zero) {
    const float left = float(delay - frame);
    e->delay = left < zero ? zero : left;
  } else if (x < target) {
    const float moved = float(x + step);
    e->x = moved > target ? target : moved;
  } else {
    const float moved = float(x - step);
    e->x = moved < target ? target : moved;
  }
}

void UpdateListElement(rex::PPCContext& ctx, uint32_t list, float step) {
  const rex::Memory& m = *ctx.memory;
  CallEntry<&UpdateTextEffect>(ctx, image::kUpdateTextEffectEntry, list + uint32_t(offsetof(ListElement, effect)),
                               step);
  ListElement* l = m.View<ListElement>(list);
  const float scroll = l->pixelScroll;
  // Takes the fraction step x decay off the scroll: with a product of 0.25, a scroll of 40 becomes
  // 30. The sign is kept, so slides in both directions shrink towards 0.
  l->pixelScroll = std::fma(-float(scroll * step), image::Read(m, image::kListScrollDecay), scroll);
  l->busy = 0;

  const int32_t n = l->buffered.entryCount;
  const int32_t s = l->buffered.selectedIndex;
  // Busy and the scroll are handled before this return, so they are updated even for a list with
  // fewer than two entries.
  const uint32_t slides = l->slides;
  // A selection that names no entry has nothing to lead the others.
  if (n < 2 || s < 0 || s >= n || slides == 0) return;
  const float follow = float(step * image::Read(m, image::kListFollowSpeed));
  const int32_t mode = l->slideMode;
  auto slide = [slides](int32_t i) { return slides + uint32_t(sizeof(ListSlideState)) * uint32_t(i); };
  m.View<ListSlideState>(slide(s))->x = l->buffered.base.position.x;
  // Going outwards from the selection means each neighbour already holds this frame's x when it is
  // read; the reverse order would lag by a frame per entry.
  for (int32_t i = s + 1; i < n; ++i) FollowNeighbourOffset(ctx, slide(i), slide(i - 1), mode, step, follow);
  for (int32_t i = s - 1; i >= 0; --i) FollowNeighbourOffset(ctx, slide(i), slide(i + 1), mode, step, follow);
}

}  // namespace zt::guest::ui
