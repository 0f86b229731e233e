#pragma once
// The actions that hit judging hands on: the speed change, the hit sounds
// (grade round-robins, the option's three random extras, the effect kind's
// alternating pair), the zoom target, the camera shake level, and the
// option timer's step of a miss.
#include <cstdint>

#include "runtime/rex/ppc/context.h"

namespace zt::guest::gameplay {

void ApplySpeedAction(rex::PPCContext& ctx, uint32_t node, uint32_t caught, uint32_t player, float accuracy);
void PlayHitSoundAction(rex::PPCContext& ctx, uint32_t node, uint32_t player, float accuracy);
void ApplyZoomAction(rex::PPCContext& ctx, uint32_t node);
void ApplyLevelAction(rex::PPCContext& ctx, uint32_t node, float level, float second);
void AddMeterStep(rex::PPCContext& ctx, uint32_t slot);

}  // namespace zt::guest::gameplay
