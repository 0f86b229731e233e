// The loopback capture on systems other than Windows: the default output's
// monitor, opened as an SDL2 capture device. A monitor carries the whole
// mix, this program's own sound included, so it is opened only when that
// is allowed.
#ifndef _WIN32
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/rex/audio/loopback.h"

#ifdef ZT_HAVE_SDL2
#include <SDL.h>

#include "runtime/rex/audio/sdl_audio.h"
#endif

namespace rex::audio {
namespace {

#ifdef ZT_HAVE_SDL2
// Two threads meet here: SDL's audio thread adds samples to pending_ in Callback, and the caller's
// thread takes them out in Read, both under mutex_.
class SdlMonitorCapture : public LoopbackCapture {
 public:
  ~SdlMonitorCapture() override { Stop(); }

  int Start(bool include_game, std::string* error) override {
    if (!include_game) {
      if (error != nullptr) *error = "a monitor of the output cannot leave this program's sound out";
      return kLoopbackOff;
    }
    // Monitors are listed only with this hint, read when devices are found.
    SDL_SetHint(SDL_HINT_AUDIO_INCLUDE_MONITORS, "1");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      if (error != nullptr) *error = std::string("no sound system: ") + SDL_GetError();
      return kLoopbackOff;
    }
    // Recorded at once, because the failure paths below rely on Stop to release what has been
    // acquired so far.
    subsystem_ = true;
    const std::string monitor = MonitorName();
    if (monitor.empty()) {
      if (error != nullptr) *error = "no monitor of the default output is listed";
      Stop();
      return kLoopbackOff;
    }
    SDL_AudioSpec want{};
    want.freq = 48000;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = 1024;
    want.callback = &SdlMonitorCapture::Callback;
    want.userdata = this;
    SDL_AudioSpec got{};
    // The 1 asks for a capture device. The final 0 allows no change of format, so SDL converts to
    // the wanted 48 kHz stereo floats, which Callback and kMaxPending count on.
    device_ = SDL_OpenAudioDevice(monitor.c_str(), 1, &want, &got, 0);
    if (device_ == 0) {
      if (error != nullptr) *error = "cannot open " + monitor + ": " + SDL_GetError();
      Stop();
      return kLoopbackOff;
    }
    format_ = {uint32_t(got.freq), 2, 32, true};
    // SDL opens devices paused; Callback gets no sound before this call.
    SDL_PauseAudioDevice(device_, 0);
    return kLoopbackGameIncluded;
  }

  CaptureFormat format() const override { return format_; }

  bool Read(std::vector<float>& out, uint32_t timeout_ms) override {
    std::unique_lock lock(mutex_);
    wake_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] { return !pending_.empty(); });
    // After a timeout pending_ is empty, so nothing is appended and the result still tells whether
    // the device is open.
    out.insert(out.end(), pending_.begin(), pending_.end());
    pending_.clear();
    return device_ != 0;
  }

  void Stop() override { CloseSdlAudio(device_, subsystem_); }

 private:
  // "Monitor of <default output>", else the first monitor listed.
  static std::string MonitorName() {
    std::string wanted;
    char* name = nullptr;
    SDL_AudioSpec spec{};
    // The 0 asks about the output side. SDL allocates the name and the caller frees it. On failure
    // `wanted` stays empty and the first monitor listed is taken.
    if (SDL_GetDefaultAudioInfo(&name, &spec, 0) == 0 && name != nullptr) {
      wanted = std::string("Monitor of ") + name;
      SDL_free(name);
    }
    std::string first;
    const int n = SDL_GetNumAudioDevices(1);
    for (int i = 0; i < n; ++i) {
      const char* device = SDL_GetAudioDeviceName(i, 1);
      if (device == nullptr) continue;
      const std::string d(device);
      if (!wanted.empty() && d == wanted) return d;
      // Searching backwards from position 0 can match only at the start, so this is a prefix test.
      if (first.empty() && d.rfind("Monitor of ", 0) == 0) first = d;
    }
    return first;
  }

  static void Callback(void* userdata, Uint8* stream, int len) {
    auto* self = static_cast<SdlMonitorCapture*>(userdata);
    // `len` is in bytes: 1024 stereo frames are 8192 bytes, or 2048 floats.
    const size_t count = size_t(len) / sizeof(float);
    {
      std::lock_guard lock(self->mutex_);
      const size_t at = self->pending_.size();
      // A reader that stopped taking sound keeps at most one second.
      if (at + count <= kMaxPending) {
        // A block that doesn't fit is dropped whole, which keeps left and right samples paired.
        // With blocks of 2048 floats, 46 fit (94208) and the 47th would reach 96256, so it is left
        // out until Read empties the buffer.
        self->pending_.resize(at + count);
        std::memcpy(self->pending_.data() + at, stream, count * sizeof(float));
      }
    }
    self->wake_.notify_one();
  }

  // Counted in floats: 48000 frames of 2 channels.
  static constexpr size_t kMaxPending = 96000;
  SDL_AudioDeviceID device_ = 0;
  bool subsystem_ = false;
  CaptureFormat format_{48000, 2, 32, true};
  std::mutex mutex_;
  std::condition_variable wake_;
  std::vector<float> pending_;
};
#else
// Gives CreateSystemLoopback an object to return without SDL2 too, so callers learn the reason
// from Start instead of meeting a null pointer.
class NoCapture : public LoopbackCapture {
 public:
  int Start(bool, std::string* error) override {
    if (error != nullptr) *error = "this build has no sound system";
    return kLoopbackOff;
  }
  CaptureFormat format() const override { return {}; }
  bool Read(std::vector<float>&, uint32_t) override { return false; }
  void Stop() override {}
};
#endif

}  // namespace

namespace internal {
std::unique_ptr<LoopbackCapture> CreateSystemLoopback() {
#ifdef ZT_HAVE_SDL2
  return std::make_unique<SdlMonitorCapture>();
#else
  return std::make_unique<NoCapture>();
#endif
}
}  // namespace internal

}  // namespace rex::audio
#endif
