/*
 * Launches a rocket and ties together the records that describe it: the scheduled rocket, its note
 * arrow and a slot of the rocket pool. LaunchRocket creates the arrow, takes the next free slot,
 * fills it and links the two through AttachTargetRecord; the flight callback stored in the slot
 * then takes over frame by frame. The launch counter and the index of the next straight sound live
 * in console memory and carry over between launches. CyclePhase stands apart and finds where a
 * moment lies within a repeating cycle.
 */
#include "game/guest/fireworks/flying_rocket.h"

#include <algorithm>

#include "game/guest/core/game.h"
#include "game/guest/core/progress.h"
#include "game/guest/core/guest_call.h"
#include "game/guest/gameplay/game_sounds.h"
#include "game/guest/gameplay/note_arrows.h"
#include "game/guest/gameplay/play_records.h"
#include "game/guest/image_data.h"
#include "game/guest/fireworks/rocket_flight.h"
#include "game/guest/fireworks/rocket_pool.h"
#include "game/guest/fireworks/trail_sprites.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/convert.h"
#include "runtime/rex/ppc/function_table.h"

namespace zt::guest::fireworks {
namespace {

float K(const rex::Memory& m, const image::Float& value) { return image::Read(m, value); }

// Sound 3 follows directly after the straight sounds 0 to 2, so raising the number of straight
// sounds would run into the curved one.
constexpr uint32_t kCurvedSound = 3;
constexpr int32_t kStraightSounds = 3;
// PulsePointSize reads the same word through its own constant to choose between the same two
// sizes, so the two have to stay in step.
constexpr uint32_t kProgressPointSizeWord = 4;
constexpr uint32_t kProgressLaunchVolume = 12;

}  // namespace

void LaunchRocket(rex::PPCContext& ctx, uint32_t start, uint32_t target, uint32_t note, uint32_t extra,
                  uint32_t scheduled, uint32_t mode, float duration, float life) {
  rex::Memory& m = *ctx.memory;
  const uint32_t holder = m.Read<uint32_t>(image::Read(image::kCurrentPlayHolder));
  if (holder == 0) return;
  // The arrow's note is the scheduled rocket: presses are handed to it and
  // it is judged when the rocket retires.
  const uint32_t arrow = CallEntry<&gameplay::CreateNoteArrow>(ctx, image::kCreateNoteArrowEntry,
                                                               m.Read<uint32_t>(holder + 8), start, target, scheduled,
                                                               duration);
  if (arrow == 0) return;
  const uint32_t pool = m.Read<uint32_t>(image::Read(image::kRocketPoolGlobal));
  if (pool == 0) return;
  RocketPool* p = m.View<RocketPool>(pool);
  const int32_t count = p->count;
  // Slots in use lie at the front of the array, so the count is also the index of the next free
  // one. A count of 5 puts the new record 640 bytes in.
  if (count < 0 || count >= p->capacity) return;
  const uint32_t at = p->records + kFlyingRocketSize * uint32_t(count);
  if (at == 0) return;
  p->count = count + 1;

  auto* r = m.View<FlyingRocket>(at);
  r->noteValue = r->noteValueCopy = uint8_t(note);
  r->phase = 0;
  // A note value past the table takes its last colour.
  const uint32_t entry = image::Read(image::kBurstColourTable) + 16 * std::min(note, kBurstColourCount - 1);
  // Only three floats come from the 16-byte table entry; the fourth component is a separate
  // constant.
  const float colour[4] = {m.Read<float>(entry), m.Read<float>(entry + 4), m.Read<float>(entry + 8),
                           K(m, image::kBurstTrailRadius)};
  // With start and end equal, a blend between them leaves the colour unchanged for the whole life.
  for (int i = 0; i < 4; ++i) r->colourStart[i] = r->colourEnd[i] = r->colourNow[i] = colour[i];
  const float zero = K(m, image::kConstZero);
  r->age = zero;
  r->lifeLeft = life;

  const uint32_t player = r->playerIndex < 2 ? r->playerIndex : 0;
  const float size = m.Read<uint32_t>(core::ProgressRecordAddress(player) + kProgressPointSizeWord) == 0
                         ? K(m, image::kLaunchPointSizeA)
                         : K(m, image::kLaunchPointSizeB);
  // The byte copies hold the size as a whole number and keep only its low 8 bits, while pointSize
  // keeps the fraction.
  r->pointSizeStart = r->pointSizeEnd = uint8_t(rex::SaturateToInt32(size));
  r->pointSize = size;

  r->position = {m.Read<float>(start), m.Read<float>(start + 4), m.Read<float>(start + 8)};
  r->velocity = {zero, zero, zero};
  r->acceleration = {zero, zero, zero};
  r->drag = K(m, image::kInheritVelocity);
  // Only bit 0 of the mode matters here; it selects both the flight callback and the sound.
  const bool curved = (mode & 1) != 0;
  r->flightCallback = image::Read(curved ? image::kRocketFlightCurvedEntry : image::kRocketFlightStraightEntry);
  r->retireCallback = 0;
  r->scheduled = scheduled;
  r->arrow = arrow;
  r->buttonBits = uint8_t(extra);
  r->launchState = kLaunchStateFlying;
  // This must follow the position and the arrow link above: it copies the position out of the
  // record into the arrow.
  AttachTargetRecord(ctx, arrow, at);

  const uint32_t counter = image::Read(image::kLaunchCounterGlobal);
  const int32_t number = m.Read<int32_t>(counter);
  // The rocket gets the number from before the increment: a counter at 7 gives this launch 7 and
  // leaves 8. The write has no test for 0, so the launch needs a real scheduled rocket.
  m.Write<int32_t>(scheduled + kScheduledLaunchNumber, number);
  m.Write<int32_t>(counter, number + 1);

  const float volume =
      K(m, image::kLaunchSoundVolume) * m.Read<float>(gameplay::CurrentProgressRecord(m) + kProgressLaunchVolume);
  const uint32_t game = image::Read(image::kGame);
  if (curved) {
    gameplay::PlayGameSound(ctx, game, kCurvedSound, volume, 0, 1, 1);
    return;
  }
  const uint32_t index_at = image::Read(image::kLaunchSoundIndex);
  const int32_t index = m.Read<int32_t>(index_at);
  gameplay::PlayGameSound(ctx, game, uint32_t(index), volume, 0, 1, 1);
  // Straight launches take the sounds in turn: after index 2 comes (2 + 1) % 3 = 0. Curved
  // launches return earlier and leave the turn where it was.
  m.Write<int32_t>(index_at, (index + 1) % kStraightSounds);
}

uint32_t AttachTargetRecord(rex::PPCContext& ctx, uint32_t arrow, uint32_t rocket) {
  if (rocket == 0) return 0;
  rex::Memory& m = *ctx.memory;
  // This is the arrow's half of a two-way link; LaunchRocket writes the other half into the
  // rocket's arrow field. Offset 68 below is the rocket's position.
  m.Write<uint32_t>(arrow, rocket);
  for (uint32_t i = 0; i < 3; ++i) m.Write<float>(arrow + 12 + 4 * i, m.Read<float>(rocket + 68 + 4 * i));
  m.Write<int32_t>(arrow + 24, -1);
  const auto* game = m.View<core::Game>(image::Read(image::kGame));
  m.Write<float>(arrow + 28, float(game->arrowScale) * K(m, image::kArrowSizeFactor));
  return 1;
}

// Whole cycles are turned back into time and subtracted before scaling. With k = 2 and d = 1.75,
// kd is 3.5, n is 3 and back is 1.5, which leaves 2 x 0.25 = 0.5. The rate must not be zero,
// because k is a divisor.
float CyclePhase(rex::PPCContext& ctx, float t, float t0, float rate) {
  const float d = t - t0;
  const float k = image::Read(*ctx.memory, image::kCycleRateScale) * rate;
  const float kd = k * d;
  // A negative count read back unsigned gives no meaningful phase.
  if (!(kd >= 0.0f)) return 0.0f;
  const uint32_t n = uint32_t(rex::SaturateToInt32(kd));
  const float back = float(n) / k;
  return k * (d - back);
}

void RegisterFlyingRocket(rex::FunctionTable& table) {
  RegisterRocketFlight(table);
  RegisterRocketPool(table);
  RegisterTrailSprites(table);
}

}  // namespace zt::guest::fireworks
