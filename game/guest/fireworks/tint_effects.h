#pragma once
// The sky tint: four countdown slots that bursts start and the play frame
// steps; a slot that runs out hands a colour of the burst colour table
// (mixed with a second running slot) to the renderer's tint transition.
#include <cstdint>

#include "runtime/rex/ppc/context.h"

namespace rex {
class FunctionTable;
}

namespace zt::guest::fireworks {

inline constexpr int32_t kTintIdle = -1;
inline constexpr uint32_t kTintEffectCount = 8;

// Steps the four slots once and applies at most one effect.
void StepTintCountdowns(rex::PPCContext& ctx);
// Applies tint effect 0..7; a higher number does nothing.
void ApplyTintEffect(rex::PPCContext& ctx, uint32_t effect);

void RegisterTintEffects(rex::FunctionTable& table);

}  // namespace zt::guest::fireworks
