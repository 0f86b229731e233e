#pragma once
// The output analyser (effect slot 2): a 28-byte effect instance whose
// processing hands each block of the audio passing through it to the
// visualizer's analysis and leaves the samples as they are.
#include <cstddef>
#include <cstdint>

#include "runtime/rex/memory/be.h"
#include "runtime/rex/ppc/context.h"

namespace rex {
class FunctionTable;
}

namespace zt::guest::sound {

struct OutputAnalyserEffect {
  rex::be<uint32_t> classTable;    // +0
  rex::be<uint32_t> creationWord;  // +4: the creation record's second word
  rex::be<uint32_t> references;    // +8
  rex::be<float> parameter0;       // +12
  rex::be<float> fixedValue;       // +16: not read here
  uint8_t parameter1Flag;          // +20: read as parameter 1; nothing sets it
  uint8_t pad21[7];
};
static_assert(sizeof(OutputAnalyserEffect) == 28);
static_assert(offsetof(OutputAnalyserEffect, parameter1Flag) == 20);

// Writes 28 (bytes of one instance); answers 0.
uint32_t EffectSlot2Query(rex::PPCContext& ctx, uint32_t record, uint32_t size_out);
// An instance from the allocator, or 0, through `instance_out`; answers 0.
uint32_t EffectSlot2Create(rex::PPCContext& ctx, uint32_t record, uint32_t allocator, uint32_t instance_out);
// Id 0 parameter 0, id 1 the flag as a float; another id E_FAIL. The
// record gets {value, 0} on every path.
uint32_t OutputAnalyserEffectGetParam(rex::PPCContext& ctx, uint32_t instance, uint32_t id, uint32_t unused,
                                      uint32_t record);
// Id 0 within its two bounds (inclusive); id 1 within 0..1, accepted and
// not kept; anything else E_FAIL.
uint32_t OutputAnalyserEffectSetParam(rex::PPCContext& ctx, uint32_t instance, uint32_t id, uint32_t unused,
                                      uint32_t value);
// The count less one; the block stays the library's.
uint32_t EffectSlot2Release(rex::PPCContext& ctx, uint32_t instance);
// The block's channels 0 and 1 (channel 0 twice for a mono block) as one
// interleaved frame into the analysis; answers 0.
uint32_t AnalyseOutputFrame(rex::PPCContext& ctx, uint32_t instance, uint32_t record);

void RegisterOutputAnalyserFunctions(rex::FunctionTable& table);

}  // namespace zt::guest::sound
