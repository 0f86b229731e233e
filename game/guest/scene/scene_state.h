#pragma once
// The scene state's records and its small operations: the growable record
// arrays (24-byte sprite requests, 64-byte sprites), the six burst lights
// and the queue of sprite requests that rocket flight and bursts leave for
// the next scene update.
#include <cstddef>
#include <cstdint>

#include "game/guest/scene/scene_services.h"
#include "runtime/rex/memory/be.h"
#include "runtime/rex/ppc/context.h"

namespace zt::guest::scene {

// One light of a recent burst (32 bytes), also read as {position, fadeRate}
// and {colour, strength} by the sprite pass.
struct BurstLight {
  be<float> position[3];  // +0
  be<float> fadeRate;     // +12: strength lost per unit of clock
  be<float> colour[3];    // +16
  be<float> strength;     // +28: one when added, removed below zero
};
static_assert(sizeof(BurstLight) == 32);

// A sprite request (24 bytes): kind 0 puffs, kind 1 a spray.
struct SceneRocketPoint {
  be<uint32_t> kind;      // +0
  be<float> position[3];  // +4
  be<float> spread;       // +16
  be<uint32_t> count;     // +20
};
static_assert(sizeof(SceneRocketPoint) == 24);

inline constexpr uint32_t kSceneBurstLights = 5424;      // 6 x BurstLight
inline constexpr uint32_t kSceneBurstLightCount = 5616;  // u32, 0..6
inline constexpr uint32_t kSceneRocketPoints = 5692;     // RecordArray of SceneRocketPoint
inline constexpr uint32_t kBurstLightSlots = 6;

// Resizes an array of 24-byte records to `capacity` records keeping the
// first `keep`: 1 when done or nothing was to do (arrays never shrink; a
// capacity of 0 or less frees the storage), 0 when the storage could not be
// had, the array then left as it was.
uint32_t ResizeArray24(rex::PPCContext& ctx, uint32_t array, int32_t capacity, int32_t keep);
// Append one record; a full array grows to 2*capacity+1 first. The record
// may lie in the array's own storage. When the array cannot grow, the
// record is dropped and the count stays.
void AppendRecord24(rex::PPCContext& ctx, uint32_t array, uint32_t record);
void AppendSprite64(rex::PPCContext& ctx, uint32_t array, uint32_t record);

// Adds a light at position.xyz with colour.xyz that fades out over
// `duration`; with six in use it replaces the weakest (the lower slot on a
// tie).
void AddBurstLight(rex::PPCContext& ctx, uint32_t scene, uint32_t position, uint32_t colour, float duration);
// Queues {kind, position, spread, count} for the next scene update.
void SceneQueueRocketPoint(rex::PPCContext& ctx, uint32_t scene, uint32_t kind, uint32_t position, float spread,
                           uint32_t count);

}  // namespace zt::guest::scene
