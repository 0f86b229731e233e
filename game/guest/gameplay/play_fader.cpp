/*
 * Sets the volumes of five looping sounds from one moving position and steps through four short
 * sounds. InitPlayFaderBlock must come first, since it writes the curves and zeroes the cue slots
 * that the other functions test; InitPlaySounds then starts the loops. After that, each
 * UpdateTimers call moves the level, the target and the position and sends new volumes to the cues
 * through ApplyLoopVolume.
 */
#include "game/guest/gameplay/play_fader.h"

#include <cmath>

#include "game/guest/core/guest_call.h"
#include "game/guest/core/progress.h"
#include "game/guest/gameplay/game_sounds.h"
#include "game/guest/gameplay/play_records.h"
#include "game/guest/sound/sound_services.h"

namespace zt::guest::gameplay {
namespace {

PlayFader* View(rex::PPCContext& ctx, uint32_t fader) { return ctx.memory->View<PlayFader>(fader); }

constexpr uint32_t kLoopCount = 5;
// The loops take sounds 52 to 56 and the round-robin 57 to 60, so a change to kLoopCount would run
// one range into the other.
constexpr uint32_t kFirstLoopSound = 52;
constexpr uint32_t kFirstRoundRobinSound = 57;

// The volume of loop i at the fader's position, in the product order of
// the caller; a loop without a cue has nothing to set.
void ApplyLoopVolume(rex::PPCContext& ctx, uint32_t fader, uint32_t i, bool init_order) {
  const rex::Memory& m = *ctx.memory;
  const uint32_t cue = View(ctx, fader)->cue[i];
  if (cue == 0) return;
  // Each loop owns four floats of keys and four of values, hence the stride of 16 bytes.
  const float c = EvaluateLinearCurve(ctx, View(ctx, fader)->position, fader + offsetof(PlayFader, keys) + 16 * i,
                                      fader + offsetof(PlayFader, values) + 16 * i, View(ctx, fader)->count[i]);
  const float effect = image::Read(m, image::kEffectVolume);
  const float profile = ProfileVolume(m);
  const float level = View(ctx, fader)->level;
  // Float products round after every step, so the two orders can differ in the last bit; merging
  // them would change one caller's results.
  const float volume = init_order ? ((profile * c) * level) * effect : ((profile * c) * effect) * level;
  ApplyCueVolume(ctx, cue, volume);
}

}  // namespace

// The fill also wipes the cue addresses, so cues that are to be released must go through
// ReleaseFaderCues before this.
void InitPlayFaderBlock(rex::PPCContext& ctx, uint32_t fader) {
  const rex::Memory& m = *ctx.memory;
  m.Fill(fader, 0, sizeof(PlayFader));
  PlayFader* f = View(ctx, fader);
  const float half = image::Read(m, image::kPlayHalf);
  const float rest = Rest(m);
  const float one = One(m);
  f->position = half;
  f->target = half;
  f->value4 = image::Read(m, image::kFaderInitA);
  f->value8 = image::Read(m, image::kFaderInitB);
  f->level = rest;
  const float k08b0 = image::Read(m, image::kPlayK08B0);
  const float k08ac = image::Read(m, image::kPlayK08AC);
  struct Curve {
    int32_t count;
    float keys[4];
    float values[4];
  };
  // Keys must ascend within a curve, because EvaluateLinearCurve searches them upward. The fourth
  // curve climbs, holds its level between the two middle keys and falls back; the last has equal
  // values at both ends and so ignores the position.
  const Curve curves[kLoopCount] = {
      {2, {image::Read(m, image::kPlayK08B8), image::Read(m, image::kPlayK08B4)}, {rest, one}},
      {2, {image::Read(m, image::kPlayK085C), one}, {rest, one}},
      {2, {half, k08b0}, {rest, half}},
      {4,
       {rest, image::Read(m, image::kPlayK071C), image::Read(m, image::kFlashDecayFactor), one},
       {rest, k08ac, k08ac, rest}},
      {2, {rest, one}, {k08b0, k08b0}},
  };
  for (uint32_t i = 0; i < kLoopCount; ++i) {
    f->count[i] = curves[i].count;
    for (int32_t k = 0; k < curves[i].count; ++k) {
      f->keys[i][k] = curves[i].keys[k];
      f->values[i][k] = curves[i].values[k];
    }
  }
}

// The addresses stay in their slots, and InitPlaySounds relies on that to play the same cues
// again.
void ReleaseFaderCues(rex::PPCContext& ctx, uint32_t fader) {
  for (uint32_t i = 0; i < kLoopCount; ++i) {
    uint32_t cue = View(ctx, fader)->cue[i];
    if (cue != 0) CallEntry<&sound::SoundCueRelease>(ctx, image::kSoundCueReleaseEntry, cue);
  }
}

void InitPlaySounds(rex::PPCContext& ctx, uint32_t fader) {
  ReleaseFaderCues(ctx, fader);
  const float rest = Rest(*ctx.memory);
  for (uint32_t i = 0; i < kLoopCount; ++i) {
    uint32_t cue = View(ctx, fader)->cue[i];
    if (cue == 0) {
      // The new cue starts at the rest volume and gets its real one from ApplyLoopVolume just
      // below. If no cue comes back, the slot stays 0 and the next InitPlaySounds tries again.
      cue = PlayGameSoundB(ctx, image::Read(image::kGame), kFirstLoopSound + i, rest, 1, 0, 1);
      View(ctx, fader)->cue[i] = cue;
    } else {
      CallEntry<&sound::PlaySoundCue>(ctx, image::kPlaySoundCueEntry, cue, 1u, 0u, 1u, 0u, 1u);
    }
    ApplyLoopVolume(ctx, fader, i, true);
  }
}

// Both values are set together: with the position alone reset, UpdateTimers would pull it back
// towards the old target.
void ResetFader(rex::PPCContext& ctx, uint32_t fader) {
  const float half = image::Read(*ctx.memory, image::kPlayHalf);
  View(ctx, fader)->position = half;
  View(ctx, fader)->target = half;
}

// The cues are not touched here; their volumes follow at the next UpdateTimers.
void ClearPlayFader(rex::PPCContext& ctx, uint32_t fader) {
  ResetFader(ctx, fader);
  View(ctx, fader)->level = Rest(*ctx.memory);
  View(ctx, fader)->roundRobin = 0;
}

void UpdateTimers(rex::PPCContext& ctx, uint32_t fader, float step) {
  const rex::Memory& m = *ctx.memory;
  const float one = One(m);
  PlayFader* f = View(ctx, fader);
  const float level = f->level;
  // The distance to one shrinks by a fixed factor per call, whatever the step: with a factor of
  // 0.9 the level goes 0, 0.1, 0.19.
  if (level != one) f->level = one - (one - level) * image::Read(m, image::kFaderLevelFraction);
  const float rest = Rest(m);
  // Written as a negation so that a NaN step is replaced too, not just a negative one.
  if (!(step >= rest)) step = rest;
  const core::GameSetup* setup = SetupView(m);
  // In these states the given step is replaced by the length of one display frame, so the fader
  // goes on settling.
  if (setup->pauseState != 0 || setup->playState == 2) step = one / m.Read<float>(image::Read(image::kRefreshRate));
  // A power of the step makes the result independent of the frame rate: two steps of 0.5 keep the
  // same share as one step of 1. With a base of 0.25, a step of 0.5 and a rest point of 0.5, a
  // target of 0.9 relaxes to 0.7.
  const float a = float(std::pow(ReadDouble(m, image::kFaderRelaxBase), double(step)));
  const float half = image::Read(m, image::kPlayHalf);
  f = View(ctx, fader);
  f->target = (one - a) * half + a * float(f->target);
  const float b = float(std::pow(ReadDouble(m, image::kFaderFollowBase), double(step)));
  // Uses the target just relaxed above, so swapping the two would make the position lag one call
  // further behind.
  f->position = (one - b) * float(f->target) + b * float(f->position);
  for (uint32_t i = 0; i < kLoopCount; ++i) ApplyLoopVolume(ctx, fader, i, false);
}

// Needs ascending keys and a count of at least 1. Outside the keys the end values hold, and a NaN
// x gives the first value.
float EvaluateLinearCurve(rex::PPCContext& ctx, float x, uint32_t keys, uint32_t values, int32_t count) {
  const rex::Memory& m = *ctx.memory;
  auto k = [&](int32_t i) { return m.Read<float>(keys + 4 * uint32_t(i)); };
  auto v = [&](int32_t i) { return m.Read<float>(values + 4 * uint32_t(i)); };
  if (!(x > k(0))) return v(0);
  if (x >= k(count - 1)) return v(count - 1);
  // Finds the segment holding x. For keys 0, 0.2, 0.8, 1 and x = 0.9 it stops at i = 2, the
  // fraction is 0.5, and values of 0.6 and 0 give 0.3.
  int32_t i = 0;
  while (i < count - 2 && !(k(i + 1) >= x)) ++i;
  const float fraction = (x - k(i)) / (k(i + 1) - k(i));
  return std::fma(fraction, v(i + 1) - v(i), v(i));
}

// The counter steps before the sound plays, so after a clear to 0 the order is 58, 59, 60, 57.
void PlayRoundRobinSound(rex::PPCContext& ctx, uint32_t fader, float volume) {
  const rex::Memory& m = *ctx.memory;
  const int32_t next = (int32_t(View(ctx, fader)->roundRobin) + 1) % 4;
  View(ctx, fader)->roundRobin = next;
  const float factor = image::Read(m, image::kEffectVolume) * ProfileVolume(m);
  PlayGameSound(ctx, image::Read(image::kGame), kFirstRoundRobinSound + uint32_t(next), volume * factor, 1, 1, 1);
}

uint32_t PlayerPlayRecord(rex::PPCContext&, uint32_t, int32_t index) {
  return core::ProgressRecordOfPlayer(uint32_t(index));
}

}  // namespace zt::guest::gameplay
