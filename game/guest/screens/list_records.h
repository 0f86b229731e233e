#pragma once
// The records of the elements that offer the player a list of choices: the
// buffered element (an owned array of entries, their count and the selected
// index), its 116-byte entries, and the song and menu list (type 2) built
// on it. Their offsets are shared with the game's data and the host's
// hooks, so each is asserted.
#include <cstddef>
#include <cstdint>

#include "game/guest/screens/text_effects.h"
#include "game/guest/ui/ui_records.h"

namespace zt::guest::ui {

// A text's style as the draw takes it: the quad style block (shader pair
// and blend mode in the first byte, then three colour words).
using TextStyleRecord = UiQuadStyle;

// --- Buffered element ----------------------------------------------------------------

inline constexpr uint32_t kListEntryKeyBytes = 48;

// One choice of a buffered element, read from the scripts' entries table.
struct ListEntry {
  be<int32_t> textId;                      // +0: string-pool index; -1: textKey holds the text; 0: none
  be<int32_t> number;                      // +4: the key bindings and handlers find the entry by
  char textKey[kListEntryKeyBytes];        // +8: looked up when drawn; empty for a pool index
  char secondTextKey[kListEntryKeyBytes];  // +56: empty when there is none
  be<float> extraHeight;                   // +104: added to or taken from the list's pixel scroll
  be<uint32_t> flagMask;                   // +108: 0 without a flags table; else bit 0 and one bit per true flag
  uint8_t enabled;                         // +112: 1 after reading
  uint8_t pad113[3];
};
static_assert(sizeof(ListEntry) == 116);
static_assert(offsetof(ListEntry, number) == 4);
static_assert(offsetof(ListEntry, textKey) == 8);
static_assert(offsetof(ListEntry, secondTextKey) == 56);
static_assert(offsetof(ListEntry, extraHeight) == 104);
static_assert(offsetof(ListEntry, flagMask) == 108);
static_assert(offsetof(ListEntry, enabled) == 112);

// The base of the list (type 2) and the selector (type 6).
struct BufferedElement {
  UiElement base;             // +0
  be<uint32_t> entries;       // +692: array of ListEntry (array new), 0 until read
  be<int32_t> entryCount;     // +696
  be<int32_t> selectedIndex;  // +700
};
static_assert(sizeof(BufferedElement) == 704);
static_assert(offsetof(BufferedElement, entries) == 692);
static_assert(offsetof(BufferedElement, entryCount) == 696);
static_assert(offsetof(BufferedElement, selectedIndex) == 700);

// --- Song and menu list (type 2) -----------------------------------------------------

// One entry's slide: the delay before it follows its neighbour, and its x.
struct ListSlideState {
  be<float> delay;  // +0: seconds
  be<float> x;      // +4
};
static_assert(sizeof(ListSlideState) == 8);
// The motion record of one entry, by the name the list's update uses.
using ListEntryMotion = ListSlideState;

inline constexpr uint32_t kListSavedCorners = 36;  // 3 quads x 4 corners x (x, y, z)

struct ListElement {
  BufferedElement buffered;               // +0
  be<int32_t> slideMode;                  // +704: 1 follow with delay, 2 at once
  uint8_t selectedColours[4][4];          // +708: per corner, alpha first
  uint8_t textColours[4][4];              // +724
  uint8_t selectedDisabledColours[4][4];  // +740
  uint8_t disabledColours[4][4];          // +756
  be<int32_t> rowOffset;                  // +772: the entry in the first row
  be<float> pixelScroll;                  // +776: the rows' slide, decaying to 0
  be<int32_t> styleNumber;                // +780: the Font style the texts are drawn in
  be<float> textX;                        // +784: the texts' x offset, by the anchor
  be<float> textY;                        // +788
  be<float> textSize;                     // +792
  be<float> rowHeight;                    // +796
  be<int32_t> playerFilter;               // +800: -1 any player
  be<float> barHeight;                    // +804
  TextStyleRecord styleSelected;          // +808
  TextStyleRecord styleNormal;            // +824
  TextStyleRecord styleSelectedDisabled;  // +840
  TextStyleRecord styleDisabled;          // +856
  TextStyleRecord styleSecond;            // +872: the second texts'
  UiQuad leftCap;                         // +888
  UiQuad rightCap;                        // +1040
  UiQuad unusedQuad;                      // +1192: constructed, never drawn
  UiQuad middle;                          // +1344
  uint8_t pad1496;
  uint8_t busy;  // +1497: set by a wrap, cleared each update
  uint8_t pad1498[2];
  be<float> savedCorners[kListSavedCorners];  // +1500: left cap, middle, right cap; corners 0-3 (x, y, z)
  be<uint32_t> slides;                        // +1644: array of ListSlideState, one per entry (array new)
  uint8_t effect[kSweepEffectSize];           // +1648: the embedded kind-3 TextEffect
  Vector3 secondOffset;                       // +3216: the second texts' offset
};
static_assert(sizeof(ListElement) == 3228);
static_assert(offsetof(ListElement, slideMode) == 704);
static_assert(offsetof(ListElement, selectedColours) == 708);
static_assert(offsetof(ListElement, textColours) == 724);
static_assert(offsetof(ListElement, selectedDisabledColours) == 740);
static_assert(offsetof(ListElement, disabledColours) == 756);
static_assert(offsetof(ListElement, rowOffset) == 772);
static_assert(offsetof(ListElement, pixelScroll) == 776);
static_assert(offsetof(ListElement, styleNumber) == 780);
static_assert(offsetof(ListElement, textX) == 784);
static_assert(offsetof(ListElement, textY) == 788);
static_assert(offsetof(ListElement, textSize) == 792);
static_assert(offsetof(ListElement, rowHeight) == 796);
static_assert(offsetof(ListElement, playerFilter) == 800);
static_assert(offsetof(ListElement, barHeight) == 804);
static_assert(offsetof(ListElement, styleSelected) == 808);
static_assert(offsetof(ListElement, styleNormal) == 824);
static_assert(offsetof(ListElement, styleSelectedDisabled) == 840);
static_assert(offsetof(ListElement, styleDisabled) == 856);
static_assert(offsetof(ListElement, styleSecond) == 872);
static_assert(offsetof(ListElement, leftCap) == 888);
static_assert(offsetof(ListElement, rightCap) == 1040);
static_assert(offsetof(ListElement, unusedQuad) == 1192);
static_assert(offsetof(ListElement, middle) == 1344);
static_assert(offsetof(ListElement, busy) == 1497);
static_assert(offsetof(ListElement, savedCorners) == 1500);
static_assert(offsetof(ListElement, slides) == 1644);
static_assert(offsetof(ListElement, effect) == 1648);
static_assert(offsetof(ListElement, secondOffset) == 3216);

}  // namespace zt::guest::ui
