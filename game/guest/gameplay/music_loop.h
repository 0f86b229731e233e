#pragma once
// The music loop's points in seconds and the speed factor of a player slot.
#include <cstdint>

#include "runtime/rex/ppc/context.h"

namespace zt::guest::gameplay {

float MusicLoopStartSeconds(rex::PPCContext& ctx, uint32_t stream);
float MusicLoopLengthSeconds(rex::PPCContext& ctx, uint32_t stream);
// The loop end in seconds (the rest value when the stream is not loaded).
float MusicLoopEndSeconds(rex::PPCContext& ctx, uint32_t stream);
float SpeedMultiplierValue(rex::PPCContext& ctx, uint32_t slot);

}  // namespace zt::guest::gameplay
