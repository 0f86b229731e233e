#pragma once
// The echo (effect slot 1): a feedback delay whose repeats pass through a
// first-order recursive filter, over a ring of 1,152,000 bytes from the
// audio library's allocator (six channel regions of G samples). A mono
// block gets the echo added; from two channels on, channels 0 and 1 pass
// unchanged and every further channel carries its echo alone.
#include <cstddef>
#include <cstdint>

#include "runtime/rex/memory/be.h"
#include "runtime/rex/ppc/context.h"

namespace rex {
class FunctionTable;
}

namespace zt::guest::sound {

inline constexpr uint32_t kEchoChannels = 6;
inline constexpr uint32_t kEchoRingBytes = 1152000;
inline constexpr int32_t kEchoRingMaxLength = int32_t(kEchoRingBytes / 4 / kEchoChannels);  // 48000
inline constexpr int32_t kEchoInitialDelaySamples = 19200;

struct EchoEffect {
  rex::be<uint32_t> classTable;               // +0
  rex::be<uint32_t> creationWord;             // +4
  rex::be<uint32_t> references;               // +8
  rex::be<float> gain;                        // +12: parameter 1
  rex::be<float> delayTime;                   // +16: parameter 0, seconds
  rex::be<int32_t> delaySamples;              // +20
  rex::be<uint32_t> ring;                     // +24: 0 without one
  rex::be<int32_t> writePosition;             // +28
  rex::be<float> parameter2;                  // +32
  rex::be<float> feedForward;                 // +36: b
  rex::be<float> feedBack;                    // +40: c
  rex::be<float> lastInputs[kEchoChannels];   // +44: x1 per channel
  rex::be<float> lastOutputs[kEchoChannels];  // +68: y1 per channel
};
static_assert(sizeof(EchoEffect) == 92);
static_assert(offsetof(EchoEffect, ring) == 24);
static_assert(offsetof(EchoEffect, parameter2) == 32);
static_assert(offsetof(EchoEffect, lastOutputs) == 68);

// Writes 1152092 (the instance and its ring); answers 0.
uint32_t EffectSlot1Query(rex::PPCContext& ctx, uint32_t record, uint32_t size_out);
// Constructs an instance in a block of the allocator's and has it take its
// ring (EchoEffectInit); the instance or 0 through `instance_out`; answers 0.
uint32_t EffectSlot1Create(rex::PPCContext& ctx, uint32_t record, uint32_t allocator, uint32_t instance_out);
uint32_t EchoEffectConstruct(rex::PPCContext& ctx, uint32_t block, uint32_t creation_word);
// The ring from the allocator, cleared; 0 and nothing cleared without one.
uint32_t EchoEffectInit(rex::PPCContext& ctx, uint32_t instance, uint32_t record, uint32_t allocator);
// Byte 1 at +0 and the 16-bit value 1 at +2 of the record.
uint32_t EchoEffectGetInfo(rex::PPCContext& ctx, uint32_t instance, uint32_t info);
// Id 0 the delay time, 1 the gain, 2 parameter 2; another id E_FAIL with
// the neutral value. The record gets {value, 0} on every path.
uint32_t EchoEffectGetParam(rex::PPCContext& ctx, uint32_t instance, uint32_t id, uint32_t unused, uint32_t record);
// Within 0..bound (inclusive); a value that is not a number, one outside
// the bounds or another id is refused with E_FAIL and stores nothing.
uint32_t EchoEffectSetParam(rex::PPCContext& ctx, uint32_t instance, uint32_t id, uint32_t unused, uint32_t value);
uint32_t EchoEffectAddRef(rex::PPCContext& ctx, uint32_t instance);
// The count less one; at 0 the ring address is dropped.
uint32_t EchoEffectRelease(rex::PPCContext& ctx, uint32_t instance);
uint32_t EchoEffectGetCreationWord(rex::PPCContext& ctx, uint32_t instance, uint32_t out);
// One block in place; at most six channels, the delay kept within the
// ring, a block without a ring left as it is; answers 0.
uint32_t EchoEffectProcess(rex::PPCContext& ctx, uint32_t instance, uint32_t record);

void RegisterEchoEffectFunctions(rex::FunctionTable& table);

}  // namespace zt::guest::sound
