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
void InitAudioMix(rex::PPCContext&, uint32_t) {}
void MusicStreamResetEntry(rex::PPCContext&, uint32_t) {}
void FormatPathString(rex::PPCContext&, uint32_t, uint32_t) {}
void MusicOutputCallback(rex::PPCContext&, uint32_t) {}

// A cue record (236 bytes) at its default volume.
uint32_t SoundCueCreate(rex::PPCContext& ctx) {
  uint32_t cue = console::OperatorNew(ctx, 236);
  ctx.memory->Fill(cue, 0, 236);
  ctx.memory->Write<float>(cue + 128, image::Read(*ctx.memory, image::kMusicStreamResetVolume));
  return cue;
}

uint32_t PlaySoundCue(rex::PPCContext&, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) { return 0; }

void StopSounds(rex::PPCContext&, uint32_t) {}
uint32_t MusicStreamInLoop(rex::PPCContext& ctx, uint32_t stream) {
  const MusicStream* s = ctx.memory->View<MusicStream>(stream);
  if (s->loopCount == 0) return 1;
  const uint32_t position = s->prevPosition;
  return position > s->loopInfo[1] && position < s->loopInfo[2];
}

void MusicStreamUpdatePosition(rex::PPCContext&, uint32_t) {}
float SongPositionSeconds(rex::PPCContext& ctx, uint32_t) { return image::Read(*ctx.memory, image::kClearedFieldFloat); }
float SongTimeSeconds(rex::PPCContext& ctx, uint32_t) { return image::Read(*ctx.memory, image::kClearedFieldFloat); }

float MusicStreamGetLength(rex::PPCContext& ctx, uint32_t stream) {
  const MusicStream* s = ctx.memory->View<MusicStream>(stream);
  if (s->loaded == 0) return image::Read(*ctx.memory, image::kClearedFieldFloat);
  return float(ctx.memory->Read<uint32_t>(stream + 252)) / float(uint32_t(s->loopInfo[3]));
}

void MusicStreamSetPitch(rex::PPCContext&, uint32_t, float) {}
void MusicStreamSetEffectParameter(rex::PPCContext&, uint32_t, uint32_t, uint32_t, float) {}
uint32_t MusicStreamPause(rex::PPCContext&, uint32_t) { return 0; }
uint32_t MusicStreamResume(rex::PPCContext&, uint32_t) { return 0; }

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
  RegisterEntry<&InitAudioMix>(table, image::kInitAudioMixEntry);
  RegisterMusicStreamSetupFunctions(table);
  RegisterEntry<&LayeredLoopsInit>(table, image::kLayeredLoopsInitEntry);
  RegisterEntry<&LayeredLoopsUpdate>(table, image::kLayeredLoopsUpdateEntry);
  RegisterEntry<&UpdateSoundCues>(table, image::kUpdateSoundCuesEntry);
  RegisterEntry<&MusicStreamResetEntry>(table, image::kMusicStreamResetEntryEntry);
  RegisterEntry<&FormatPathString>(table, image::kFormatPathStringEntry);
  RegisterEntry<&MusicOutputCallback>(table, image::kMusicOutputCallback);
  RegisterSoundCueFunctions(table);
  RegisterLayeredLoopFunctions(table);
}

}  // namespace zt::guest::sound
