#pragma once
// What the game core uses of the game sound and music: the audio mix, the
// layered loops, the sound cues, the music stream's entry and path, and
// the music output callback. The bodies here do the least the core relies
// on; the subsystem's own work replaces them in place.
#include <cstdint>

#include "runtime/rex/ppc/context.h"

namespace rex {
class FunctionTable;
}

namespace zt::guest::sound {

inline constexpr uint32_t kMusicStreamSize = 324;
inline constexpr uint32_t kMusicStreamFolder = 156;  // platform string: the music folder
inline constexpr uint32_t kLayeredLoopsSize = 136;

void InitAudioMix(rex::PPCContext& ctx, uint32_t stream);
void LayeredLoopsInit(rex::PPCContext& ctx, uint32_t loops);
void LayeredLoopsUpdate(rex::PPCContext& ctx, uint32_t loops);
void UpdateSoundCues(rex::PPCContext& ctx);
void MusicStreamResetEntry(rex::PPCContext& ctx, uint32_t stream);
void FormatPathString(rex::PPCContext& ctx, uint32_t stream, uint32_t name);
// (512 interleaved floats of one output frame).
void MusicOutputCallback(rex::PPCContext& ctx, uint32_t frame);
// Stops the cue's voice and clears its handle (the cue's first word).
void SoundCueRelease(rex::PPCContext& ctx, uint32_t cue);

void RegisterSoundServices(rex::FunctionTable& table);

}  // namespace zt::guest::sound
