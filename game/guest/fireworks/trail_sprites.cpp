/*
 * Simulates two packed arrays of point particles in guest memory and turns them into vertices for
 * one draw call. RandomSpritesInit must run first; after that an update moves the particles, a
 * fill copies them into a vertex buffer, and a draw submits what the last fill wrote. The draw
 * depends on the list's bufferIndex and vertexCount rather than on the live counts, so an update
 * without a fill leaves the picture unchanged. Particles have no stable index, since a removal
 * moves the last record into the gap.
 */
#include "game/guest/fireworks/trail_sprites.h"

#include <algorithm>

#include "console/crt/runtime_library.h"
#include "console/gfx/gfx.h"
#include "game/guest/core/fatal_text.h"
#include "game/guest/core/globals.h"
#include "game/guest/core/guest_call.h"
#include "game/guest/fireworks/rocket_pool.h"
#include "game/guest/image_data.h"
#include "game/guest/render/render_services.h"
#include "game/guest/scene/sincos.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/convert.h"
#include "runtime/rex/ppc/function_table.h"

namespace zt::guest::fireworks {
namespace {

float K(const rex::Memory& m, const image::Float& value) { return image::Read(m, value); }

constexpr uint32_t kBufferCount = 3;
constexpr uint32_t kVertexBytesPerRecord = 40;  // a trail point's and a sparkle's vertex
// The largest count whose byte size fits 32 bits: 89478485 * 48 is 4294967280, and one record more
// would wrap round to 32.
constexpr uint32_t kLargestArray = 89478485;
constexpr uint64_t kStreamDirty = 1;

// Values shared by every particle of a pass. The gravity fields are already multiplied by dt, so
// they are changes of velocity; damping is the fraction of velocity kept.
struct Motion {
  float dt, gravity_x, gravity_y, damping;
};

// One step of a particle: false when its life dropped below zero (then
// nothing is stored).
bool Step(TrailParticle& p, const Motion& s) {
  // A life of exactly zero survives: 0.5 with a decay of 2 and a dt of 0.25 reaches 0 and is
  // stored, and the next such step ends it.
  const float life = float(p.life) - float(p.decay) * s.dt;
  const float v[3] = {(float(p.velocity.x) + s.gravity_x) * s.damping, (float(p.velocity.y) + s.gravity_y) * s.damping,
                      (float(p.velocity.z) + s.gravity_x) * s.damping};
  if (life < 0.0f) return false;
  // The position moves by the new velocity, after gravity and damping, not by the one the step
  // began with.
  p.position = {float(p.position.x) + v[0] * s.dt, float(p.position.y) + v[1] * s.dt,
                float(p.position.z) + v[2] * s.dt};
  p.velocity = {v[0], v[1], v[2]};
  p.life = life;
  return true;
}

// Removes record i of an array of `count` by moving the last one there.
void RemoveAt(const rex::Memory& m, uint32_t array, int32_t i, rex::be<int32_t>& count) {
  // The order of the array is not kept, and index i then holds a record not yet stepped, so the
  // caller must visit i again. When i is the last record it is copied onto itself and just the
  // count falls.
  const int32_t last = count - 1;
  const TrailParticle moved = *m.View<TrailParticle>(array + kTrailParticleSize * uint32_t(last));
  *m.View<TrailParticle>(array + kTrailParticleSize * uint32_t(i)) = moved;
  count = last;
}

// The sparkles a living trail point throws off this step, never more than
// the free room (a sparkle that finds no room draws nothing either).
void SpawnSparkles(rex::PPCContext& ctx, uint32_t list, const TrailParticle& point, float dt) {
  const rex::Memory& m = *ctx.memory;
  const float u = float(core::DrawRandom(m));
  const float interval = std::fma(u, K(m, image::kSpawnIntervalScale), K(m, image::kSpawnIntervalBase));
  uint32_t n = uint32_t(rex::SaturateToInt32(dt * K(m, image::kSpawnRate) / interval));
  RandomSpriteList* l = m.View<RandomSpriteList>(list);
  // The room is held at zero or above before it becomes unsigned, as a negative one would turn
  // into a huge limit. With a capacity of 100 and 97 sparkles, a wish for 5 gives 3.
  n = std::min<uint32_t>(n, uint32_t(std::max(0, l->sparkleCapacity - l->sparkleCount)));
  const float one = K(m, image::kConstOne);
  const float speed = K(m, image::kSparkleSpeed), inherit = K(m, image::kInheritVelocity);
  const float life = point.life;
  const float v[3] = {point.velocity.x, point.velocity.y, point.velocity.z};
  for (uint32_t k = 0; k < n; ++k) {
    l = m.View<RandomSpriteList>(list);
    // The old count is the index of the first free record, so the address has to be taken before
    // the count is raised.
    const uint32_t at = l->sparkles + kTrailParticleSize * uint32_t(int32_t(l->sparkleCount));
    l->sparkleCount = l->sparkleCount + 1;
    const scene::Vec4 r = scene::RandomVector(ctx);
    TrailParticle* s = m.View<TrailParticle>(at);
    s->position = point.position;
    // The random part shrinks with the point's life while the inherited part does not: at life 0.5
    // a sparkle gets half the random speed but the usual share of the point's velocity.
    s->velocity = {std::fma(speed, life * r[0], inherit * v[0]), std::fma(speed, life * r[1], inherit * v[1]),
                   std::fma(speed, life * r[2], inherit * v[2])};
    s->life = one;
    const float w = float(core::DrawRandom(m));
    const float lifetime = std::fma(w, K(m, image::kSparkleLifetimeScale), K(m, image::kSparkleLifetimeBase));
    // Life starts at one, so the inverse of the lifetime is the loss per second: a lifetime of 2
    // seconds gives a decay of 0.5.
    s->decay = one / lifetime;
    for (int c = 0; c < 4; ++c) s->colour[c] = float(point.colour[c]);
  }
}

void Vertex(const rex::Memory& m, uint32_t at, const TrailParticle& p, const float colour[4], float size) {
  SpriteVertex* v = m.View<SpriteVertex>(at);
  v->x = float(p.position.x);
  v->y = float(p.position.y);
  v->z = float(p.position.z);
  v->colour = PackColour(m, colour);
  v->size = size;
}

}  // namespace

uint32_t RandomSpritesInit(rex::PPCContext& ctx, uint32_t list, int32_t capacity) {
  rex::Memory& m = *ctx.memory;
  // A negative capacity is huge once unsigned and takes the same branch as one that is too large.
  // Both ask for 0xFFFFFFFF bytes instead of a small wrapped size that later writes would overrun.
  const uint32_t bytes =
      uint32_t(capacity) > kLargestArray ? 0xFFFFFFFFu : uint32_t(capacity) * kTrailParticleSize;
  const uint32_t trail = console::OperatorNewArray(ctx, bytes);
  const uint32_t sparkles = console::OperatorNewArray(ctx, bytes);
  RandomSpriteList* l = m.View<RandomSpriteList>(list);
  l->lastTime = K(m, image::kConstZero);
  l->trailPoints = trail;
  l->sparkles = sparkles;
  // An array that could not be had holds nothing.
  l->trailPointCapacity = trail == 0 ? 0 : capacity;
  // A capacity of zero leaves SpawnSparkles no room, so it does not write through the null array.
  l->sparkleCapacity = sparkles == 0 ? 0 : capacity;
  l->trailPointCount = 0;
  l->sparkleCount = 0;
  l->bufferIndex = 0;
  l->vertexCount = 0;
  for (uint32_t b = 0; b < kBufferCount; ++b) {
    const uint32_t buffer = console::GfxCreateBuffer(ctx, uint32_t(capacity) * kVertexBytesPerRecord, 0, 0);
    m.View<RandomSpriteList>(list)->vertexBuffers[b] = buffer;
    if (buffer == 0) core::RaiseFatalError(ctx, image::kFatalTrailBuffers);
  }
  return list;
}

void RandomSpritesReset(rex::PPCContext& ctx, uint32_t list, float time) {
  RandomSpriteList* l = ctx.memory->View<RandomSpriteList>(list);
  // Without the new time, the next update would take all the time since the last one as a single
  // step.
  l->lastTime = time;
  l->trailPointCount = 0;
  l->sparkleCount = 0;
  // Stops DrawRandomSprites from showing the old sprites until the next fill; bufferIndex can stay
  // as it is.
  l->vertexCount = 0;
}

void RandomSpritesUpdate(rex::PPCContext& ctx, uint32_t list, float time) {
  rex::Memory& m = *ctx.memory;
  const float zero = K(m, image::kConstZero);
  RandomSpriteList* l = m.View<RandomSpriteList>(list);
  float dt = time - float(l->lastTime);
  // Written as a negated test so that a NaN is caught along with a clock that went back. A dt of
  // zero neither moves nor ages anything.
  if (!(dt >= zero)) dt = zero;
  l->lastTime = time;
  const float gravity_x = zero * dt, gravity_y = K(m, image::kConstGravity) * dt;

  // A damping value of 0.5 with a dt of 0.1 keeps 0.95 of the velocity.
  const Motion trail{dt, gravity_x, gravity_y, 1.0f - K(m, image::kTrailDamping) * dt};
  // The index advances only past a survivor, because RemoveAt puts another record at i; the count
  // is read afresh each time round.
  for (int32_t i = 0; i < m.View<RandomSpriteList>(list)->trailPointCount;) {
    l = m.View<RandomSpriteList>(list);
    TrailParticle* p = m.View<TrailParticle>(l->trailPoints + kTrailParticleSize * uint32_t(i));
    if (!Step(*p, trail)) {
      RemoveAt(m, l->trailPoints, i, l->trailPointCount);
      continue;
    }
    // Runs after Step, so the sparkles start from the point's new position and velocity.
    SpawnSparkles(ctx, list, *p, dt);
    ++i;
  }

  // Sparkles thrown off above are already in the array, so they move and age by this dt too. Room
  // freed in this loop serves the next update.
  const Motion sparkle{dt, gravity_x, gravity_y, 1.0f - K(m, image::kSparkleDamping) * dt};
  for (int32_t j = 0; j < m.View<RandomSpriteList>(list)->sparkleCount;) {
    l = m.View<RandomSpriteList>(list);
    TrailParticle* s = m.View<TrailParticle>(l->sparkles + kTrailParticleSize * uint32_t(j));
    if (!Step(*s, sparkle)) {
      RemoveAt(m, l->sparkles, j, l->sparkleCount);
      continue;
    }
    ++j;
  }
}

void RandomSpritesFill(rex::PPCContext& ctx, uint32_t list) {
  rex::Memory& m = *ctx.memory;
  RandomSpriteList* l = m.View<RandomSpriteList>(list);
  // Steps through 0, 1, 2 and back to 0, so the buffer the last draw used is not the one written
  // now.
  l->bufferIndex = (l->bufferIndex + 1) % int32_t(kBufferCount);
  const uint32_t buffer = l->vertexBuffers[l->bufferIndex];
  const uint32_t data = console::GfxLockBufferRange(ctx, buffer, 0, 0, 0);
  l = m.View<RandomSpriteList>(list);
  if (data != 0) {
    const float point_size = K(m, image::kTrailPointSize);
    uint32_t at = data;
    for (int32_t i = 0; i < l->trailPointCount; ++i, at += kSpriteVertexStride) {
      const TrailParticle& p = *m.View<TrailParticle>(l->trailPoints + kTrailParticleSize * uint32_t(i));
      const float colour[4] = {p.colour[0], p.colour[1], p.colour[2], p.colour[3]};
      Vertex(m, at, p, colour, point_size);
    }
    // The write address carries on from the trail points, which keeps both kinds contiguous for a
    // single draw.
    for (int32_t j = 0; j < l->sparkleCount; ++j, at += kSpriteVertexStride) {
      const TrailParticle& s = *m.View<TrailParticle>(l->sparkles + kTrailParticleSize * uint32_t(j));
      const float life = s.life;
      // All four channels fade with life, and the size shrinks as well: life 1 gives size 3, life
      // 0.25 gives a quarter of the colour and size 1.5.
      const float colour[4] = {float(s.colour[0]) * life, float(s.colour[1]) * life, float(s.colour[2]) * life,
                               float(s.colour[3]) * life};
      Vertex(m, at, s, colour, 1.0f + 2.0f * life);
    }
  }
  console::GfxUnlockResource(ctx, buffer);
  l = m.View<RandomSpriteList>(list);
  l->vertexCount = l->trailPointCount + l->sparkleCount;
}

void DrawRandomSprites(rex::PPCContext& ctx, uint32_t list) {
  const rex::Memory& m = *ctx.memory;
  const RandomSpriteList* l = m.View<RandomSpriteList>(list);
  const int32_t count = l->vertexCount;
  if (count == 0) return;
  const uint32_t buffer = l->vertexBuffers[l->bufferIndex];
  const uint32_t device = m.View<render::RenderDevice>(image::Read(image::kRenderDeviceGlobal))->device;
  console::GfxSetStreamSource(ctx, device, 0, buffer, 0, kSpriteVertexStride, kStreamDirty);
  console::GfxDrawVerticesB(ctx, device, kPointList, 0, uint32_t(count));
}

void RegisterTrailSprites(rex::FunctionTable& table) {
  RegisterEntry<&RandomSpritesUpdate>(table, image::kRandomSpritesUpdateEntry);
  RegisterEntry<&RandomSpritesFill>(table, image::kRandomSpritesFillEntry);
  RegisterEntry<&DrawRandomSprites>(table, image::kDrawRandomSpritesEntry);
}

}  // namespace zt::guest::fireworks
