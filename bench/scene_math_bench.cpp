// The matrix-vector hot paths of the scene: the host forms that the spark
// jobs and the camera run per spark and per frame (point transforms, the
// affine product, the axis rotation, the series sine and the general
// inverse), and the same operations over console records, which pay for
// the big-endian loads and stores and the image reads of zero and one.
#include <benchmark/benchmark.h>

#include "game/guest/image_data.h"
#include "game/guest/scene/math.h"
#include "game/guest/scene/sincos.h"
#include "game/guest/scene/view_projection.h"
#include "runtime/rex/memory/heap.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/context.h"

namespace {

using namespace zt::guest::scene;

Mat4 Sample() {
  Mat4 m = RotationY(0.3f, Unit{});
  m.set_row(3, {1.0f, -2.0f, 5.0f});
  m.m[0][3] = 0.25f;
  return m;
}

// Console memory with the image's values and room for the records.
struct Console {
  rex::Memory memory;
  rex::PPCContext ctx;
  uint32_t a = 0, b = 0, out = 0, v = 0;
  Console() {
    memory.Commit(0x82000000, 0x320000);
    zt::guest::image::LayDefaults(memory);
    ctx.memory = &memory;
    a = memory.heap().Allocate(64);
    b = memory.heap().Allocate(64);
    out = memory.heap().Allocate(64);
    v = memory.heap().Allocate(16);
    StoreMatrix(memory, a, Sample());
    StoreMatrix(memory, b, RotationX(0.7f, Unit{}));
    StoreVector(memory, v, {0.5f, 1.5f, -2.5f});
  }
};

void BM_HostTransformPoint(benchmark::State& state) {
  Mat4 m = Sample();
  Vec3 p{0.5f, 1.5f, -2.5f};
  for (auto _ : state) {
    benchmark::DoNotOptimize(m);
    p = TransformPoint(m, p);
    benchmark::DoNotOptimize(p);
  }
}
BENCHMARK(BM_HostTransformPoint);

void BM_HostMultiplyAffine(benchmark::State& state) {
  Mat4 a = Sample(), b = RotationX(0.7f, Unit{});
  for (auto _ : state) {
    benchmark::DoNotOptimize(a);
    Mat4 r = MultiplyAffine(a, b, Unit{});
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_HostMultiplyAffine);

void BM_HostMultiply4x4(benchmark::State& state) {
  Mat4 a = Sample(), b = RotationX(0.7f, Unit{});
  for (auto _ : state) {
    benchmark::DoNotOptimize(a);
    Mat4 r = Multiply4x4(a, b);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_HostMultiply4x4);

void BM_HostRotationAxis(benchmark::State& state) {
  Console c;
  ShortPolynomials poly = ReadShortPolynomials(c.memory);
  Vec4 axis{{0.6f, 0.0f, 0.8f, 0.0f}}, angle{{1.0f, 1.0f, 1.0f, 1.0f}};
  for (auto _ : state) {
    benchmark::DoNotOptimize(angle);
    Mat4 r = RotationAxis(poly, axis, angle);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_HostRotationAxis);

void BM_HostSeriesSinCos(benchmark::State& state) {
  Console c;
  SinCosSeries series = ReadSinCosSeries(c.memory);
  float x = 7.0f;
  for (auto _ : state) {
    benchmark::DoNotOptimize(x);
    SinCos sc = SeriesSinCos(series, x);
    benchmark::DoNotOptimize(sc);
  }
}
BENCHMARK(BM_HostSeriesSinCos);

void BM_HostInverse(benchmark::State& state) {
  Mat4 m = Sample();
  float det = 0.0f;
  for (auto _ : state) {
    benchmark::DoNotOptimize(m);
    Mat4 r = Inverse(m, &det);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_HostInverse);

void BM_ConsoleTransformPoint(benchmark::State& state) {
  Console c;
  for (auto _ : state) MatrixTransformPoint(c.ctx, c.out, c.a, c.v);
}
BENCHMARK(BM_ConsoleTransformPoint);

void BM_ConsoleMultiplyAffine(benchmark::State& state) {
  Console c;
  for (auto _ : state) MatrixMultiplyAffine(c.ctx, c.out, c.a, c.b);
}
BENCHMARK(BM_ConsoleMultiplyAffine);

void BM_ConsoleRotationAxis(benchmark::State& state) {
  Console c;
  StoreVector4(c.memory, c.v, Vec4{{0.6f, 0.0f, 0.8f, 0.0f}});
  StoreVector4(c.memory, c.b, Vec4{{1.0f, 1.0f, 1.0f, 1.0f}});
  for (auto _ : state) MatrixRotationAxis(c.ctx, c.out, c.v, c.b);
}
BENCHMARK(BM_ConsoleRotationAxis);

void BM_ConsoleInverse(benchmark::State& state) {
  Console c;
  for (auto _ : state) MatrixInverse(c.ctx, c.out, c.v, c.a);
}
BENCHMARK(BM_ConsoleInverse);

}  // namespace
