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

// The block pass may run on another thread than the vertex job that has
// just read these records: then each line comes from the other core's
// cache, and a plain load would take it shared and the store ask for it
// again. Asking for it to write, a few sparks ahead, makes that one
// transfer.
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

// Removes spark j: the block's last live spark takes its place. The pool's
// live-spark count is the caller's: the block pass counts the removals of
// each job's blocks and sets it once.
void RemoveSpark(SparkBlock& b, int32_t j) {
  const int32_t last = b.count - 1;
  b.count = last;
  std::memmove(&b.sparks[j], &b.sparks[last], kSparkStateBytes);
}

// Steps every live spark of a block and removes the dead ones; gives the
// number removed.
int32_t StepPlainBlock(const rex::Memory& m, SparkBlock& b, float dt) {
  const Emitter* e = m.View<Emitter>(b.owner);
  const float one = image::Read(m, image::kConstOne);
  const float damp = one - dt * float(e->drag);
  const float turn = dt * float(e->spinRate);
  int32_t removed = 0;
  for (int32_t j = 0; j < b.count;) {
    if (j + kPrefetchAhead < int32_t(kSparksPerBlock)) PrefetchForWrite(&b.sparks[j + kPrefetchAhead]);
    StepResult r = StepSpark(b.sparks[j], dt, damp, turn);
    if (r.life < 0.0f) {
      RemoveSpark(b, j);
      ++removed;
    } else {
      ++j;
    }
  }
  return removed;
}

using ChildBurst = SparkBlockPass::ChildBurst;

// The child-burst block's step: every spark stepped and the dead removed as
// in a plain block; each dying spark's burst (where, how fast, which
// colour) noted in order, for the worker to start. `removed_before` is the
// count of sparks the caller's pass has removed before this block.
int32_t StepChildBlock(const rex::Memory& m, SparkBlock& b, float step, int32_t removed_before,
                       std::vector<ChildBurst>& bursts) {
  const uint32_t owner = b.owner;
  const Emitter* e = m.View<Emitter>(owner);
  const SparkConstants k = SparkConstants::Load(m);
  const float damping = k.one - step * float(e->drag);
  const float growth = float(e->spinRate) * step;
  const std::array<float, 4> tint = KeyListValue(e->keys, k.one, k.one);
  int32_t removed = 0;
  for (int32_t i = 0; i < b.count;) {
    if (i + kPrefetchAhead < int32_t(kSparksPerBlock)) PrefetchForWrite(&b.sparks[i + kPrefetchAhead]);
    const uint32_t colour = b.sparks[i].colour;
    StepResult r = StepSpark(b.sparks[i], step, damping, growth);
    if (!(r.life < 0.0f)) {
      ++i;
      continue;
    }
    ChildBurst& burst = bursts.emplace_back();
    burst.owner = owner;
    std::memcpy(burst.position, r.p, sizeof(r.p));
    std::memcpy(burst.velocity, r.v, sizeof(r.v));
    burst.colour = TintColour(colour, tint, k);
    burst.removedBefore = removed_before + removed;
    RemoveSpark(b, i);
    ++removed;
  }
  return removed;
}

// Starts the noted bursts in order: each takes a running emitter (none
// free: the spark ends without one) and the owner's next emitter. The
// live-spark count at each take is what it was when that spark died.
void StartChildBursts(rex::PPCContext& ctx, uint32_t pool, const std::vector<ChildBurst>& bursts, int32_t live) {
  const rex::Memory& m = *ctx.memory;
  for (const ChildBurst& burst : bursts) {
    m.View<ParticleSystem>(pool)->liveSparks = live - burst.removedBefore;
    const uint32_t record = TakeActiveEmitter(ctx, pool);
    if (record == 0) continue;
    ActiveEmitter* a = m.View<ActiveEmitter>(record);
    for (int lane = 0; lane < 4; ++lane) {
      a->emitPosition.v[lane] = burst.position[lane];
      a->emitVelocity.v[lane] = burst.velocity[lane];
    }
    a->sparkColour = burst.colour;
    a->emitMode = kEmitBurst;
    a->finished = 0;
    EmitterBlockUnlink(ctx, record + offsetof(ActiveEmitter, emitter), burst.owner + kNextSlot);
  }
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
  const int32_t removed = StepPlainBlock(m, *b, dt);
  ParticleSystem* p = m.View<ParticleSystem>(pool);
  p->liveSparks = p->liveSparks - removed;
}

