#pragma once
// The mode changes of play: entering a song (EnterPlay, in
// gameplay_services.h) and undoing its set-up for the front end
// (PrepareSongMusic), with the particles' time scale of the level.
#include <cstdint>

#include "runtime/rex/ppc/context.h"

namespace zt::guest::gameplay {

// Offsets that entering play writes.
inline constexpr uint32_t kOptionsChartless = 16;
inline constexpr uint32_t kOptionsByte124 = 124;
inline constexpr uint32_t kSceneStateClock = 5688;
inline constexpr uint32_t kSceneStateRestart = 5685;
inline constexpr uint32_t kObjectSpritesClock = 4;
inline constexpr uint32_t kObjectSpritesWordA = 28;
inline constexpr uint32_t kObjectSpritesWordB = 52;

// One in a one-player game; else the level's float (one outside 0..2).
float TwoPlayerLevelFloat(rex::PPCContext& ctx);

}  // namespace zt::guest::gameplay
