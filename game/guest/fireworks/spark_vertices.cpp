// The spark jobs' vertices: camera-facing quads, four vertices of 28 bytes
// per spark, written at 112 x the spark's running number over the blocks in
// use. A slice takes every stride-th number from its first; a job takes one
// quarter of the numbers in one run, so that each job thread streams its
// own part of the buffer and no two share a cache line but at the seams.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>

#include "game/guest/fireworks/emitter.h"
#include "game/guest/fireworks/spark_engine.h"
#include "game/guest/fireworks/spark_pool.h"
#include "game/guest/image_data.h"
#include "game/guest/scene/colour_pack.h"
#include "game/guest/scene/sincos.h"
#include "game/guest/scene/vector_unit.h"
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

// The sparks of a block go through in batches of kBatch, each step a loop
// over the batch's lanes that the compiler vectorises: every lane runs the
// operations of the spark-by-spark form in the same order, so the bytes
// are the same.
constexpr int kBatch = 16;

// An emitter's key list as the tint wants it: the segments in search order
// (the value at the segment's end, the span towards its start, the end age
// and one over the duration) and the value past the last one.
struct TintSegments {
  int32_t count = 0;
  float to[kMaxKeys][4], span[kMaxKeys][4], end[kMaxKeys][4], inverse[kMaxKeys][4];
  float last[4];
  TintSegments(const KeyList& list, float one) {
    const HostKeyList keys(list);
    if (keys.count <= 0) {
      for (float& f : last) f = one;
      return;
    }
    const int32_t n = keys.count > int32_t(kMaxKeys) ? int32_t(kMaxKeys) : keys.count;
    count = n - 1;
    for (int lane = 0; lane < 4; ++lane) last[lane] = keys.value[n - 1][lane];
    for (int32_t k = 0; k < count; ++k) {
      for (int lane = 0; lane < 4; ++lane) {
        to[k][lane] = keys.value[k + 1][lane];
        span[k][lane] = keys.value[k][lane] - to[k][lane];
        end[k][lane] = keys.endTime[k][lane];
        inverse[k][lane] = keys.invDuration[k][lane];
      }
    }
  }
};

// A batch's sparks as host values, lane i holding the batch's i-th spark.
struct Batch {
  float x[3][kBatch], life[kBatch], angle[kBatch];
  uint32_t colour[kBatch];
};

// The tint of the key list at age one - life, lane by lane: the first
// segment whose end lies above the age in all four lanes, else the last
// value; the search runs from the last segment down, each match replacing
// what a later one gave.
REX_ALWAYS_INLINE void Tint(const TintSegments& t, const float (&age)[kBatch], float (&out)[4][kBatch]) {
  for (int lane = 0; lane < 4; ++lane) {
    for (int i = 0; i < kBatch; ++i) out[lane][i] = t.last[lane];
  }
  for (int32_t k = t.count - 1; k >= 0; --k) {
    int32_t in[kBatch];
    for (int i = 0; i < kBatch; ++i) {
      const float a = age[i];
      in[i] =
          -int32_t(t.end[k][0] > a) & -int32_t(t.end[k][1] > a) & -int32_t(t.end[k][2] > a) & -int32_t(t.end[k][3] > a);
    }
    for (int lane = 0; lane < 4; ++lane) {
      const float end = t.end[k][lane], inverse = t.inverse[k][lane], to = t.to[k][lane], span = t.span[k][lane];
      for (int i = 0; i < kBatch; ++i) {
        // Computed in every lane and kept by a mask: a select of floats
        // would keep the compiler from vectorising.
        const float v = to + span * ((end - age[i]) * inverse);
        const uint32_t mask = uint32_t(in[i]);
        out[lane][i] =
            std::bit_cast<float>((std::bit_cast<uint32_t>(v) & mask) | (std::bit_cast<uint32_t>(out[lane][i]) & ~mask));
      }
    }
  }
}

