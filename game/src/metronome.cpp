#include "game/src/metronome.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <mutex>
#include <numbers>
#include <optional>

#include "console/audio/audio.h"
#include "game/src/guest_overrides.h"
#include "game/src/settings.h"
#include "game/src/widescreen.h"
#include "runtime/rex/clock.h"
#include "runtime/rex/filesystem.h"
#include "runtime/rex/logging.h"
#include "runtime/rex/memory/be.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/context.h"

namespace ztr {
namespace fs = std::filesystem;
namespace {

constexpr double kRate = 48000.0;
constexpr int64_t kFrameSamples = 256;
constexpr uint32_t kMixedChannelBytes = 2 * kFrameSamples * 4;  // channels 0 and 1
constexpr size_t kMaxPendingTicks = 64;
constexpr double kResyncSamples = 9600.0;  // 0.2 s off: the tie jumps
constexpr double kTieNudge = 0.02;

// --- Click sounds ---------------------------------------------------------

uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t U32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

struct WaveFormat {
  uint16_t tag = 0;
  uint16_t channels = 0;
  uint32_t rate = 0;
  uint16_t bits = 0;
};

// Reads one frame at a time from the data chunk, keeping the last two
// frames' channel means: the resampler asks for frames in rising order.
class FrameReader {
 public:
  FrameReader(std::ifstream& in, uint64_t data_start, const WaveFormat& f)
      : in_(in), start_(data_start), format_(f), bytes_(size_t(f.bits / 8) * f.channels), buffer_(bytes_) {}

  std::optional<float> Mono(uint64_t frame) {
    for (const Cached& c : cache_) {
      if (c.valid && c.frame == frame) return c.value;
    }
    in_.seekg(std::streamoff(start_ + frame * bytes_));
    if (!in_.read(reinterpret_cast<char*>(buffer_.data()), std::streamsize(bytes_))) return std::nullopt;
    float sum = 0;
    const size_t width = format_.bits / 8;
    for (size_t c = 0; c < format_.channels; ++c) sum += Sample(buffer_.data() + c * width);
    const float mean = sum / float(format_.channels);
    cache_[next_] = {true, frame, mean};
    next_ ^= 1;
    return mean;
  }

