#pragma once
// The players' slots during a song: the play reset of the set-up record
// (ResetPlayerSlots, declared with the gameplay's services), the clearing
// of the scores and judging statistics, the per-frame meter step with its
// sounds, and the end of a slot's option mode with its bonus.
#include <cstdint>

#include "runtime/rex/ppc/context.h"

namespace zt::guest::gameplay {

void ResetPlayStats(rex::PPCContext& ctx, uint32_t setup);
// The meter step of one slot: 1 when the meter fell below a level line in
// this frame, -1 when it rose past one, else 0.
int32_t UpdatePlayerSounds(rex::PPCContext& ctx, uint32_t slot, float step);
void EndPlayerOption(rex::PPCContext& ctx, uint32_t slot);

}  // namespace zt::guest::gameplay
