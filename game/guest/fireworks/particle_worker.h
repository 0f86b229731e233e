#pragma once
// The particle worker and the four spark jobs, chained with the frame tick
// and the render chain by the twelve game events. Every wait is without a
// time-out: each event has one setter and one waiter, and each set is
// matched by exactly one wait. The jobs run twice a frame: the vertices
// before the hand-over to the renderer, and with enough sparks their shares
// of the update's block pass after it (the worker alone steps fewer).
#include <cstdint>

#include "runtime/rex/ppc/context.h"

namespace zt::guest::fireworks {

// The slices of the running spark number (every index once) and each job's
// hardware thread. The jobs themselves write one quarter each
// (SparkJobVertices), which gives the same buffer.
struct SparkJobSlice {
  int32_t first;
  int32_t stride;
  int32_t processor;
};
inline constexpr SparkJobSlice kSparkJobSlices[4] = {{1, 3, 1}, {0, 6, 2}, {3, 6, 3}, {2, 3, 5}};
inline constexpr int32_t kWorkerProcessor = 1;
// Below this many sparks to step the worker steps them itself: their
// update (about 0.1 ms on one core) is then not much more than what waking
// the four jobs again costs on a busy machine.
inline constexpr int64_t kSharedBlockPassSparks = 16384;

// The worker's body: never returns.
[[noreturn]] void ParticleWorkerMain(rex::PPCContext& ctx, uint32_t game);
// Runs RunNextParticleCommand on the ring until it is empty.
void DrainParticleCommands(rex::PPCContext& ctx, uint32_t ring);
// One spark job's body: never returns.
[[noreturn]] void SparkJobMain(rex::PPCContext& ctx, uint32_t job);

}  // namespace zt::guest::fireworks
