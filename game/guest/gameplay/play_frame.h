#pragma once
// The per-frame step of the play list.
#include <cstdint>

#include "runtime/rex/ppc/context.h"

namespace zt::guest::gameplay {

// Reached through the table at the game's known address: the holder in r3,
// the frame's song time in f1.
void UpdatePlayFrame(rex::PPCContext& ctx, uint32_t holder, float song_time);

}  // namespace zt::guest::gameplay