void ChildBurstBlockUpdate(rex::PPCContext& ctx, uint32_t pool, uint32_t block, float step) {
  const rex::Memory& m = *ctx.memory;
  std::vector<ChildBurst> bursts;
  const int32_t live = m.View<ParticleSystem>(pool)->liveSparks;
  const int32_t removed = StepChildBlock(m, *m.View<SparkBlock>(block), step, 0, bursts);
  StartChildBursts(ctx, pool, bursts, live);
  m.View<ParticleSystem>(pool)->liveSparks = live - removed;
}

void SparkBlockPass::Prepare(rex::PPCContext& ctx, uint32_t pool, float dt) {
  const rex::Memory& m = *ctx.memory;
  pool_ = pool;
  dt_ = dt;
  // The walk visits the table in order and gives back each block it finds
  // empty, the last one taking its place; stepping a block changes no other
  // block, so the same give-backs first leave the blocks to step in the
  // order the walk steps them.
  const ParticleSystem* p = m.View<ParticleSystem>(pool);
  int64_t total = 0;
  for (int32_t i = 0; i < p->usedBlocks;) {
    const uint32_t block = p->blockTable[i];
    if (const int32_t count = m.View<SparkBlock>(block)->count; count > 0) {
      total += count;
      ++i;
    } else {
      GiveBackSparkBlock(ctx, pool, block);
    }
  }
  sparks_ = total;
  // Job k takes the blocks whose first spark lies in the k-th quarter of
  // the running numbers, the sparks whose vertices it writes.
  const int32_t used = p->usedBlocks;
  uint32_t job = 0;
  shares_[0].first = 0;
  int64_t number = 0;
  for (int32_t i = 0; i < used; ++i) {
    while (job + 1 < kSparkJobs && number >= total * (job + 1) / kSparkJobs) {
      shares_[job].end = i;
      shares_[++job].first = i;
    }
    number += m.View<SparkBlock>(p->blockTable[i])->count;
  }
  shares_[job].end = used;
  while (++job < kSparkJobs) shares_[job].first = shares_[job].end = used;
}

void SparkBlockPass::StepShare(const rex::Memory& m, uint32_t job) {
  Share& share = shares_[job];
  share.removed = 0;
  share.bursts.clear();
  const ParticleSystem* p = m.View<ParticleSystem>(pool_);
  for (int32_t i = share.first; i < share.end; ++i) {
    SparkBlock* b = m.View<SparkBlock>(p->blockTable[i]);
    if ((m.View<Emitter>(b->owner)->flags & kEmitterHasNext) != 0) {
      share.removed += StepChildBlock(m, *b, dt_, share.removed, share.bursts);
    } else {
      share.removed += StepPlainBlock(m, *b, dt_);
    }
  }
}

void SparkBlockPass::Finish(rex::PPCContext& ctx, uint32_t pool) {
  const rex::Memory& m = *ctx.memory;
  const int32_t live = m.View<ParticleSystem>(pool)->liveSparks;
  int32_t removed = 0;
  for (const Share& share : shares_) {
    StartChildBursts(ctx, pool, share.bursts, live - removed);
    removed += share.removed;
  }
  m.View<ParticleSystem>(pool)->liveSparks = live - removed;
}

void UpdateSparkBlocks(rex::PPCContext& ctx, uint32_t pool, float dt) {
  SparkBlockPass pass;
  pass.Prepare(ctx, pool, dt);
  for (uint32_t job = 0; job < kSparkJobs; ++job) pass.StepShare(*ctx.memory, job);
  pass.Finish(ctx, pool);
}

float BeginParticleUpdate(rex::PPCContext& ctx, uint32_t pool) {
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
  return step;
}

void ParticleSystemUpdate(rex::PPCContext& ctx, uint32_t pool) {
  UpdateSparkBlocks(ctx, pool, BeginParticleUpdate(ctx, pool));
}

}  // namespace zt::guest::fireworks
