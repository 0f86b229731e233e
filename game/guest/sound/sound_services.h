#pragma once
// What the game core uses of the game sound and music: the audio mix, the
// layered loops, the sound cues, the music stream's entry and path, and
// the music output callback. The bodies here do the least the core relies
// on; the subsystem's own work replaces them in place.
#include <cstdint>

#include "game/guest/sound/audio_mix.h"
#include "game/guest/sound/music_stream.h"
#include "runtime/rex/ppc/context.h"

namespace rex {
class FunctionTable;
}

namespace zt::guest::sound {

inline constexpr uint32_t kMusicStreamSize = 324;
inline constexpr uint32_t kMusicStreamFolder = 156;  // platform string: the music folder
inline constexpr uint32_t kLayeredLoopsSize = 136;

void LayeredLoopsInit(rex::PPCContext& ctx, uint32_t loops);
void LayeredLoopsUpdate(rex::PPCContext& ctx, uint32_t loops);
void UpdateSoundCues(rex::PPCContext& ctx);
// (512 interleaved floats of one output frame).
void MusicOutputCallback(rex::PPCContext& ctx, uint32_t frame);
// Stops the cue's voice and clears its handle (the cue's first word).
void SoundCueRelease(rex::PPCContext& ctx, uint32_t cue);

// The sound cues, as the play code reaches them through the table.
uint32_t SoundCueCreate(rex::PPCContext& ctx);
uint32_t PlaySoundCue(rex::PPCContext& ctx, uint32_t cue, uint32_t p1, uint32_t p2, uint32_t p3, uint32_t p4,
                      uint32_t p5);

// The stream's start, hold and end as play drives them: at the end once
// loaded and played to its length; the rest keep nothing yet.
// With 1, stops the sound cues of the stop group.
void StopSounds(rex::PPCContext& ctx, uint32_t group);

void RegisterSoundServices(rex::FunctionTable& table);

}  // namespace zt::guest::sound
