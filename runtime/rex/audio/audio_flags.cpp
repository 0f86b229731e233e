/*
 * Defines the two sound output flags, both empty unless set, that the header declares for other
 * code.
 */
#include "runtime/rex/audio/audio_flags.h"

namespace rex {

REX_FLAG(std::string, audio_device, "", "Audio",
         "Sound device: empty for the system's default (the null output when none opens), or null");
REX_FLAG(std::string, audio_capture_path, "", "Audio",
         "When set, the sound output is also written to this 48 kHz stereo float WAV file");

}  // namespace rex
