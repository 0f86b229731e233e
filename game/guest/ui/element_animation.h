#pragma once
// An element's animation: its tracks (clocks that wrap, ping-pong or clamp)
// advance by the frame step, and each frame its transform and animated
// fields are rebuilt by applying its transform steps in order.
#include <cstdint>

#include "runtime/rex/ppc/context.h"

namespace zt::guest::ui {

// Advances the track at `track` by the frame timer's step.
void StepElementAnimation(rex::PPCContext& ctx, uint32_t track);
// Identity matrices, then every step in order; each step's report is ORed
// into the change mask. A step naming a track the element does not have
// (index 4 or more, or not below the track count) is skipped.
void UpdateElementTransform(rex::PPCContext& ctx, uint32_t element, int32_t phase);
// Applies one step at track value `t` to the element whose +4 block is at
// `block`; gives the change bits it touched (1 geometry, 4 colours, 8
// texture coordinates, 0 when it did nothing).
uint8_t ComputeElementTransform(rex::PPCContext& ctx, uint32_t step, int32_t phase, uint32_t block, float t);
// Whether the step applies in `phase` (0 entering, 1 running, 2 leaving)
// and the players' situation.
bool StepConditionMet(rex::PPCContext& ctx, uint32_t step, int32_t phase);
// The step's start-to-end colour blend at progress `p`, into the colour
// word at `word`.
void BlendColourWord(rex::PPCContext& ctx, uint32_t step, uint32_t word, float p);

}  // namespace zt::guest::ui
