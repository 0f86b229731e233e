#pragma once
// The text element (type 1): one text drawn with the game's Font, taken
// from the string pool or looked up by its text id, animated by one of two
// owned text effects (the sweep slots). Scripts pick the shown slot and
// restart, fill or test the effect in a slot through the element bindings.
#include <cstddef>
#include <cstdint>

#include "game/guest/ui/ui_records.h"
#include "runtime/rex/ppc/context.h"

namespace rex {
class FunctionTable;
class Memory;
}  // namespace rex

namespace zt::guest::image {
struct WideString;
}

namespace zt::guest::ui {

inline constexpr uint32_t kSweepTextIdBytes = 48;

struct SweepTextElement {
  UiElement base;                  // +0
  be<uint32_t> effects[2];         // +692: the two sweep slots' TextEffects, 0 where none
  char textId[kSweepTextIdBytes];  // +700: looked up when textIndex is -1
  be<int32_t> activeEffect;        // +748: the slot handed to the Font
  be<int32_t> textIndex;           // +752: a string-pool index, or -1 for the text id
  be<int32_t> face;                // +756: the face the text is drawn in
  be<int32_t> fontWord;            // +760: stored as the Font's digit mode before each draw
};
static_assert(sizeof(SweepTextElement) == 764);
static_assert(offsetof(SweepTextElement, effects) == 692);
static_assert(offsetof(SweepTextElement, textId) == 700);
static_assert(offsetof(SweepTextElement, activeEffect) == 748);
static_assert(offsetof(SweepTextElement, textIndex) == 752);
static_assert(offsetof(SweepTextElement, face) == 756);
static_assert(offsetof(SweepTextElement, fontWord) == 760);

// Slot 2: reads the text, the face, the font word and the two effects from
// the description table at the top of the script stack.
void ConfigureTextElement(rex::PPCContext& ctx, uint32_t element, uint32_t state);
// Slot 3: runs both effects' updates.
void SweepTextElementUpdate(rex::PPCContext& ctx, uint32_t element, float step);
// Slot 5: places the Font by the element's transforms, hands it the shown
// effect and the font word, and draws the text.
void DrawSweepTextElement(rex::PPCContext& ctx, uint32_t element);
// The destructor body (also the text list's): deletes both effects.
void SweepTextElementDestruct(rex::PPCContext& ctx, uint32_t element);

// The bindings' operations on a sweep slot (0 or 1). Restart, fill and the
// done test act only on a slot that holds an effect (the test answers 0
// otherwise).
void ElementChildReset(rex::PPCContext& ctx, uint32_t element, int32_t slot);
void SweepTextSelectSweep(rex::PPCContext& ctx, uint32_t element, int32_t slot);
void ElementChildFill(rex::PPCContext& ctx, uint32_t element, int32_t slot);
uint32_t ElementChildIsDone(rex::PPCContext& ctx, uint32_t element, int32_t slot);

// Writes a 16-bit image text, terminated, into `units` units at `dest`
// (cut to fit); the number of units written before the terminator.
uint32_t CopyImageWideText(const rex::Memory& memory, const image::WideString& text, uint32_t dest, uint32_t units);

void RegisterSweepTextElementEntries(rex::FunctionTable& table);

}  // namespace zt::guest::ui
