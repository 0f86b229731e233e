#pragma once
// The game's short sounds: a cue of a sound-table entry with the shared
// volume range rule, and the script's slot sounds.
#include <cstdint>

#include "runtime/rex/ppc/context.h"

namespace zt::guest::gameplay {

// Stores `volume` as the cue's volume when it lies in the accepted range;
// otherwise reports it and leaves the cue's volume.
void ApplyCueVolume(rex::PPCContext& ctx, uint32_t cue, float volume);

uint32_t PlayGameSound(rex::PPCContext& ctx, uint32_t game, uint32_t sound, float volume, uint32_t a, uint32_t b,
                       uint32_t c);
uint32_t PlayGameSoundB(rex::PPCContext& ctx, uint32_t game, uint32_t sound, float volume, uint32_t a, uint32_t b,
                        uint32_t c);
uint32_t PlayScriptSound(rex::PPCContext& ctx, uint32_t game);
uint32_t PlayProfileSound(rex::PPCContext& ctx, uint32_t game);
void PlayRoundRobinSoundForScript(rex::PPCContext& ctx, uint32_t game);

}  // namespace zt::guest::gameplay