 private:
  float Sample(const uint8_t* p) const {
    if (format_.tag == 3) {
      uint32_t bits = U32(p);
      float v;
      std::memcpy(&v, &bits, 4);
      return v;
    }
    switch (format_.bits) {
      case 8:
        return (float(p[0]) - 128.0f) / 128.0f;
      case 16:
        return float(int16_t(U16(p))) / 32768.0f;
      case 24: {
        int32_t v = int32_t(uint32_t(p[0]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 24) >> 8;
        return float(v) / 8388608.0f;
      }
      default:
        return float(int32_t(U32(p))) / 2147483648.0f;
    }
  }

  struct Cached {
    bool valid = false;
    uint64_t frame = 0;
    float value = 0;
  };
  std::ifstream& in_;
  uint64_t start_;
  WaveFormat format_;
  size_t bytes_;
  std::vector<uint8_t> buffer_;
  std::array<Cached, 2> cache_{};
  size_t next_ = 0;
};

bool Accepted(const WaveFormat& f) {
  if (f.channels == 0 || f.rate == 0) return false;
  if (f.tag == 1) return f.bits == 8 || f.bits == 16 || f.bits == 24 || f.bits == 32;
  return f.tag == 3 && f.bits == 32;
}

// Sounds of the run: written by the first LoadClickSounds (both callers run
// on the game's main thread, before they queue a click), then only read.
internal::ClickSounds g_sounds;
bool g_sounds_loaded = false;

// The first folder calibration_sounds at or above the program's folder.
std::optional<fs::path> FindSoundFolder() {
  std::error_code ec;
  fs::path dir = rex::filesystem::GetExecutableFolder();
  while (!dir.empty()) {
    const fs::path candidate = dir / "calibration_sounds";
    if (fs::is_directory(candidate, ec)) return candidate;
    const fs::path parent = dir.parent_path();
    if (parent == dir) break;
    dir = parent;
  }
  return std::nullopt;
}

void LoadSounds() {
  if (g_sounds_loaded) return;
  g_sounds_loaded = true;
  internal::ClickSounds& s = g_sounds;
  const std::optional<fs::path> folder = FindSoundFolder();
  if (folder) {
    s.beat = ReadWaveFile(*folder / "beat.wav");
    s.half_beat = ReadWaveFile(*folder / "subbeat.wav");
  }
  REX_CORE_INFO("[metronome] beat sound: {}, half-beat sound: {}", s.beat.empty() ? "built-in" : "beat.wav",
                s.half_beat.empty() ? "built-in" : "subbeat.wav");
  if (s.beat.empty()) s.beat = internal::BuiltInClick(2880, 1760, 0.6);
  if (s.half_beat.empty()) s.half_beat = internal::BuiltInClick(1920, 880, 0.3);
  if (folder) s.tick = ReadWaveFile(*folder / "tick.wav");
  if (s.tick.empty()) s.tick = internal::BuiltInClick(1440, 3200, 0.9);
  for (std::vector<float>* sound : {&s.beat, &s.half_beat, &s.tick}) {
    if (sound->size() > internal::kMaxSoundSamples) sound->resize(internal::kMaxSoundSamples);
  }
}

// --- Sample clock, metronome and pending clicks ---------------------------

struct PendingTick {
  const std::vector<float>* sound;
  int64_t start;
  float volume;
};

struct MetronomeState {
  int64_t sample_clock = 0;
  bool tie_valid = false;
  double tie_sample = 0;
  int64_t tie_time = 0;
  std::vector<PendingTick> pending;
  bool running = false;
  bool sound_on = true;
  double samples_per_beat = 0;
  double start_sample = 0;
  int64_t beat_counter = 0;
  int32_t count_in = 0;
  int32_t group = 1;
};

std::mutex g_mutex;
MetronomeState g_state;  // guarded by g_mutex

int64_t NowNs() { return int64_t(rex::MonotonicNanoseconds()); }

// Now on the sample clock; g_mutex held.
double NowSample(const MetronomeState& s) {
  if (!s.tie_valid) return double(s.sample_clock);
  return s.tie_sample + double(NowNs() - s.tie_time) * 1e-9 * kRate;
}

// The number at the start of `text` as the C library reads it, 0 without.
double LeadingNumber(std::string_view text) {
  std::string s(text);
  char* end = nullptr;
  double v = std::strtod(s.c_str(), &end);
  return end == s.c_str() || !std::isfinite(v) ? 0.0 : v;
}

// Up to four integers "a,b,c,d" read as "%d,%d,%d,%d" reads them: each may
// follow white space and carries an optional sign; reading stops at the
// first that is missing. Values beyond 32 bits saturate.
int ReadSettings(std::string_view text, std::array<int32_t, 4>& out) {
  size_t at = 0;
  int read = 0;
  for (; read < 4; ++read) {
    if (read > 0) {
      if (at >= text.size() || text[at] != ',') break;
      ++at;
    }
    while (at < text.size() && (text[at] == ' ' || (text[at] >= '\t' && text[at] <= '\r'))) ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
    if (at >= text.size() || text[at] < '0' || text[at] > '9') break;
    int64_t v = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
      v = std::min<int64_t>(v * 10 + (text[at] - '0'), int64_t(1) << 32);
    }
    if (negative) v = -v;
    out[read] =
        int32_t(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
  }
  return read;
}

std::string Start(std::string_view interval_text, std::string_view settings) {
  LoadSounds();
  const double interval = std::clamp(LeadingNumber(interval_text), 200.0, 2000.0);
  std::array<int32_t, 4> v{1, 4, 4, 1};
  ReadSettings(settings, v);
  std::lock_guard lock(g_mutex);
  MetronomeState& s = g_state;
  s.samples_per_beat = interval * 48.0;
  s.sound_on = v[0] != 0;
  s.count_in = std::clamp(v[1], 0, 64);
  s.group = std::clamp(v[2], 1, 16);
  const int32_t lead = std::clamp(v[3], 1, 16);
  s.start_sample = lead * s.samples_per_beat + NowSample(s);
  s.beat_counter = 0;
  s.pending.clear();
  s.running = true;
  return "ok";
}

std::string Stop() {
  std::lock_guard lock(g_mutex);
  g_state.running = false;
  g_state.pending.clear();
  return "ok";
}

std::string Position() {
  std::lock_guard lock(g_mutex);
  const MetronomeState& s = g_state;
  if (!s.running || s.samples_per_beat <= 0) return "-100";
  return fmt::format("{:.4f}", (NowSample(s) - s.start_sample) / s.samples_per_beat);
}

// The beats that fall in the frame [e, e + 256); g_mutex held.
void QueueBeats(MetronomeState& s, int64_t e) {
  while (s.running) {
    const int64_t pos = std::llround(double(s.beat_counter) * s.samples_per_beat + s.start_sample);
    if (pos >= e + kFrameSamples) break;
    if (pos >= e && s.sound_on) {
      const std::vector<float>* sound = &g_sounds.half_beat;
      if (s.beat_counter >= s.count_in && (s.beat_counter - s.count_in) % s.group == 0) sound = &g_sounds.beat;
      s.pending.push_back({sound, pos, 1.0f});
    }
    ++s.beat_counter;
  }
}

// Adds the waiting clicks that cover the frame [e, e + 256) and drops those
// that end in it; g_mutex held.
void Mix(MetronomeState& s, int64_t e, uint8_t* frame) {
  if (s.pending.empty()) return;
  std::array<float, kFrameSamples> sum{};
  std::erase_if(s.pending, [&](const PendingTick& t) {
    const int64_t length = int64_t(t.sound->size());
    const int64_t from = std::max(t.start, e);
    const int64_t to = std::min(t.start + length, e + kFrameSamples);
    const float* samples = t.sound->data();
    for (int64_t i = from; i < to; ++i) sum[size_t(i - e)] += samples[i - t.start] * t.volume;
    return t.start + length <= e + kFrameSamples;
  });
  for (int channel = 0; channel < 2; ++channel) {
    uint8_t* at = frame + channel * kFrameSamples * 4;
    for (size_t i = 0; i < sum.size(); ++i) {
      if (sum[i] == 0) continue;
      const float v = std::clamp(rex::load_be<float>(at + 4 * i) + sum[i], -1.0f, 1.0f);
      rex::store_be<float>(at + 4 * i, v);
    }
  }
}

std::string Command(std::string_view command, std::string_view first, std::string_view second) {
  return MetronomeCommand(command, first, second);
}

struct RouteRegistration {
  RouteRegistration() { SetCommandRoute(CommandModule::kMetronome, {&Command, nullptr, nullptr}); }
} g_route;

}  // namespace

std::vector<float> ReadWaveFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::error_code ec;
  const uint64_t size = fs::file_size(path, ec);
  if (ec || size < 44) return {};
  uint8_t header[12];
  if (!in.read(reinterpret_cast<char*>(header), 12)) return {};
  if (std::memcmp(header, "RIFF", 4) != 0 || std::memcmp(header + 8, "WAVE", 4) != 0) return {};

