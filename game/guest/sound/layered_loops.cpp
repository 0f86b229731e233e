/*
 * Keeps ten cues sounding and moves their volumes toward targets set by one selected index. All
 * state sits in a LayeredLoops record in guest memory, which the functions reach by its guest
 * address. Select and the automatic pick change just the index; Update then turns it into targets,
 * levels and cue volumes, one step per call. Start and Update both write volumes through
 * ApplyLoopVolume. Init has to run before Start, because Start takes a nonzero cue entry for a cue
 * that can be played again.
 */
#include "game/guest/sound/layered_loops.h"

#include <cmath>

#include "game/guest/core/game.h"
#include "game/guest/core/globals.h"
#include "game/guest/core/guest_call.h"
#include "game/guest/core/progress.h"
#include "game/guest/gameplay/game_sounds.h"
#include "game/guest/image_data.h"
#include "game/guest/sound/sound_cues.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/call.h"
#include "runtime/rex/ppc/convert.h"
#include "runtime/rex/ppc/function_table.h"

namespace zt::guest::sound {
namespace {

constexpr uint32_t kRecordFlag = 1, kNotPausable = 0;

// Serves as the cleared value of clock, timer and levels, and as the target of the loops that are
// neither selected nor next to it.
float Neutral(const rex::Memory& m) { return image::Read(m, image::kClearedFieldFloat); }
float Unit(const rex::Memory& m) { return image::Read(m, image::kMusicStreamResetVolume); }

// The current user's loop volume factor: the float at +16 of the progress
// record that the profile jobs name as current.
float UserLoopFactor(const rex::Memory& m) {
  const uint32_t jobs = image::Read(image::kProfileJobs);
  const uint32_t user = m.Read<uint32_t>(jobs + uint32_t(offsetof(core::ProfileJobs, currentPlayer)));
  return m.Read<float>(core::ProgressRecordAddress(user) + 16);
}

// The loop volume rule: a value passes when it is above the neutral value
// or else below MusicVoiceRecordValue; otherwise the cue keeps its volume.
void ApplyLoopVolume(rex::PPCContext& ctx, uint32_t loops, uint32_t i) {
  rex::Memory& m = *ctx.memory;
  const LayeredLoops* l = m.View<LayeredLoops>(loops);
  // The address is used without a test here: Start fills an empty entry before calling, and Update
  // skips zero entries.
  const uint32_t cue = l->cues[i];
  const float option = m.Read<float>(image::Read(image::kLoopVolumeOption));
  const float v = option * (UserLoopFactor(m) * float(l->levels[i]));
  // A product that is not a number fails both comparisons, so it ends in the debug line and never
  // reaches the cue.
  if (v > Neutral(m) || v < image::Read(m, image::kPlayK06EC)) {
    m.View<SoundCue>(cue)->volume = v;
  } else {
    core::DebugPrint(ctx, image::kDebugLoopVolume);
  }
}

// A new loop other than `old`: the game's random step until the pick
// differs, at most kLoopPickDraws draws, then the next loop. A pick
// outside 0..9 is clamped.
int32_t PickLoop(rex::PPCContext& ctx, int32_t old) {
  rex::Memory& m = *ctx.memory;
  const float scale = image::Read(m, image::kLoopPickScale);
  for (uint32_t draw = 0; draw < kLoopPickDraws; ++draw) {
    // The step is one atomic update of the seed shared through the game's global, and it wraps
    // modulo 2^32: a stored 0 becomes 2964338731.
    const uint32_t seed =
        m.AtomicUpdate32(image::Read(image::kGameRandomSeed), [](uint32_t x) { return (x + 99923u) * 72649u; });
    int32_t pick = rex::SaturateToInt32(double(float(float(seed) * scale)));
    // Clamping comes before the comparison with old, so an out-of-range draw is compared as the
    // loop it would really select.
    if (pick < 0) pick = 0;
    if (pick > int32_t(kLoopCount) - 1) pick = int32_t(kLoopCount) - 1;
    if (pick != old) return pick;
  }
  // With old at 9 this gives 0, so the result differs from old even when all draws fail.
  return int32_t((uint32_t(old) + 1) % kLoopCount);
}

}  // namespace

void LayeredLoopsInit(rex::PPCContext& ctx, uint32_t loops) {
  rex::Memory& m = *ctx.memory;
  const float neutral = Neutral(m);
  LayeredLoops* l = m.View<LayeredLoops>(loops);
  // The first update adds the play clock less this value to the timer.
  l->lastClock = neutral;
  l->timer = neutral;
  l->mode = 0;
  for (uint32_t i = 0; i < kLoopCount; ++i) {
    l->cues[i] = 0;
    l->levels[i] = neutral;
    l->targets[i] = neutral;
  }
  l->selected = 0;
}

void LayeredLoopsStart(rex::PPCContext& ctx, uint32_t loops, uint32_t mode) {
  rex::Memory& m = *ctx.memory;
  m.View<LayeredLoops>(loops)->mode = int32_t(mode);
  for (uint32_t i = 0; i < kLoopCount; ++i) {
    const uint32_t cue = m.View<LayeredLoops>(loops)->cues[i];
    if (cue == 0) {
      // Loop i plays bank 66 + i, so i = 3 asks for bank 69. The returned cue is kept for later
      // starts.
      const uint32_t made = rex::Call<uint32_t>(ctx, image::Read(image::kPlayGameSoundBEntry), image::Read(image::kGame),
                                                kFirstLoopBank + i, Neutral(m), kRecordFlag, kNotPausable,
                                                uint32_t(kRouteMixB));
      m.View<LayeredLoops>(loops)->cues[i] = made;
    } else {
      // Stop leaves the cue entries in place, so a start after a stop comes here and plays the
      // same cues again.
      PlaySoundCue(ctx, cue, 1, 0, kRecordFlag, kNotPausable, uint32_t(kRouteMixB));
    }
    ApplyLoopVolume(ctx, loops, i);
  }
}

void LayeredLoopsStop(rex::PPCContext& ctx, uint32_t loops) {
  for (uint32_t i = 0; i < kLoopCount; ++i) {
    const uint32_t cue = ctx.memory->View<LayeredLoops>(loops)->cues[i];
    if (cue != 0) SoundCueRelease(ctx, cue);
  }
}

void LayeredLoopsSelect(rex::PPCContext& ctx, uint32_t loops, uint32_t n) {
  // A value of 23 selects 3, and 0xFFFFFFFF selects 5. Volumes follow at the next update that runs
  // the fade.
  ctx.memory->View<LayeredLoops>(loops)->selected = int32_t(n % kLoopCount);
}

void LayeredLoopsUpdate(rex::PPCContext& ctx, uint32_t loops) {
  rex::Memory& m = *ctx.memory;
  const float now = m.Read<float>(image::Read(image::kGame) + core::kGamePlayClock);
  {
    LayeredLoops* l = m.View<LayeredLoops>(loops);
    // Clock and timer advance before the mode test, so time spent in other modes also counts
    // toward the next automatic switch.
    const float dt = now - float(l->lastClock);
    l->lastClock = now;
    l->timer = float(l->timer) + dt;
  }
  const int32_t mode = m.View<LayeredLoops>(loops)->mode;
  if (mode != kLoopModeAutomatic && mode != kLoopModeScripted) return;
  if (mode == kLoopModeAutomatic && float(m.View<LayeredLoops>(loops)->timer) > image::Read(m, image::kLoopSwitchInterval)) {
    // The timer restarts from the neutral value, so time past the interval is not carried over.
    m.View<LayeredLoops>(loops)->timer = Neutral(m);
    const int32_t picked = PickLoop(ctx, m.View<LayeredLoops>(loops)->selected);
    m.View<LayeredLoops>(loops)->selected = picked;
  }
  const bool automatic = mode == kLoopModeAutomatic;
  const float neighbour =
      image::Read(m, automatic ? image::kLoopNeighbourLevelAuto : image::kLoopNeighbourLevelScripted);
  const float keep = image::Read(m, automatic ? image::kLoopFadeRetentionAuto : image::kLoopFadeRetentionScripted);
  const float take = Unit(m) - keep;
  for (uint32_t i = 0; i < kLoopCount; ++i) {
    LayeredLoops* l = m.View<LayeredLoops>(loops);
    const uint32_t s = uint32_t(l->selected) % kLoopCount;
    float target = Neutral(m);
    // The loops form a ring: s = 0 has neighbours 1 and 9. Adding 9 instead of subtracting 1 keeps
    // the unsigned index from going below zero.
    if (i == s) {
      target = Unit(m);
    } else if (i == (s + 1) % kLoopCount || i == (s + 9) % kLoopCount) {
      target = neighbour;
    }
    l->targets[i] = target;
    // The weights take and keep add up to Unit. With Unit 1 and a keep of 0.75, a level of 0
    // heading for 1 becomes 0.25, then 0.4375. The step ignores dt, so the fade's speed follows
    // the number of updates.
    l->levels[i] = std::fma(take, target, float(l->levels[i]) * keep);
    if (l->cues[i] != 0) ApplyLoopVolume(ctx, loops, i);
  }
}

void RegisterLayeredLoopFunctions(rex::FunctionTable& table) {
  RegisterEntry<&LayeredLoopsInit>(table, image::kLayeredLoopsInitEntry);
  RegisterEntry<&LayeredLoopsUpdate>(table, image::kLayeredLoopsUpdateEntry);
  RegisterEntry<&LayeredLoopsStart>(table, image::kLayeredLoopsStartEntry);
  RegisterEntry<&LayeredLoopsStop>(table, image::kLayeredLoopsStopEntry);
  RegisterEntry<&LayeredLoopsSelect>(table, image::kLayeredLoopsSelectEntry);
  // Start reaches PlayGameSoundB through this table entry, so it is registered along with the
  // loops' own functions.
  table.Register(image::Read(image::kPlayGameSoundBEntry), &rex::Thunk<&gameplay::PlayGameSoundB>);
}

}  // namespace zt::guest::sound
