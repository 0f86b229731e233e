// The renderer's per-frame scene data update against a plain host loop of
// the same arithmetic (target: at most 2 times), and the noise volume's
// fill against a plain host loop of the same formula (target: at most 1.5
// times).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "console/gfx/gfx.h"
#include "game/guest/core/game_setup.h"
#include "game/guest/core/globals.h"
#include "game/guest/image_data.h"
#include "game/guest/render/generated_textures.h"
#include "game/guest/render/render_services.h"
#include "game/guest/render/scene_update.h"
#include "runtime/rex/memory/heap.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/context.h"
#include "runtime/rex/ppc/stack.h"

namespace {

namespace image = zt::guest::image;
namespace render = zt::guest::render;

// Console memory and a context ready for the render functions. The context keeps a pointer to the
// memory member beside it, so an instance has to stay where it was built.
struct RenderConsole {
  rex::Memory memory;
  rex::PPCContext ctx;
  RenderConsole() {
    // Memory has to be committed before the defaults are laid into it, and the stack has to be in
    // place before the texture calls below, which run on this context.
    memory.Commit(0x82000000, 0x320000);
    image::CommitChosenRegion(memory);
    image::LayDefaults(memory);
    ctx.memory = &memory;
    rex::UseStack(ctx, memory.stacks().Allocate(64 * 1024));
    memory.View<zt::guest::core::GameSetup>(image::Read(image::kGameSetup))->twoPlayerVariant = -1;
    for (uint32_t i = 0; i < 3; ++i) {
      const uint32_t t = zt::console::GfxCreateTexture(ctx, 128, 1, 1, 1, 0, render::kColourHistoryFormat, 0,
                                                       render::kColourHistoryKind);
      // The three texture addresses go into consecutive 4-byte words, starting at the global's
      // address.
      memory.Write<uint32_t>(image::Read(image::kColourHistoryTexturesGlobal) + 4 * i, t);
    }
    memory.Write<float>(image::Read(image::kColourTargetScaleGlobal), 1.0f);
  }
};

void BM_UpdateSceneData(benchmark::State& state) {
  RenderConsole c;
  for (auto _ : state) render::UpdateSceneData(c.ctx);
}
BENCHMARK(BM_UpdateSceneData);

// The same frame on host floats: ease, shift, decay, blend, 512 clamped
// conversions.
void BM_UpdateSceneDataReference(benchmark::State& state) {
  // 128 texels of four floats, 512 in all, with the newest texel at index 0. The history lives
  // across iterations, so each frame works on what the last one left.
  std::vector<float> history(128 * 4, 0.0f);
  std::vector<uint16_t> texels(128 * 4);
  float level = 0, time = 0, start[4] = {}, target[4] = {0.5f, 0.25f, 1, 1};
  for (auto _ : state) {
    // Closes a sixteenth of the remaining gap to 1 each frame: 0, 0.0625, then about 0.121.
    level = std::fma(1.0f - level, 0.0625f, level);
    // Moves texels 0 to 125 up to 1 to 126 and leaves texel 127 alone. The ranges overlap, so
    // memcpy would not do.
    std::memmove(history.data() + 4, history.data(), 126 * 16);
    // Covers texels 118 to 126. As a colour moves one texel per frame, it is scaled in each of
    // these nine places and ends at 0.75^9, about 0.075 of its value.
    for (int i = 118 * 4; i < 127 * 4; ++i) history[i] *= 0.75f;
    time += 0.0078125f;
    // The step is 1/128, exact in a float, so step 128 lands on exactly 1 and is kept; the next
    // one exceeds it and restarts at 0.
    if (time > 1.0f) time = 0;
    // Texel 0 is written after the shift, which would otherwise lose the previous frame's colour.
    // At time 0.5 it becomes 0.25, 0.125, 0.5, 0.5.
    for (int j = 0; j < 4; ++j) history[j] = start[j] + (target[j] - start[j]) * time;
    for (int k = 0; k < 512; ++k) {
      const float v = history[k] * 65535.0f;
      // Converting a NaN or an out-of-range float to an integer is undefined in C++, so NaN
      // becomes 0 and the extremes saturate before the cast.
      const int32_t n = v != v ? 0 : v >= 2147483647.0f ? 2147483647 : v <= -2147483648.0f ? -2147483647 - 1 : int32_t(v);
      // Clamped to 16 bits and stored big-endian: 0.5 gives 32767.5, cut to 0x7FFF and swapped to
      // 0xFF7F.
      texels[k] = __builtin_bswap16(uint16_t(std::clamp(n, 0, 65535)));
    }
    benchmark::DoNotOptimize(texels.data());
    benchmark::DoNotOptimize(level);
  }
}
BENCHMARK(BM_UpdateSceneDataReference);

void BM_FillNoiseVolume(benchmark::State& state) {
  RenderConsole c;
  // Created once outside the timed loop, so that only the fill is measured; each iteration
  // overwrites the same volume.
  const uint32_t volume = zt::console::GfxCreateTexture(c.ctx, 64, 64, 64, 1, 0, render::kNoiseFormat, 0, 17);
  for (auto _ : state) render::FillNoiseVolume(c.ctx, volume);
}
BENCHMARK(BM_FillNoiseVolume)->Unit(benchmark::kMillisecond);

// The same formula on host values with the constants at hand.
float RefCorner(uint32_t a, uint32_t b, uint32_t c, uint32_t p) {
  // Unsigned arithmetic, so overflow wraps by definition. The period p enters the hash, which
  // gives each octave its own pattern.
  uint32_t n = a + 79u * b + 397u * c + p;
  n ^= n << 13;
  const uint32_t h = (n * (n * n * 15731u + 789221u) - 771171059u) & 0x7FFFFFFFu;
  // The masked hash lies in 0 to 2^31 - 1; dividing by 2^30 and subtracting from 1 maps it to -1
  // to 1. A hash of 2^30 gives 0.
  return std::fma(-float(h), 1.0f / 1073741824.0f, 1.0f);
}
// The quintic 6t^5 - 15t^4 + 10t^3, flat at both ends: 0 stays 0, 1 stays 1, and 0.5 gives 4 *
// 0.125 = 0.5.
float RefFade(float t) { return (std::fma(6.0f, t * t, -(15.0f * t)) + 10.0f) * t * t * t; }
float RefLerp(float lo, float hi, float w) { return std::fma(hi - lo, w, lo); }
float RefNoise(float x, float y, float z, uint32_t p) {
  const int32_t ix = int32_t(std::floor(x)), iy = int32_t(std::floor(y)), iz = int32_t(std::floor(z));
  const float wx = RefFade(x - float(ix)), wy = RefFade(y - float(iy)), wz = RefFade(z - float(iz));
  const uint32_t ax = uint32_t(ix), ay = uint32_t(iy), az = uint32_t(iz);
  // Only the upper neighbour wraps, which makes the noise tile; the caller keeps the lower one
  // below p. With p = 2 and x = 63 the coordinate is 1.96875, so the cell is 1 and its neighbour
  // 0.
  const uint32_t jx = (ax + 1) % p, jy = (ay + 1) % p, jz = (az + 1) % p;
  auto row = [&](uint32_t b, uint32_t c) { return RefLerp(RefCorner(ax, b, c, p), RefCorner(jx, b, c, p), wx); };
  auto plane = [&](uint32_t c) { return RefLerp(row(ay, c), row(jy, c), wy); };
  return RefLerp(plane(az), plane(jz), wz);
}

void BM_FillNoiseVolumeReference(benchmark::State& state) {
  std::vector<uint32_t> texels(64 * 64 * 64);
  for (auto _ : state) {
    uint32_t* out = texels.data();
    for (uint32_t z = 0; z < 64; ++z) {
      for (uint32_t y = 0; y < 64; ++y) {
        for (uint32_t x = 0; x < 64; ++x) {
          float sum = 0, amplitude = 0.5f;
          // Six octaves, with periods 2 to 64 and amplitudes 1/2 to 1/64, keep the sum within
          // 63/64 of zero. At period 64 the coordinates are whole, so the result is the corner
          // value itself.
          for (uint32_t p = 2; p <= 64; p *= 2) {
            sum = std::fma(RefNoise(float(x * p) / 64, float(y * p) / 64, float(z * p) / 64, p), amplitude, sum);
            amplitude *= 0.5f;
          }
          // Maps -1..1 to 0..1. The next line truncates and repeats the byte in all four channels:
          // 0.5 gives 127, stored as 0x7F7F7F7F.
          const float v = std::clamp((sum + 1.0f) * 0.5f, 0.0f, 1.0f);
          *out++ = (uint32_t(int64_t(v * 255.0f)) & 0xFF) * 0x01010101u;
        }
      }
    }
    benchmark::DoNotOptimize(texels.data());
  }
}
BENCHMARK(BM_FillNoiseVolumeReference)->Unit(benchmark::kMillisecond);

}  // namespace
