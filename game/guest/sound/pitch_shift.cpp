/*
 * Shifts the pitch of audio blocks in place by running them through a SoundTouch processor on the
 * host. Creation builds the guest instance and its processor; setting the pitch only stores a
 * target, which the next processed block passes on to SoundTouch. Instance and processor are tied
 * by the instance address and a handle, in a table guarded by a mutex. The release that brings the
 * reference count to 0 takes the processor out of that table.
 */
#include "game/guest/sound/pitch_shift.h"

#include <SoundTouch.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>

#include "console/audio/engine.h"
#include "console/crt/float_class.h"
#include "game/guest/core/guest_call.h"
#include "game/guest/image_data.h"
#include "game/guest/sound/effect_instance.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/call.h"
#include "runtime/rex/ppc/convert.h"

namespace zt::guest::sound {
namespace {

using rex::be;
namespace slot = console::audio::effect_slot;

constexpr uint32_t kFrames = console::audio::kStepFrames;
// Floats in one interleaved block, the form SoundTouch takes and returns.
constexpr uint32_t kValues = kFrames * kPitchShiftChannels;
// The time-stretch's sequence, seek window and overlap in milliseconds.
constexpr int kSequenceMs = 72, kSeekWindowMs = 32, kOverlapMs = 24;

// The host processors by instance address. Construction runs on a game
// thread, processing and release on the audio render thread; the table's
// lock is held for a look-up only.
struct Processor {
  // 0 marks no processor; the numbering in PitchShiftEffectConstruct skips it.
  uint32_t handle = 0;
  std::shared_ptr<soundtouch::SoundTouch> touch;
};
std::mutex g_mutex;
std::map<uint32_t, Processor> g_processors;
uint32_t g_next_handle = 1;

// The handle must match as well as the address, so an instance whose address was taken over by a
// newer one gets nothing. The returned copy shares ownership, which keeps the processor alive
// through a block even if it is removed from the table meanwhile.
std::shared_ptr<soundtouch::SoundTouch> Find(uint32_t instance, uint32_t handle) {
  std::lock_guard lock(g_mutex);
  auto it = g_processors.find(instance);
  if (it == g_processors.end() || it->second.handle != handle) return nullptr;
  return it->second.touch;
}

PitchShiftEffect* View(rex::PPCContext& ctx, uint32_t instance) { return ctx.memory->View<PitchShiftEffect>(instance); }

void LayClassTable(rex::PPCContext& ctx) {
  uint32_t ops[kEffectClassSlots] = {};
  ops[slot::kRelease] = image::Read(image::kPitchShiftReleaseEntry);
  ops[slot::kGetInfo] = image::Read(image::kPitchShiftGetInfoEntry);
  ops[slot::kGetParam] = image::Read(image::kPitchShiftGetParamEntry);
  ops[slot::kSetParam] = image::Read(image::kPitchShiftSetParamEntry);
  ops[slot::kProcess] = image::Read(image::kPitchShiftProcessEntry);
  LayEffectClassTable(ctx, image::Read(image::kPitchShiftClassTable), ops);
}

}  // namespace

uint32_t EffectSlot0Query(rex::PPCContext& ctx, uint32_t, uint32_t size_out) {
  ctx.memory->Write<uint32_t>(size_out, sizeof(PitchShiftEffect));
  return kEffectOk;
}

uint32_t EffectSlot0Create(rex::PPCContext& ctx, uint32_t record, uint32_t allocator, uint32_t instance_out) {
  const uint32_t block = EffectAllocate(ctx, allocator, sizeof(PitchShiftEffect));
  if (block != 0) {
    LayClassTable(ctx);
    PitchShiftEffectConstruct(ctx, block, ctx.memory->Read<uint32_t>(record + 4));
  }
  ctx.memory->Write<uint32_t>(instance_out, block);
  return kEffectOk;
}

uint32_t PitchShiftEffectConstruct(rex::PPCContext& ctx, uint32_t block, uint32_t creation_word) {
  const rex::Memory& m = *ctx.memory;
  PitchShiftEffect* e = View(ctx, block);
  e->classTable = image::Read(image::kPitchShiftClassTable);
  auto touch = std::make_shared<soundtouch::SoundTouch>();
  const float neutral = image::Read(m, image::kSoundNeutralValue);
  e->creationWord = creation_word;
  e->targetParam = neutral;
  e->references = 1;
  // The first processed block compares this start value with the target and sets the pitch if they
  // differ, even when no parameter was ever set.
  e->appliedParam = image::Read(m, image::kPitchShiftAppliedStart);
  e->switchParam = 0;
  touch->setSampleRate(kPitchShiftRate);
  touch->setSetting(SETTING_SEQUENCE_MS, kSequenceMs);
  touch->setSetting(SETTING_SEEKWINDOW_MS, kSeekWindowMs);
  touch->setSetting(SETTING_OVERLAP_MS, kOverlapMs);
  touch->setChannels(kPitchShiftChannels);
  // Tempo and rate changes are percentages and pitch is in octaves, so one neutral value serves
  // all three.
  touch->setTempoChange(neutral);
  touch->setPitchOctaves(neutral);
  touch->setRateChange(neutral);
  touch->setSetting(SETTING_USE_QUICKSEEK, 0);
  touch->setSetting(SETTING_USE_AA_FILTER, 0);
  touch->flush();
  touch->setChannels(kPitchShiftChannels);
  uint32_t handle;
  {
    std::lock_guard lock(g_mutex);
    handle = g_next_handle++;
    // After handle 0xFFFFFFFF the counter wraps to 0 and is moved on to 1.
    if (g_next_handle == 0) g_next_handle = 1;
    g_processors[block] = {handle, std::move(touch)};  // replaces one an engine left behind
  }
  e = View(ctx, block);
  e->processor = handle;
  std::fill(std::begin(e->pad40), std::end(e->pad40), uint8_t(0));
  e->blockCount = 0;
  e->primeBlocks = kPitchShiftPrimeBlocks;
  return block;
}

uint32_t PitchShiftEffectGetInfo(rex::PPCContext& ctx, uint32_t, uint32_t info) {
  ctx.memory->Write<uint8_t>(info, 1);
  ctx.memory->Write<uint16_t>(info + 2, 10);
  return kEffectOk;
}

uint32_t PitchShiftEffectGetParam(rex::PPCContext& ctx, uint32_t instance, uint32_t id, uint32_t, uint32_t record) {
  EngineLockScope lock(ctx);
  const PitchShiftEffect* e = View(ctx, instance);
  // Answers the target, which may not have reached the processor yet.
  return AnswerEffectParameter(ctx, id, record, {e->targetParam, float(int32_t(e->switchParam))});
}

uint32_t PitchShiftEffectSetParam(rex::PPCContext& ctx, uint32_t instance, uint32_t id, uint32_t, uint32_t value) {
  EngineLockScope lock(ctx);
  const rex::Memory& m = *ctx.memory;
  const float v = m.Read<float>(value);
  switch (id & 0xFF) {
    case 0:
      if (!EffectValueWithin(v, image::Read(m, image::kPitchShiftLowerBound),
                             image::Read(m, image::kPitchShiftUpperBound))) {
        return kEffectFail;
      }
      // SoundTouch is not called here: PitchShiftEffectProcess picks the new target up, so the
      // processor's settings change only between blocks.
      View(ctx, instance)->targetParam = v;
      return kEffectOk;
    case 1:
      if (!EffectValueWithin(v, image::Read(m, image::kSoundNeutralValue), image::Read(m, image::kSoundUnitValue))) {
        return kEffectFail;
      }
      // The fraction is dropped, so 0.75 is kept as 0 and only 1.0 gives 1.
      View(ctx, instance)->switchParam = rex::SaturateToInt32(double(v));
      return kEffectOk;
    default:
      return kEffectFail;
  }
}

int32_t PitchShiftEffectRelease(rex::PPCContext& ctx, uint32_t instance) {
  PitchShiftEffect* e = View(ctx, instance);
  e->references = e->references - 1;
  if (e->references != 0) return e->references;
  const uint32_t handle = e->processor;
  // Declared outside the locked scope so that the SoundTouch destructor runs after the mutex is
  // released.
  std::shared_ptr<soundtouch::SoundTouch> gone;
  {
    std::lock_guard lock(g_mutex);
    auto it = g_processors.find(instance);
    // A different handle means the address now belongs to a newer processor, which must stay.
    if (it != g_processors.end() && it->second.handle == handle) {
      gone = std::move(it->second.touch);
      g_processors.erase(it);
    }
  }
  return 0;
}

uint32_t PitchShiftEffectProcess(rex::PPCContext& ctx, uint32_t instance, uint32_t record) {
  const EffectBlock block = ReadEffectBlock(ctx, record);
  if (block.channels == 0 || block.samples == 0) return kEffectOk;
  const rex::Memory& m = *ctx.memory;
  PitchShiftEffect* e = View(ctx, instance);
  const std::shared_ptr<soundtouch::SoundTouch> touch = Find(instance, e->processor);
  // Without a processor the samples pass through unchanged and the block is not counted.
  if (!touch) return kEffectOk;
  // Calling SoundTouch on a change alone avoids setting the same pitch again for each block.
  if (float(e->targetParam) != float(e->appliedParam)) {
    touch->setPitchOctaves(e->targetParam);
    e->appliedParam = float(e->targetParam);
  }

  const uint32_t channels = block.channels >= 2 ? 2 : 1;
  be<float>* s = reinterpret_cast<be<float>*>(m.Translate(block.samples, 4 * kFrames * channels));
  // For a mono block the offset is 0, so right points at the same samples as s and both inputs are
  // equal.
  be<float>* right = s + (channels - 1) * kFrames;
  const double in_gain = ReadImageDouble(m, image::kPitchShiftInputGain);
  float work[kValues];
  for (uint32_t i = 0; i < kFrames; ++i) {
    work[2 * i] = float(double(float(s[i])) * in_gain);
    work[2 * i + 1] = float(double(float(right[i])) * in_gain);
  }
  // The count is in frames, not floats: kFrames frames are kValues floats.
  touch->putSamples(work, kFrames);

  const float neutral = image::Read(m, image::kSoundNeutralValue);
  // Input is fed before this test, so the silent blocks still fill the processor. With primeBlocks
  // at 30, counts 0 to 29 give silence and the 31st block is the first to fetch output.
  if (e->blockCount < e->primeBlocks) {
    for (uint32_t i = 0; i < kFrames * channels; ++i) s[i] = neutral;
  } else {
    // A short answer leaves the missing frames silent.
    const uint32_t got = touch->receiveSamples(work, kFrames);
    // The work buffer still holds the input, which would be heard behind a short answer. With 10
    // frames received, clearing starts at float 20.
    for (uint32_t i = 2 * got; i < kValues; ++i) work[i] = neutral;
    const double out_gain = ReadImageDouble(m, image::kPitchShiftOutputGain);
    uint32_t not_finite = 0;
    // The interleaved result is split back into one run per channel; a mono block takes the left
    // output alone.
    for (uint32_t c = 0; c < channels; ++c) {
      for (uint32_t i = 0; i < kFrames; ++i) {
        const float v = float(double(work[2 * i + c]) * out_gain);
        s[c * kFrames + i] = v;
        if (console::CrtIsFinite(ctx, v) == 0) ++not_finite;
      }
    }
    // The debug text is printed once per counted value, after the whole block has been written.
    for (uint32_t i = 0; i < not_finite; ++i) {
      rex::Call(ctx, image::Read(image::kGameDebugPrint), image::kPitchShiftNotFiniteText.address);
    }
  }
  e = View(ctx, instance);
  // The count advances during the silent blocks too; otherwise the priming would not end.
  e->blockCount = e->blockCount + 1;
  return kEffectOk;
}

bool PitchShiftHasProcessor(uint32_t instance) {
  std::lock_guard lock(g_mutex);
  return g_processors.count(instance) != 0;
}

// The image constants for the class operations must match those in LayClassTable, which point the
// effect's class table at these entries.
void RegisterPitchShiftFunctions(rex::FunctionTable& table) {
  RegisterEntry<&EffectSlot0Query>(table, image::kEffectSlot0Query);
  RegisterEntry<&EffectSlot0Create>(table, image::kEffectSlot0Create);
  RegisterEntry<&PitchShiftEffectGetInfo>(table, image::kPitchShiftGetInfoEntry);
  RegisterEntry<&PitchShiftEffectGetParam>(table, image::kPitchShiftGetParamEntry);
  RegisterEntry<&PitchShiftEffectSetParam>(table, image::kPitchShiftSetParamEntry);
  RegisterEntry<&PitchShiftEffectRelease>(table, image::kPitchShiftReleaseEntry);
  RegisterEntry<&PitchShiftEffectProcess>(table, image::kPitchShiftProcessEntry);
}

}  // namespace zt::guest::sound
