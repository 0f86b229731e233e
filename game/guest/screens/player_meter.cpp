// The player meter (type 4): a frame strip of three quads, three markers
// beside it, and a fill strip of three quads whose length approaches a
// fraction of one player's slot; the fill's second texture coordinates are
// laid out for the slot's option mode.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <iterator>

#include "game/guest/core/game_setup.h"
#include "game/guest/core/guest_call.h"
#include "game/guest/image_data_lists.h"
#include "game/guest/scene/math.h"
#include "game/guest/screens/panel_layout.h"
#include "game/guest/screens/panel_records.h"
#include "game/guest/screens/panels.h"
#include "game/guest/script/lua_state.h"
#include "game/guest/script/table_glue.h"
#include "game/guest/ui/element_config.h"
#include "game/guest/ui/table_quads.h"
#include "runtime/rex/memory/memory.h"

namespace zt::guest::ui {
namespace {

ParamPanelElement* View(rex::PPCContext& ctx, uint32_t element) { return ctx.memory->View<ParamPanelElement>(element); }

// Quad i's guest address comes from the record's layout, not from a stored pointer. The index is
// not checked here, so it must stay below kMeterQuadCount, as the draw's loops keep it.
uint32_t Quad(uint32_t element, uint32_t i) {
  return element + uint32_t(offsetof(ParamPanelElement, quads)) + i * uint32_t(sizeof(UiQuad));
}

// The shown player's slot; 0 for an index the set-up has no slot for (the
// description's number is the script's, and the slots are players 0 and 1).
uint32_t ShownSlot(rex::PPCContext& ctx, uint32_t element) {
  const int32_t player = View(ctx, element)->playerIndex;
  // The index is signed, so a negative number from the script is refused here as well as one above
  // 1. The callers take the 0 as "no slot" and go on with option 0 and an empty fill.
  if (player < 0 || player > 1) return 0;
  return CallEntry<&core::PlayerSlotAt>(ctx, image::kPlayerSlotAtEntry, image::Read(image::kGameSetup), player);
}

uint8_t SlotOption(rex::PPCContext& ctx, uint32_t slot) {
  // Without a slot the option counts as 0, which selects bar mode 0.
  if (slot == 0) return 0;
  return uint8_t(CallEntry<&core::PlayerSlotOption>(ctx, image::kPlayerSlotOptionEntry, slot));
}

// The fraction the fill heads for: the option's time left of its limit, or
// the slot's table value of its maximum; zero without a positive divisor.
float TargetFraction(rex::PPCContext& ctx, uint32_t slot, uint8_t option) {
  const rex::Memory& m = *ctx.memory;
  const float zero = image::Read(m, image::kListsZero);
  if (slot == 0) return zero;
  if (option != 0) {
    const float limit = image::Read(m, image::kMeterOptionLimit);
    // Written as a negated comparison so that a NaN limit also ends here, not only zero and
    // negative ones.
    if (!(limit > zero)) return zero;
    // The share falls as optionValue rises: with a limit of 60, a value of 15 gives (60 - 15) / 60
    // = 0.75, and a value of 60 gives 0.
    return float(limit - float(m.View<core::PlayerSlot>(slot)->optionValue)) / limit;
  }
  const float maximum = image::Read(m, image::kMeterTableMaximum);
  if (!(maximum > zero)) return zero;
  return CallEntry<&core::PlayerSlotTableValue>(ctx, image::kPlayerSlotTableValueEntry, slot) / maximum;
}

// The option is reduced to two modes before the call: an option of 3 is laid out as mode 1, the
// same as an option of 1.
void ApplyMode(rex::PPCContext& ctx, uint32_t element, uint8_t option) {
  CallEntry<&ParamPanelApplyMode>(ctx, image::kParamPanelApplyModeEntry, element, option != 0 ? 1u : 0u);
}

// The frame strip and the markers, from the frame's texture rectangle.
void LayOutFrame(rex::PPCContext& ctx, uint32_t element) {
  const rex::Memory& m = *ctx.memory;
  const ParamPanelElement* p = View(ctx, element);
  const float zero = image::Read(m, image::kListsZero);
  const float half = image::Read(m, image::kListsHalf);
  const float w = p->base.size.x, h = p->base.size.y;
  // The frame's middle piece and each marker are a wide, and the strip's ends are half of that.
  // With a = 40 and a half of 0.5, the left end covers 0 to 20, the middle 20 to 60 and the right
  // end 60 to 80.
  const float a = image::Read(m, image::kMeterFrame) * w;
  const float e = a * half;
  const float step = image::Read(m, image::kMeterMarkerStep) * a;
  const float u = p->frameU, v = p->frameV, us = p->frameUSpan, vs = p->frameVSpan;
  const float half_span = us * half;
  // The left end shows the first half of the texture rectangle and the right end the second half.
  // The middle also starts at this halfway point, but spans kMeterMidSpan instead of a share of
  // the rectangle.
  const float right_u = u + half_span;

  PlacedQuads placed(ctx, element);
  placed.Place(Quad(element, kMeterFrameLeft), zero, zero, e, h, u, v, half_span, vs);
  placed.Place(Quad(element, kMeterFrameMiddle), e, zero, a, h, right_u, v, image::Read(m, image::kMeterMidSpan), vs);
  placed.Place(Quad(element, kMeterFrameRight), float(e + a), zero, e, h, right_u, v, half_span, vs);
  // The gap is measured from the right end's left edge, not from the end of the strip. With a = 40
  // and e = 20 the first marker starts at 60 + 40 * gap, so a gap of 0.5 would put it exactly at
  // 80, where the strip stops.
  const float first = float(e + a) + float(a * image::Read(m, image::kMeterMarkerGap));
  const float xs[kMeterMarkers] = {first, float(first + step), float(first + float(2.0f * step))};
  for (uint32_t i = 0; i < kMeterMarkers; ++i) {
    // A marker shows the whole frame rectangle, while the strip's ends show half of it each.
    placed.Place(Quad(element, kMeterMarkerFirst + i), xs[i], zero, a, h, u, v, us, vs);
  }
}

// The fill for the shown fraction: the left end grows first, then the
// middle, then the right end; an end shorter than its full width shows that
// share of its half of the texture rectangle.
void LayOutFill(rex::PPCContext& ctx, uint32_t element) {
  const rex::Memory& m = *ctx.memory;
  const ParamPanelElement* p = View(ctx, element);
  const float zero = image::Read(m, image::kListsZero);
  const float half = image::Read(m, image::kListsHalf);
  const float one = image::Read(m, image::kListsOne);
  const float w = p->base.size.x, h = p->base.size.y;
  // An end is half the element's height wide, so the point where the fill passes from one piece to
  // the next depends on the height, while its full length depends on the width.
  const float hh = h * half;
  const float full = image::Read(m, image::kMeterFillLength) * w;
  const float x0 = image::Read(m, image::kMeterFillStart) * w;
  const float length = float(p->shownFraction) * full;
  const float mid = full - float(image::Read(m, image::kMeterEnds) * hh);
  const float u = p->fillU, v = p->fillV, vs = p->fillVSpan;
  const float half_span = float(p->fillUSpan) * half;
  // An end of width 0 (a meter of height 0) spans no texture.
  const float per_unit = hh != zero ? float(half_span * float(one / hh)) : zero;
  // The three widths share out one length. With hh = 10, full = 100 and mid = 80, a fraction of
  // 0.5 gives length 50: left 10, middle 40, right 0. A fraction of 0.95 gives length 95: left 10,
  // middle held at 80, right 95 - 90 = 5.
  const float left = std::min(length, hh);
  const float middle = std::min(std::max(float(length - hh), zero), mid);
  const float right = std::min(std::max(float(length - float(full - hh)), zero), hh);

  PlacedQuads placed(ctx, element);
  // per_unit is the texture width for one unit of length, so an end at its full width hh spans
  // exactly half_span. An end 5 wide out of 10 spans half of that, which uncovers the texture
  // instead of squeezing it.
  placed.Place(Quad(element, kMeterFillLeft), x0, zero, left, h, u, v, float(per_unit * left), vs);
  // The middle and the right end stand where a full bar would have them, whatever the fraction.
  // Only their widths change, and a piece not reached yet is placed with width 0.
  placed.Place(Quad(element, kMeterFillMiddle), float(x0 + hh), zero, middle, h, float(u + half_span), v,
               image::Read(m, image::kMeterMidSpan), vs);
  placed.Place(Quad(element, kMeterFillRight), float(float(x0 + hh) + mid), zero, right, h, float(u + half_span), v,
               float(per_unit * right), vs);
}

}  // namespace

void DrawPlayerSlotsElement(rex::PPCContext& ctx, uint32_t element) {
  const rex::Memory& m = *ctx.memory;
  ParamPanelElement* p = View(ctx, element);
  const uint8_t mask = p->base.changeMask;
  if (mask != 0) {
    // Any change bit lays the frame out again, because it depends on both the element's size and
    // its texture rectangle.
    LayOutFrame(ctx, element);
    if (mask & kChangeUvs) {
      for (uint32_t i = 0; i < kMeterQuadCount; ++i) {
        CopyElementStyle(ctx, element, Quad(element, i));
        p->quads[i].textures[0] = p->base.uvSets[0].texture;
      }
    }
    if (mask & kChangeColours) {
      // The fill quads come first in the array and take the meter's own fill colour on all their
      // vertices. The quads after them take the element's colours, so the two loops must split at
      // the same index.
      for (uint32_t i = 0; i < kMeterFillQuads; ++i) {
        for (UiQuadVertex& vertex : p->quads[i].vertices) std::copy(p->fillColour, p->fillColour + 4, vertex.colour);
      }
      for (uint32_t i = kMeterFillQuads; i < kMeterQuadCount; ++i) CopyElementColours(ctx, element, Quad(element, i));
    }
    p->base.changeMask = 0;
  }

  // The slot and its option are looked up on every draw, not kept from the configure, so the meter
  // follows a change in either.
  const uint32_t slot = ShownSlot(ctx, element);
  const uint8_t option = SlotOption(ctx, slot);
  const float target = TargetFraction(ctx, slot, option);
  // The options are compared only as zero or non-zero, because the bar has just two layouts. A
  // change from 1 to 2 lays nothing out again and leaves lastOption at 1.
  if ((option != 0) != (p->lastOption != 0)) {
    p->lastOption = option;
    ApplyMode(ctx, element, option);
  }
  if (float(p->shownFraction) != target) {
    // The snap works once, and it stays pending until a draw finds a target that differs from the
    // shown fraction. Setting the fraction to the target makes the step below add nothing, but the
    // fill is still laid out for the new value.
    if (p->snapPending != 0) {
      p->shownFraction = target;
      p->snapPending = 0;
    }
    const float zero = image::Read(m, image::kListsZero);
    const float shown = p->shownFraction;
    // Each draw covers a fixed share of the distance left. From 0.2 towards 1.0 with a share of
    // 0.25, the fraction becomes 0.4, then 0.55. The step is taken per draw, not per unit of time.
    // A zero target is taken at once, with no approach.
    p->shownFraction =
        target == zero ? zero : float(shown + float(float(target - shown) * image::Read(m, image::kMeterApproach)));
    LayOutFill(ctx, element);
  }
  AppendQuads(ctx, Quad(element, 0), kMeterQuadCount);
}

void ParamPanelApplyMode(rex::PPCContext& ctx, uint32_t element, uint32_t mode) {
  const rex::Memory& m = *ctx.memory;
  ParamPanelElement* p = View(ctx, element);
  const float zero = image::Read(m, image::kListsZero);
  const float width = p->base.size.x, height = p->base.size.y;
  // This value stays when the width is not positive, which keeps the division below away from a
  // zero width.
  float s = image::Read(m, image::kListsOne);
  if (width > zero) s = image::Read(m, image::kMeterBarAspectShare) * float(height / width);
  const float length = p->bar.length, bar_height = p->bar.height;
  const float cap = length * s;
  // This is length minus factor times s, rounded once. A separate multiply and subtract would
  // round twice and could differ in the last bit.
  const float middle = std::fmaf(-image::Read(m, image::kMeterBarMiddleFactor), s, length);
  // Any non-zero mode becomes 1, which keeps the index inside the two origins.
  const uint32_t which = mode != 0 ? 1 : 0;
  const float x0 = p->bar.origin[which][0], y0 = p->bar.origin[which][1];
  const float starts[kMeterFillQuads] = {x0, float(x0 + cap), float(float(x0 + cap) + middle)};
  const float widths[kMeterFillQuads] = {cap, middle, cap};
  for (uint32_t k = 0; k < 4; ++k) {
    // Corner k of the table belongs to vertex k of each quad, at 12 bytes per corner. Its x and y
    // act as weights: for a piece starting at 0.3 and 0.2 wide, a weight of 0 gives 0.3 and a
    // weight of 1 gives 0.5.
    const scene::Vec3 corner = scene::LoadVector(m, image::kUiCornerTable + 12 * k);
    const float t0 = corner.x, t1 = corner.y;
    const float y = y0 + float(t1 * bar_height);
    for (uint32_t q = 0; q < kMeterFillQuads; ++q) {
      UiQuadVertex& vertex = p->quads[q].vertices[k];
      vertex.u1 = starts[q] + float(t0 * widths[q]);
      vertex.v1 = y;
    }
  }
}

// Lua errors can cross this frame (the glue runs in the creating script):
// only trivially destructible values here, and the guest stack is given
// back by hand (after an error the enclosing entry does).
void ConfigureParamPanelElement(rex::PPCContext& ctx, uint32_t element, uint32_t state) {
  const rex::Memory& m = *ctx.memory;
  // Pairs a key's text with the byte offset of the float it fills, so that one loop can read them
  // all.
  struct FloatField {
    const image::String* key;
    uint32_t offset;
  };
  // The two bar origins lie 12 bytes apart. Only the first two floats of each are read, hence the
  // offsets 0 and 4, then 12 and 16.
  static constexpr FloatField kFloats[] = {
      {&image::kMeterKeyFrameU, offsetof(ParamPanelElement, frameU)},
      {&image::kMeterKeyFrameV, offsetof(ParamPanelElement, frameV)},
      {&image::kMeterKeyFrameUSpan, offsetof(ParamPanelElement, frameUSpan)},
      {&image::kMeterKeyFrameVSpan, offsetof(ParamPanelElement, frameVSpan)},
      {&image::kMeterKeyFillU, offsetof(ParamPanelElement, fillU)},
      {&image::kMeterKeyFillV, offsetof(ParamPanelElement, fillV)},
      {&image::kMeterKeyFillUSpan, offsetof(ParamPanelElement, fillUSpan)},
      {&image::kMeterKeyFillVSpan, offsetof(ParamPanelElement, fillVSpan)},
      {&image::kMeterKeyBarX0, offsetof(ParamPanelElement, bar) + offsetof(MeterBarLayout, origin)},
      {&image::kMeterKeyBarY0, offsetof(ParamPanelElement, bar) + offsetof(MeterBarLayout, origin) + 4},
      {&image::kMeterKeyBarX1, offsetof(ParamPanelElement, bar) + offsetof(MeterBarLayout, origin) + 12},
      {&image::kMeterKeyBarY1, offsetof(ParamPanelElement, bar) + offsetof(MeterBarLayout, origin) + 16},
      {&image::kMeterKeyBarLength, offsetof(ParamPanelElement, bar) + offsetof(MeterBarLayout, length)},
      {&image::kMeterKeyBarHeight, offsetof(ParamPanelElement, bar) + offsetof(MeterBarLayout, height)},
  };
  const TableKey player = KeyOf(m, image::kPanelPlayerKey);
  const TableKey snap = KeyOf(m, image::kMeterKeySnap);
  const TableKey colour = KeyOf(m, image::kMeterKeyColour);
  TableKey floats[std::size(kFloats)];
  for (size_t i = 0; i < std::size(kFloats); ++i) floats[i] = KeyOf(m, *kFloats[i].key);

  const uint64_t r1 = ctx.r[1];
  const uint32_t scratch = script::PushGuestBlock(ctx, 16);
  script::GetTableNumberField(ctx, state, player.text, element + uint32_t(offsetof(ParamPanelElement, playerIndex)));
  for (size_t i = 0; i < std::size(kFloats); ++i) {
    script::GetTableFloatField(ctx, state, floats[i].text, element + kFloats[i].offset);
  }
  script::GetTableBoolField(ctx, state, snap.text, element + uint32_t(offsetof(ParamPanelElement, snapPending)));
  script::GetTableStringField(ctx, state, colour.text, scratch);
  // The scratch holds only the address of the colour text, so it has to be read before r1 is put
  // back below.
  ParseColourText(ctx, element + uint32_t(offsetof(ParamPanelElement, fillColour)), m.Read<uint32_t>(scratch));
  ctx.r[1] = r1;

  ParamPanelElement* p = View(ctx, element);
  // The draw refreshes only texture 0 of the quads; the fill's second texture is set here.
  for (uint32_t i = 0; i < kMeterFillQuads; ++i) p->quads[i].textures[1] = p->base.uvSets[0].texture;
  // Starting from zero, the fill grows from empty towards its target, unless the snap flag read
  // above makes it jump there.
  p->shownFraction = image::Read(m, image::kListsZero);
  // This must follow the field reads: the slot depends on the player index, and the layout below
  // on the bar's origins, length and height. Storing the option along with its layout keeps the
  // first draw from repeating the work unless the option has changed by then.
  const uint8_t option = SlotOption(ctx, ShownSlot(ctx, element));
  p->lastOption = option;
  ApplyMode(ctx, element, option);
}

}  // namespace zt::guest::ui
