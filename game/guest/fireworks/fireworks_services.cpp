/*
 * Connects the fireworks code to the function table, so that callers who know a function only by
 * its address reach the implementation. RegisterFireworksServices enters a first group one by one,
 * then lets the spark shapes, burst dispatch, tint effects and flying rocket add their own. The
 * small functions above it keep no state and hand their arguments on to the code that does the
 * work. The rotation matrix is the exception: it is computed here, from three angles by way of a
 * quaternion.
 */
#include "game/guest/fireworks/fireworks_services.h"

#include "game/guest/core/guest_call.h"
#include "game/guest/fireworks/burst_dispatch.h"
#include "game/guest/fireworks/firework_settings.h"
#include "game/guest/fireworks/flying_rocket.h"
#include "game/guest/fireworks/rocket_flight.h"
#include "game/guest/fireworks/spark_draw.h"
#include "game/guest/fireworks/spark_engine.h"
#include "game/guest/fireworks/spark_records.h"
#include "game/guest/fireworks/spark_shapes.h"
#include "game/guest/fireworks/tint_effects.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/function_table.h"

namespace zt::guest::fireworks {

void FireworkSettingsBuild(rex::PPCContext& ctx, uint32_t record, uint32_t name) {
  BuildFireworkSettings(ctx, record, name);
}

namespace {

// The rotation matrix of the first three lanes of `angles`, written to the
// 64 bytes at `out`.
void RotationMatrixFromEuler(const rex::Memory& m, uint32_t out, const scene::Vec4& angles) {
  // A quaternion is built from half the rotation angle, hence the halving. The fourth lane only
  // fills up the four-lane sine and cosine, and its results are not used.
  constexpr float half = 0.5f;
  const SinCos4 sc = BurstSinCos(m, scene::Vec4{{half * angles[0], half * angles[1], half * angles[2], 0.0f}});
  const float s[3] = {sc.sin[0], sc.sin[1], sc.sin[2]};
  const float c[3] = {sc.cos[0], sc.cos[1], sc.cos[2]};
  // These products compose roll, then pitch, then yaw for row vectors, so a changed sign changes
  // the rotation order. With a3 at 90 degrees and the others 0, s[2] and c[2] are about 0.707,
  // which makes z and w 0.707 and x and y 0. The first row becomes (0, 1, 0): the x axis turns
  // onto y.
  const float x = s[0] * c[1] * c[2] + c[0] * s[1] * s[2];
  const float y = c[0] * s[1] * c[2] - s[0] * c[1] * s[2];
  const float z = c[0] * c[1] * s[2] - s[0] * s[1] * c[2];
  const float w = c[0] * c[1] * c[2] + s[0] * s[1] * s[2];
  const float rows[4][4] = {
      {1.0f - 2.0f * (y * y + z * z), 2.0f * (x * y + w * z), 2.0f * (x * z - w * y), 0.0f},
      {2.0f * (x * y - w * z), 1.0f - 2.0f * (x * x + z * z), 2.0f * (y * z + w * x), 0.0f},
      {2.0f * (x * z + w * y), 2.0f * (y * z - w * x), 1.0f - 2.0f * (x * x + y * y), 0.0f},
      {0.0f, 0.0f, 0.0f, 1.0f},
  };
  Matrix4* out_matrix = m.View<Matrix4>(out);
  for (int r = 0; r < 4; ++r) {
    for (int col = 0; col < 4; ++col) out_matrix->m[r][col] = rows[r][col];
  }
}

}  // namespace

void BurstRotationMatrix(rex::PPCContext& ctx, uint32_t out, float a1, float a2, float a3) {
  RotationMatrixFromEuler(*ctx.memory, out, scene::Vec4{{a1, a2, a3, 0.0f}});
}

// The button goes on as unsigned, so a negative value becomes a very large one and LaunchRocket
// gives it the last colour of its table.
void SpawnFlyingRocket(rex::PPCContext& ctx, uint32_t start, uint32_t target, int32_t button, uint32_t mask,
                       uint32_t rocket, uint32_t unlock, float duration, float life) {
  LaunchRocket(ctx, start, target, uint32_t(button), mask, rocket, unlock, duration, life);
}
void StepCountdownSlots(rex::PPCContext& ctx) { StepTintCountdowns(ctx); }

void RegisterFireworksServices(rex::FunctionTable& table) {
  RegisterEntry<&SpawnFlyingRocket>(table, image::kSpawnFlyingRocketEntry);
  RegisterEntry<&StepCountdownSlots>(table, image::kStepCountdownSlotsEntry);
  RegisterEntry<&ParticleSystemInit>(table, image::kParticleSystemInitEntry);
  RegisterEntry<&ParticleWorkerEntry>(table, image::kParticleWorkerEntry);
  RegisterEntry<&SparkWorkerThread0>(table, image::kSparkWorkerThread0Entry);
  RegisterEntry<&SparkWorkerThread1>(table, image::kSparkWorkerThread1Entry);
  RegisterEntry<&SparkWorkerThread2>(table, image::kSparkWorkerThread2Entry);
  RegisterEntry<&SparkWorkerThread3>(table, image::kSparkWorkerThread3Entry);
  RegisterEntry<&CommandRingPush>(table, image::kCommandRingPushEntry);
  RegisterEntry<&FireworkSettingsBuild>(table, image::kFireworkSettingsBuildEntry);
  RegisterEntry<&SparkEmitA>(table, image::kSparkEmitA);
  RegisterEntry<&SparkEmitB>(table, image::kSparkEmitB);
  RegisterEntry<&BurstRotationMatrix>(table, image::kBurstRotationMatrix);
  RegisterEntry<&DrawSparkBuffers>(table, image::kDrawSparkBuffersEntry);
  // RegisterFlyingRocket also enters the flight callbacks, whose addresses LaunchRocket stores in
  // its rockets, so the table has to be filled before a rocket flies.
  RegisterSparkShapes(table);
  RegisterBurstDispatch(table);
  RegisterTintEffects(table);
  RegisterFlyingRocket(table);
}

}  // namespace zt::guest::fireworks
