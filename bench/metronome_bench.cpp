// The audio thread's click step against its reference in the same run: one
// 256-sample frame of six big-endian channels with four clicks pending,
// mixed by MixTicksIntoFrame (the sample clock, the tie and the mutex
// included), against a plain loop that adds the same samples into a host
// array. Target: at most 3 times the reference.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "game/src/metronome.h"
#include "runtime/rex/clock.h"
#include "runtime/rex/filesystem.h"
#include "runtime/rex/memory/be.h"

namespace {

constexpr int kClicks = 4;
constexpr uint64_t kFrameNs = 5'333'333;  // 256 samples at 48 kHz

void BM_MixTicksIntoFrame(benchmark::State& state) {
  // No sound folder: the built-in tick of 1440 samples.
  rex::filesystem::SetExecutableFolderOverride("/nonexistent-bench-folder");
  ztr::internal::ResetMetronomeState();
  rex::ManualClock clock(1'000'000'000);
  rex::ScopedClock scoped(clock);
  std::vector<uint8_t> frame(6 * 256 * 4, 0);
  ztr::MixTicksIntoFrame(frame.data());
  for (auto _ : state) {
    if (ztr::internal::PendingTickCount() < kClicks) {
      for (int i = 0; i < kClicks; ++i) ztr::ScheduleAssistTick(0.0005 * i, 1.0);
    }
    clock.Advance(kFrameNs);
    ztr::MixTicksIntoFrame(frame.data());
    benchmark::DoNotOptimize(frame.data());
  }
  ztr::internal::ResetMetronomeState();
  rex::filesystem::SetExecutableFolderOverride(std::nullopt);
}
BENCHMARK(BM_MixTicksIntoFrame);

// The reference: the same four sounds' samples added into one host array.
void BM_MixTicksIntoFrameReference(benchmark::State& state) {
  const std::vector<float> tick = ztr::internal::BuiltInClick(1440, 3200, 0.9);
  std::array<float, 512> out{};
  size_t at = 0;
  for (auto _ : state) {
    for (int c = 0; c < kClicks; ++c) {
      for (size_t i = 0; i < 256; ++i) {
        const float v = tick[(at + i + size_t(c) * 24) % tick.size()];
        out[i] += v;
        out[256 + i] += v;
      }
    }
    at = (at + 256) % tick.size();
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_MixTicksIntoFrameReference);

}  // namespace
