#pragma once
// The text-lines file and the scrolling text page (type 12). At start-up the
// file's UTF-16 lines are split into a table of tagged lines (H heading, M
// body, T plain); the page draws that table as text that scrolls up by
// itself, each line sized and styled by its tag and faded near the top and
// the bottom of the page, and starts again once the last line has passed.
// Two events push the scroll on or stop it.
#include <cstddef>
#include <cstdint>

#include "game/guest/ui/ui_records.h"
#include "runtime/rex/ppc/context.h"

namespace rex {
class FunctionTable;
}

namespace zt::guest::ui {

// The tags of the lines.
inline constexpr uint32_t kLineTagBody = 0;     // M
inline constexpr uint32_t kLineTagHeading = 1;  // H
inline constexpr uint32_t kLineTagPlain = 2;    // T

struct TextLine {
  be<uint32_t> tag;   // +0
  be<uint32_t> text;  // +4: 16-bit units, terminated (new[]); 0 past the last line
};
static_assert(sizeof(TextLine) == 8);

// The global table of lines: the records are one counted array (its count
// is the file's CR count + 1, kept before the first record).
struct TextLinesHolder {
  be<uint32_t> count;  // +0: the lines split off the file
  be<uint32_t> lines;  // +4: the first TextLine, 0 once released
};
static_assert(sizeof(TextLinesHolder) == 8);

// A text look: the texture words handed to the drawing, then four corner
// colours.
struct PageTextLook {
  UiQuadStyle texture;    // +0
  uint8_t colours[4][4];  // +16
};
static_assert(sizeof(PageTextLook) == 32);

struct TextPageElement {
  UiElement base;            // +0
  be<int32_t> face;          // +692
  PageTextLook bodyLook;     // +696: lines tagged M (texture words only)
  PageTextLook headingLook;  // +728: lines tagged H (texture words only)
  be<float> bodySize;        // +760: also the gap below the last line before a restart
  be<float> headingSize;     // +764
  be<float> scroll;          // +768: the position
  be<float> speed;           // +772: for the next update only
};
static_assert(sizeof(TextPageElement) == 776);
static_assert(offsetof(TextPageElement, face) == 692);
static_assert(offsetof(TextPageElement, bodyLook) == 696);
static_assert(offsetof(TextPageElement, headingLook) == 728);
static_assert(offsetof(TextPageElement, bodySize) == 760);
static_assert(offsetof(TextPageElement, headingSize) == 764);
static_assert(offsetof(TextPageElement, scroll) == 768);
static_assert(offsetof(TextPageElement, speed) == 772);

// The configure slot: continues in ConfigureStyledTextElement.
void ImpulseElementConfigureEntry(rex::PPCContext& ctx, uint32_t element, uint32_t state);
// Reads the face, the two sizes and the two looks from the description
// table at the top of the script stack; the scroll starts at zero with the
// resting speed.
void ConfigureStyledTextElement(rex::PPCContext& ctx, uint32_t element, uint32_t state);
// Slot 3: scroll += step x speed; the speed goes back to the resting one.
void UpdateTextPageScroll(rex::PPCContext& ctx, uint32_t element, float step);
// Slot 4: the push event adds the step to the speed, the stop event clears it.
void HandleImpulseEvent(rex::PPCContext& ctx, uint32_t element, uint32_t event);
// Slot 5: draws the table's lines.
void DrawTextPage(rex::PPCContext& ctx, uint32_t element);

void RegisterTextPageFunctions(rex::FunctionTable& table);

}  // namespace zt::guest::ui
