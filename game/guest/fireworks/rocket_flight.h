#pragma once
// The per-frame callbacks of a rocket in flight (the point size pulsed with
// the beat, trail particles shed into the random-sprite list, the odd glint
// queued in the scene) and the small helpers they and the bursts share: a
// random unit vector from the C runtime's rand, the take of a 48-byte record
// list, the four-lane sine and cosine and the class levels by colour index.
#include <cstdint>

#include "game/guest/scene/math.h"
#include "runtime/rex/ppc/context.h"

namespace rex {
class FunctionTable;
class Memory;
}

namespace zt::guest::fireworks {

// A direction drawn evenly from the unit ball (rejection sampling with the
// C runtime's rand) and scaled to length one. A point of zero length has
// no direction and is drawn again.
scene::Vec3 RandomConeVector(rex::PPCContext& ctx);
// The same, written as three floats at `out`.
void RandomConeVector(rex::PPCContext& ctx, uint32_t out);

// The next 48-byte record of a record list {array +0, used +12, capacity
// +20}, or 0 (nothing changed) when the list is full.
uint32_t PoolTake48(rex::PPCContext& ctx, uint32_t list);

// The flight callbacks, called by the rocket pool as (rocket, frame time).
void RocketFlightStraight(rex::PPCContext& ctx, uint32_t rocket, float step);
void RocketFlightCurved(rex::PPCContext& ctx, uint32_t rocket, float step);

// Sine and cosine of four angles: each reduced to [-pi, pi] by the nearest
// whole turn, then the game's series; four floats to each address.
struct SinCos4 {
  scene::Vec4 sin, cos;
};
SinCos4 BurstSinCos(const rex::Memory& memory, const scene::Vec4& angles);
void BurstSinCos(rex::PPCContext& ctx, uint32_t sin_out, uint32_t cos_out, uint32_t angles);

// The class level of a colour index (the birth level of the class pairs).
float ColourIndexFloat(rex::PPCContext& ctx, uint32_t index);

void RegisterRocketFlight(rex::FunctionTable& table);

}  // namespace zt::guest::fireworks
