// The error from press to judgement, in real time. An injector thread sets
// a fake controller's A button at scheduled monotonic times (presses spread
// over the phases of a frame, each released 40 ms later) and notes each
// true edge; the real polling thread reads that controller. A frame loop at
// 60 Hz with a few ms of jitter takes its song time from the real
// SongClockOverride over a music position that advances in 256-sample
// blocks at 48 kHz (the audio thread's), and the real InputFrameOverride
// and HitJudgingOverride judge each press, in the frame after its edge,
// against a rocket due at it, over a JudgeHit that records the judged
// time. Input offset, frame credit, compensation and audio offset are 0.
// Error = judged offset - true offset (the due time less the music position
// at the true edge). BM_PressToJudgement is the precise path; the reference
// BM_PressToJudgementByFrame the same presses judged by frame. Target: every
// precise press within 1 ms; the frame path shows its spread of a frame.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "game/guest/fireworks/flying_rocket.h"
#include "game/guest/gameplay/play_records.h"
#include "game/guest/image_data.h"
#include "game/guest/sound/music_stream.h"
#include "game/src/input_offset.h"
#include "game/src/song_clock.h"
#include "runtime/rex/clock.h"
#include "runtime/rex/cvar.h"
#include "runtime/rex/input/host_pad.h"
#include "runtime/rex/ppc/call.h"
#include "tests/support/guest_env.h"

