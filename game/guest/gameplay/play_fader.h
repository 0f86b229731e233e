#pragma once
// The play fader: one position chasing a relaxing target drives the
// volumes of five looping sounds through piecewise-linear curves; the
// block also steps a round-robin of four short sounds.
#include <cstdint>

#include "runtime/rex/ppc/context.h"

namespace zt::guest::gameplay {

void InitPlayFaderBlock(rex::PPCContext& ctx, uint32_t fader);
void InitPlaySounds(rex::PPCContext& ctx, uint32_t fader);
void ReleaseFaderCues(rex::PPCContext& ctx, uint32_t fader);
void ResetFader(rex::PPCContext& ctx, uint32_t fader);
// The working values back to their start: position and target at the
// rest position, the level at its start value, the round-robin at 0.
void ClearPlayFader(rex::PPCContext& ctx, uint32_t fader);
void UpdateTimers(rex::PPCContext& ctx, uint32_t fader, float step);
float EvaluateLinearCurve(rex::PPCContext& ctx, float x, uint32_t keys, uint32_t values, int32_t count);
void PlayRoundRobinSound(rex::PPCContext& ctx, uint32_t fader, float volume);
uint32_t PlayerPlayRecord(rex::PPCContext& ctx, uint32_t context, int32_t index);

}  // namespace zt::guest::gameplay
