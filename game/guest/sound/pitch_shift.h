#pragma once
// The pitch shift (effect slot 0): an 88-byte effect instance that runs the
// music through one SoundTouch processor, its pitch following parameter 0
// in octaves. The processor lives on the host, in a table keyed by the
// instance's console address; the instance's bytes at +36 hold its handle.
// The first 30 blocks come out silent while the processor fills.
#include <cstddef>
#include <cstdint>

#include "runtime/rex/memory/be.h"
#include "runtime/rex/ppc/context.h"

namespace rex {
class FunctionTable;
}

namespace zt::guest::sound {

inline constexpr int32_t kPitchShiftPrimeBlocks = 30;
inline constexpr uint32_t kPitchShiftRate = 48000;
inline constexpr uint32_t kPitchShiftChannels = 2;

struct PitchShiftEffect {
  rex::be<uint32_t> classTable;    // +0
  rex::be<uint32_t> creationWord;  // +4
  rex::be<int32_t> references;     // +8
  rex::be<float> targetParam;      // +12: parameter 0, octaves
  rex::be<float> appliedParam;     // +16: as last handed to the processor
  rex::be<int32_t> switchParam;    // +20: parameter 1; kept, not used
  uint8_t pad24[12];
  rex::be<uint32_t> processor;  // +36: the host processor's handle
  uint8_t pad40[40];
  rex::be<int32_t> blockCount;   // +80
  rex::be<int32_t> primeBlocks;  // +84
};
static_assert(sizeof(PitchShiftEffect) == 88);
static_assert(offsetof(PitchShiftEffect, processor) == 36);
static_assert(offsetof(PitchShiftEffect, blockCount) == 80);

// Writes 88 (bytes of one instance); answers 0.
uint32_t EffectSlot0Query(rex::PPCContext& ctx, uint32_t record, uint32_t size_out);
// An instance from the allocator, or 0, through `instance_out`; answers 0.
uint32_t EffectSlot0Create(rex::PPCContext& ctx, uint32_t record, uint32_t allocator, uint32_t instance_out);
// Builds the instance and its processor (48000 Hz, two channels, no tempo,
// pitch or rate change, quick seek and the anti-alias filter off).
uint32_t PitchShiftEffectConstruct(rex::PPCContext& ctx, uint32_t block, uint32_t creation_word);
// Byte 1 at +0 and the 16-bit value 10 at +2 of the record.
uint32_t PitchShiftEffectGetInfo(rex::PPCContext& ctx, uint32_t instance, uint32_t info);
// Id 0 the pitch, 1 parameter 1 as a float; another id E_FAIL with the
// neutral value. The record gets {value, 0} on every path.
uint32_t PitchShiftEffectGetParam(rex::PPCContext& ctx, uint32_t instance, uint32_t id, uint32_t unused,
                                  uint32_t record);
// Id 0 within its two bounds, id 1 within 0..1 (stored truncated); a
// value that is not a number, one outside or another id: E_FAIL.
uint32_t PitchShiftEffectSetParam(rex::PPCContext& ctx, uint32_t instance, uint32_t id, uint32_t unused,
                                  uint32_t value);
// The count less one; at 0 the processor is destroyed. The block stays.
int32_t PitchShiftEffectRelease(rex::PPCContext& ctx, uint32_t instance);
// One block in place: channels 0 and 1 (channel 0 twice for a mono
// block, written back to its one channel) through the processor; further
// channels are left as they are. Answers 0.
uint32_t PitchShiftEffectProcess(rex::PPCContext& ctx, uint32_t instance, uint32_t record);

// Whether a live processor belongs to the instance (tests).
bool PitchShiftHasProcessor(uint32_t instance);

void RegisterPitchShiftFunctions(rex::FunctionTable& table);

}  // namespace zt::guest::sound
