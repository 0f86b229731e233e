#pragma once
// The records of the selector (the buffered panel, type 6): a title and the
// selected entry's text over a bar of three quads, and the text look both
// texts are drawn with. Their offsets are shared with the game's data, so
// each is asserted.
#include <cstddef>
#include <cstdint>

#include "game/guest/screens/list_records.h"
#include "game/guest/ui/ui_records.h"

namespace zt::guest::ui {

// What DrawText draws a text with: the texture words copied into every
// glyph quad, then the four corner colours.
struct TextLook {
  UiQuadStyle texture;    // +0: first byte 0 after construction
  uint8_t colours[4][4];  // +16: per corner, alpha first; the first the default colour after construction
};
static_assert(sizeof(TextLook) == 32);
static_assert(offsetof(TextLook, colours) == 16);

// The buffered panel: the selector's record.
struct BufferedPanelElement {
  BufferedElement buffered;    // +0: entries +692, count +696, selected entry +700
  be<int32_t> fontFace;        // +704: the face both texts are drawn in
  be<float> textSize;          // +708
  be<float> titleOffsetY;      // +712
  be<int32_t> titleText;       // +716: string-pool index
  be<int32_t> playerFilter;    // +720: -1 any player's events
  TextLook titleLook;          // +724
  TextLook titleLookDisabled;  // +756: while the enabled byte is 0
  TextLook entryLook;          // +788
  TextLook entryLookDisabled;  // +820
  be<float> entryOffsetX;      // +852: the title's measured width
  uint8_t pad856[4];
  be<float> entryWidth;            // +860: the selected entry's measured width
  be<float> barHeight;             // +864: each end of the bar is half as wide
  UiQuad barLeft;                  // +868
  UiQuad barMiddle;                // +1020
  UiQuad barRight;                 // +1172
  uint8_t highlightColours[4][4];  // +1324: the bar's corner colours while enabled
};
static_assert(sizeof(BufferedPanelElement) == 1340);
static_assert(offsetof(BufferedPanelElement, fontFace) == 704);
static_assert(offsetof(BufferedPanelElement, textSize) == 708);
static_assert(offsetof(BufferedPanelElement, titleOffsetY) == 712);
static_assert(offsetof(BufferedPanelElement, titleText) == 716);
static_assert(offsetof(BufferedPanelElement, playerFilter) == 720);
static_assert(offsetof(BufferedPanelElement, titleLook) == 724);
static_assert(offsetof(BufferedPanelElement, titleLookDisabled) == 756);
static_assert(offsetof(BufferedPanelElement, entryLook) == 788);
static_assert(offsetof(BufferedPanelElement, entryLookDisabled) == 820);
static_assert(offsetof(BufferedPanelElement, entryOffsetX) == 852);
static_assert(offsetof(BufferedPanelElement, entryWidth) == 860);
static_assert(offsetof(BufferedPanelElement, barHeight) == 864);
static_assert(offsetof(BufferedPanelElement, barLeft) == 868);
static_assert(offsetof(BufferedPanelElement, barMiddle) == 1020);
static_assert(offsetof(BufferedPanelElement, barRight) == 1172);
static_assert(offsetof(BufferedPanelElement, highlightColours) == 1324);

// The selector is the buffered panel under its other name.
using SelectorElement = BufferedPanelElement;

}  // namespace zt::guest::ui