// TintColour lane by lane over the batch. A function of its own: inlined
// into the slice, its loop would not vectorise.
REX_FMA_CLONES void TintColours(const SparkConstants& k, const uint32_t (&colour)[kBatch],
                                const float (&tint)[4][kBatch], uint32_t (&out)[kBatch]) {
  constexpr int kShift[4] = {16, 8, 0, 24};
  for (int i = 0; i < kBatch; ++i) out[i] = 0;
  for (int lane = 0; lane < 4; ++lane) {
    const float scale = k.unpackScale[lane], bias = k.unpackBias[lane], pack = k.packScale[lane];
    for (int i = 0; i < kBatch; ++i) {
      const uint32_t byte = (colour[i] >> kShift[lane]) & 0xFFu;
      const float u = std::bit_cast<float>(0x3F800000u | byte);
      const float f = std::fma(u, scale, bias);
      out[i] |= scene::PackColourLaneWord(tint[lane][i] * f, pack) << kShift[lane];
    }
  }
}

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
  const Vec3 axis = UnitRow(p->frameView, 2);
  std::array<Vec3, 4> corners;
  for (int i = 0; i < 3; ++i) {
    corners[0][i] = -(right[i] + up[i]);
    corners[1][i] = up[i] - right[i];
    corners[2][i] = right[i] + up[i];
    corners[3][i] = right[i] - up[i];
  }
  uint8_t* buffer = m.Translate(p->vertexData[NextBufferIndex(*p)], kVertexBufferBytes);

  Batch batch;
  float size[kBatch], param[kBatch], age[kBatch], tint[4][kBatch];
  uint32_t colour[kBatch];
  float offset[4][3][kBatch];  // corner, coordinate, lane

  int64_t base = 0;   // the running number of the current block's first spark
  int32_t j = first;  // the index in the current block of the slice's next spark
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
      const TintSegments segments(e->keys, k.one);
      const uint32_t us[4] = {std::bit_cast<uint32_t>(k.zero), std::bit_cast<uint32_t>(k.zero),
                              std::bit_cast<uint32_t>(k.one), std::bit_cast<uint32_t>(k.one)};
      const uint32_t vs[4] = {std::bit_cast<uint32_t>(v0), std::bit_cast<uint32_t>(v1), std::bit_cast<uint32_t>(v1),
                              std::bit_cast<uint32_t>(v0)};
      const int32_t stop = std::min(count, int32_t(kSparksPerBlock));
      while (j < stop) {
        // The batch: the slice's next sparks of this block, short of `end`.
        const int32_t batch_first = j;
        int n = 0;
        for (; n < kBatch && j < stop && base + j < end; ++n, j += stride) {
          const Spark& s = b->sparks[j];
          for (int i = 0; i < 3; ++i) batch.x[i][n] = s.position[i];
          batch.life[n] = s.life;
          batch.angle[n] = s.angle;
          batch.colour[n] = s.colour;
        }
        // The lanes past the batch's end compute on zeros and are not stored.
        for (int i = n; i < kBatch; ++i) {
          for (int x = 0; x < 3; ++x) batch.x[x][i] = 0.0f;
          batch.life[i] = batch.angle[i] = 0.0f;
          batch.colour[i] = 0;
        }
        for (int i = 0; i < kBatch; ++i) {
          const float life = batch.life[i];
          size[i] = size_death + life * (size_birth - size_death);
          param[i] = param_death + life * (param_birth - param_death);
          age[i] = k.one - life;
        }
        Tint(segments, age, tint);
        TintColours(k, batch.colour, tint, colour);
        if (rotated) {
          for (int i = 0; i < kBatch; ++i) {
            // The angle less the nearest whole number of periods (ties to
            // even), then the rotation about the view axis (the sine and
            // cosine taken once for its three lanes) applied to the corners.
            const float angle = batch.angle[i];
            const float a = angle - wrap_period * std::nearbyint(angle * wrap_inverse);
            using namespace scene::vmx;
            const float sn = ShortSin(poly.sine, a), cs = ShortCos(poly.cosine, a), t = Add(1.0f, -cs);
            const float S[3] = {sn, sn, sn}, K[3] = {cs, cs, cs}, T[3] = {t, t, t};
            float q[3][3];
            RotationRows(axis[0], axis[1], axis[2], S, K, T, q);
            for (int c = 0; c < 4; ++c) {
              for (int x = 0; x < 3; ++x) {
                offset[c][x][i] = q[0][x] * corners[c][0] + q[1][x] * corners[c][1] + q[2][x] * corners[c][2];
              }
            }
          }
        } else {
          for (int c = 0; c < 4; ++c) {
            for (int x = 0; x < 3; ++x) {
              for (int i = 0; i < kBatch; ++i) offset[c][x][i] = corners[c][x];
            }
          }
        }
        // The quads in console byte order, at 112 x the running number.
        for (int i = 0; i < n; ++i) {
          uint8_t* out = buffer + uint32_t(base + batch_first + int64_t(i) * stride) * kSparkVertexBytes;
          const uint32_t tint_word = colour[i], param_word = std::bit_cast<uint32_t>(param[i]);
          for (int c = 0; c < 4; ++c, out += kVertexBytes) {
            for (int x = 0; x < 3; ++x) {
              rex::store_be<uint32_t>(out + 4 * x, std::bit_cast<uint32_t>(batch.x[x][i] + size[i] * offset[c][x][i]));
            }
            rex::store_be<uint32_t>(out + 12, tint_word);
            rex::store_be<uint32_t>(out + 16, us[c]);
            rex::store_be<uint32_t>(out + 20, vs[c]);
            rex::store_be<uint32_t>(out + 24, param_word);
          }
        }
        if (n < kBatch && j < stop) return;  // the batch stopped at `end`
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
