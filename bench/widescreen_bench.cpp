// The widescreen module's two per-frame costs, each beside a plain loop
// over the same bytes. BM_UltrawideLayout: the ultrawide pass of one
// interface frame over 512 quads in 512 groups (every pair compared for the
// cluster join); BM_UltrawideLayoutPlain reads every quad's corners.
// Target: at most 0.3 ms a frame. BM_AspectScan: the scan of the 342,016
// words of the game's data for its 16:9 camera constant;
// BM_AspectScanPlain compares the same words. Target: at most 1 ms.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "game/guest/image_data.h"
#include "game/guest/image_data_widescreen.h"
#include "game/src/widescreen.h"
#include "game/src/widescreen_internal.h"
#include "runtime/rex/cvar.h"
#include "runtime/rex/filesystem.h"
#include "tests/support/guest_env.h"
#include "tests/support/test_support.h"

namespace {

namespace image = zt::guest::image;

constexpr uint32_t kQuads = 0x82300000, kCount = 512, kQuadBytes = 152;

struct LayoutConsole {
  zt::testing::GuestEnv env;
  zt::testing::TempDir folder;
  std::vector<uint8_t> quads = std::vector<uint8_t>(kCount * kQuadBytes);

  LayoutConsole() {
    env.CommitImage(0x00320000);
    rex::filesystem::SetUserFolderOverride(folder.path());
    rex::cvar::SetFlagByName("aspect_ratio", "21:9");
    ztr::ApplyAspect(env.base());
    const rex::Memory& m = env.memory();
    // Small boxes over the whole 16:9 layout, one element each.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> x(-100, 700), y(0, 460);
    for (uint32_t i = 0; i < kCount; ++i) {
      const float x0 = x(random), y0 = y(random);
      const float xs[4] = {x0, x0 + 12, x0 + 12, x0}, ys[4] = {y0, y0, y0 + 8, y0 + 8};
      for (uint32_t k = 0; k < 4; ++k) {
        m.Write<float>(kQuads + i * kQuadBytes + 32 * k, xs[k]);
        m.Write<float>(kQuads + i * kQuadBytes + 32 * k + 4, ys[k]);
      }
    }
    const uint32_t list = image::Read(image::kUiQuadListGlobal);
    m.Write<uint32_t>(list + 8, kQuads);
    for (uint32_t mark = 0; mark <= kCount; ++mark) {
      m.Write<uint32_t>(list, mark);
      ztr::ZtrElementCountHook(env.ctx(), env.base());
    }
    m.ReadBytes(kQuads, quads.data(), uint32_t(quads.size()));
  }
  ~LayoutConsole() {
    ztr::internal::ResetWidescreenState();
    rex::cvar::internal::ResetSource("aspect_ratio");
    rex::filesystem::SetUserFolderOverride(std::nullopt);
  }
  // The frame's quads as the game queued them.
  void Queue() { env.memory().WriteBytes(kQuads, quads.data(), uint32_t(quads.size())); }
};

void BM_UltrawideLayout(benchmark::State& state) {
  LayoutConsole console;
  for (auto _ : state) {
    console.Queue();
    ztr::widescreen::RunUltrawidePass(console.env.memory());
  }
}
BENCHMARK(BM_UltrawideLayout)->Unit(benchmark::kMicrosecond);

void BM_UltrawideLayoutPlain(benchmark::State& state) {
  LayoutConsole console;
  const rex::Memory& m = console.env.memory();
  for (auto _ : state) {
    console.Queue();
    float sum = 0;
    for (uint32_t i = 0; i < kCount; ++i) {
      for (uint32_t k = 0; k < 4; ++k) {
        sum += m.Read<float>(kQuads + i * kQuadBytes + 32 * k) + m.Read<float>(kQuads + i * kQuadBytes + 32 * k + 4);
      }
    }
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_UltrawideLayoutPlain)->Unit(benchmark::kMicrosecond);

void BM_AspectScan(benchmark::State& state) {
  zt::testing::GuestEnv env;
  env.CommitImage(0x00320000);
  for (auto _ : state) ztr::widescreen::internal::ScanForAspectOnce(env.memory());
  ztr::internal::ResetWidescreenState();
}
BENCHMARK(BM_AspectScan)->Unit(benchmark::kMicrosecond);

void BM_AspectScanPlain(benchmark::State& state) {
  zt::testing::GuestEnv env;
  env.CommitImage(0x00320000);
  const uint32_t start = image::Read(image::kAspectScanStart), end = image::Read(image::kAspectScanEnd);
  const uint32_t bits = std::bit_cast<uint32_t>(16.0f / 9.0f);
  for (auto _ : state) {
    uint32_t found = 0;
    const uint8_t* bytes = env.memory().Translate(start, end - start);
    for (uint32_t offset = 0; offset < end - start; offset += 4) {
      found += rex::load_be<uint32_t>(bytes + offset) == bits ? 1 : 0;
    }
    benchmark::DoNotOptimize(found);
  }
}
BENCHMARK(BM_AspectScanPlain)->Unit(benchmark::kMicrosecond);

}  // namespace
