#pragma once
// What the game core uses of the fireworks and sparks: the particle
// system, the worker threads with their event protocol, the command ring
// and the firework settings records; and every fireworks function reached
// by address.
#include <cstdint>

#include "game/guest/image_data.h"
#include "runtime/rex/ppc/context.h"

namespace rex {
class FunctionTable;
}

namespace zt::guest::fireworks {

inline constexpr uint32_t kParticleSystemSize = 10384;
inline constexpr uint32_t kFireworkSettingsSize = 208;
inline constexpr uint32_t kFireworkSettingsCount = 18;

// Gives the system's address.
uint32_t ParticleSystemInit(rex::PPCContext& ctx, uint32_t system);
// Thread entries: the particle worker and the four spark jobs; each waits
// on its start event and answers with its done event, for ever (until the
// thread is asked to stop).
uint32_t ParticleWorkerEntry(rex::PPCContext& ctx, uint32_t parameter);
uint32_t SparkWorkerThread0(rex::PPCContext& ctx, uint32_t parameter);
uint32_t SparkWorkerThread1(rex::PPCContext& ctx, uint32_t parameter);
uint32_t SparkWorkerThread2(rex::PPCContext& ctx, uint32_t parameter);
uint32_t SparkWorkerThread3(rex::PPCContext& ctx, uint32_t parameter);
// Appends {tag, byte count, payload} to the ring; false when it is full.
uint32_t CommandRingPush(rex::PPCContext& ctx, uint32_t ring, uint32_t tag, uint32_t data, uint32_t byte_count);
// (record, settings file name as a platform string).
void FireworkSettingsBuild(rex::PPCContext& ctx, uint32_t record, uint32_t name);
// The rotation matrix of three angles (yaw a2, pitch a1, roll a3, for row
// vectors) written to the 64 bytes at `out`, from the half angles' series
// sines and cosines (a quaternion). The launch code's rotation of three
// angles is the same function.
void BurstRotationMatrix(rex::PPCContext& ctx, uint32_t out, float a1, float a2, float a3);
inline void RotationMatrixFromAngles(rex::PPCContext& ctx, uint32_t out, float a, float b, float c) {
  BurstRotationMatrix(ctx, out, a, b, c);
}

constexpr uint32_t FireworkSettingsAddress(uint32_t index) {
  return image::Read(image::kFireworkSettingsGlobal) + index * kFireworkSettingsSize;
}

// The rocket launch of a scheduled rocket (start and target point
// addresses, button value and mask, the rocket, the unlock flag, the
// flight duration and the life), and the per-frame step of the burst
// countdown slots. The play code reaches both through the table.
void SpawnFlyingRocket(rex::PPCContext& ctx, uint32_t start, uint32_t target, int32_t button, uint32_t mask,
                       uint32_t rocket, uint32_t unlock, float duration, float life);
void StepCountdownSlots(rex::PPCContext& ctx);

void RegisterFireworksServices(rex::FunctionTable& table);

}  // namespace zt::guest::fireworks
