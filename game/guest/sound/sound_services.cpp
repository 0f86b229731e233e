#include "game/guest/sound/sound_services.h"

#include "game/guest/core/guest_call.h"
#include "game/guest/image_data.h"
#include "runtime/rex/memory/memory.h"

namespace zt::guest::sound {

void InitAudioMix(rex::PPCContext&, uint32_t) {}
void LayeredLoopsInit(rex::PPCContext& ctx, uint32_t loops) { ctx.memory->Fill(loops, 0, kLayeredLoopsSize); }
void LayeredLoopsUpdate(rex::PPCContext&, uint32_t) {}
void UpdateSoundCues(rex::PPCContext&) {}
void MusicStreamResetEntry(rex::PPCContext&, uint32_t) {}
void FormatPathString(rex::PPCContext&, uint32_t, uint32_t) {}
void MusicOutputCallback(rex::PPCContext&, uint32_t) {}
void SoundCueRelease(rex::PPCContext& ctx, uint32_t cue) { ctx.memory->Write<uint32_t>(cue, 0); }

void RegisterSoundServices(rex::FunctionTable& table) {
  RegisterEntry<&InitAudioMix>(table, image::kInitAudioMixEntry);
  RegisterEntry<&LayeredLoopsInit>(table, image::kLayeredLoopsInitEntry);
  RegisterEntry<&LayeredLoopsUpdate>(table, image::kLayeredLoopsUpdateEntry);
  RegisterEntry<&UpdateSoundCues>(table, image::kUpdateSoundCuesEntry);
  RegisterEntry<&MusicStreamResetEntry>(table, image::kMusicStreamResetEntryEntry);
  RegisterEntry<&FormatPathString>(table, image::kFormatPathStringEntry);
  RegisterEntry<&MusicOutputCallback>(table, image::kMusicOutputCallback);
  RegisterEntry<&SoundCueRelease>(table, image::kSoundCueReleaseEntry);
}

}  // namespace zt::guest::sound
