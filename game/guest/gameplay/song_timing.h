#pragma once
// The song clocks of the game object, the loop-point tests and path
// positions of a song time, the pitch ramp, and the script's pause and
// resume of the music.
#include <cstdint>

#include "runtime/rex/ppc/context.h"

namespace zt::guest::gameplay {

// Reached through the table at the game's known address; answers the
// frame's time step.
float UpdateSongTiming(rex::PPCContext& ctx, uint32_t game);
uint32_t IsPastLoopPoint(rex::PPCContext& ctx, uint32_t game);
float TimeSinceLoopStart(rex::PPCContext& ctx, uint32_t game, float time);
void PathPositionAtSongTime(rex::PPCContext& ctx, uint32_t out, uint32_t game, float time, uint32_t clamp);
void SecondPathPositionAtSongTime(rex::PPCContext& ctx, uint32_t out, uint32_t game, float time, uint32_t clamp);
void UpdatePitchRamp(rex::PPCContext& ctx, uint32_t game, float step);
void PauseMusicAndSetState(rex::PPCContext& ctx, uint32_t game, uint32_t pause_word);
void ResumeMusicForScript(rex::PPCContext& ctx, uint32_t game, uint32_t force);

}  // namespace zt::guest::gameplay
