#include "game/guest/sound/music_stream_setup.h"

#include "console/crt/runtime_library.h"
#include "game/guest/image_data.h"
#include "runtime/rex/memory/heap.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/call.h"
#include "runtime/rex/ppc/function_table.h"

namespace zt::guest::sound {

void CreateAudioEffectSlots(rex::PPCContext& ctx, uint32_t table) {
  for (uint32_t i = 0; i < kMusicEffectSlotCount; ++i) {
    uint32_t slot = console::OperatorNew(ctx, kAudioEffectSlotSize);
    ctx.memory->Fill(slot, 0, kAudioEffectSlotSize);
    ctx.memory->View<AudioEffectSlotTable>(table)->slots[i] = slot;
  }
  ctx.memory->View<AudioEffectSlotTable>(table)->count = int32_t(kMusicEffectSlotCount);
}

void MusicStreamReset(rex::PPCContext& ctx, uint32_t stream) {
  rex::Memory& m = *ctx.memory;
  MusicStream* s = m.View<MusicStream>(stream);
  uint32_t data = s->sampleData;
  if (data != 0) m.physical().Free(data);
  s->voice = 0;
  for (auto& b : s->voiceDesc) b = 0;
  for (auto& w : s->loopInfo) w = 0;
  s->loaded = 0;
  s->paused = 0;
  s->loopCount = 0;
  s->wrapped = 0;
  s->sampleData = 0;
  s->dataBytes = 0;
  s->startSample = 0;
  s->samplesPlayed = 0;
  s->prevSamplesPlayed = 0;
  s->position = 0;
  s->prevPosition = 0;
  s->frequencyRatio = image::Read(m, image::kClearedFieldFloat);
  s->volume = image::Read(m, image::kMusicStreamResetVolume);
  console::StringAssign(ctx, stream + offsetof(MusicStream, name), "");
}

void RegisterMusicStreamSetupFunctions(rex::FunctionTable& table) {
  table.Register(image::Read(image::kCreateAudioEffectSlotsEntry), &rex::Thunk<&CreateAudioEffectSlots>);
  table.Register(image::Read(image::kMusicStreamResetEntry), &rex::Thunk<&MusicStreamReset>);
}

}  // namespace zt::guest::sound
