// The block pass and the particle update: each spark moves one
// semi-implicit step (velocity with acceleration and drag first, then the
// position with the new velocity); dead sparks are replaced by the block's
// last live spark, so the live ones stay packed.
#include <bit>
#include <cmath>
#include <cstring>

#include "game/guest/fireworks/emitter.h"
#include "game/guest/fireworks/spark_engine.h"
#include "game/guest/fireworks/spark_pool.h"
#include "game/guest/image_data.h"
#include "game/guest/scene/colour_pack.h"
#include "runtime/rex/host_fma.h"
#include "runtime/rex/memory/memory.h"

namespace zt::guest::fireworks {
namespace {

// The update runs on another thread than the vertex jobs that have just
// read these records: each line comes from the other core's cache, and a
// plain load would take it shared and the store ask for it again. Asking
// for it to write, a few sparks ahead, makes that one transfer.
constexpr int32_t kPrefetchAhead = 8;
inline void PrefetchForWrite(const void* at) {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
  __asm__ volatile("prefetchw %0" ::"m"(*static_cast<const char*>(at)));
#else
  (void)at;
#endif
}

// One spark's step. The four-lane values of position and velocity come
// back for the child emitter that a dying spark starts.
struct StepResult {
  float p[4], v[4], life;
};

StepResult StepSpark(Spark& s, float dt, float damp, float turn) {
  StepResult out;
  const float life = s.life;
  out.life = life - dt * float(s.lifeRate);
  const float vin[4] = {s.velocity[0], s.velocity[1], s.velocity[2], s.lifeRate};
  const float ain[4] = {s.acceleration[0], s.acceleration[1], s.acceleration[2], s.angle};
  const float pin[4] = {s.position[0], s.position[1], s.position[2], life};
  for (int lane = 0; lane < 4; ++lane) {
    out.v[lane] = (vin[lane] + dt * ain[lane]) * damp;
    out.p[lane] = pin[lane] + dt * out.v[lane];
  }
  for (int lane = 0; lane < 3; ++lane) {
    s.position[lane] = out.p[lane];
    s.velocity[lane] = out.v[lane];
  }
  s.life = out.life;
  s.angle = ain[3] + turn;
  return out;
}

// Removes spark j: the block's last live spark takes its place.
void RemoveSpark(ParticleSystem& p, SparkBlock& b, int32_t j) {
  p.liveSparks = p.liveSparks - 1;
  const int32_t last = b.count - 1;
  b.count = last;
  std::memmove(&b.sparks[j], &b.sparks[last], kSparkStateBytes);
}

}  // namespace

SparkConstants SparkConstants::Load(const rex::Memory& m) {
  SparkConstants k;
  k.zero = image::Read(m, image::kClearedFieldFloat);
  k.one = image::Read(m, image::kConstOne);
  const image::Float* scale[4] = {&image::kColourUnpackScaleX, &image::kColourUnpackScaleY,
                                  &image::kColourUnpackScaleZ, &image::kColourUnpackScaleW};
  const image::Float* bias[4] = {&image::kColourUnpackBiasX, &image::kColourUnpackBiasY,
                                 &image::kColourUnpackBiasZ, &image::kColourUnpackBiasW};
  const image::Float* pack[4] = {&image::kColourPackScaleX, &image::kColourPackScaleY,
                                 &image::kColourPackScaleZ, &image::kColourPackScaleW};
  for (int lane = 0; lane < 4; ++lane) {
    k.unpackScale[lane] = image::Read(m, *scale[lane]);
    k.unpackBias[lane] = image::Read(m, *bias[lane]);
    k.packScale[lane] = image::Read(m, *pack[lane]);
  }
  return k;
}

// The one packing rule of every packed vertex colour.
uint8_t PackLane(float c, float pack_scale) { return scene::PackColourLane(c, pack_scale); }

REX_FMA_CLONES uint32_t TintColour(uint32_t colour, const std::array<float, 4>& tint, const SparkConstants& k) {
  // Lanes red, green, blue, alpha and where their bytes sit in the word.
  constexpr int kShift[4] = {16, 8, 0, 24};
  uint32_t out = 0;
  for (int lane = 0; lane < 4; ++lane) {
    const uint32_t byte = (colour >> kShift[lane]) & 0xFFu;
    const float u = std::bit_cast<float>(0x3F800000u | byte);
    const float f = std::fma(u, k.unpackScale[lane], k.unpackBias[lane]);
    out |= uint32_t(scene::PackColourLane(tint[lane] * f, k.packScale[lane])) << kShift[lane];
  }
  return out;
}

void SparkBlockStep(rex::PPCContext& ctx, uint32_t pool, uint32_t block, float dt) {
  const rex::Memory& m = *ctx.memory;
  SparkBlock* b = m.View<SparkBlock>(block);
  if (b->count <= 0) return;
  ParticleSystem* p = m.View<ParticleSystem>(pool);
  const Emitter* e = m.View<Emitter>(b->owner);
  const float one = image::Read(m, image::kConstOne);
  const float damp = one - dt * float(e->drag);
  const float turn = dt * float(e->spinRate);
  for (int32_t j = 0; j < b->count;) {
    if (j + kPrefetchAhead < int32_t(kSparksPerBlock)) PrefetchForWrite(&b->sparks[j + kPrefetchAhead]);
    StepResult r = StepSpark(b->sparks[j], dt, damp, turn);
    if (r.life < 0.0f) {
      RemoveSpark(*p, *b, j);
    } else {
      ++j;
    }
  }
}

void ChildBurstBlockUpdate(rex::PPCContext& ctx, uint32_t pool, uint32_t block, float step) {
  const rex::Memory& m = *ctx.memory;
  SparkBlock* b = m.View<SparkBlock>(block);
  ParticleSystem* p = m.View<ParticleSystem>(pool);
  const uint32_t owner = b->owner;
  const Emitter* e = m.View<Emitter>(owner);
  const SparkConstants k = SparkConstants::Load(m);
  const float damping = k.one - step * float(e->drag);
  const float growth = float(e->spinRate) * step;
  const std::array<float, 4> tint = KeyListValue(e->keys, k.one, k.one);
  for (int32_t i = 0; i < b->count;) {
    if (i + kPrefetchAhead < int32_t(kSparksPerBlock)) PrefetchForWrite(&b->sparks[i + kPrefetchAhead]);
    const uint32_t colour = b->sparks[i].colour;
    StepResult r = StepSpark(b->sparks[i], step, damping, growth);
    if (!(r.life < 0.0f)) {
      ++i;
      continue;
    }
    if (uint32_t record = TakeActiveEmitter(ctx, pool); record != 0) {
      ActiveEmitter* a = m.View<ActiveEmitter>(record);
      for (int lane = 0; lane < 4; ++lane) {
        a->emitPosition.v[lane] = r.p[lane];
        a->emitVelocity.v[lane] = r.v[lane];
      }
      a->sparkColour = TintColour(colour, tint, k);
      a->emitMode = kEmitBurst;
      a->finished = 0;
      EmitterBlockUnlink(ctx, record + offsetof(ActiveEmitter, emitter), owner + kNextSlot);
    }
    RemoveSpark(*p, *b, i);
  }
}

void UpdateSparkBlocks(rex::PPCContext& ctx, uint32_t pool, float dt) {
  const rex::Memory& m = *ctx.memory;
  ParticleSystem* p = m.View<ParticleSystem>(pool);
  for (int32_t i = 0; i < p->usedBlocks;) {
    const uint32_t block = p->blockTable[i];
    SparkBlock* b = m.View<SparkBlock>(block);
    if (b->count > 0) {
      if ((m.View<Emitter>(b->owner)->flags & kEmitterHasNext) != 0) {
        ChildBurstBlockUpdate(ctx, pool, block, dt);
      } else {
        SparkBlockStep(ctx, pool, block, dt);
      }
      ++i;
    } else {
      GiveBackSparkBlock(ctx, pool, block);
    }
  }
}

void ParticleSystemUpdate(rex::PPCContext& ctx, uint32_t pool) {
  const rex::Memory& m = *ctx.memory;
  ParticleSystem* p = m.View<ParticleSystem>(pool);
  const float now = p->clock;
  float dt = now - float(p->previousClock);
  const float floor = image::Read(m, image::kClearedFieldFloat);
  if (dt < floor) dt = floor;
  const float step = float(p->timeScale) * dt;
  p->previousClock = now;
  RunEmittersA(ctx, pool, step);
  RunEmittersB(ctx, pool, step);
  UpdateSparkBlocks(ctx, pool, step);
}

}  // namespace zt::guest::fireworks
