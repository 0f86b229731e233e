#pragma once
// A song list laid straight into guest memory: a list element from its
// creator, its entries and slide states in heap blocks, and the fields the
// configure would fill set to plain values (a window of `rows` rows of 40
// units from y = 60, a bar 100 wide and 36 high at x = 100).
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "game/guest/screens/list_records.h"
#include "game/guest/screens/text_effects.h"
#include "tests/guest/ui/ui_elements_fixture.h"

namespace zt::guest::testing {

class ListTest : public UiElementTest {
 protected:
  static constexpr float kRowHeight = 40.0f;
  static constexpr float kTop = 60.0f;
  static constexpr float kBarHeight = 36.0f;

  ListTest() { Register(); }

  ui::ListElement* L(uint32_t list) const { return memory().View<ui::ListElement>(list); }
  ui::ListEntry* Entry(uint32_t list, int32_t i) const {
    return memory().View<ui::ListEntry>(L(list)->buffered.entries + uint32_t(sizeof(ui::ListEntry)) * uint32_t(i));
  }
  ui::ListSlideState* Slide(uint32_t list, int32_t i) const {
    return memory().View<ui::ListSlideState>(L(list)->slides + uint32_t(sizeof(ui::ListSlideState)) * uint32_t(i));
  }
  uint32_t EffectAddress(uint32_t list) const { return list + uint32_t(offsetof(ui::ListElement, effect)); }
  ui::TextEffect* Effect(uint32_t list) const { return memory().View<ui::TextEffect>(EffectAddress(list)); }

  // A list of `count` entries (number i, text key "T<i>", enabled) with
  // `rows` visible rows, the selection on the first row.
  uint32_t MakeList(int32_t count, int32_t rows) {
    const uint32_t list = Create(ui::kListElementType);
    ui::ListElement* l = L(list);
    l->buffered.entries = Block(uint32_t(sizeof(ui::ListEntry)) * uint32_t(count > 0 ? count : 1));
    l->buffered.entryCount = count;
    l->buffered.selectedIndex = 0;
    l->slides = Block(uint32_t(sizeof(ui::ListSlideState)) * uint32_t(count > 0 ? count : 1));
    for (int32_t i = 0; i < count; ++i) {
      ui::ListEntry* e = Entry(list, i);
      e->textId = -1;
      e->number = i;
      std::snprintf(e->textKey, sizeof(e->textKey), "T%d", i);
      e->enabled = 1;
      Slide(list, i)->x = 100.0f;
    }
    l->buffered.base.position.x = 100.0f;
    l->buffered.base.position.y = kTop;
    l->buffered.base.size.x = 100.0f;
    l->buffered.base.size.y = kRowHeight * float(rows);
    l->rowHeight = kRowHeight;
    l->barHeight = kBarHeight;
    l->playerFilter = -1;
    l->slideMode = 1;
    l->textSize = 20.0f;
    l->textY = 8.0f;
    // Three quads side by side: 0..10, 10..90, 90..100 across, 0..36 down,
    // corners in drawing order (top left, top right, bottom right, bottom left).
    const float lefts[3] = {0.0f, 10.0f, 90.0f}, rights[3] = {10.0f, 90.0f, 100.0f};
    for (int q = 0; q < 3; ++q) {
      const float xs[4] = {lefts[q], rights[q], rights[q], lefts[q]};
      const float ys[4] = {0.0f, 0.0f, kBarHeight, kBarHeight};
      for (int k = 0; k < 4; ++k) {
        l->savedCorners[3 * (4 * q + k) + 0] = xs[k] - 100.0f;
        l->savedCorners[3 * (4 * q + k) + 1] = ys[k];
        l->savedCorners[3 * (4 * q + k) + 2] = 0.0f;
      }
    }
    return list;
  }

  // Puts the highlight on window row `row` with entry `selected` in it.
  void Select(uint32_t list, int32_t selected, int32_t row) {
    L(list)->buffered.selectedIndex = selected;
    L(list)->rowOffset = -row;
  }

  // Marks the effect as running, so that a restart shows.
  void Animate(uint32_t list) {
    Effect(list)->cursor = 7;
    Effect(list)->glyphValues[0] = 0.5f;
    Effect(list)->countdown = 0.25f;
  }
  bool Restarted(uint32_t list) const {
    return Effect(list)->cursor == 0u && float(Effect(list)->glyphValues[0]) == 0.0f &&
           float(Effect(list)->countdown) == 0.0f;
  }
};

}  // namespace zt::guest::testing
