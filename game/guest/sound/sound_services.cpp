#include "game/guest/sound/sound_services.h"

#include "console/crt/runtime_library.h"
#include "game/guest/core/guest_call.h"
#include "game/guest/sound/effect_slots.h"
#include "game/guest/sound/music_stream_setup.h"
#include "game/guest/image_data.h"
#include "runtime/rex/memory/memory.h"

namespace zt::guest::sound {

void LayeredLoopsInit(rex::PPCContext& ctx, uint32_t loops) { ctx.memory->Fill(loops, 0, kLayeredLoopsSize); }
void LayeredLoopsUpdate(rex::PPCContext&, uint32_t) {}
void UpdateSoundCues(rex::PPCContext&) {}
void MusicOutputCallback(rex::PPCContext&, uint32_t) {}
void SoundCueRelease(rex::PPCContext& ctx, uint32_t cue) { ctx.memory->Write<uint32_t>(cue, 0); }

// A cue record (236 bytes) at its default volume.
uint32_t SoundCueCreate(rex::PPCContext& ctx) {
  uint32_t cue = console::OperatorNew(ctx, 236);
  ctx.memory->Fill(cue, 0, 236);
  ctx.memory->Write<float>(cue + 128, image::Read(*ctx.memory, image::kMusicStreamResetVolume));
  return cue;
}

uint32_t PlaySoundCue(rex::PPCContext&, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) { return 0; }

void StopSounds(rex::PPCContext&, uint32_t) {}

void RegisterSoundServices(rex::FunctionTable& table) {
  RegisterEntry<&StopSounds>(table, image::kStopSoundsEntry);
  RegisterEntry<&MusicStreamInLoop>(table, image::kMusicStreamInLoopEntry);
  RegisterEntry<&MusicStreamUpdatePosition>(table, image::kMusicStreamUpdatePositionEntry);
  RegisterEntry<&SongPositionSeconds>(table, image::kSongPositionSecondsEntry);
  RegisterEntry<&SongTimeSeconds>(table, image::kSongTimeSecondsEntry);
  RegisterEntry<&MusicStreamGetLength>(table, image::kMusicStreamGetLengthEntry);
  RegisterEntry<&MusicStreamSetPitch>(table, image::kMusicStreamSetPitchEntry);
  RegisterEntry<&MusicStreamSetEffectParameter>(table, image::kMusicStreamSetEffectParameterEntry);
  RegisterEntry<&MusicStreamPause>(table, image::kMusicStreamPauseEntry);
  RegisterEntry<&MusicStreamResume>(table, image::kMusicStreamResumeEntry);
  RegisterEntry<&SoundCueCreate>(table, image::kSoundCueCreateEntry);
  RegisterEntry<&PlaySoundCue>(table, image::kPlaySoundCueEntry);
  RegisterEntry<&InitAudioMix>(table, image::kInitAudioMixEntry);
  RegisterMusicStreamSetupFunctions(table);
  RegisterEntry<&LayeredLoopsInit>(table, image::kLayeredLoopsInitEntry);
  RegisterEntry<&LayeredLoopsUpdate>(table, image::kLayeredLoopsUpdateEntry);
  RegisterEntry<&UpdateSoundCues>(table, image::kUpdateSoundCuesEntry);
  RegisterEntry<&MusicOutputCallback>(table, image::kMusicOutputCallback);
  RegisterEntry<&SoundCueRelease>(table, image::kSoundCueReleaseEntry);
}

}  // namespace zt::guest::sound
