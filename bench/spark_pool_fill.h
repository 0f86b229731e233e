#pragma once
// A spark pool filled with live sparks in full blocks, for the benchmarks
// of the spark engine and of the frame that draws them.
#include <array>
#include <cstdint>
#include <cstring>
#include <functional>

#include "console/crt/runtime_library.h"
#include "game/guest/fireworks/emitter.h"
#include "game/guest/fireworks/spark_pool.h"
#include "game/guest/fireworks/spark_records.h"
#include "runtime/rex/memory/heap.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/context.h"

namespace zt::bench {

// An emitter of the given spin and sizes with two colour keys.
inline uint32_t NewSparkEmitter(rex::PPCContext& ctx, float spin, float size_birth = 1.0f, float size_death = 0.25f) {
  using namespace zt::guest::fireworks;
  rex::Memory& memory = *ctx.memory;
  const uint32_t e = EmitterInit(ctx, zt::console::OperatorNew(ctx, kEmitterSize));
  Emitter* v = memory.View<Emitter>(e);
  v->sizeBirth = size_birth;
  v->sizeDeath = size_death;
  v->spinRate = spin;
  v->drag = 0.1f;
  const uint32_t value = memory.heap().Allocate(16);
  for (float f : {1.0f, 0.25f}) {
    for (uint32_t lane = 0; lane < 4; ++lane) memory.Write<float>(value + 4 * lane, f);
    EmitterAddKey(ctx, e + kKeyListOffset, value, 0.5f);
  }
  return e;
}

struct SparkLayout {
  // Spark i of block k at (i, k, 0) unless `place` is given.
  std::function<std::array<float, 3>(int32_t block, int32_t spark)> place;
  float size_birth = 1.0f, size_death = 0.25f;
};

// `sparks` live sparks in blocks of 128 where the layout places them,
// rising and slowing, of one life for ever (the pool keeps its size frame
// after frame); every other block's emitter spins.
inline void FillSparkPool(rex::PPCContext& ctx, uint32_t pool, int32_t sparks, const SparkLayout& layout = {}) {
  using namespace zt::guest::fireworks;
  rex::Memory& memory = *ctx.memory;
  const uint32_t spinning = NewSparkEmitter(ctx, 1.5f, layout.size_birth, layout.size_death);
  const uint32_t still = NewSparkEmitter(ctx, 0.0f, layout.size_birth, layout.size_death);
  for (int32_t left = sparks, k = 0; left > 0; ++k) {
    const uint32_t block = TakeSparkBlock(ctx, pool);
    EmitterRefSet(ctx, block + offsetof(SparkBlock, owner), k % 2 ? spinning : still);
    SparkBlock* b = memory.View<SparkBlock>(block);
    const int32_t count = left < 128 ? left : 128;
    for (int32_t i = 0; i < count; ++i) {
      Spark& s = b->sparks[i];
      std::memset(&s, 0, sizeof(Spark));
      const std::array<float, 3> at = layout.place ? layout.place(k, i) : std::array<float, 3>{float(i), float(k), 0};
      for (int l = 0; l < 3; ++l) s.position[l] = at[l];
      s.velocity[1] = 1.0f;
      s.acceleration[1] = -0.5f;
      s.life = 0.75f;
      s.lifeRate = 0.0f;
      s.angle = 0.01f * float(i);
      s.colour = 0xFF806040u;
    }
    b->count = count;
    left -= count;
  }
  memory.View<ParticleSystem>(pool)->liveSparks = sparks;
}

}  // namespace zt::bench
