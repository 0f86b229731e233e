// The SDL2 sound device. Its callback runs on SDL's audio thread: it takes
// frames from the output queue (wait-free), copies them out and allocates
// nothing. A device that asks for another buffer size is fed across frame
// boundaries.
#include <cstring>

#include "runtime/rex/audio/output.h"
#include "runtime/rex/logging.h"

#ifdef ZT_HAVE_SDL2
#include <SDL.h>

#include "runtime/rex/audio/sdl_audio.h"
#endif

namespace rex::audio {

#ifdef ZT_HAVE_SDL2
namespace {

class SdlDevice : public Device {
 public:
  explicit SdlDevice(Output& output) : output_(output) {}
  ~SdlDevice() override { Stop(); }
  const char* name() const override { return "sdl"; }

  bool Open(const std::string& device_name, std::string* error) {
    // Output monitors are listed as capture devices for the loopback
    // capture; devices are found once, when the subsystem starts.
    SDL_SetHint(SDL_HINT_AUDIO_INCLUDE_MONITORS, "1");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      *error = std::string("no sound device: ") + SDL_GetError();
      return false;
    }
    subsystem_ = true;
    SDL_AudioSpec want{};
    want.freq = static_cast<int>(kSampleRate);
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = static_cast<Uint16>(kFrameSamples);
    want.callback = &SdlDevice::Callback;
    want.userdata = this;
    SDL_AudioSpec got{};
    device_ = SDL_OpenAudioDevice(device_name.empty() ? nullptr : device_name.c_str(), 0, &want, &got,
                                  SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
    if (device_ == 0) {
      *error = "no sound device " + (device_name.empty() ? std::string("(default)") : device_name) + ": " +
               SDL_GetError();
      return false;
    }
    if (got.samples != kFrameSamples) {
      REX_CORE_INFO("[audio] the device plays buffers of {} samples; frames of {} are fed across them",
                    got.samples, kFrameSamples);
    }
    REX_CORE_INFO("[audio] SDL device opened ({} driver)", SDL_GetCurrentAudioDriver());
    SDL_PauseAudioDevice(device_, 0);
    return true;
  }

  void Stop() override { CloseSdlAudio(device_, subsystem_); }

 private:
  static void Callback(void* user, Uint8* stream, int len) {
    auto* self = static_cast<SdlDevice*>(user);
    size_t bytes = static_cast<size_t>(len);
    while (bytes > 0) {
      if (self->offset_ == sizeof(StereoFrame)) {
        self->output_.TakeFrame(self->frame_);
        self->offset_ = 0;
      }
      size_t n = std::min(bytes, sizeof(StereoFrame) - self->offset_);
      std::memcpy(stream, reinterpret_cast<const uint8_t*>(self->frame_.data()) + self->offset_, n);
      self->offset_ += n;
      stream += n;
      bytes -= n;
    }
  }

  Output& output_;
  SDL_AudioDeviceID device_ = 0;
  bool subsystem_ = false;
  StereoFrame frame_{};
  size_t offset_ = sizeof(StereoFrame);
};

}  // namespace

std::unique_ptr<Device> OpenSdlDevice(Output& output, const std::string& name, std::string* error) {
  auto device = std::make_unique<SdlDevice>(output);
  if (!device->Open(name, error)) return nullptr;
  return device;
}
#else
std::unique_ptr<Device> OpenSdlDevice(Output&, const std::string&, std::string* error) {
  *error = "no sound device: built without SDL2";
  return nullptr;
}
#endif

}  // namespace rex::audio
