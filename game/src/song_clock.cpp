#include "game/src/song_clock.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <mutex>
#include <string>
#include <unordered_map>

#include "game/guest/image_data.h"
#include "game/guest/sound/music_stream.h"
#include "game/src/guest_overrides.h"
#include "game/src/host_flags.h"
#include "runtime/rex/audio/output.h"
#include "runtime/rex/clock.h"
#include "runtime/rex/cvar.h"
#include "runtime/rex/logging.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/context.h"

namespace ztr {
namespace {
namespace image = zt::guest::image;
using zt::guest::sound::MusicStream;

ZTR_FLAG(bool, smooth_song_clock, true, "Smooth the music position used for arrow movement (fixes judder)");
ZTR_FLAG(bool, audio_sync_compensation, true,
         "Shift the song clock by the host's audio buffering so notes line up with the music you "
         "hear, not with audio that is still waiting in the output queue");
ZTR_FLAG(double, audio_offset_ms, -20.0,
         "Extra audio offset in milliseconds. Positive = you hear the music later than the game "
         "expects (Bluetooth, TV speakers): notes arrive later. Negative = notes arrive earlier. "
         "Range -500..500");

constexpr int64_t kNs = 1'000'000'000;
constexpr uint32_t kQueueReadEvery = 240;
constexpr double kNone = 1e9;  // a minimum that nothing has lowered yet

struct SongClockState {
  bool active = false;
  bool restore_pending = false;
  uint32_t real_played = 0;
  uint32_t real_position = 0;
  uint32_t written_played = 0;
  uint32_t written_position = 0;
  double smoothed = 0;
  double drain = 0;
  double rate = 0;
  int64_t last_update = 0;
  int64_t last_change = 0;
  int64_t rate_start = 0;
  uint32_t rate_start_position = 0;
  // The 10-second statistics window.
  int64_t window_start = 0;
  uint32_t frames = 0;
  uint32_t position_updates = 0;
  double biggest_step = 0;
  int64_t last_frame = 0;
  bool last_frame_valid = false;
  double shortest_frame = kNone;
  double longest_frame = 0;
  double frame_time_sum = 0;
  uint32_t frame_time_count = 0;
  uint32_t late_frames = 0;
  double smallest_clock_step = kNone;
  double largest_clock_step = 0;
  double previous_smoothed = 0;
};

struct ModuleState {
  std::unordered_map<uint32_t, SongClockState> streams;
  double last_logged_lag = -1;
  double last_logged_tempo = 1.0;
  double host_queue = 0;  // seconds
  int32_t updates = 0;
};

std::mutex g_mutex;
ModuleState g_state;  // guarded by g_mutex
std::atomic<bool> g_reset_request{true};

constexpr uint32_t kPlayed = offsetof(MusicStream, samplesPlayed);
constexpr uint32_t kPosition = offsetof(MusicStream, position);
constexpr uint32_t kSampleRate = offsetof(MusicStream, loopInfo) + 4 * zt::guest::sound::kSampleRateWord;

double Seconds(int64_t ns) { return double(ns) / double(kNs); }

// audio_maxqframes as the host output reads it, in seconds of queue.
double HostQueueSeconds() {
  const std::string text = rex::cvar::GetFlagByName("audio_maxqframes");
  const long long v = std::strtoll(text.c_str(), nullptr, 10);
  const int32_t frames = int32_t(std::clamp<long long>(v, INT32_MIN, INT32_MAX));
  return double(rex::audio::QueueFramesFor(frames)) * rex::audio::kFrameSamples / rex::audio::kSampleRate;
}

// The lag the clock is moved back by, in seconds; g_mutex held.
double AudioLagSeconds(ModuleState& m) {
  if (m.updates % kQueueReadEvery == 0) m.host_queue = HostQueueSeconds();
  ++m.updates;
  const bool compensate = FLAG_audio_sync_compensation.get();
  const double offset_ms = FLAG_audio_offset_ms.get();
  const double lag = (compensate ? m.host_queue : 0.0) + std::clamp(offset_ms, -500.0, 500.0) / 1000.0;
  if (std::fabs(lag - m.last_logged_lag) > 0.0005) {
    REX_CORE_INFO("[songclock] song clock shifted by {:.1f} ms (host audio queue {:.1f} ms {}, audio_offset_ms {:.1f})",
                  -1000.0 * lag, m.host_queue * 1000.0, compensate ? "compensated" : "not compensated", offset_ms);
    m.last_logged_lag = lag;
  }
  return lag;
}

void RateReset(SongClockState& s, double rate0) {
  if (g_reset_request.exchange(false) || s.rate <= 0) s.rate = rate0;
}

void Restart(SongClockState& s, uint32_t real, double rate0, int64_t now) {
  s.smoothed = real;
  RateReset(s, rate0);
  s.active = true;
  s.last_change = now;
  s.rate_start = now;
  s.rate_start_position = real;
  s.drain = 0;
}

void Statistics(SongClockState& s, uint32_t real, double rate0, int64_t now) {
  if (s.frames == 0) s.window_start = now;
  ++s.frames;
  if (s.active && real != s.real_played) {
    ++s.position_updates;
    if (real > s.real_played) s.biggest_step = std::max(s.biggest_step, (real - s.real_played) * 1000.0 / rate0);
  }
  if (s.last_frame_valid) {
    const double ft = Seconds(now - s.last_frame) * 1000.0;
    if (ft < 250) {
      if (s.frame_time_count > 20 && ft > 1.5 * (s.frame_time_sum / s.frame_time_count)) ++s.late_frames;
      s.shortest_frame = std::min(s.shortest_frame, ft);
      s.longest_frame = std::max(s.longest_frame, ft);
      s.frame_time_sum += ft;
      ++s.frame_time_count;
    }
  }
  s.last_frame = now;
  s.last_frame_valid = true;
  if (now - s.window_start < 10 * kNs) return;
  REX_CORE_INFO(
      "[songclock] last 10 s: {} frames, {} audio position updates, biggest step {:.1f} ms, smoothing {}; frame "
      "time avg {:.2f} / min {:.2f} / max {:.2f} ms, {} late frames; song clock step min {:.2f} / max {:.2f} ms",
      s.frames, s.position_updates, s.biggest_step, FLAG_smooth_song_clock.get() ? "on" : "off",
      s.frame_time_count > 0 ? s.frame_time_sum / s.frame_time_count : 0.0,
      s.shortest_frame > 1e8 ? 0.0 : s.shortest_frame, s.longest_frame, s.late_frames,
      s.smallest_clock_step > 1e8 ? 0.0 : s.smallest_clock_step, s.largest_clock_step);
  s.frames = 0;
  s.position_updates = 0;
  s.biggest_step = 0;
  s.longest_frame = 0;
  s.frame_time_sum = 0;
  s.frame_time_count = 0;
  s.late_frames = 0;
  s.largest_clock_step = 0;
  s.shortest_frame = kNone;
  s.smallest_clock_step = kNone;
}

// Steps 7.2 to 7.7 of one update: follows the real position; g_mutex held.
void Smooth(ModuleState& m, SongClockState& s, uint32_t real, double rate0, double lag_samples, int64_t now) {
  if (!s.active || real < s.real_played) {
    Restart(s, real, rate0, now);
    return;
  }
  const double dt = Seconds(now - s.last_update);
  if (real != s.real_played) s.last_change = now;
  const double still = Seconds(now - s.last_change);
  const double advance = dt * s.rate;
  double predicted = s.smoothed + advance;
  if (still > 0.05) {
    predicted = std::min(predicted, double(real));
    if (dt <= 0.25 && s.smoothed >= double(real) - 1) s.drain = std::min(s.drain + advance, std::max(0.0, lag_samples));
  } else if (dt <= 0.25) {
    s.drain = std::max(0.0, s.drain - advance);
  }
  if (dt > 0.25) {
    Restart(s, real, rate0, now);
    return;
  }
  if (std::fabs(double(real) - predicted) > 0.25 * rate0) {
    s.smoothed = real;
    RateReset(s, rate0);
    s.active = true;
    s.last_change = now;
    s.drain = 0;
  } else {
    s.smoothed = std::max(predicted + (double(real) - predicted) * (1 - std::exp(-2 * dt)), s.smoothed);
  }
  if (still > 0.05) {
    s.rate_start = now;
    s.rate_start_position = real;
  } else if (now - s.rate_start >= 2 * kNs && real != s.real_played) {
    const double measured = (double(real) - double(s.rate_start_position)) / Seconds(now - s.rate_start);
    const double ratio = measured / rate0;
    if (std::fabs(ratio - 1) < 0.03) {
      s.rate = rate0;
    } else if (ratio > 0.25 && ratio < 4) {
      s.rate = (s.rate + measured) / 2;
    }
    if (std::fabs(s.rate / rate0 - m.last_logged_tempo) > 0.05) {
      REX_CORE_INFO("[songclock] tempo now {:.2f}x", s.rate / rate0);
      m.last_logged_tempo = s.rate / rate0;
    }
    s.rate_start = now;
    s.rate_start_position = real;
  }
}

}  // namespace

void SongClockOverride(rex::PPCContext& ctx, uint8_t*) {
  rex::Memory& mem = *ctx.memory;
  const uint32_t stream = uint32_t(ctx.r[3]);
  bool playing;
  {
    std::lock_guard lock(g_mutex);
    SongClockState& s = g_state.streams[stream];
    const MusicStream* v = mem.View<MusicStream>(stream);
    if (s.restore_pending) {
      if (v->samplesPlayed == s.written_played) mem.Write<uint32_t>(stream + kPlayed, s.real_played);
      if (v->position == s.written_position) mem.Write<uint32_t>(stream + kPosition, s.real_position);
      s.restore_pending = false;
    }
    playing = v->loaded != 0 && v->voice != 0 && v->paused == 0;
  }
  CallReplaced(ctx, image::Read(image::kMusicStreamUpdatePositionEntry));

  std::lock_guard lock(g_mutex);
  ModuleState& m = g_state;
  SongClockState& s = m.streams[stream];
  const uint32_t rate_word = mem.Read<uint32_t>(stream + kSampleRate);
  if (!playing || rate_word == 0) {
    s.active = false;
    return;
  }
  const double rate0 = rate_word;
  const int64_t now = int64_t(rex::MonotonicNanoseconds());
  const uint32_t real = mem.Read<uint32_t>(stream + kPlayed);
  const uint32_t pos = mem.Read<uint32_t>(stream + kPosition);
  Statistics(s, real, rate0, now);
  const double lag_samples = AudioLagSeconds(m) * rate0;
  Smooth(m, s, real, rate0, lag_samples, now);

  if (s.previous_smoothed > 0 && s.smoothed >= s.previous_smoothed && s.smoothed - s.previous_smoothed < 0.25 * rate0) {
    const double step = (s.smoothed - s.previous_smoothed) * 1000.0 / rate0;
    s.smallest_clock_step = std::min(s.smallest_clock_step, step);
    s.largest_clock_step = std::max(s.largest_clock_step, step);
  }
  s.previous_smoothed = s.smoothed;
  s.last_update = now;
  s.real_played = real;
  s.real_position = pos;

  const int64_t c = FLAG_smooth_song_clock.get() ? std::llround(s.smoothed) - int64_t(real) : 0;
  const int64_t shift = std::llround(lag_samples - s.drain);
  if (c == 0 && shift == 0) return;
  const int64_t played = int64_t(real) + c;
  int64_t position = int64_t(pos) + c - shift;
  if (played < 0 || played > int64_t(UINT32_MAX) || position > int64_t(UINT32_MAX)) return;
  position = std::max<int64_t>(position, 0);
  mem.Write<uint32_t>(stream + kPlayed, uint32_t(played));
  mem.Write<uint32_t>(stream + kPosition, uint32_t(position));
  s.written_played = uint32_t(played);
  s.written_position = uint32_t(position);
  s.restore_pending = true;
}

bool RequestSongClockReset() { return g_reset_request.exchange(true); }

namespace internal {
void ResetSongClockState() {
  std::lock_guard lock(g_mutex);
  g_state = ModuleState{};
  g_reset_request.store(true);
}
}  // namespace internal

ZTR_GUEST_OVERRIDE(zt::guest::image::Read(zt::guest::image::kMusicStreamUpdatePositionEntry), SongClockOverride);

}  // namespace ztr
