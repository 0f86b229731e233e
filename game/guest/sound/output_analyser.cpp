/*
 * Taps the audio passing through an effect slot: each block is copied into a frame for the
 * spectrum analysis and its samples stay unchanged. The query tells how many bytes to provide,
 * creation fills such an instance and lays its class table, and that table holds the entries for
 * parameters, release and processing. The parameters live in the instance and are accessed under
 * the engine lock, while processing reads none of them.
 */
#include "game/guest/sound/output_analyser.h"

#include "console/audio/engine.h"
#include "game/guest/core/guest_call.h"
#include "game/guest/image_data.h"
#include "game/guest/sound/effect_instance.h"
#include "game/guest/sound/spectrum.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/stack.h"

namespace zt::guest::sound {
namespace {

namespace slot = console::audio::effect_slot;

OutputAnalyserEffect* View(rex::PPCContext& ctx, uint32_t instance) {
  return ctx.memory->View<OutputAnalyserEffect>(instance);
}

void LayClassTable(rex::PPCContext& ctx) {
  // Operations not assigned below are handed on as 0.
  uint32_t ops[kEffectClassSlots] = {};
  ops[slot::kRelease] = image::Read(image::kAnalyserReleaseEntry);
  ops[slot::kGetParam] = image::Read(image::kAnalyserGetParamEntry);
  ops[slot::kSetParam] = image::Read(image::kAnalyserSetParamEntry);
  ops[slot::kProcess] = image::Read(image::kAnalyserProcessEntry);
  LayEffectClassTable(ctx, image::Read(image::kOutputAnalyserClassTable), ops);
}

}  // namespace

uint32_t EffectSlot2Query(rex::PPCContext& ctx, uint32_t, uint32_t size_out) {
  ctx.memory->Write<uint32_t>(size_out, sizeof(OutputAnalyserEffect));
  return kEffectOk;
}

uint32_t EffectSlot2Create(rex::PPCContext& ctx, uint32_t record, uint32_t allocator, uint32_t instance_out) {
  const uint32_t block = EffectAllocate(ctx, allocator, sizeof(OutputAnalyserEffect));
  if (block != 0) {
    LayClassTable(ctx);
    const rex::Memory& m = *ctx.memory;
    // The block is not cleared here, so pad21 keeps what EffectAllocate handed over.
    OutputAnalyserEffect* e = View(ctx, block);
    e->classTable = image::Read(image::kOutputAnalyserClassTable);
    e->creationWord = m.Read<uint32_t>(record + 4);
    e->references = 1;
    e->parameter0 = image::Read(m, image::kSoundNeutralValue);
    e->fixedValue = image::Read(m, image::kAnalyserFixedValue);
    e->parameter1Flag = 0;
  }
  // A failed allocation also ends here with 0 stored and kEffectOk answered, so the caller must
  // test the stored address.
  ctx.memory->Write<uint32_t>(instance_out, block);
  return kEffectOk;
}

uint32_t OutputAnalyserEffectGetParam(rex::PPCContext& ctx, uint32_t instance, uint32_t id, uint32_t, uint32_t record) {
  EngineLockScope lock(ctx);
  const OutputAnalyserEffect* e = View(ctx, instance);
  return AnswerEffectParameter(ctx, id, record, {e->parameter0, float(e->parameter1Flag)});
}

uint32_t OutputAnalyserEffectSetParam(rex::PPCContext& ctx, uint32_t instance, uint32_t id, uint32_t, uint32_t value) {
  EngineLockScope lock(ctx);
  const rex::Memory& m = *ctx.memory;
  const float v = m.Read<float>(value);
  // The low byte alone selects the parameter: 0x101 acts as id 1.
  switch (id & 0xFF) {
    case 0:
      if (v > image::Read(m, image::kAnalyserMaximum) || v < image::Read(m, image::kAnalyserMinimum)) {
        return kEffectFail;
      }
      View(ctx, instance)->parameter0 = v;
      return kEffectOk;
    case 1:
      // Accepted within its range; the analysis has no use for it.
      if (v > image::Read(m, image::kSoundUnitValue) || v < image::Read(m, image::kSoundNeutralValue)) {
        return kEffectFail;
      }
      return kEffectOk;
    default:
      return kEffectFail;
  }
}

uint32_t EffectSlot2Release(rex::PPCContext& ctx, uint32_t instance) {
  OutputAnalyserEffect* e = View(ctx, instance);
  // Nothing is torn down at 0, because the instance holds no host object.
  e->references = e->references - 1;
  return e->references;
}

uint32_t AnalyseOutputFrame(rex::PPCContext& ctx, uint32_t, uint32_t record) {
  const EffectBlock block = ReadEffectBlock(ctx, record);
  if (block.channels == 0 || block.samples == 0) return kEffectOk;
  rex::Memory& m = *ctx.memory;
  constexpr uint32_t kFrames = kAnalysisFrameFloats / 2;
  rex::StackScope frame(ctx, 4 * kAnalysisFrameFloats);
  // Channels lie one after the other in the block, so channel 1 starts kFrames floats after
  // channel 0. The block must hold kFrames samples for each channel read; no count is checked
  // here.
  const uint32_t right = block.channels >= 2 ? block.samples + 4 * kFrames : block.samples;
  // The frame pairs left and right: sample 3 of channel 0 goes to byte 24 and sample 3 of channel
  // 1 to byte 28.
  for (uint32_t i = 0; i < kFrames; ++i) {
    m.Write<float>(frame.address() + 8 * i, m.Read<float>(block.samples + 4 * i));
    m.Write<float>(frame.address() + 8 * i + 4, m.Read<float>(right + 4 * i));
  }
  AnalyseFrame(ctx, frame.address());
  return kEffectOk;
}

// The last four entries use the image constants that LayClassTable puts in the class table, so the
// two lists must stay in step.
void RegisterOutputAnalyserFunctions(rex::FunctionTable& table) {
  RegisterEntry<&EffectSlot2Query>(table, image::kEffectSlot2Query);
  RegisterEntry<&EffectSlot2Create>(table, image::kEffectSlot2Create);
  RegisterEntry<&OutputAnalyserEffectGetParam>(table, image::kAnalyserGetParamEntry);
  RegisterEntry<&OutputAnalyserEffectSetParam>(table, image::kAnalyserSetParamEntry);
  RegisterEntry<&EffectSlot2Release>(table, image::kAnalyserReleaseEntry);
  RegisterEntry<&AnalyseOutputFrame>(table, image::kAnalyserProcessEntry);
}

}  // namespace zt::guest::sound
