// What the SDL2 audio outputs and captures share.
#pragma once

#include <SDL.h>

namespace rex::audio {

// Closes an opened SDL audio device and leaves the audio subsystem if this
// owner joined it; safe to call again.
inline void CloseSdlAudio(SDL_AudioDeviceID& device, bool& subsystem) {
  if (device != 0) {
    SDL_CloseAudioDevice(device);
    device = 0;
  }
  if (subsystem) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    subsystem = false;
  }
}

}  // namespace rex::audio
