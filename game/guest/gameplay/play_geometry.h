#pragma once
// Play's numeric helpers: a note's world point in its lane, the projection
// of a point through the camera, the beat pulse and the outro's pitch curve.
#include <cstdint>

#include "runtime/rex/ppc/context.h"

namespace zt::guest::gameplay {

// The world point of `lane` as the camera sees the song's paths at `time`;
// writes the camera-to-target distance into the game object too.
void NoteWorldPoint(rex::PPCContext& ctx, uint32_t out, uint32_t game, int32_t lane, uint32_t clamp, float time);
// The point through the current camera; `front` (0 or a byte's address)
// tells whether it lies in front.
void ProjectPoint(rex::PPCContext& ctx, uint32_t out, uint32_t game, uint32_t point, uint32_t front);
float BeatPulse(rex::PPCContext& ctx, float now, float offset, float start, float rate);
float PitchCurve(rex::PPCContext& ctx, float x);

}  // namespace zt::guest::gameplay
