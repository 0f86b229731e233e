#pragma once
// What the game core uses of the game sound and music: the audio mix, the
// layered loops, the sound cues, the music stream's entry and path, and
// the music output callback. The bodies here do the least the core relies
// on; the subsystem's own work replaces them in place.
#include <cstdint>

#include "game/guest/sound/audio_mix.h"
#include "game/guest/sound/music_stream.h"
#include "game/guest/sound/layered_loops.h"
#include "game/guest/sound/sound_cues.h"
#include "runtime/rex/ppc/context.h"

namespace rex {
class FunctionTable;
}

namespace zt::guest::sound {

inline constexpr uint32_t kMusicStreamSize = 324;
inline constexpr uint32_t kMusicStreamFolder = 156;  // platform string: the music folder
inline constexpr uint32_t kLayeredLoopsSize = 136;

// One output frame of 512 interleaved floats into the visualizer's
// energy and spectrum (AnalyseFrame).
void MusicOutputCallback(rex::PPCContext& ctx, uint32_t frame);

void RegisterSoundServices(rex::FunctionTable& table);

}  // namespace zt::guest::sound
