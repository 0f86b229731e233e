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

void LayeredLoopsInit(rex::PPCContext& ctx, uint32_t loops);
void LayeredLoopsUpdate(rex::PPCContext& ctx, uint32_t loops);
void UpdateSoundCues(rex::PPCContext& ctx);
void InitAudioMix(rex::PPCContext& ctx, uint32_t stream);
void MusicStreamResetEntry(rex::PPCContext& ctx, uint32_t stream);
void FormatPathString(rex::PPCContext& ctx, uint32_t stream, uint32_t name);
// (512 interleaved floats of one output frame).
void MusicOutputCallback(rex::PPCContext& ctx, uint32_t frame);

// The sound cues, as the play code reaches them through the table.
uint32_t SoundCueCreate(rex::PPCContext& ctx);
uint32_t PlaySoundCue(rex::PPCContext& ctx, uint32_t cue, uint32_t p1, uint32_t p2, uint32_t p3, uint32_t p4,
                      uint32_t p5);
// The music stream's position and voice controls, as
// the play code reaches them through the table.
uint32_t MusicStreamInLoop(rex::PPCContext& ctx, uint32_t stream);
void MusicStreamUpdatePosition(rex::PPCContext& ctx, uint32_t stream);
float SongPositionSeconds(rex::PPCContext& ctx, uint32_t stream);
float SongTimeSeconds(rex::PPCContext& ctx, uint32_t stream);
float MusicStreamGetLength(rex::PPCContext& ctx, uint32_t stream);
void MusicStreamSetPitch(rex::PPCContext& ctx, uint32_t stream, float ratio);
void MusicStreamSetEffectParameter(rex::PPCContext& ctx, uint32_t stream, uint32_t slot, uint32_t channel, float value);
uint32_t MusicStreamPause(rex::PPCContext& ctx, uint32_t stream);
uint32_t MusicStreamResume(rex::PPCContext& ctx, uint32_t stream);

// The stream's start, hold and end as play drives them: at the end once
// loaded and played to its length; the rest keep nothing yet.
// With 1, stops the sound cues of the stop group.
void StopSounds(rex::PPCContext& ctx, uint32_t group);

void RegisterSoundServices(rex::FunctionTable& table);

}  // namespace zt::guest::sound