namespace {

namespace image = zt::guest::image;
using zt::guest::fireworks::FlyingRocket;
using zt::guest::gameplay::ScheduledRocket;
using zt::guest::sound::MusicStream;

constexpr int kPresses = 200;
constexpr uint64_t kPressApartNs = 91'300'000;  // not a whole number of frames: the phases spread
constexpr uint64_t kHoldNs = 40'000'000;
constexpr uint64_t kFrameNs = 16'666'667;
constexpr uint64_t kBlockNs = 5'333'333;  // 256 samples at 48 kHz
constexpr uint32_t kData = 0x60000000;
constexpr uint32_t kStream = kData;
constexpr uint32_t kJudged = kData + 0x400;
constexpr uint32_t kFlying = kData + 0x600;
constexpr uint32_t kNote = kData + 0x800;

// The monotonic clock is the steady clock here: no test clock is installed.
void SleepUntil(uint64_t ns) {
  std::this_thread::sleep_until(std::chrono::steady_clock::time_point(std::chrono::nanoseconds(ns)));
}

uint64_t g_music_start = 0;
float g_window_end = 0;
double g_judged_time = 0;

// The music position: whole 256-sample blocks since the music started.
uint32_t MusicSamples(uint64_t at) { return at < g_music_start ? 0 : uint32_t((at - g_music_start) / kBlockNs) * 256; }

void FakeUpdatePosition(rex::PPCContext& ctx, uint8_t*) {
  const uint32_t samples = MusicSamples(rex::MonotonicNanoseconds());
  ctx.memory->Write<uint32_t>(uint32_t(ctx.r[3]) + offsetof(MusicStream, samplesPlayed), samples);
  ctx.memory->Write<uint32_t>(uint32_t(ctx.r[3]) + offsetof(MusicStream, position), samples);
}
// The game's window move: the start takes the end, the end the previous
// frame's song time.
void FakeUpdatePlayFrame(rex::PPCContext& ctx, uint8_t*) {
  const uint32_t start = image::Read(image::kPressWindowStart), end = image::Read(image::kPressWindowEnd);
  ctx.memory->Write<float>(start, ctx.memory->Read<float>(end));
  ctx.memory->Write<float>(end, g_window_end);
  g_window_end = float(ctx.f[1]);
}
void RecordingJudgeHit(rex::PPCContext& ctx, uint8_t*) {
  const float s = ctx.memory->Read<float>(image::Read(image::kPressWindowStart));
  const float e = ctx.memory->Read<float>(image::Read(image::kPressWindowEnd));
  g_judged_time = (double(s) + double(e)) / 2;
  ctx.memory->Write<float>(image::Read(image::kLastHitAccuracy), 1.0f);
}

struct Figures {
  std::vector<double> errors;  // ms
  // Precise path: stamp - true edge (ms) of the presses stamped by their
  // judgement, and their error less the stamp delay: what the frame
  // mapping and the song clock add. Presses not yet stamped are judged by
  // frame.
  std::vector<double> delays;
  std::vector<double> mapping;
  int unstamped = 0;
};

Figures Run(bool precise) {
  zt::testing::GuestEnv env;
  env.CommitImage(0x00220000);
  env.memory().Commit(kData, 0x10000);
  rex::Memory& m = env.memory();
  MusicStream* s = m.View<MusicStream>(kStream);
  s->voice = 0x40001000;
  s->loaded = 1;
  s->loopInfo[zt::guest::sound::kSampleRateWord] = 48000;
  m.Write<uint32_t>(kJudged + offsetof(ScheduledRocket, nodes), 1);
  m.Write<uint32_t>(kFlying + offsetof(FlyingRocket, scheduled), kNote);
  rex::FunctionTable& t = env.functions();
  const uint32_t update = image::Read(image::kMusicStreamUpdatePositionEntry);
  t.Register(update, &FakeUpdatePosition);
  t.Override(update, &ztr::SongClockOverride);
  t.Register(image::Read(image::kUpdatePlayFrame), &FakeUpdatePlayFrame);
  t.Override(image::Read(image::kUpdatePlayFrame), &ztr::InputFrameOverride);
  t.Register(image::Read(image::kJudgeHit), &RecordingJudgeHit);
  t.Override(image::Read(image::kJudgeHit), &ztr::HitJudgingOverride);
  for (const auto& [flag, value] : {std::pair{"precise_input", precise ? "true" : "false"},
                                    {"input_offset_ms", "0"},
                                    {"input_frame_credit_ms", "0"},
                                    {"audio_sync_compensation", "false"},
                                    {"audio_offset_ms", "0"},
                                    {"hit_timing", "false"}}) {
    rex::cvar::SetFlagByName(flag, value);
  }
  ztr::internal::ResetInputState();
  ztr::internal::ResetSongClockState();
  rex::input::FakeHostPad pad;
  pad.Set(0, 0);
  ztr::internal::SetPadFactory([&](std::string*) { return std::make_unique<rex::input::ForwardingHostPad>(&pad); });

  const uint64_t start = rex::MonotonicNanoseconds();
  g_music_start = start;
  g_window_end = 0;
  const uint64_t first_press = start + 1'000'000'000;
  std::mutex edges_mutex;
  std::vector<uint64_t> edges;
  std::thread injector([&] {
    for (int i = 0; i < kPresses; ++i) {
      const uint64_t at = first_press + uint64_t(i) * kPressApartNs;
      SleepUntil(at);
      pad.Set(0, rex::input::buttons::kA);
      const uint64_t edge = rex::MonotonicNanoseconds();
      {
        std::lock_guard lock(edges_mutex);
        edges.push_back(edge);
      }
      SleepUntil(at + kHoldNs);
      pad.Set(0, 0);
    }
  });

  Figures f;
  std::mt19937 random(43);
  std::uniform_int_distribution<uint64_t> jitter(0, 3'000'000);
  size_t judged = 0;
  const uint64_t end = first_press + uint64_t(kPresses) * kPressApartNs + 200'000'000;
  for (uint64_t frame = start; frame < end; frame += kFrameNs) {
    SleepUntil(frame + jitter(random));
    rex::PPCContext& ctx = env.ctx();
    rex::Call<void>(ctx, update, kStream);
    const double song_time = double(m.Read<uint32_t>(kStream + offsetof(MusicStream, position))) / 48000.0;
    rex::Call<void>(ctx, image::Read(image::kUpdatePlayFrame), song_time);
    std::vector<uint64_t> seen;
    {
      std::lock_guard lock(edges_mutex);
      seen.assign(edges.begin() + ptrdiff_t(judged), edges.end());
    }
    // The game sees a press at its first read after the edge: one judging
    // for each edge since the last frame, against a rocket due at it.
    for (uint64_t edge : seen) {
      const double position = double(MusicSamples(edge)) / 48000.0;
      m.Write<float>(kNote + offsetof(ScheduledRocket, dueTime), float(position));
      rex::Call<void>(ctx, image::Read(image::kJudgeHit), kJudged, kFlying);
      const double error = 1000.0 * (position - g_judged_time);
      f.errors.push_back(error);
      if (precise) {
        const double delay = 1000.0 * (ztr::internal::LastPressTime() - double(edge) * 1e-9);
        if (delay < 0) {
          ++f.unstamped;
        } else {
          f.delays.push_back(delay);
          f.mapping.push_back(error + delay);
        }
      }
      ++judged;
    }
  }
  injector.join();
  ztr::internal::ResetInputState();
  ztr::internal::ResetSongClockState();
  for (const char* flag : {"precise_input", "input_offset_ms", "input_frame_credit_ms", "audio_sync_compensation",
                           "audio_offset_ms", "hit_timing"}) {
    rex::cvar::internal::ResetSource(flag);
  }
  return f;
}

// The largest and the 99th percentile of the magnitudes, mean and spread.
void Counters(benchmark::State& state, const std::string& name, const std::vector<double>& values) {
  if (values.empty()) return;
  std::vector<double> magnitudes;
  double sum = 0, squares = 0;
  for (double v : values) {
    magnitudes.push_back(std::fabs(v));
    sum += v;
    squares += v * v;
  }
  std::sort(magnitudes.begin(), magnitudes.end());
  const double n = double(values.size());
  const double mean = sum / n;
  state.counters[name + "_largest_ms"] = magnitudes.back();
  state.counters[name + "_p99_ms"] = magnitudes[size_t(0.99 * (n - 1))];
  state.counters[name + "_mean_ms"] = mean;
  state.counters[name + "_spread_ms"] = std::sqrt(std::max(0.0, squares / n - mean * mean));
}

void Report(benchmark::State& state, const Figures& f) {
  state.counters["presses"] = double(f.errors.size());
  Counters(state, "error", f.errors);
  Counters(state, "stamp_delay", f.delays);
  Counters(state, "mapping", f.mapping);
  if (!f.delays.empty()) state.counters["unstamped"] = f.unstamped;
}

void BM_PressToJudgement(benchmark::State& state) {
  for (auto _ : state) Report(state, Run(true));
}
BENCHMARK(BM_PressToJudgement)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

void BM_PressToJudgementByFrame(benchmark::State& state) {
  for (auto _ : state) Report(state, Run(false));
}
BENCHMARK(BM_PressToJudgementByFrame)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

}  // namespace
