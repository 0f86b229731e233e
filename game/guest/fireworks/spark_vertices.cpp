// The spark jobs' vertices: camera-facing quads, four vertices of 28 bytes
// per spark, written at 112 x the spark's running number over the blocks in
// use. A slice takes every stride-th number from its first; a job takes one
// quarter of the numbers in one run, so that each job thread streams its
// own part of the buffer and no two share a cache line but at the seams.
#include <algorithm>
#include <array>
#include <cmath>

#include "game/guest/fireworks/emitter.h"
#include "game/guest/fireworks/spark_engine.h"
#include "game/guest/fireworks/spark_pool.h"
#include "game/guest/image_data.h"
#include "game/guest/scene/sincos.h"
#include "runtime/rex/host_fma.h"
#include "runtime/rex/memory/be.h"
#include "runtime/rex/memory/memory.h"

namespace zt::guest::fireworks {
namespace {

constexpr float kSpinThreshold = 0x1p-23f;

using Vec3 = std::array<float, 3>;

// A row of the view scaled to unit length (the reciprocal square root
// refined once); a row of length 0 stays zero.
Vec3 UnitRow(const Matrix4& view, int row) {
  const Vec3 r = {view.m[row][0], view.m[row][1], view.m[row][2]};
  const float d = r[0] * r[0] + r[1] * r[1] + r[2] * r[2];
  if (d == 0.0f) return {0.0f, 0.0f, 0.0f};
  float y = 1.0f / std::sqrt(d);
  y = y * (1.5f - 0.5f * d * y * y);
  return {r[0] * y, r[1] * y, r[2] * y};
}

void Put(uint8_t* at, float x) { rex::store_be<float>(at, x); }

// One slice over the pool, with the image constants at hand. Built twice
// (REX_FMA_CLONES): the rounding, the fused steps and the rotation's
// polynomials are single instructions where the processor has them.
REX_FMA_CLONES void WriteSlice(const rex::Memory& m, const ParticleSystem* p, int32_t first, int32_t stride,
                               int64_t end) {
  const SparkConstants k = SparkConstants::Load(m);
  const scene::ShortPolynomials poly = scene::ReadShortPolynomials(m);
  const float wrap_period = image::Read(m, image::kAngleWrapConstants[1]);
  const float wrap_inverse = image::Read(m, image::kAngleWrapConstants[3]);
  const float row_height = image::Read(m, image::kSparkRowHeight);

  const Vec3 right = UnitRow(p->frameView, 0);
  const Vec3 up = UnitRow(p->frameView, 1);
  const Vec3 axis3 = UnitRow(p->frameView, 2);
  const scene::Vec4 axis = {{axis3[0], axis3[1], axis3[2], 0.0f}};
  std::array<Vec3, 4> corners;
  for (int i = 0; i < 3; ++i) {
    corners[0][i] = -(right[i] + up[i]);
    corners[1][i] = up[i] - right[i];
    corners[2][i] = right[i] + up[i];
    corners[3][i] = right[i] - up[i];
  }
  uint8_t* buffer = m.Translate(p->vertexData[NextBufferIndex(*p)], kVertexBufferBytes);

  int64_t base = 0;    // the running number of the current block's first spark
  int32_t j = first;   // the index in the current block of the slice's next spark
  const int32_t used = p->usedBlocks;
  for (int32_t position = 0; position < used && position < int32_t(kBlockCount); ++position) {
    const uint32_t block_address = p->blockTable[position];
    const SparkBlock* b = m.View<SparkBlock>(block_address);
    const int32_t count = b->count;
    if (j < count) {
      const Emitter* e = m.View<Emitter>(b->owner);
      const float row = float(int32_t(e->texRow));
      const float v0 = row_height * row;
      const float v1 = row_height + row_height * row;
      const float spin = e->spinRate;
      const bool rotated = std::fabs(spin) >= kSpinThreshold;
      const float size_birth = e->sizeBirth, size_death = e->sizeDeath;
      const float param_birth = e->paramBirth, param_death = e->paramDeath;
      const HostKeyList keys(e->keys);
      const float us[4] = {k.zero, k.zero, k.one, k.one};
      const float vs[4] = {v0, v1, v1, v0};
      for (; j < count && j < int32_t(kSparksPerBlock); j += stride) {
        const int64_t number = base + j;
        if (number >= end) return;
        const Spark& s = b->sparks[j];
        const float life = s.life;
        const float size = size_death + life * (size_birth - size_death);
        const float param = param_death + life * (param_birth - param_death);
        const uint32_t colour = TintColour(s.colour, keys.KeyValue(k.one - life, k.one), k);
        std::array<Vec3, 4> offsets = corners;
        if (rotated) {
          // The angle less the nearest whole number of periods (ties to even).
          const float angle = s.angle;
          const float a = angle - wrap_period * std::nearbyint(angle * wrap_inverse);
          const scene::Mat4 q = scene::RotationAxisUniform(poly, axis, a);
          for (int c = 0; c < 4; ++c) {
            for (int i = 0; i < 3; ++i) {
              offsets[c][i] = q.m[0][i] * corners[c][0] + q.m[1][i] * corners[c][1] + q.m[2][i] * corners[c][2];
            }
          }
        }
        const float pos[3] = {s.position[0], s.position[1], s.position[2]};
        uint8_t* out = buffer + uint32_t(number) * kSparkVertexBytes;
        for (int c = 0; c < 4; ++c, out += kVertexBytes) {
          for (int i = 0; i < 3; ++i) Put(out + 4 * i, pos[i] + size * offsets[c][i]);
          rex::store_be<uint32_t>(out + 12, colour);
          Put(out + 16, us[c]);
          Put(out + 20, vs[c]);
          Put(out + 24, param);
        }
      }
    }
    // The next block's first index for this slice: what is left of the stride.
    while (j < count) j += stride;
    if (count > 0) {
      j -= count;
      base += count;
    }
  }
}

}  // namespace

void SparkVertexSlice(rex::PPCContext& ctx, uint32_t pool, int32_t first, int32_t stride, int32_t end) {
  const rex::Memory& m = *ctx.memory;
  const ParticleSystem* p = m.View<ParticleSystem>(pool);
  if (p->liveSparks <= 0 || p->usedBlocks <= 0 || first < 0 || stride <= 0) return;
  // The buffer holds 70,000 sparks, whatever the counts say.
  WriteSlice(m, p, first, stride, std::min(end, kSparkCap));
}

void SparkJobVertices(rex::PPCContext& ctx, uint32_t pool, uint32_t job) {
  const rex::Memory& m = *ctx.memory;
  const ParticleSystem* p = m.View<ParticleSystem>(pool);
  if (p->liveSparks <= 0 || p->usedBlocks <= 0 || job >= kSparkJobs) return;
  // The running numbers the blocks in use give, up to the buffer's end.
  int64_t total = 0;
  const int32_t used = p->usedBlocks;
  for (int32_t position = 0; position < used && position < int32_t(kBlockCount) && total < kSparkCap; ++position) {
    const int32_t count = m.View<SparkBlock>(p->blockTable[position])->count;
    if (count > 0) total += count;
  }
  if (total > kSparkCap) total = kSparkCap;
  const int32_t begin = int32_t(total * job / kSparkJobs), end = int32_t(total * (job + 1) / kSparkJobs);
  if (begin < end) WriteSlice(m, p, begin, 1, end);
}

}  // namespace zt::guest::fireworks
