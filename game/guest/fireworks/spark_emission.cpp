// The emission passes: pooled emissions burst once, emit at a rate for a
// while, or wait and then burst; trail emitters make every live spark emit
// its emitter's child for one step. New sparks go into the emitter's own
// current block first, then into fresh blocks of up to 128, never past the
// live-spark cap.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "game/guest/core/globals.h"
#include "game/guest/fireworks/emitter.h"
#include "game/guest/fireworks/spark_engine.h"
#include "game/guest/fireworks/spark_pool.h"
#include "game/guest/image_data.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/call.h"
#include "runtime/rex/ppc/convert.h"
#include "runtime/rex/ppc/stack.h"

namespace zt::guest::fireworks {
namespace {

float Draw(const rex::Memory& m) { return float(core::DrawRandom(m)); }

// Writes sparks at the block's count until `n` are written or the cap is
// reached; false when the cap stopped it.
bool SpawnInto(rex::PPCContext& ctx, uint32_t pool, uint32_t record, uint32_t block, int32_t n) {
  const rex::Memory& m = *ctx.memory;
  for (int32_t i = 0; i < n; ++i) {
    SparkBlock* b = m.View<SparkBlock>(block);
    const int32_t index = b->count;
    SpawnSparks(ctx, record, block + uint32_t(index) * sizeof(Spark));
    b->count = index + 1;
    ParticleSystem* p = m.View<ParticleSystem>(pool);
    p->liveSparks = p->liveSparks + 1;
    if (p->liveSparks >= kSparkCap) return false;
  }
  return true;
}

// How many sparks a continuous step of `amount` per second gives: the
// whole part, and one more when the fraction beats a random draw.
int32_t ContinuousCount(const rex::Memory& m, float step, float amount) {
  const float x = step * amount;
  int32_t n = rex::SaturateToInt32(std::floor(x));
  const float r = Draw(m) * image::Read(m, image::kRandomScale);
  if (x - float(n) > r && n < INT32_MAX) n = n + 1;
  return n;
}

}  // namespace

void SpawnSparks(rex::PPCContext& ctx, uint32_t record, uint32_t spark) {
  const rex::Memory& m = *ctx.memory;
  const uint32_t emitter = m.View<ActiveEmitter>(record)->emitter;
  rex::StackScope vectors(ctx, 3 * sizeof(Vec4));
  const uint32_t out = vectors.address();
  m.Fill(out, 0, 3 * sizeof(Vec4));
  if (uint32_t shape = m.View<Emitter>(emitter)->shape; shape != 0) {
    rex::CallVirtual(ctx, shape, kShapeGenerateSlot, out, out + 16, out + 32);
  }
  const Vec4* o = vectors.view<Vec4>(0);
  const Vec4* v = vectors.view<Vec4>(16);
  const Vec4* c = vectors.view<Vec4>(32);
  const ActiveEmitter* a = m.View<ActiveEmitter>(record);
  const Emitter* e = m.View<Emitter>(emitter);
  Spark* s = m.View<Spark>(spark);
  const float zero = image::Read(m, image::kClearedFieldFloat);
  const float one = image::Read(m, image::kConstOne);
  const float share = e->velocityShare;
  const float gravity[3] = {zero, e->gravity, zero};
  for (int lane = 0; lane < 3; ++lane) {
    s->position[lane] = float(a->emitPosition.v[lane]) + float(o->v[lane]);
    s->velocity[lane] = share * float(a->emitVelocity.v[lane]) + float(v->v[lane]);
    s->acceleration[lane] = float(c->v[lane]) + gravity[lane];
  }
  s->life = one;
  const float u1 = Draw(m);
  const float lifetime =
      std::fma((float(e->lifeMax) - float(e->lifeMin)) * u1, image::Read(m, image::kRandomScale), e->lifeMin);
  s->lifeRate = one / lifetime;
  s->angle = image::Read(m, image::kSparkAngleScale) * Draw(m);
  s->colour = uint32_t(a->sparkColour);
}

void FillSparks(rex::PPCContext& ctx, uint32_t pool, uint32_t record, int32_t n) {
  const rex::Memory& m = *ctx.memory;
  const uint32_t emitter = m.View<ActiveEmitter>(record)->emitter;
  // An emitter without a shape (its allocation failed) places no sparks.
  if (emitter == 0 || m.View<Emitter>(emitter)->shape == 0) return;
  if (uint32_t current = m.View<Emitter>(emitter)->currentBlock; current != 0) {
    // A block kept across a reset may belong to another emitter by now:
    // only the emitter's own block in use is filled further.
    if (BlockOwnedBy(*m.View<ParticleSystem>(pool), *m.View<SparkBlock>(current), current, emitter)) {
      const int32_t k = std::min(n, int32_t(kSparksPerBlock) - int32_t(m.View<SparkBlock>(current)->count));
      if (k > 0) {
        if (!SpawnInto(ctx, pool, record, current, k)) return;
        n -= k;
      }
    } else {
      m.View<Emitter>(emitter)->currentBlock = 0;
    }
  }
  while (n > 0) {
    const int32_t k = std::min(n, int32_t(kSparksPerBlock));
    const uint32_t block = TakeSparkBlock(ctx, pool);
    if (block == 0) return;
    EmitterBlockUnlink(ctx, block + offsetof(SparkBlock, owner), record + offsetof(ActiveEmitter, emitter));
    const bool more = SpawnInto(ctx, pool, record, block, k);
    m.View<Emitter>(emitter)->currentBlock = block;
    if (!more) return;
    n -= k;
  }
}

void SparkEmitA(rex::PPCContext& ctx, uint32_t pool, uint32_t record, float step) {
  const rex::Memory& m = *ctx.memory;
  if (m.View<ParticleSystem>(pool)->liveSparks >= kSparkCap) return;
  ActiveEmitter* r = m.View<ActiveEmitter>(record);
  const uint32_t emitter = r->emitter;
  const float amount = emitter != 0 ? float(m.View<Emitter>(emitter)->amount) : 0.0f;
  int32_t n = 0;
  switch (int32_t(r->emitMode)) {
    case kEmitDelayed:
      r->runTime = float(r->runTime) + step;
      if (float(r->runTime) >= float(r->runDuration)) r->finished = 1;
      if (r->finished != 0) {
        r->finished = 0;
        r->emitMode = kEmitBurst;
      }
      return;
    case kEmitContinuous:
      n = ContinuousCount(m, step, amount);
      break;
    case kEmitBurst:
      n = rex::SaturateToInt32(amount);
      break;
    default:
      break;
  }
  FillSparks(ctx, pool, record, n);
  r = m.View<ActiveEmitter>(record);
  switch (int32_t(r->emitMode)) {
    case kEmitBurst:
      r->finished = 1;
      break;
    case kEmitContinuous:
      r->runTime = float(r->runTime) + step;
      if (float(r->runTime) >= float(r->runDuration)) r->finished = 1;
      break;
    default:
      break;
  }
}

void SparkEmitB(rex::PPCContext& ctx, uint32_t pool, uint32_t record, float step) {
  const rex::Memory& m = *ctx.memory;
  if (m.View<ParticleSystem>(pool)->liveSparks >= kSparkCap) return;
  const uint32_t emitter = m.View<ActiveEmitter>(record)->emitter;
  const float amount = emitter != 0 ? float(m.View<Emitter>(emitter)->amount) : 0.0f;
  FillSparks(ctx, pool, record, ContinuousCount(m, step, amount));
}

void RunEmittersA(rex::PPCContext& ctx, uint32_t pool, float step) {
  const rex::Memory& m = *ctx.memory;
  const uint32_t emit = image::Read(image::kSparkEmitA);
  const int32_t n = m.View<ParticleSystem>(pool)->activeEmitters;
  for (int32_t i = 0; i < n; ++i) {
    rex::Call(ctx, emit, pool, uint32_t(m.View<ParticleSystem>(pool)->activeEmitterTable[i]), step);
  }
  for (int32_t i = n - 1; i >= 0; --i) {
    const uint32_t record = m.View<ParticleSystem>(pool)->activeEmitterTable[i];
    if (m.View<ActiveEmitter>(record)->finished != 0) GiveBackActiveEmitter(ctx, pool, record);
  }
}

void RunEmittersB(rex::PPCContext& ctx, uint32_t pool, float step) {
  const rex::Memory& m = *ctx.memory;
  const uint32_t emit = image::Read(image::kSparkEmitB);
  const SparkConstants k = SparkConstants::Load(m);
  // The trail record lives in console memory: the overrides hand it on.
  rex::StackRecord<ActiveEmitter> trail(ctx);
  const uint32_t t = trail.address();
  const int32_t blocks = m.View<ParticleSystem>(pool)->usedBlocks;
  for (int32_t i = 0; i < blocks; ++i) {
    const uint32_t block = m.View<ParticleSystem>(pool)->blockTable[i];
    const uint32_t owner = m.View<SparkBlock>(block)->owner;
    if (owner == 0 || (m.View<Emitter>(owner)->flags & kEmitterHasChild) == 0) continue;
    for (int32_t j = 0; j < m.View<SparkBlock>(block)->count; ++j) {
      const Spark* s = &m.View<SparkBlock>(block)->sparks[j];
      const std::array<float, 4> tint = KeyListValue(m.View<Emitter>(owner)->keys, k.one - float(s->life), k.one);
      ActiveEmitter* a = trail.get();
      // The spark's first two groups: position with life, velocity with life rate.
      const be<float>* position = reinterpret_cast<const be<float>*>(s);
      const be<float>* velocity = position + 4;
      for (int lane = 0; lane < 4; ++lane) {
        a->emitPosition.v[lane] = float(position[lane]);
        a->emitVelocity.v[lane] = float(velocity[lane]);
      }
      a->sparkColour = TintColour(s->colour, tint, k);
      a->emitMode = kEmitTrail;
      a->finished = 0;
      a->runTime = k.zero;
      a->runDuration = k.zero;
      EmitterBlockUnlink(ctx, t + offsetof(ActiveEmitter, emitter), owner + kChildSlot);
      rex::Call(ctx, emit, pool, t, step);
      EmitterRefClear(ctx, t + offsetof(ActiveEmitter, emitter));
      trail->emitter = 0;
    }
  }
}

}  // namespace zt::guest::fireworks
