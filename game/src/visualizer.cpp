/*
 * Feeds the game's music visualizer with sound captured from the PC. When the game switches the
 * music player's output on, a capture thread starts filling a bounded queue; on each frame the
 * main thread takes chunks of 512 values from it, evens out their level and passes them to the
 * game's own callback. While this runs, two launcher values in the game setup are scaled, and the
 * first frame after a stop writes the saved ones back. A mutex guards the queue and the other
 * shared fields are atomics, while the level rule and saved values belong to the main thread.
 */
#include "game/src/visualizer.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "console/exports.h"
#include "game/guest/core/game_setup.h"
#include "game/guest/image_data.h"
#include "game/src/guest_overrides.h"
#include "game/src/host_flags.h"
#include "runtime/rex/audio/loopback.h"
#include "runtime/rex/clock.h"
#include "runtime/rex/guest_error.h"
#include "runtime/rex/logging.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/call.h"
#include "runtime/rex/ppc/context.h"
#include "runtime/rex/ppc/stack.h"

namespace ztr {
namespace {

namespace image = zt::guest::image;
namespace core = zt::guest::core;
namespace addr = zt::console::addr;
namespace audio = rex::audio;

HostFlag<bool> g_capture_flag("visualizer_capture", true,
                              "Visualizer mode reacts to the music playing on the PC (any app)");
HostFlag<bool> g_include_game_flag(
    "visualizer_include_game", false,
    "Visualizer: also listen to the game's own sound (only used when Windows cannot leave it out)");
HostFlag<double> g_sensitivity_flag(
    "visualizer_sensitivity", 1,
    "Visualizer: how much it reacts to the music's beats (0.5 low, 1 normal, 2 high, 4 very high). The music's "
    "level is evened out first, so the PC's volume does not matter");

constexpr size_t kChunkValues = 512;  // 256 stereo frames
constexpr size_t kMaxQueued = 96000;  // one second at 48,000 Hz
// 12 chunks are 3072 stereo frames, or 64 ms of sound at 48,000 Hz, so a backlog shrinks at usual
// frame rates while the work per frame stays bounded.
constexpr int kMaxChunksPerFrame = 12;
constexpr uint32_t kWaitMs = 100;
constexpr uint32_t kDeliverySpace = 12288;  // the callback's stack below the chunk
// The chunk takes 512 * 4 = 2048 bytes, which fits in the 4096 above this offset.
constexpr uint32_t kChunkOffset = 8192;     // the chunk at the top 4 KiB of that space
constexpr uint64_t kStatsIntervalNs = 10'000'000'000ull;
constexpr uint32_t kLaunchInterval = offsetof(core::GameSetup, rampInterval);
constexpr uint32_t kLaunchLevel = offsetof(core::GameSetup, rampStart);

// What the capture thread and the game's main thread share. Made once and
// never destroyed, so that a capture still running when the program ends
// finds it in place until the process is gone.
struct Shared {
  std::mutex mutex;
  std::deque<float> queue;  // interleaved stereo
  std::atomic<bool> feeding{false};
  std::atomic<bool> running{false};
  // Set by a stop and carried out by the next frame tick, which has the guest memory at hand.
  std::atomic<bool> restore_pending{false};
  std::atomic<uint32_t> callback{0};
  std::atomic<int> status{audio::kLoopbackOff};
};
Shared& shared() {
  static Shared* s = new Shared();
  return *s;
}

// The capture thread, one at a time. At exit a thread still running is let
// go: the program neither ends in std::terminate nor waits for it.
struct CaptureThreadHolder {
  std::thread thread;
  ~CaptureThreadHolder() {
    if (thread.joinable()) thread.detach();
  }
};
CaptureThreadHolder g_thread;

// Main-thread state: the level rule, the statistics and the launch values.
VisualizerLevel g_level;
uint64_t g_chunks = 0;
uint64_t g_last_stats_ns = 0;
bool g_stats_logged = false;
float g_saved_interval = 0.0f;
float g_saved_level = 0.0f;
// True while the setup holds scaled values and the two fields above hold the originals.
bool g_saved = false;
bool g_no_room_logged = false;

uint32_t GameCallback() { return image::Read(image::kMusicOutputCallback); }

void CaptureThread(bool include_game) {
  Shared& s = shared();
  std::unique_ptr<audio::LoopbackCapture> capture = audio::CreateLoopbackCapture();
  std::string error;
  const int status = capture->Start(include_game, &error);
  if (status == audio::kLoopbackOff) {
    REX_CORE_WARN(
        "[visualizer] cannot listen to the PC's sound (Windows 10 2004 or later is needed to leave the game out; "
        "--visualizer_include_game listens to everything instead)");
    s.status = audio::kLoopbackOff;
    return;
  }
  // Asked for only after Start has succeeded, as the format belongs to the running capture.
  const audio::CaptureFormat format = capture->format();
  if (!audio::CanReadFormat(format)) {
    REX_CORE_WARN("[visualizer] the PC's sound comes as {}-bit samples, which cannot be read; not listening",
                  format.bits_per_sample);
    capture->Stop();
    s.status = audio::kLoopbackOff;
    return;
  }
  s.status = status;
  REX_CORE_INFO("[visualizer] listening to the PC's sound ({}), {} Hz, {} channel(s)",
                status == audio::kLoopbackWithoutGame ? "without this game" : "game included", format.sample_rate,
                format.channels);
  std::vector<float> packet;
  while (s.running.load()) {
    packet.clear();
    // The bounded wait lets the loop look at `running` again during silence, so the join in
    // StopCapture does not hang.
    if (!capture->Read(packet, kWaitMs)) break;
    if (packet.empty()) continue;
    std::lock_guard lock(s.mutex);
    s.queue.insert(s.queue.end(), packet.begin(), packet.end());
    // Drops the oldest values when the game does not keep up. The limit is even, so with packets
    // of whole stereo frames left and right stay in step.
    if (s.queue.size() > kMaxQueued) s.queue.erase(s.queue.begin(), s.queue.end() - kMaxQueued);
  }
  capture->Stop();
  s.status = audio::kLoopbackOff;
}

void StopCapture() {
  Shared& s = shared();
  // Set before the early return, so the launcher values are put back even when no capture was
  // running.
  s.restore_pending = true;
  // The exchange lets one caller through to the join; later calls return here.
  if (!s.running.exchange(false)) return;
  if (g_thread.thread.joinable()) g_thread.thread.join();
  REX_CORE_INFO("[visualizer] stopped listening ({} chunks given to the game)", g_chunks);
}

void MusicPlayerOutputOverride(rex::PPCContext& ctx, uint8_t* /*base*/) {
  Shared& s = shared();
  const uint32_t callback = uint32_t(ctx.r[3]);
  const bool on = uint32_t(ctx.r[5]) != 0;
  REX_CORE_INFO("[visualizer] the game asks for the music player's output: callback {:08X}, {}", callback,
                on ? "on" : "off");
  if (on && callback != 0 && g_capture_flag.get()) {
    if (callback != GameCallback()) {
      REX_CORE_WARN("[visualizer] unexpected callback {:08X}; not feeding it", callback);
    }
    // A callback other than the game's is stored all the same; the frame tick compares it and then
    // delivers nothing.
    s.callback = callback;
    s.feeding = true;
    // Asking for output again while a capture runs only renews the callback, without a second
    // thread.
    if (!s.running.exchange(true)) {
      {
        std::lock_guard lock(s.mutex);
        // Sound left from an earlier session would otherwise be delivered first.
        s.queue.clear();
      }
      // Assigning to a std::thread that is still joinable ends the program, so an earlier thread
      // is joined first.
      if (g_thread.thread.joinable()) g_thread.thread.join();
      g_thread.thread = std::thread(CaptureThread, g_include_game_flag.get());
    }
  } else {
    s.feeding = false;
    StopCapture();
  }
  // The system call is answered here with zero and not passed on.
  ctx.r[3] = 0;
}

void ModeStartOverride(rex::PPCContext& ctx, uint8_t* /*base*/) {
  Shared& s = shared();
  // Starting mode 2 leaves the feed running. For another mode the exchange makes sure the stop
  // happens once, and only if there was a feed.
  if (uint32_t(ctx.r[4]) != 2 && s.feeding.exchange(false)) StopCapture();
  CallReplaced(ctx, image::Read(image::kStartMode));
}

bool InRange(float v, float high) { return std::isfinite(v) && v > 0.0f && v < high; }

// Scales from the saved originals and not from what is in memory, so running on each frame does
// not add up: an interval of 8 with a divisor of 2 stays at 4.
void ApplyLimits(const rex::Memory& m, const VisualizerSensitivityRow& row) {
  const uint32_t setup = image::Read(image::kGameSetup);
  if (!g_saved) {
    g_saved_interval = m.Read<float>(setup + kLaunchInterval);
    g_saved_level = m.Read<float>(setup + kLaunchLevel);
    g_saved = true;
    REX_CORE_INFO("[visualizer] launcher interval {:.3f}, level {:.3f}", g_saved_interval, g_saved_level);
  }
  // A saved value that is NaN, zero, negative or too large is left as the game has it.
  if (InRange(g_saved_interval, 100.0f))
    m.Write<float>(setup + kLaunchInterval, g_saved_interval / row.interval_divisor);
  if (InRange(g_saved_level, 1'000'000.0f)) m.Write<float>(setup + kLaunchLevel, g_saved_level * row.level_multiplier);
}

void Deliver(rex::PPCContext& ctx, const VisualizerSensitivityRow& row) {
  Shared& s = shared();
  // The callback runs in the middle of the frame tick's entry, so all registers are kept and the
  // game's function later sees its own arguments.
  const rex::PPCContext saved = ctx;
  // Rounds the stack pointer down to a multiple of 16, for example from 0x1018 to 0x1010.
  ctx.r[1] &= ~uint64_t(15);
  std::optional<rex::StackScope> space;
  try {
    space.emplace(ctx, kDeliverySpace);
  } catch (const rex::GuestError& e) {
    if (!g_no_room_logged) {
      g_no_room_logged = true;
      REX_CORE_WARN("[visualizer] no room on the game's stack for the music: {}", e.what());
    }
    ctx = saved;
    return;
  }
  const uint32_t chunk_at = space->address() + kChunkOffset;
  float chunk[kChunkValues];
  for (int n = 0; n < kMaxChunksPerFrame; ++n) {
    {
      // Held only for the copy, so the capture thread is not kept waiting while the game handles
      // the chunk.
      std::lock_guard lock(s.mutex);
      // Less than a full chunk stays in the queue for a later frame.
      if (s.queue.size() < kChunkValues) break;
      std::copy_n(s.queue.begin(), kChunkValues, chunk);
      s.queue.erase(s.queue.begin(), s.queue.begin() + kChunkValues);
    }
    ApplyLevelRule(g_level, row.beat_exponent, chunk);
    for (size_t i = 0; i < kChunkValues; ++i) ctx.memory->Write<float>(chunk_at + 4 * uint32_t(i), chunk[i]);
    rex::Call(ctx, GameCallback(), chunk_at);
    ++g_chunks;
  }
  // The scope refers to ctx, so it has to close before the saved registers, with the old stack
  // pointer, come back.
  space.reset();
  ctx = saved;
}

void VisualizerDeliverOverride(rex::PPCContext& ctx, uint8_t* /*base*/) {
  Shared& s = shared();
  const rex::Memory& m = *ctx.memory;
  const uint32_t setup = image::Read(image::kGameSetup);
  // Comes before ApplyLimits: if the output was stopped and started again between two frames, the
  // originals are back in memory when they are saved anew.
  if (s.restore_pending.exchange(false) && g_saved) {
    m.Write<float>(setup + kLaunchInterval, g_saved_interval);
    m.Write<float>(setup + kLaunchLevel, g_saved_level);
    g_saved = false;
  }
  if (s.feeding.load() && s.callback.load() == GameCallback()) {
    const VisualizerSensitivityRow row = SensitivityRow(g_sensitivity_flag.get());
    ApplyLimits(m, row);
    Deliver(ctx, row);
    const uint64_t now = rex::MonotonicNanoseconds();
    // The first delivery is logged at once, then one line at most every ten seconds.
    if (!g_stats_logged || now - g_last_stats_ns > kStatsIntervalNs) {
      g_stats_logged = true;
      g_last_stats_ns = now;
      REX_CORE_INFO(
          "[visualizer] {} chunks of music given to the game so far; loudest sample {:.2f}, gain {:.2f} "
          "(sensitivity {:.2f})",
          g_chunks, g_level.loudest, g_level.last_gain, g_sensitivity_flag.get());
      // Starts a new measurement, so the figure covers the time since the last line.
      g_level.loudest = 0.0f;
    }
  }
  CallReplaced(ctx, image::Read(image::kFrameTick));
}

ZTR_GUEST_OVERRIDE(addr::kSysSetMusicPlayerOutput, MusicPlayerOutputOverride);
ZTR_GUEST_OVERRIDE(image::Read(image::kStartMode), ModeStartOverride);
ZTR_GUEST_OVERRIDE(image::Read(image::kFrameTick), VisualizerDeliverOverride);

}  // namespace

// Picks one of four fixed rows without blending, so 2.0 and 3.0 behave the same. The row for
// values above 0.75 up to 1.5 is all ones, which leaves the launcher values and the beat factor
// unchanged.
VisualizerSensitivityRow SensitivityRow(double sensitivity) {
  const double s = std::clamp(sensitivity, 0.1, 8.0);
  if (s <= 0.75) return {0.5f, 1.5f, 0.35f};
  if (s <= 1.5) return {1.0f, 1.0f, 1.0f};
  if (s <= 3.0) return {1.6f, 0.75f, 1.6f};
  return {2.5f, 0.55f, 2.2f};
}

// Changes the chunk in place with one gain made of two parts: a slow one that evens out the volume
// and a fast one that strengthens or softens beats. The level carries over between chunks, so they
// must come in order.
void ApplyLevelRule(VisualizerLevel& level, float p, float* chunk) {
  float peak = 0.0f, squares = 0.0f;
  for (size_t i = 0; i < kChunkValues; ++i) {
    peak = std::max(peak, std::fabs(chunk[i]));
    squares += chunk[i] * chunk[i];
  }
  level.loudest = std::max(level.loudest, peak);
  // Rises to a new peak at once and then fades by 0.12 percent per chunk, halving in about 577
  // chunks, or some three seconds at 48,000 Hz.
  level.envelope = std::max(level.envelope * 0.9988f, peak);
  // Aims the recent peak at 0.8: an envelope of 0.2 gives a gain of 4. At 0.01 or below the gain
  // is 1, so near silence is not blown up.
  const float base = level.envelope > 0.01f ? std::clamp(0.8f / level.envelope, 0.25f, 16.0f) : 1.0f;
  const float rms = std::sqrt(squares / float(kChunkValues));
  // A running average over roughly the last 67 chunks (1 / 0.015), already including this one.
  level.average_rms = level.average_rms * 0.985f + rms * (1.0f - 0.985f);
  float beat = 1.0f;
  if (rms > 0.00001f && p != 1.0f && level.average_rms > 0.0001f) {
    // A chunk twice as loud as the average gets 2^0.6, about 1.52, with p = 1.6 and 2^-0.5, about
    // 0.71, with p = 0.5. The tests above keep near-silent values out of the division.
    beat = std::clamp(std::pow(rms / level.average_rms, p - 1.0f), 0.1f, 6.0f);
  }
  const float gain = base * beat;
  level.last_gain = gain;
  for (size_t i = 0; i < kChunkValues; ++i) chunk[i] = std::clamp(chunk[i] * gain, -1.0f, 1.0f);
}

int VisualizerCaptureStatus() { return shared().status.load(); }

void StopVisualizerCapture() { StopCapture(); }

namespace internal {
void ResetVisualizer() {
  Shared& s = shared();
  s.feeding = false;
  StopCapture();
  if (g_thread.thread.joinable()) g_thread.thread.join();
  // StopCapture has just set this, so it is cleared afterwards; otherwise the next frame would
  // still find a restore waiting.
  s.restore_pending = false;
  s.callback = 0;
  {
    std::lock_guard lock(s.mutex);
    // Emptied after the join, when the capture thread can no longer add to it.
    s.queue.clear();
  }
  g_level = VisualizerLevel{};
  g_chunks = 0;
  g_last_stats_ns = 0;
  g_stats_logged = false;
  g_saved = false;
  g_no_room_logged = false;
}

size_t VisualizerQueuedValues() {
  std::lock_guard lock(shared().mutex);
  return shared().queue.size();
}
}  // namespace internal

}  // namespace ztr
