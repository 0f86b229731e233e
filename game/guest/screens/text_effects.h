#pragma once
// The text effects: small objects that animate a text glyph by glyph. An
// effect keeps one value per laid-out glyph; its update starts or lights
// the glyphs one after another, and the text layout hands it the glyph
// list (its apply operation), which reshapes each glyph by its value.
// Kinds 1 and 2 reveal a text (scaled or stretched glyphs), kind 3 sweeps
// round it for ever (the list element embeds one).
#include <cstddef>
#include <cstdint>

#include "runtime/rex/memory/be.h"
#include "runtime/rex/ppc/context.h"

namespace rex {
class FunctionTable;
class Memory;
}  // namespace rex

namespace zt::guest::ui {

using rex::be;

inline constexpr uint32_t kTextEffectGlyphs = 384;

struct TextEffect {
  be<uint32_t> vtable;                       // +0: the kind's class table
  be<float> timerRate;                       // +4: kind 3's countdown units per second
  be<float> decayRate;                       // +8: kind 3's fade per second
  be<float> glyphParameter;                  // +12: kind 3 only
  be<uint32_t> effectGlyphCount;             // +16: the glyph positions the cursor runs through
  be<float> glyphValues[kTextEffectGlyphs];  // +20: one per glyph, in layout order
  be<uint32_t> cursor;                       // +1556: the next glyph to start or light
  be<uint32_t> endIndex;                     // +1560: the cursor value at which the effect is done
  be<float> countdown;                       // +1564: time left until the next glyph
  be<float> countdownRate;                   // +1568: kinds 1 and 2
  be<float> riseRate;                        // +1572: kinds 1 and 2
};
static_assert(sizeof(TextEffect) == 1576);
static_assert(offsetof(TextEffect, effectGlyphCount) == 16);
static_assert(offsetof(TextEffect, glyphValues) == 20);
static_assert(offsetof(TextEffect, cursor) == 1556);
static_assert(offsetof(TextEffect, endIndex) == 1560);
static_assert(offsetof(TextEffect, countdown) == 1564);
static_assert(offsetof(TextEffect, countdownRate) == 1568);
static_assert(offsetof(TextEffect, riseRate) == 1572);
// Kind 3 ends after the countdown.
inline constexpr uint32_t kTextEffectSize = sizeof(TextEffect);
inline constexpr uint32_t kSweepEffectSize = offsetof(TextEffect, countdownRate);

// The class tables' slots.
enum TextEffectSlot : uint32_t {
  kEffectSlotDelete = 0,
  kEffectSlotApply = 1,
  kEffectSlotUpdate = 2,
};

// Lays the three kinds' class tables and their base table.
void LayTextEffectClassTables(const rex::Memory& memory);

// A new effect of kind 1, 2 or 3 on the guest heap; 0 for any other kind.
uint32_t CreateTextEffect(rex::PPCContext& ctx, uint32_t element, int32_t kind);
// The constructors: each fills the storage and gives it back.
uint32_t TextEffectConstructKind1(rex::PPCContext& ctx, uint32_t effect);
uint32_t TextEffectConstructKind2(rex::PPCContext& ctx, uint32_t effect);
uint32_t ListElementPartConstruct(rex::PPCContext& ctx, uint32_t effect);
// Slot 0: takes the base table; frees the object when bit 0 of `flags` is set.
uint32_t TextEffectDeletingDestruct(rex::PPCContext& ctx, uint32_t effect, uint32_t flags);

// The updates (slot 2): kinds 1 and 2 reveal, kind 3 sweeps.
void RevealEffectUpdate(rex::PPCContext& ctx, uint32_t effect, float step);
void UpdateTextEffect(rex::PPCContext& ctx, uint32_t effect, float step);
// The apply operations (slot 1) of kinds 1 and 2 over the Font's node list
// (a TextNodeList), which they walk from the tail: in layout order.
void ScaleGlyphsEffectApply(rex::PPCContext& ctx, uint32_t effect, uint32_t list);
void StretchGlyphsEffectApply(rex::PPCContext& ctx, uint32_t effect, uint32_t list);

// What the owners do to an effect: restart (all values 0, cursor 0),
// fill (all values 1, cursor at the glyph count) and the done test.
void TextEffectRestart(rex::PPCContext& ctx, uint32_t effect);
void TextEffectFill(rex::PPCContext& ctx, uint32_t effect);
bool TextEffectIsDone(rex::PPCContext& ctx, uint32_t effect);
// Calls an effect's virtual update or delete.
void TextEffectCallUpdate(rex::PPCContext& ctx, uint32_t effect, float step);
void TextEffectCallDelete(rex::PPCContext& ctx, uint32_t effect);

void RegisterTextEffectEntries(rex::FunctionTable& table);

}  // namespace zt::guest::ui
