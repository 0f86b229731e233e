/*
 * Animates the glyphs of a laid-out text from an array of 384 values, one per glyph. An update
 * moves the values on in time, and an apply reshapes the layout's glyphs by them; both are chosen
 * through the class table whose address is the effect's first word. Kinds 1 and 2 share an update
 * that starts glyphs one after another and lets each rise to one, while kind 3 keeps lighting
 * glyphs in a circle and fades them. The cursor marks the next glyph to start, and the countdown
 * tells when. The class tables have to be laid before an effect is constructed or called.
 */
#include "game/guest/screens/text_effects.h"

#include <algorithm>
#include <cmath>

#include "console/crt/runtime_library.h"
#include "game/guest/core/guest_call.h"
#include "game/guest/image_data_menus.h"
#include "game/guest/image_data_text_element.h"
#include "game/guest/ui/font_records.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/call.h"
#include "runtime/rex/ppc/function_table.h"

namespace zt::guest::ui {
namespace {

// 1.0 as the fill writes it: the literal pattern, not the image's one.
constexpr uint32_t kFullGlyphBits = 0x3F800000;

TextEffect* View(rex::PPCContext& ctx, uint32_t effect) { return ctx.memory->View<TextEffect>(effect); }

void ClearGlyphValues(rex::PPCContext& ctx, uint32_t effect) {
  // All-zero bytes are 0.0 as a float, so a byte fill over 4 * 384 = 1536 bytes clears the values.
  ctx.memory->Fill(effect + uint32_t(offsetof(TextEffect, glyphValues)), 0, 4 * kTextEffectGlyphs);
}

// The fields every kind starts with: the table, the two rates, the glyph
// count, cleared values, cursor and end index 0, the countdown at zero.
TextEffect* ConstructBase(rex::PPCContext& ctx, uint32_t effect, const image::Address& table, float decay) {
  const rex::Memory& m = *ctx.memory;
  TextEffect* e = View(ctx, effect);
  e->vtable = image::Read(table);
  e->timerRate = image::Read(m, image::kTextEffectOne);
  e->decayRate = decay;
  e->effectGlyphCount = kTextEffectGlyphs;
  ClearGlyphValues(ctx, effect);
  e->cursor = 0;
  // Stays 0 until ScaleGlyphsEffectApply stores a glyph count.
  e->endIndex = 0;
  e->countdown = image::Read(m, image::kTextEffectZero);
  return e;
}

uint32_t ConstructReveal(rex::PPCContext& ctx, uint32_t effect, const image::Address& table, float countdown_rate) {
  const rex::Memory& m = *ctx.memory;
  // The reveal update does not use decayRate; its pace comes from countdownRate and riseRate, set
  // below.
  TextEffect* e = ConstructBase(ctx, effect, table, image::Read(m, image::kTextEffectOne));
  e->countdownRate = countdown_rate;
  e->riseRate = image::Read(m, image::kRevealRiseRate);
  return effect;
}

// Calls `reshape` for the glyphs in layout order (from the list's tail
// through the previous links) with each glyph's value. Glyphs past the
// effect's values keep their layout.
template <typename Reshape>
void ForEachGlyph(rex::PPCContext& ctx, uint32_t effect, uint32_t list, Reshape reshape) {
  const rex::Memory& m = *ctx.memory;
  const TextEffect* e = View(ctx, effect);
  uint32_t node = m.View<TextNodeList>(list)->tail;
  for (uint32_t i = 0; node != 0 && i < kTextEffectGlyphs; ++i) {
    TextLayoutNode* n = m.View<TextLayoutNode>(node);
    // Value i belongs to the i-th glyph counted from the tail. The link to the next glyph is read
    // after this call, so reshape must leave prev alone.
    reshape(*n, float(e->glyphValues[i]));
    node = n->prev;
  }
}

// Moves one edge by (size - size * factor) * half, the difference fused.
float Centred(float at, float size, float factor, float half) {
  // Keeps the glyph's centre in place. An edge at 10 with size 8, factor 0.25 and half 0.5 has a
  // shrink of 6 and moves to 13; the new size is 2, and the centre is still 14. A factor above 1
  // makes shrink negative and moves the edge outwards.
  const float shrink = std::fma(-size, factor, size);
  return at + shrink * half;
}

// Two reads: the effect's first word gives the table, and the slot's 4-byte word there gives the
// function's address.
uint32_t ClassSlot(rex::PPCContext& ctx, uint32_t effect, uint32_t slot) {
  return ctx.memory->Read<uint32_t>(ctx.memory->Read<uint32_t>(effect) + 4 * slot);
}

void LayTable(const rex::Memory& m, const image::Address& table, const image::Address& apply,
              const image::Address& update) {
  const uint32_t at = image::Read(table);
  // One deleting destructor serves every kind.
  m.Write<uint32_t>(at + 4 * kEffectSlotDelete, image::Read(image::kTextEffectDeletingDestructEntry));
  m.Write<uint32_t>(at + 4 * kEffectSlotApply, image::Read(apply));
  m.Write<uint32_t>(at + 4 * kEffectSlotUpdate, image::Read(update));
}

}  // namespace

void LayTextEffectClassTables(const rex::Memory& memory) {
  // Apply and update do nothing in the base table. TextEffectDeletingDestruct puts an effect back
  // on this table.
  LayTable(memory, image::kTextEffectBaseClassTable, image::kElementNoOperation, image::kElementNoOperation);
  LayTable(memory, image::kTextEffectKind1ClassTable, image::kScaleGlyphsEffectApplyEntry,
           image::kRevealEffectUpdateEntry);
  LayTable(memory, image::kTextEffectKind2ClassTable, image::kStretchGlyphsEffectApplyEntry,
           image::kRevealEffectUpdateEntry);
  // Kind 3's apply pulses the list title's glyphs.
  LayTable(memory, image::kTextEffectKind3ClassTable, image::kPulseQuadListEntry, image::kUpdateTextEffectEntry);
}

uint32_t TextEffectConstructKind1(rex::PPCContext& ctx, uint32_t effect) {
  return ConstructReveal(ctx, effect, image::kTextEffectKind1ClassTable,
                         image::Read(*ctx.memory, image::kTextEffectOne));
}

// Differs from kind 1 in its class table and its countdown rate. The image's decay rate value
// serves here as the speed of the countdown, not of a fade.
uint32_t TextEffectConstructKind2(rex::PPCContext& ctx, uint32_t effect) {
  return ConstructReveal(ctx, effect, image::kTextEffectKind2ClassTable,
                         image::Read(*ctx.memory, image::kTextEffectDecayRate));
}

// Constructs kind 3. countdownRate and riseRate are not set, as UpdateTextEffect runs on timerRate
// and decayRate instead.
uint32_t ListElementPartConstruct(rex::PPCContext& ctx, uint32_t effect) {
  const rex::Memory& m = *ctx.memory;
  TextEffect* e =
      ConstructBase(ctx, effect, image::kTextEffectKind3ClassTable, image::Read(m, image::kTextEffectDecayRate));
  e->glyphParameter = image::Read(m, image::kTextEffectGlyphParameter);
  return effect;
}

uint32_t CreateTextEffect(rex::PPCContext& ctx, uint32_t, int32_t kind) {
  // Tested before the allocation, so an unknown kind takes no memory. It also means that the
  // default case below can only be kind 3, which is allocated with its own size.
  if (kind < 1 || kind > 3) return 0;
  const uint32_t effect = console::OperatorNew(ctx, kind == 3 ? kSweepEffectSize : kTextEffectSize);
  if (effect == 0) return 0;
  switch (kind) {
    case 1:
      return CallEntry<&TextEffectConstructKind1>(ctx, image::kTextEffectConstructKind1Entry, effect);
    case 2:
      return CallEntry<&TextEffectConstructKind2>(ctx, image::kTextEffectConstructKind2Entry, effect);
    default:
      return CallEntry<&ListElementPartConstruct>(ctx, image::kListElementPartConstructEntry, effect);
  }
}

uint32_t TextEffectDeletingDestruct(rex::PPCContext& ctx, uint32_t effect, uint32_t flags) {
  View(ctx, effect)->vtable = image::Read(image::kTextEffectBaseClassTable);
  // Bit 0 of flags asks for the memory to be freed as well. The address returned after that is
  // just a number and must not be read through.
  if ((flags & 1) != 0) console::OperatorDelete(ctx, effect);
  return effect;
}

// First raises the glyphs already started, then starts new ones. A glyph started in this update
// therefore begins to rise in the next.
void RevealEffectUpdate(rex::PPCContext& ctx, uint32_t effect, float step) {
  const rex::Memory& m = *ctx.memory;
  const float zero = image::Read(m, image::kTextEffectZero);
  const float one = image::Read(m, image::kTextEffectOne);
  TextEffect* e = View(ctx, effect);
  const float rise = e->riseRate;
  for (auto& value : e->glyphValues) {
    float v = value;
    // Zero means not started and one means finished, and both are left alone. With a rise rate of
    // 2 and a step of 0.25, 0.25 goes to 0.75, and 0.75 would reach 1.25 but is held at one.
    if (v != zero && v < one) {
      v = std::fma(rise, step, v);
      value = v > one ? one : v;
    }
  }
  const float drop = float(e->countdownRate) * step;
  e->countdown = float(e->countdown) - drop;
  // A countdown of exactly zero still waits. After a restart it is zero, so the first update with
  // a positive drop starts the first glyph.
  if (!(float(e->countdown) < zero)) return;
  const float seed = step * image::Read(m, image::kRevealStartValue);
  const float spacing = image::Read(m, image::kRevealStartSpacing);
  // A long step starts several glyphs at once. With the countdown at -0.25 and a spacing of 0.1 it
  // passes -0.15 and -0.05 and stops at 0.05, after three glyphs. Once the cursor reaches the
  // glyph count, no more are started.
  while (uint32_t(e->cursor) < uint32_t(e->effectGlyphCount)) {
    const uint32_t at = e->cursor;
    // The seed lifts the value off zero, which is what lets later updates raise it.
    if (at < kTextEffectGlyphs) e->glyphValues[at] = float(e->glyphValues[at]) + seed;
    e->countdown = float(e->countdown) + spacing;
    e->cursor = at + 1;
    if (!(float(e->countdown) < zero)) break;
  }
}

// Fades first and lights afterwards, so a glyph lit in this update is still at full value when the
// layout is next reshaped.
void UpdateTextEffect(rex::PPCContext& ctx, uint32_t effect, float step) {
  const rex::Memory& m = *ctx.memory;
  const float zero = image::Read(m, image::kTextEffectZero);
  const float one = image::Read(m, image::kTextEffectOne);
  TextEffect* e = View(ctx, effect);
  const float fade = float(e->decayRate) * step;
  for (auto& value : e->glyphValues) {
    const float v = value;
    if (v == zero) continue;
    const float faded = v - fade;
    // The fade is a fixed amount per step, so the last one could pass zero and is stopped there.
    value = faded < zero ? zero : faded;
  }
  e->countdown = std::fma(-float(e->timerRate), step, float(e->countdown));
  const float interval = image::Read(m, image::kTextEffectRaiseInterval);
  // Lights one glyph per interval that has run out and catches up after a long step. The loop ends
  // because each pass adds the interval, which therefore has to be positive.
  while (float(e->countdown) < zero) {
    const uint32_t at = e->cursor;
    if (at < kTextEffectGlyphs) e->glyphValues[at] = one;
    e->countdown = float(e->countdown) + interval;
    const uint32_t next = at + 1;
    // Wraps around: with a count of 5 the cursor goes 0 to 4 and back to 0, so this effect has no
    // end of its own.
    e->cursor = next < uint32_t(e->effectGlyphCount) ? next : 0;
  }
}

void ScaleGlyphsEffectApply(rex::PPCContext& ctx, uint32_t effect, uint32_t list) {
  const rex::Memory& m = *ctx.memory;
  // An empty layout leaves endIndex as the last non-empty one set it.
  if (m.View<TextNodeList>(list)->tail == 0) return;
  const float half = image::Read(m, image::kTextEffectHalf);
  ForEachGlyph(ctx, effect, list, [half](TextLayoutNode& g, float v) {
    // The old sizes are kept because the edge and the new size are both worked out from them. A
    // value of 0 shrinks the glyph to nothing at its centre, and 1 leaves it unchanged.
    const float w = g.width, h = g.height;
    g.x = Centred(g.x, w, v, half);
    g.y = Centred(g.y, h, v, half);
    g.width = w * v;
    g.height = h * v;
  });
  // Done once the cursor has passed every glyph it can light: the layout
  // may hold up to 512 glyphs, the cursor stops at the 384 values, and the
  // glyphs past those keep their layout.
  const uint32_t count = m.View<TextNodeList>(list)->count;
  View(ctx, effect)->endIndex = std::min(count, kTextEffectGlyphs);
}

void StretchGlyphsEffectApply(rex::PPCContext& ctx, uint32_t effect, uint32_t list) {
  const rex::Memory& m = *ctx.memory;
  if (m.View<TextNodeList>(list)->tail == 0) return;
  const float half = image::Read(m, image::kTextEffectHalf);
  const float one = image::Read(m, image::kTextEffectOne);
  const float factor = image::Read(m, image::kStretchGlyphsFactor);
  ForEachGlyph(ctx, effect, list, [=](TextLayoutNode& g, float v) {
    // While the width grows with the value, the height starts too tall and settles. With a factor
    // of 2 and a value of 0.5, s is 2: a glyph 10 high becomes 20 high and its y moves back by 5.
    // At value 1 both sizes are the layout's own.
    const float taller = (one - v) * factor;
    const float s = one + taller;
    const float w = g.width, h = g.height;
    g.x = Centred(g.x, w, v, half);
    g.y = Centred(g.y, h, s, half);
    g.width = w * v;
    g.height = h * s;
  });
}

// Keeps endIndex, so the done test goes on comparing with the glyph count of the last scaled
// layout.
void TextEffectRestart(rex::PPCContext& ctx, uint32_t effect) {
  ClearGlyphValues(ctx, effect);
  TextEffect* e = View(ctx, effect);
  e->countdown = image::Read(*ctx.memory, image::kTextEffectZero);
  e->cursor = 0;
}

void TextEffectFill(rex::PPCContext& ctx, uint32_t effect) {
  TextEffect* e = View(ctx, effect);
  e->countdown = image::Read(*ctx.memory, image::kTextEffectZero);
  // With the cursor at the glyph count, the reveal update starts no further glyph, and values of
  // one are left alone, so the text stays fully shown.
  e->cursor = uint32_t(e->effectGlyphCount);
  for (uint32_t i = 0; i < kTextEffectGlyphs; ++i) {
    ctx.memory->Write<uint32_t>(effect + uint32_t(offsetof(TextEffect, glyphValues)) + 4 * i, kFullGlyphBits);
  }
}

bool TextEffectIsDone(rex::PPCContext& ctx, uint32_t effect) {
  const TextEffect* e = View(ctx, effect);
  // The cursor passes a glyph when it starts, so done means that the last one has started, not
  // that it has reached full size. While endIndex is 0 the test holds at once, as 0 >= 0.
  return uint32_t(e->cursor) >= uint32_t(e->endIndex);
}

void TextEffectCallUpdate(rex::PPCContext& ctx, uint32_t effect, float step) {
  rex::Call<void, uint32_t, float>(ctx, ClassSlot(ctx, effect, kEffectSlotUpdate), effect, step);
}

void TextEffectCallDelete(rex::PPCContext& ctx, uint32_t effect) {
  // The 1 asks the destructor to free the memory too, so the caller must drop the address after
  // this call.
  rex::Call<uint32_t, uint32_t, uint32_t>(ctx, ClassSlot(ctx, effect, kEffectSlotDelete), effect, 1u);
}

// The class tables hold entry addresses and not host pointers. Updates and deletes called through
// them reach the functions registered here under those same entries.
void RegisterTextEffectEntries(rex::FunctionTable& table) {
  RegisterEntry<&CreateTextEffect>(table, image::kCreateTextEffectEntry);
  RegisterEntry<&TextEffectConstructKind1>(table, image::kTextEffectConstructKind1Entry);
  RegisterEntry<&TextEffectConstructKind2>(table, image::kTextEffectConstructKind2Entry);
  RegisterEntry<&ListElementPartConstruct>(table, image::kListElementPartConstructEntry);
  RegisterEntry<&TextEffectDeletingDestruct>(table, image::kTextEffectDeletingDestructEntry);
  RegisterEntry<&RevealEffectUpdate>(table, image::kRevealEffectUpdateEntry);
  RegisterEntry<&UpdateTextEffect>(table, image::kUpdateTextEffectEntry);
  RegisterEntry<&ScaleGlyphsEffectApply>(table, image::kScaleGlyphsEffectApplyEntry);
  RegisterEntry<&StretchGlyphsEffectApply>(table, image::kStretchGlyphsEffectApplyEntry);
}

}  // namespace zt::guest::ui
