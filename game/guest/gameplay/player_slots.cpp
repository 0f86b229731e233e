/*
 * Clears the play state for a song, then steps a slot's meter and turns its crossings into sounds.
 * ResetPlayerSlots clears the shared set-up record, partly through ResetPlayStats, and resets both
 * slots through the call table. UpdatePlayerSounds compares the clamped speedValue with
 * previousSpeedValue, so a one-shot sound marks a crossing and does not repeat while the level
 * holds. When the option time runs out it hands over to EndPlayerOption, which rewrites speedValue
 * and adds the bonus to the player's score.
 */
#include "game/guest/gameplay/player_slots.h"

#include "game/guest/core/game_setup.h"
#include "game/guest/core/guest_call.h"
#include "game/guest/gameplay/game_sounds.h"
#include "game/guest/gameplay/gameplay_services.h"
#include "game/guest/gameplay/play_records.h"
#include "game/guest/sound/sound_services.h"
#include "runtime/rex/ppc/convert.h"

namespace zt::guest::gameplay {
namespace {

using core::GameSetup;
using core::PlayerSlot;

constexpr uint32_t kCueVoice = 0;
constexpr uint32_t kCuePitch = 132;

// The slot keeps a cue's address after ReleaseCue, so a non-zero address is not enough; the cue's
// voice word must be non-zero too.
bool CueLive(const rex::Memory& m, uint32_t cue) { return cue != 0 && m.Read<uint32_t>(cue + kCueVoice) != 0; }

void RestartCue(rex::PPCContext& ctx, uint32_t cue) {
  CallEntry<&sound::PlaySoundCue>(ctx, image::kPlaySoundCueEntry, cue, 1, 0, 0, 1, 0);
}

void ReleaseCue(rex::PPCContext& ctx, uint32_t cue) {
  CallEntry<&sound::SoundCueRelease>(ctx, image::kSoundCueReleaseEntry, cue);
}

void PlayMeterSound(rex::PPCContext& ctx, uint32_t sound) {
  PlayGameSound(ctx, image::Read(image::kGame), sound, ProfileVolume(*ctx.memory), 0, 1, 0);
}

uint32_t StartLoop(rex::PPCContext& ctx, uint32_t sound, float volume) {
  return PlayGameSoundB(ctx, image::Read(image::kGame), sound, volume, 0, 1, 0);
}

}  // namespace

void ResetPlayerSlots(rex::PPCContext& ctx, uint32_t setup) {
  const rex::Memory& m = *ctx.memory;
  const float rest = Rest(m);
  GameSetup* s = m.View<GameSetup>(setup);
  s->hitValues[0] = rest;
  s->hitValues[1] = rest;
  m.Write<int32_t>(setup + kSetupWinner, -1);
  s->hitSeen = 0;
  s->songEndSeen = 0;
  ResetPlayStats(ctx, setup);
  s = m.View<GameSetup>(setup);
  s->pauseState = 0;
  s->previousPauseState = 0;
  s->faderValue = image::Read(m, image::kPlayHalf);
  // One player gives 8 * 1 - 1 = 7, two players give 15.
  s->laneSteps = uint32_t(8 * int32_t(s->playerCount) - 1);
  for (uint32_t i = 0; i < 2; ++i) {
    // Both slots are reset whatever playerCount says, so a one-player song leaves no old state in
    // the second.
    CallEntry<&core::ResetPlayerSlot>(ctx, image::kResetPlayerSlotEntry,
                                      setup + offsetof(GameSetup, slots) + i * sizeof(PlayerSlot));
  }
  s = m.View<GameSetup>(setup);
  s->loopPass = 1;
  if (s->musicEffectOn != 0) {
    s->modeFlag = 1;
    m.Write<float>(setup + kSetupRampAccumulator, rest);
    s->pitch = s->startPitch;
  } else {
    s->pitch = rest;
    s->modeFlag = 0;
  }
  s->pendingAchievements = 0;
  m.Write<float>(setup + kSetupOutroTimer, One(m));
}

void ResetPlayStats(rex::PPCContext& ctx, uint32_t setup) {
  const rex::Memory& m = *ctx.memory;
  const float rest = Rest(m);
  GameSetup* s = m.View<GameSetup>(setup);
  s->scores[0] = 0;
  // In a two-player game of another variant the second score is left as it was.
  if (s->playerCount == 2 && (s->twoPlayerVariant == 0 || s->twoPlayerVariant == 1)) s->scores[1] = 0;
  s->hitTotal = 0;
  s->lowHitCount = 0;
  for (auto& c : s->hitCounts) c = 0;
  for (auto& c : s->playCounters) c = 0;
  s->hitValueSums[0] = rest;
  s->hitValueSums[1] = rest;
  s->runningAverage = rest;
  s->previousBest = 0;
}

int32_t UpdatePlayerSounds(rex::PPCContext& ctx, uint32_t slot, float step) {
  const rex::Memory& m = *ctx.memory;
  const uint32_t setup = SetupAddress();
  const float full = image::Read(m, image::kVariant3SpeedValue);
  PlayerSlot* s = m.View<PlayerSlot>(slot);
  float p = s->speedValue;
  if (p < Rest(m)) p = Rest(m);
  if (p > full) p = full;
  s->speedValue = p;
  const int32_t variant = SetupView(m)->singlePlayerVariant;
  // This variant pins the meter at full and leaves before the option timer, the sounds and the
  // update of previousSpeedValue.
  if (variant == 3) {
    s->speedValue = full;
    return 0;
  }
  if (s->option != 0) {
    s->optionValue = s->optionValue + step;
    // Reaching the limit exactly already ends the option, since only a value below it passes.
    if (!(s->optionValue < image::Read(m, image::kOptionTimeLimit))) {
      EndPlayerOption(ctx, slot);
      s = m.View<PlayerSlot>(slot);
      // EndPlayerOption has just set speedValue to the restart level, so the local copy must be
      // read again or the crossings below would be judged on the old level.
      p = s->speedValue;
    }
  }
  if (variant == 2) return 0;
  const float q = s->previousSpeedValue;
  const float user = ProfileVolume(m);

  if (p == full && q != full) {
    PlayMeterSound(ctx, 77);
    s = m.View<PlayerSlot>(slot);
    // For this loop soundTimer holds a volume factor, not a time: it starts here and is multiplied
    // by the decay on later calls.
    s->soundTimer = image::Read(m, image::kFullLoopStartVolume);
    if (s->cues[0] == 0) {
      const uint32_t cue = StartLoop(ctx, 78, user * float(m.View<PlayerSlot>(slot)->soundTimer));
      m.View<PlayerSlot>(slot)->cues[0] = cue;
    } else if (!CueLive(m, s->cues[0])) {
      RestartCue(ctx, s->cues[0]);
    }
  } else if (CueLive(m, s->cues[0])) {
    // The fade stands still while pauseState is non-zero, but the volume is still applied, so a
    // changed profile volume takes effect during a pause.
    if (SetupView(m)->pauseState == 0) s->soundTimer = s->soundTimer * image::Read(m, image::kFullLoopDecay);
    ApplyCueVolume(ctx, s->cues[0], user * float(s->soundTimer));
  }
  s = m.View<PlayerSlot>(slot);
  if (s->cues[0] != 0 && p < full && CueLive(m, s->cues[0])) ReleaseCue(ctx, s->cues[0]);

  const float danger = m.Read<float>(setup + kSetupDangerLine);
  s = m.View<PlayerSlot>(slot);
  // Only the downward crossing starts the loop. With a line of 0.3, a step from 0.35 to 0.25
  // starts it; the next step from 0.25 to 0.2 only refreshes the pitch.
  if (p < danger && q >= danger) {
    if (s->cues[1] == 0) {
      const uint32_t cue = StartLoop(ctx, 79, user);
      m.View<PlayerSlot>(slot)->cues[1] = cue;
    } else {
      RestartCue(ctx, s->cues[1]);
    }
  } else if (CueLive(m, s->cues[1])) {
    m.Write<float>(s->cues[1] + kCuePitch, m.Read<float>(setup + kSetupOutroTimer));
  }
  s = m.View<PlayerSlot>(slot);
  if (p >= danger && q < danger && s->cues[1] != 0) ReleaseCue(ctx, s->cues[1]);

  const float lines[] = {image::Read(m, image::kPlayK071C), image::Read(m, image::kFlashDecayFactor),
                         image::Read(m, image::kPlayK08B0)};
  int32_t result = 0;
  // The break allows one sound per call even when a large drop passes several lines. A fall needs
  // p < q and the rise below needs p > q, so the two loops cannot both fire in one call.
  for (float line : lines) {
    if (q >= line && p < line) {
      PlayMeterSound(ctx, 76);
      result = 1;
      break;
    }
  }
  for (float line : lines) {
    if (q < line && p >= line) {
      PlayMeterSound(ctx, 80);
      result = -1;
      break;
    }
  }
  // Stored only on this full path; the next call reads it as q.
  m.View<PlayerSlot>(slot)->previousSpeedValue = p;
  return result;
}

void EndPlayerOption(rex::PPCContext& ctx, uint32_t slot) {
  const rex::Memory& m = *ctx.memory;
  const uint32_t setup = SetupAddress();
  PlayerSlot* s = m.View<PlayerSlot>(slot);
  const uint32_t n = s->player;
  s->speedValue = image::Read(m, image::kMeterRestart);
  s->option = 0;
  GameSetup* g = SetupView(m);
  // Raises the B word to the A word if that is larger, so the bonus is paid on the larger of the
  // two.
  if (g->playerWordsA[n] > g->playerWordsB[n]) g->playerWordsB[n] = uint32_t(g->playerWordsA[n]);
  const uint32_t run = g->playerWordsB[n];
  // A run of zero gives no bonus and no event, though the closing sound still plays. A factor of
  // 50 and a run of 12 would add 600 to the 64-bit score.
  if (run != 0) {
    const int64_t factor = rex::SaturateToInt64(double(image::Read(m, image::kOptionBonusFactor)));
    const uint64_t bonus = uint64_t(factor) * uint64_t(run);
    const uint32_t score = core::SetupPairEntryAt(ctx, setup, n);
    m.Write<uint64_t>(score, m.Read<uint64_t>(score) + bonus);
    QueueEvent(ctx, image::kOptionEndedEvent, float(n), Rest(m));
  }
  PlayMeterSound(ctx, 84);
}

}  // namespace zt::guest::gameplay
