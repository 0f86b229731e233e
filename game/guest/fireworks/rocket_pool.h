#pragma once
// The pool of flying rockets: its records (one FlyingRocket each, live ones
// packed at the front), the per-frame update that runs their flight
// callbacks, moves, fades and retires them, and the triple-buffered point
// sprites (one SpriteVertex per rocket above the ground) that the scene
// pass draws. Also the sprite vertex and colour packing that the trail
// sprites share.
#include <cstddef>
#include <cstdint>

#include "runtime/rex/memory/be.h"
#include "runtime/rex/ppc/context.h"

namespace rex {
class FunctionTable;
class Memory;
}

namespace zt::guest::fireworks {

// The rocket pool (56 bytes; Game +120 and the rocket-pool global).
struct RocketPool {
  rex::be<float> gravity;           // +0: added to every living rocket's velocity y per second
  rex::be<float> lastTime;          // +4: the time of the previous update
  uint8_t subStepEnabled;           // +8: 1: the flight callback runs once per sub-step
  uint8_t pad9[3];
  rex::be<int32_t> maxSubSteps;     // +12
  rex::be<uint32_t> recordsRaw;     // +16: the record array as allocated
  rex::be<uint32_t> records;        // +20: aligned to 128; record i at records + 128 i
  rex::be<int32_t> capacity;        // +24
  rex::be<int32_t> count;           // +28: records 0..count-1 are live
  rex::be<uint32_t> vertexBuffers[3];  // +32
  rex::be<uint32_t> currentBuffer;  // +44: the buffer filled last, the one drawn
  rex::be<int32_t> bufferIndex;     // +48
  rex::be<int32_t> pointCount;      // +52: vertices in currentBuffer
};
static_assert(sizeof(RocketPool) == 56);
static_assert(offsetof(RocketPool, records) == 20);
static_assert(offsetof(RocketPool, capacity) == 24);
static_assert(offsetof(RocketPool, count) == 28);
static_assert(offsetof(RocketPool, vertexBuffers) == 32);
static_assert(offsetof(RocketPool, pointCount) == 52);

// One point sprite (20 bytes): position, packed colour (A8R8G8B8), size.
struct SpriteVertex {
  rex::be<float> x, y, z;     // +0
  rex::be<uint32_t> colour;   // +12
  rex::be<float> size;        // +16
};
static_assert(sizeof(SpriteVertex) == 20);

inline constexpr uint32_t kSpriteVertexStride = 20;
inline constexpr uint32_t kPointList = 1;

// The console's colour packing: per channel p = 3.0 - K c (K the channel's
// factor of ColourPackScale), the byte 0 below 3.0, 255 above 3.0 + 255 x
// 2^-22, else the low eight bits of p's encoding; alpha << 24 | red << 16 |
// green << 8 | blue.
uint32_t PackColour(const rex::Memory& memory, const float rgba[4]);

// Fills a freshly allocated pool and allocates capacity + 1 records (one
// pays for the alignment); gives the pool. A record array that cannot be
// had leaves the pool with capacity 0, so no launch takes a record.
uint32_t RocketPoolInit(rex::PPCContext& ctx, uint32_t pool, int32_t capacity);
// Creates the three vertex buffers (capacity x 140 + 20 bytes, usage 8):
// 0, or -1 when one could not be created.
int32_t RocketPoolBuffersCreate(rex::PPCContext& ctx, uint32_t pool);
// The per-frame update at the caller's clock, ending with the fill.
void UpdateFlyingRockets(rex::PPCContext& ctx, uint32_t pool, float time);
// Advances the triple buffer and writes one vertex per rocket at y >= 0.
void FillRocketVertices(rex::PPCContext& ctx, uint32_t pool);
// Draws the current buffer as a point list (nothing when it is empty).
uint32_t DrawRocketSprites(rex::PPCContext& ctx, uint32_t pool);
// Copies one record field by field.
void CopyFlyingRocket(rex::PPCContext& ctx, uint32_t destination, uint32_t source);

void RegisterRocketPool(rex::FunctionTable& table);

}  // namespace zt::guest::fireworks
