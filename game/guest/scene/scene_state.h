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

inline constexpr uint32_t kBurstLightSlots = 6;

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

// One rocket light of the current frame (32 bytes); filler entries hold
// zeros in position, colour and weight and keep their old key.
struct ObjectLight {
  be<float> position[3];  // +0
  be<float> key;          // +12: the rocket's light key, entries in descending order
  be<float> colour[3];    // +16
  be<float> weight;       // +28: one for a rocket's entry
};
static_assert(sizeof(ObjectLight) == 32);

// A glowing sprite of the scene (64 bytes).
struct SceneSprite {
  be<float> position[3];   // +0
  be<float> life;          // +12: one at spawn, removed once below zero
  be<float> velocity[3];   // +16: per unit of clock
  be<float> fadeRate;      // +28
  be<float> sizeStart;     // +32: at full life
  be<float> sizeEnd;       // +36: at the end of life
  be<float> angle;         // +40
  be<float> spin;          // +44
  be<int32_t> marker;      // +48: -1 at spawn
  be<uint32_t> lightColour;  // +52: packed rocket light on the sprite
  be<uint32_t> spare;      // +56
  be<uint32_t> depthKey;   // +60: complement of the scaled depth, the sort key
};
static_assert(sizeof(SceneSprite) == kSceneSpriteSize);
static_assert(offsetof(SceneSprite, marker) == 48);
static_assert(offsetof(SceneSprite, depthKey) == 60);

inline constexpr uint32_t kSceneObjectLights = 8;
inline constexpr uint32_t kSceneVertexBuffers = 3;
inline constexpr uint32_t kSceneSpriteVertexBytes = 112;  // four vertices of 28 bytes per sprite

// The scene's short-lived effects (5712 bytes, on a 16-byte boundary).
struct SceneState {
  be<uint32_t> sortCounts[4][256];  // +0: the sprite sort's work space
  uint8_t pad4096[1024];
  RecordArray sortScratch;          // +5120
  RecordArray sprites;              // +5132: SceneSprite records
  be<int32_t> spriteLimit;          // +5144
  uint8_t pad5148[4];
  ObjectLight objectLights[kSceneObjectLights];  // +5152
  be<uint32_t> objectLightCount;    // +5408
  uint8_t pad5412[12];
  BurstLight burstLights[kBurstLightSlots];  // +5424
  be<uint32_t> burstLightCount;     // +5616
  be<uint32_t> spriteTextureA;      // +5620
  be<uint32_t> spriteTextureB;      // +5624
  be<uint32_t> spriteVertexBuffers[kSceneVertexBuffers];  // +5628
  be<uint32_t> vertexBufferIndex;   // +5640: the buffer the sprite pass fills next
  uint8_t pad5644[4];
  be<float> spriteColourStart[4];   // +5648: red, green, blue, alpha at full life
  be<float> spriteColourEnd[4];     // +5664: at the end of life
  be<float> lastClock;              // +5680
  uint8_t useTextureB;              // +5684
  uint8_t resetRequested;           // +5685
  uint8_t pad5686[2];
  be<float> resetClock;             // +5688
  RecordArray rocketPoints;         // +5692: SceneRocketPoint records
  uint8_t pad5704[8];
};
static_assert(sizeof(SceneState) == kSceneStateSize);
static_assert(offsetof(SceneState, sortScratch) == kSceneSortScratch);
static_assert(offsetof(SceneState, sprites) == kSceneSprites);
static_assert(offsetof(SceneState, spriteLimit) == kSceneSpriteLimit);
static_assert(offsetof(SceneState, objectLights) == 5152);
static_assert(offsetof(SceneState, objectLightCount) == 5408);
static_assert(offsetof(SceneState, spriteTextureA) == 5620);
static_assert(offsetof(SceneState, spriteVertexBuffers) == 5628);
static_assert(offsetof(SceneState, vertexBufferIndex) == 5640);
static_assert(offsetof(SceneState, spriteColourStart) == 5648);
static_assert(offsetof(SceneState, spriteColourEnd) == 5664);
static_assert(offsetof(SceneState, lastClock) == 5680);
static_assert(offsetof(SceneState, useTextureB) == 5684);
static_assert(offsetof(SceneState, resetRequested) == 5685);
static_assert(offsetof(SceneState, resetClock) == 5688);

inline constexpr uint32_t kSceneBurstLights = 5424;      // 6 x BurstLight
inline constexpr uint32_t kSceneBurstLightCount = 5616;  // u32, 0..6
inline constexpr uint32_t kSceneRocketPoints = 5692;     // RecordArray of SceneRocketPoint
static_assert(offsetof(SceneState, burstLights) == kSceneBurstLights);
static_assert(offsetof(SceneState, burstLightCount) == kSceneBurstLightCount);
static_assert(offsetof(SceneState, rocketPoints) == kSceneRocketPoints);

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
