/*
 * Plays the game's short sounds by filling a cue with a sound-table entry and a volume and passing
 * it to the sound system. Cues come from two places: ordinary sounds create a new one per call,
 * while the script and profile sounds reuse a cue kept in a slot of the game object. In both cases
 * the entry and volume must be in the cue before it is played.
 */
#include "game/guest/gameplay/game_sounds.h"

#include "game/guest/core/guest_call.h"
#include "game/guest/gameplay/play_fader.h"
#include "game/guest/gameplay/play_records.h"
#include "game/guest/sound/sound_services.h"

namespace zt::guest::gameplay {
namespace {

// The sound number indexes the table directly, with no range check, so callers must pass a number
// that the table holds.
uint32_t SoundEntry(const rex::Memory& m, uint32_t game, uint32_t sound) {
  return GameView(m, game)->soundBanks[sound];
}

// The entry is stored first, then the volume. If the volume is refused, the cue keeps the one it
// was created with and is still played by the callers.
uint32_t NewCue(rex::PPCContext& ctx, uint32_t game, uint32_t sound, float volume) {
  uint32_t cue = CallEntry<&sound::SoundCueCreate>(ctx, image::kSoundCueCreateEntry);
  ctx.memory->Write<uint32_t>(cue + kSoundCueEntry, SoundEntry(*ctx.memory, game, sound));
  ApplyCueVolume(ctx, cue, volume);
  return cue;
}

uint32_t PlayCue(rex::PPCContext& ctx, uint32_t cue, uint32_t p1, uint32_t p2, uint32_t p3, uint32_t p4, uint32_t p5) {
  return CallEntry<&sound::PlaySoundCue>(ctx, image::kPlaySoundCueEntry, cue, p1, p2, p3, p4, p5);
}

// The cue of a reusable slot of the game object, made on first use.
uint32_t SlotCue(rex::PPCContext& ctx, uint32_t game, uint32_t slot) {
  rex::be<uint32_t>& word = GameView(*ctx.memory, game)->soundWords[slot];
  // Zero means the slot has no cue yet. A new cue is stored in the slot, so later calls get the
  // same one back with the entry and volume of its last use.
  if (word == 0) {
    uint32_t cue = CallEntry<&sound::SoundCueCreate>(ctx, image::kSoundCueCreateEntry);
    GameView(*ctx.memory, game)->soundWords[slot] = cue;
  }
  return GameView(*ctx.memory, game)->soundWords[slot];
}

}  // namespace

void ApplyCueVolume(rex::PPCContext& ctx, uint32_t cue, float volume) {
  const rex::Memory& m = *ctx.memory;
  if (volume > Rest(m) || volume < image::Read(m, image::kPlayK06EC)) {
    m.Write<float>(cue + kSoundCueVolume, volume);
  } else {
    DebugText(ctx, image::kVolumeRangeText);
  }
}

// The result is what the play call returns, not the cue's address, which PlayGameSoundB returns
// instead.
uint32_t PlayGameSound(rex::PPCContext& ctx, uint32_t game, uint32_t sound, float volume, uint32_t a, uint32_t b,
                       uint32_t c) {
  uint32_t cue = NewCue(ctx, game, sound, volume);
  return PlayCue(ctx, cue, 0, 1, a, b, c);
}

// The first two play arguments are 1 and 0, the reverse of PlayGameSound. The caller gets the cue
// itself and can go on using it.
uint32_t PlayGameSoundB(rex::PPCContext& ctx, uint32_t game, uint32_t sound, float volume, uint32_t a, uint32_t b,
                        uint32_t c) {
  uint32_t cue = NewCue(ctx, game, sound, volume);
  PlayCue(ctx, cue, 1, 0, a, b, c);
  return cue;
}

uint32_t PlayScriptSound(rex::PPCContext& ctx, uint32_t game) {
  const rex::Memory& m = *ctx.memory;
  uint32_t cue = SlotCue(ctx, game, 1);
  const int32_t rating = m.Read<int32_t>(SetupAddress() + kSetupRating);
  // The entry is written on each call because the slot's cue is reused and the rating may have
  // changed: a rating of 4 picks sound 83, one of 5 picks 82.
  m.Write<uint32_t>(cue + kSoundCueEntry, SoundEntry(m, game, rating < 5 ? 83 : 82));
  ApplyCueVolume(ctx, cue, image::Read(m, image::kEffectVolume) * ProfileVolume(m));
  PlayCue(ctx, cue, 0, 0, 1, 0, 1);
  return cue;
}

uint32_t PlayProfileSound(rex::PPCContext& ctx, uint32_t game) {
  const rex::Memory& m = *ctx.memory;
  uint32_t cue = SlotCue(ctx, game, 0);
  m.Write<uint32_t>(cue + kSoundCueEntry, SoundEntry(m, game, 65));
  // This sound follows the profile's volume alone, without the effect factor that PlayScriptSound
  // multiplies in.
  ApplyCueVolume(ctx, cue, ProfileVolume(m));
  PlayCue(ctx, cue, 0, 0, 1, 1, 1);
  return cue;
}

void PlayRoundRobinSoundForScript(rex::PPCContext& ctx, uint32_t game) {
  PlayRoundRobinSound(ctx, game + offsetof(core::Game, timers), One(*ctx.memory));
}

}  // namespace zt::guest::gameplay
