/*
 * Registers the entry points of the sound subsystem in one call and passes each music output frame
 * on to the analysis.
 */
#include "game/guest/sound/sound_services.h"

#include "game/guest/core/guest_call.h"
#include "game/guest/sound/effect_slots.h"
#include "game/guest/sound/music_stream_setup.h"
#include "game/guest/sound/spectrum.h"
#include "game/guest/image_data.h"
#include "runtime/rex/memory/memory.h"

namespace zt::guest::sound {

// No length is passed: `frame` must hold kAnalysisFrameFloats floats, because AnalyseFrame reads
// that many.
void MusicOutputCallback(rex::PPCContext& ctx, uint32_t frame) { AnalyseFrame(ctx, frame); }

void RegisterSoundServices(rex::FunctionTable& table) {
  RegisterEntry<&InitAudioMix>(table, image::kInitAudioMixEntry);
  RegisterMusicStreamSetupFunctions(table);
  RegisterEntry<&MusicOutputCallback>(table, image::kMusicOutputCallback);
  RegisterSoundCueFunctions(table);
  RegisterLayeredLoopFunctions(table);
}

}  // namespace zt::guest::sound
