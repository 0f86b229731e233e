/*
 * Moves an element's clocks and turns their values into its position, size, colours, local matrix
 * and texture coordinates. StepElementAnimation advances one track. UpdateElementTransform then
 * resets the matrices and walks the steps in stored order, handing each the value of its track.
 * ComputeElementTransform asks StepConditionMet first, turns the clock into a progress from 0 to 1
 * and writes the result into the element. The tracks must be advanced before the transform is
 * rebuilt, or the steps work from the last frame's values.
 */
#include "game/guest/ui/element_animation.h"

#include <cmath>
#include <cstddef>

#include "game/guest/core/game_setup.h"
#include "game/guest/core/guest_call.h"
#include "game/guest/image_data_ui.h"
#include "game/guest/scene/math.h"
#include "game/guest/ui/ui_records.h"
#include "runtime/rex/memory/memory.h"

namespace zt::guest::ui {
namespace {

// The step's start-to-end interpolation: from - (from - to) x p, the
// difference rounded first, then the product and subtraction fused.
float Lerp(float from, float to, float p) {
  // With from 10, to 30 and p 0.25, d is -20 and the result is 10 + 20 x 0.25 = 15.
  const float d = from - to;
  return std::fma(-d, p, from);
}

scene::Vec3 LerpVector(const TransformStep& s, float p) {
  return {Lerp(s.from[0], s.to[0], p), Lerp(s.from[1], s.to[1], p), Lerp(s.from[2], s.to[2], p)};
}

uint32_t PlayerSlot(rex::PPCContext& ctx, int32_t player) {
  return CallEntry<&core::PlayerSlotAt>(ctx, image::kPlayerSlotAtEntry, image::Read(image::kGameSetup),
                                        uint32_t(player));
}

uint32_t SlotOption(rex::PPCContext& ctx, uint32_t slot) {
  return CallEntry<&core::PlayerSlotOption>(ctx, image::kPlayerSlotOptionEntry, slot);
}

}  // namespace

// The new value is stored first and corrected afterwards if it left the range 0 to limit. A value
// equal to the limit has not passed it, so the track turns or wraps a frame later.
void StepElementAnimation(rex::PPCContext& ctx, uint32_t track) {
  const rex::Memory& m = *ctx.memory;
  ElementTrack* t = m.View<ElementTrack>(track);
  const float dt = m.View<UiFrameTimer>(image::Read(image::kUiFrameTimer))->frameStep;
  const float zero = image::Read(m, image::kUiZero);
  const float value = t->forwards != 0 ? float(t->value) + dt : float(t->value) - dt;
  t->value = value;
  const float limit = t->limit;
  if (limit == zero) return;  // no limit: the track runs on
  if (value > limit) {
    switch (int32_t(t->mode)) {
      case kTrackClamp:
        t->value = limit;
        break;
      case kTrackWrap:
        // With limit 2, value 1.9 and a step of 0.25 the sum is 2.15, and the track restarts at 0,
        // not at 0.15.
        t->value = zero;  // the excess is dropped
        break;
      case kTrackPingPong:
        t->value = limit;
        t->forwards = 0;
        break;
      default:
        break;
    }
  } else if (value < zero) {
    t->value = zero;
    // A clamp track keeps its direction and so rests at 0; the other modes run forwards again.
    if (int32_t(t->mode) != kTrackClamp) t->forwards = 1;
  }
}

void UpdateElementTransform(rex::PPCContext& ctx, uint32_t element, int32_t phase) {
  const rex::Memory& m = *ctx.memory;
  UiElement* e = m.View<UiElement>(element);
  // The scale, rotation and translation steps multiply into `local`, so without this reset they
  // would pile up from frame to frame. Position, size and colours are not reset: they keep the
  // last value a step wrote.
  const scene::Mat4 identity = scene::Identity(scene::ReadUnit(m));
  scene::Store(e->local, identity);
  scene::Store(e->second, identity);
  for (uint32_t i = 0; i < e->stepCount; ++i) {
    const TransformStep& step = e->steps[i];
    // A step on a track the element lacks reads no track and changes
    // nothing.
    if (step.track >= kElementTrackCapacity || step.track >= e->trackCount) continue;
    const float t = e->tracks[step.track].value;
    const uint32_t step_address = element + uint32_t(offsetof(UiElement, steps) + i * sizeof(TransformStep));
    const uint32_t block = element + uint32_t(offsetof(UiElement, position));
    // Bits are only added here, so marks from earlier calls stay set.
    e->changeMask |= ComputeElementTransform(ctx, step_address, phase, block, t);
  }
}

uint8_t ComputeElementTransform(rex::PPCContext& ctx, uint32_t step, int32_t phase, uint32_t block, float t) {
  const rex::Memory& m = *ctx.memory;
  if (!StepConditionMet(ctx, step, phase)) return 0;
  const TransformStep& s = *m.View<TransformStep>(step);
  const float start = s.startTime;
  if (start > t) return 0;  // not begun
  const float zero = image::Read(m, image::kUiZero);
  const float one = image::Read(m, image::kUiOne);
  const float duration = s.duration;
  float p = one;
  // A duration of 0 jumps straight to the end values and avoids the division. Otherwise start 1,
  // duration 2 and t 2 give p = 0.5, and times past the end hold at 1.
  if (duration != zero) {
    const float u = (t - start) / duration;
    p = u >= one ? one : (u <= zero ? zero : u);
  }
  // `block` must be the address of the element's `position` field, since the element's own address
  // is found by subtracting that offset.
  const uint32_t element = block - uint32_t(offsetof(UiElement, position));
  UiElement* e = m.View<UiElement>(element);
  switch (int32_t(s.kind)) {
    case 0:
      scene::Store(e->position, LerpVector(s, p));
      return kChangeGeometry;
    case 1:
      scene::Store(e->size, LerpVector(s, p));
      return kChangeGeometry;
    case 2:
      for (uint32_t c = 0; c < 4; ++c) {
        BlendColourWord(ctx, step, element + uint32_t(offsetof(UiElement, colours)) + 4 * c, p);
      }
      return kChangeColours;
    case 3: {
      float a = Lerp(s.from[0], s.to[0], p);
      const float limit = image::Read(m, image::kUiLerpLimit);
      if (a < zero) a = zero;
      if (a > limit) a = limit;
      // The fraction is dropped after the clamp. Only byte 0 of each colour changes; the other
      // three bytes keep what earlier steps or the description gave them.
      const uint8_t alpha = uint8_t(int64_t(a));
      for (auto& colour : e->colours) colour[0] = alpha;
      return kChangeColours;
    }
    case 4: {
      const scene::Vec3 f = LerpVector(s, p);
      const float factors[3] = {f.x, f.y, f.z};
      // Each of the first three rows is scaled by its own factor; the fourth row and column stay
      // as they are.
      for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) e->local.m[row][col] = float(e->local.m[row][col]) * factors[row];
      }
      return kChangeGeometry;
    }
    case 5: {
      // The local transform times each axis's rotation, as the game's
      // matrix multiply composes them.
      const scene::Vec3 angles = LerpVector(s, p);
      const scene::Unit unit = scene::ReadUnit(m);
      scene::Mat4 local = scene::Load(e->local);
      // X, then Y, then Z: another order gives a different orientation. The result also depends on
      // the matrix steps that ran before this one.
      local = scene::MultiplyAffine(local, scene::RotationX(angles.x, unit), unit);
      local = scene::MultiplyAffine(local, scene::RotationY(angles.y, unit), unit);
      local = scene::MultiplyAffine(local, scene::RotationZ(angles.z, unit), unit);
      scene::Store4x3(e->local, local);
      return kChangeGeometry;
    }
    case 6: {
      const scene::Unit unit = scene::ReadUnit(m);
      scene::Store4x3(e->local, scene::TranslateLocal(scene::Load(e->local), LerpVector(s, p), unit));
      return kChangeGeometry;
    }
    case 7:
      e->uvSets[0].uv[0][0] = Lerp(s.from[0], s.to[0], p);
      e->uvSets[0].uv[0][1] = Lerp(s.from[1], s.to[1], p);
      return kChangeUvs;
    default:
      return 0;
  }
}