  WaveFormat format;
  std::optional<uint64_t> data_start;
  uint64_t data_size = 0;
  for (uint64_t at = 12; at + 8 <= size;) {
    uint8_t chunk[8];
    in.seekg(std::streamoff(at));
    if (!in.read(reinterpret_cast<char*>(chunk), 8)) return {};
    const uint64_t length = U32(chunk + 4);
    if (at + 8 + length > size) break;
    if (std::memcmp(chunk, "fmt ", 4) == 0 && length >= 16) {
      uint8_t f[26] = {};
      if (!in.read(reinterpret_cast<char*>(f), std::streamsize(std::min<uint64_t>(length, sizeof f)))) return {};
      format = {U16(f), U16(f + 2), U32(f + 4), U16(f + 14)};
      if (length >= 26 && format.tag == 0xFFFE) format.tag = U16(f + 24);
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      data_start = at + 8;
      data_size = length;
    }
    at += 8 + length + (length & 1);
  }
  if (!data_start || !Accepted(format)) return {};

  const uint64_t frame_bytes = uint64_t(format.bits / 8) * format.channels;
  const uint64_t frames = data_size / frame_bytes;
  const uint64_t wanted = format.rate == 48000 ? frames : frames * 48000 / format.rate;
  const uint64_t n = std::min<uint64_t>(wanted, internal::kMaxSoundSamples);
  if (n == 0) return {};
  FrameReader reader(in, *data_start, format);
  std::vector<float> out;
  out.reserve(n);
  const uint64_t last = frames - 1;
  for (uint64_t i = 0; i < n; ++i) {
    if (format.rate == 48000) {
      std::optional<float> v = reader.Mono(i);
      if (!v) return {};
      out.push_back(*v);
      continue;
    }
    const double x = double(i) * double(format.rate) / kRate;
    const uint64_t k = uint64_t(x);
    const double q = x - double(k);
    std::optional<float> a = reader.Mono(std::min(k, last));
    std::optional<float> b = reader.Mono(std::min(k + 1, last));
    if (!a || !b) return {};
    out.push_back(float(double(*b) * q + double(*a) * (1 - q)));
  }
  return out;
}

void ScheduleAssistTick(double lead, double volume) {
  LoadSounds();
  std::lock_guard lock(g_mutex);
  MetronomeState& s = g_state;
  if (!s.tie_valid || s.pending.size() > kMaxPendingTicks) return;
  const int64_t start = std::llround(lead * kRate + NowSample(s));
  if (start < s.sample_clock) return;
  s.pending.push_back({&g_sounds.tick, start, float(std::clamp(volume, 0.1, 8.0))});
}

std::string MetronomeCommand(std::string_view command, std::string_view first, std::string_view second) {
  if (command == "ztvx.metro.start") return Start(first, second);
  if (command == "ztvx.metro.stop") return Stop();
  if (command == "ztvx.metro.pos") return Position();
  return {};
}

void MixTicksIntoFrame(uint8_t* frame) {
  std::lock_guard lock(g_mutex);
  MetronomeState& s = g_state;
  const int64_t now = NowNs();
  const int64_t e = s.sample_clock;
  s.sample_clock = e + kFrameSamples;
  if (s.tie_valid) {
    const double predicted = s.tie_sample + double(now - s.tie_time) * 1e-9 * kRate;
    const double d = double(e + kFrameSamples) - predicted;
    s.tie_sample = std::fabs(d) > kResyncSamples ? double(e + kFrameSamples) : predicted + kTieNudge * d;
  } else {
    s.tie_sample = double(e + kFrameSamples);
    s.tie_valid = true;
  }
  s.tie_time = now;
  QueueBeats(s, e);
  if (frame != nullptr) Mix(s, e, frame);
}

void ZtrAudioFrameHook(rex::PPCContext& ctx, uint8_t*) {
  const uint32_t frame = uint32_t(ctx.r[4]);
  uint8_t* host = nullptr;
  if (GuestMemoryBase() != nullptr && frame != 0 && ctx.memory != nullptr &&
      ctx.memory->IsCommitted(frame, kMixedChannelBytes)) {
    host = ctx.memory->Translate(frame, kMixedChannelBytes);
  }
  MixTicksIntoFrame(host);
}

namespace internal {

const ClickSounds& LoadClickSounds() {
  LoadSounds();
  return g_sounds;
}

std::vector<float> BuiltInClick(size_t samples, double frequency, double amplitude) {
  std::vector<float> out(samples);
  for (size_t i = 0; i < samples; ++i) {
    const double t = double(i) / kRate;
    out[i] =
        float(std::sin(2 * std::numbers::pi * frequency * t) * amplitude * std::exp(-90 * t) * std::min(2000 * t, 1.0));
  }
  return out;
}

size_t PendingTickCount() {
  std::lock_guard lock(g_mutex);
  return g_state.pending.size();
}

double SampleClockNow() {
  std::lock_guard lock(g_mutex);
  return NowSample(g_state);
}

void ResetMetronomeState() {
  {
    std::lock_guard lock(g_mutex);
    g_state = MetronomeState{};
  }
  g_sounds = ClickSounds{};
  g_sounds_loaded = false;
}

}  // namespace internal

ZTR_GUEST_HOOK(zt::console::g_audio_frame_hook, ZtrAudioFrameHook);

}  // namespace ztr
