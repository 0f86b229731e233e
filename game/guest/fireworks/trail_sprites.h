#pragma once
// The rockets' trails: the random-sprite list of trail points (dropped by
// the flight callbacks) and the sparkles each living trail point throws
// off, moved and aged once a frame and written as point sprites into the
// next of three vertex buffers for the scene pass.
#include <cstddef>
#include <cstdint>

#include "game/guest/scene/math.h"
#include "runtime/rex/memory/be.h"
#include "runtime/rex/ppc/context.h"

namespace rex {
class FunctionTable;
}

namespace zt::guest::fireworks {

// One trail point or sparkle (48 bytes).
struct TrailParticle {
  scene::Vector3 position;   // +0
  rex::be<float> life;       // +12: dies below zero
  scene::Vector3 velocity;   // +16: units per second
  rex::be<float> decay;      // +28: life lost per second
  rex::be<float> colour[4];  // +32
};
static_assert(sizeof(TrailParticle) == 48);
inline constexpr uint32_t kTrailParticleSize = 48;

// The random-sprite list (52 bytes; Game +116).
struct RandomSpriteList {
  rex::be<uint32_t> trailPoints;        // +0
  rex::be<uint32_t> sparkles;           // +4
  rex::be<uint32_t> unused8;            // +8
  rex::be<int32_t> trailPointCount;     // +12
  rex::be<int32_t> sparkleCount;        // +16
  rex::be<int32_t> trailPointCapacity;  // +20
  rex::be<int32_t> sparkleCapacity;     // +24
  rex::be<uint32_t> vertexBuffers[3];   // +28: capacity x 40 bytes each
  rex::be<int32_t> bufferIndex;         // +40
  rex::be<int32_t> vertexCount;         // +44
  rex::be<float> lastTime;              // +48
};
static_assert(sizeof(RandomSpriteList) == 52);
static_assert(offsetof(RandomSpriteList, trailPointCount) == 12);
static_assert(offsetof(RandomSpriteList, trailPointCapacity) == 20);
static_assert(offsetof(RandomSpriteList, vertexBuffers) == 28);
static_assert(offsetof(RandomSpriteList, lastTime) == 48);

// Sets up a freshly allocated list with two arrays of `capacity` records
// and three vertex buffers; a buffer that cannot be created is fatal.
uint32_t RandomSpritesInit(rex::PPCContext& ctx, uint32_t list, int32_t capacity);
// Empties the list at a new time.
void RandomSpritesReset(rex::PPCContext& ctx, uint32_t list, float time);
// Moves, ages and retires the trail points and sparkles; living trail
// points throw off new sparkles (never more than the free room).
void RandomSpritesUpdate(rex::PPCContext& ctx, uint32_t list, float time);
// One point sprite per trail point and per sparkle into the next buffer.
void RandomSpritesFill(rex::PPCContext& ctx, uint32_t list);
// Draws the current buffer as a point list (nothing when it is empty).
void DrawRandomSprites(rex::PPCContext& ctx, uint32_t list);

void RegisterTrailSprites(rex::FunctionTable& table);

}  // namespace zt::guest::fireworks