// Conditions from 4 on come in pairs, the even one for player 0 and the odd one for player 1:
// condition 5 asks about player 5 - 4 = 1. Unknown numbers are never met.
bool StepConditionMet(rex::PPCContext& ctx, uint32_t step, int32_t phase) {
  const rex::Memory& m = *ctx.memory;
  const int32_t condition = m.View<TransformStep>(step)->condition;
  switch (condition) {
    case 0:
    case 1:
    case 2:
      return phase == condition;
    case 3:
      return true;
    case 4:
    case 5: {
      const uint32_t slot = PlayerSlot(ctx, condition - 4);
      return SlotOption(ctx, slot) == 0 &&
             float(m.View<core::PlayerSlot>(slot)->speedValue) >= image::Read(m, image::kUiOne);
    }
    case 6:
    case 7:
      return SlotOption(ctx, PlayerSlot(ctx, condition - 6)) != 0;
    case 8:
    case 9: {
      const uint32_t slot = PlayerSlot(ctx, condition - 8);
      const float value = CallEntry<&core::PlayerSlotTableValue>(ctx, image::kPlayerSlotTableValueEntry, slot);
      const float divisor = image::Read(m, image::kVariant3SpeedValue);
      const core::GameSetup* setup = m.View<core::GameSetup>(image::Read(image::kGameSetup));
      return value / divisor < float(setup->dangerLine);
    }
    default:
      return false;
  }
}

void BlendColourWord(rex::PPCContext& ctx, uint32_t step, uint32_t word, float p) {
  const TransformStep& s = *ctx.memory->View<TransformStep>(step);
  uint8_t out[4];
  ctx.memory->ReadBytes(word, out, 4);
  for (int i : {1, 2, 3, 0}) {
    const int32_t start = s.startColour[i];
    const int32_t end = s.endColour[i];
    // From 255 to 0 at p 0.5 the product is 127.5, k is 127 and the byte becomes 128; from 0 to
    // 255, k is -127 and the byte is 127. At p 1 the end colour is reached exactly.
    const int32_t k = int32_t(float(start - end) * p);  // truncated towards zero
    out[i] = uint8_t(start - k);
  }
  ctx.memory->WriteBytes(word, out, 4);
}

}  // namespace zt::guest::ui
