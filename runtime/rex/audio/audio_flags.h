#pragma once
// The runtime's sound output flags (category Audio).
#include <string>

#include "runtime/rex/cvar.h"

namespace rex {

// "" = the system's default device (the null output when none opens), "null".
REX_DECLARE_FLAG(std::string, audio_device);
// When set, a 48 kHz stereo float WAV file of everything the device plays.
REX_DECLARE_FLAG(std::string, audio_capture_path);

}  // namespace rex
