/*
 * Sizes, builds, tunes and runs the echo instances, which live in guest memory. EffectSlot1Create
 * allocates the instance, lays the class table, constructs the object and then reaches
 * EchoEffectInit through that table to attach the ring. After that the parameter calls store gain
 * and delay in the instance, and EchoEffectProcess picks them up at the start of a block. The
 * ring, the write position and the filter memory of each channel carry the sound from one block to
 * the next, so an instance has to see its blocks in order.
 */
#include "game/guest/sound/echo_effect.h"

#include <algorithm>
#include <cmath>

#include "console/audio/engine.h"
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

constexpr uint32_t kBlockFrames = console::audio::kStepFrames;

EchoEffect* View(rex::PPCContext& ctx, uint32_t instance) { return ctx.memory->View<EchoEffect>(instance); }

be<float>* Floats(rex::PPCContext& ctx, uint32_t address, uint32_t count) {
  return reinterpret_cast<be<float>*>(ctx.memory->Translate(address, count * 4));
}

// G, kept to what six channel regions of the ring hold.
int32_t RingLength(const rex::Memory& m) {
  // The lower limit keeps Wrap from dividing by 0. At the upper one, six regions of 48000
  // four-byte samples fill the 1,152,000 bytes exactly.
  return std::clamp(int32_t(image::Read(m, image::kEchoRingLength)), 1, kEchoRingMaxLength);
}

// In C++ the remainder takes the sign of the dividend, so the length is added and the remainder
// taken again: with a length of 48000, -1 becomes 47999 and 48156 becomes 156.
int32_t Wrap(int64_t v, int32_t length) { return int32_t(((v % length) + length) % length); }

// The operations are guest entry addresses, the same ones RegisterEchoEffectFunctions binds to the
// functions below, so the two lists have to stay in step.
void LayClassTable(rex::PPCContext& ctx) {
  uint32_t ops[kEffectClassSlots] = {};
  ops[slot::kAddRef] = image::Read(image::kEchoAddRefEntry);
  ops[slot::kRelease] = image::Read(image::kEchoReleaseEntry);
  ops[slot::kGetInfo] = image::Read(image::kEchoGetInfoEntry);
  ops[slot::kGetParam] = image::Read(image::kEchoGetParamEntry);
  ops[slot::kSetParam] = image::Read(image::kEchoSetParamEntry);
  ops[slot::kGetCreationWord] = image::Read(image::kEchoGetCreationWordEntry);
  ops[slot::kProcess] = image::Read(image::kEchoProcessEntry);
  ops[slot::kInit] = image::Read(image::kEchoInitEntry);
  LayEffectClassTable(ctx, image::Read(image::kEchoClassTable), ops);
}

// Within [neutral, bound]; a value that is not a number is outside.
bool Accepted(const rex::Memory& m, float v, const image::Float& bound) {
  return EffectValueWithin(v, image::Read(m, image::kSoundNeutralValue), image::Read(m, bound));
}

}  // namespace

uint32_t EffectSlot1Query(rex::PPCContext& ctx, uint32_t, uint32_t size_out) {
  // The sum covers two separate allocations: the instance in EffectSlot1Create and the ring in
  // EchoEffectInit.
  ctx.memory->Write<uint32_t>(size_out, uint32_t(sizeof(EchoEffect)) + kEchoRingBytes);
  return kEffectOk;
}

uint32_t EffectSlot1Create(rex::PPCContext& ctx, uint32_t record, uint32_t allocator, uint32_t instance_out) {
  const uint32_t block = EffectAllocate(ctx, allocator, sizeof(EchoEffect));
  // A failed allocation shows only as the 0 written to instance_out, because the answer is
  // kEffectOk either way.
  if (block != 0) {
    // The table has to be filled before the kInit call, which is dispatched through it. The result
    // of that call is not used, so an instance that got no ring is still handed out.
    LayClassTable(ctx);
    EchoEffectConstruct(ctx, block, ctx.memory->Read<uint32_t>(record + 4));
    rex::CallVirtual<uint32_t>(ctx, block, slot::kInit, record, allocator);
  }
  ctx.memory->Write<uint32_t>(instance_out, block);
  return kEffectOk;
}

uint32_t EchoEffectConstruct(rex::PPCContext& ctx, uint32_t block, uint32_t creation_word) {
  const rex::Memory& m = *ctx.memory;
  const float a = float(std::atan(ReadImageDouble(m, image::kEchoFilterArgument)));
  const float e = image::Read(m, image::kEchoGainBound);
  const float f = image::Read(m, image::kEchoParam2Bound);
  // For positive a and e, n lies between -1 and 1, so the recursive part of the filter dies away.
  // With a = 0.5, e = 1 and f = 0.5, for example, n is -1/3, which makes both coefficients 1/3.
  // They are worked out here once; setting parameter 2 later does not change them.
  const float n = (a - e) / (a + e);
  const float neutral = image::Read(m, image::kSoundNeutralValue);
  EchoEffect* echo = View(ctx, block);
  echo->classTable = image::Read(image::kEchoClassTable);
  echo->creationWord = creation_word;
  echo->references = 1;
  echo->gain = image::Read(m, image::kEchoInitialGain);
  echo->delayTime = image::Read(m, image::kEchoInitialDelayTime);
  echo->parameter2 = image::Read(m, image::kEchoInitialParam2);
  // A constant, not computed from the delay time above; at 48 kHz it is 0.4 seconds.
  // EchoEffectSetParam recomputes it.
  echo->delaySamples = kEchoInitialDelaySamples;
  echo->ring = 0;
  echo->writePosition = 0;
  echo->feedBack = -n;
  echo->feedForward = f * (e + n);
  for (uint32_t k = 0; k < kEchoChannels; ++k) {
    echo->lastInputs[k] = neutral;
    echo->lastOutputs[k] = neutral;
  }
  return block;
}

uint32_t EchoEffectInit(rex::PPCContext& ctx, uint32_t instance, uint32_t, uint32_t allocator) {
  const uint32_t ring = EffectAllocate(ctx, allocator, kEchoRingBytes);
  View(ctx, instance)->ring = ring;
  if (ring != 0) ctx.memory->Fill(ring, 0, kEchoRingBytes);
  return kEffectOk;
}

uint32_t EchoEffectGetInfo(rex::PPCContext& ctx, uint32_t, uint32_t info) {
  ctx.memory->Write<uint8_t>(info, 1);
  ctx.memory->Write<uint16_t>(info + 2, 1);
  return kEffectOk;
}

uint32_t EchoEffectGetParam(rex::PPCContext& ctx, uint32_t instance, uint32_t id, uint32_t, uint32_t record) {
  EngineLockScope lock(ctx);
  const EchoEffect* e = View(ctx, instance);
  // The position in this list is the parameter id, so the order has to match the cases in
  // EchoEffectSetParam.
  return AnswerEffectParameter(ctx, id, record, {e->delayTime, e->gain, e->parameter2});
}

uint32_t EchoEffectSetParam(rex::PPCContext& ctx, uint32_t instance, uint32_t id, uint32_t, uint32_t value) {
  EngineLockScope lock(ctx);
  const rex::Memory& m = *ctx.memory;
  const float v = m.Read<float>(value);
  switch (id & 0xFF) {
    case 0: {
      if (!Accepted(m, v, image::kEchoDelayTimeBound)) return kEffectFail;
      EchoEffect* e = View(ctx, instance);
      e->delayTime = v;
      // Processing uses the sample count, not the seconds, so both are stored together. At 48000
      // samples per second, 0.25 seconds gives 12000.
      e->delaySamples = rex::SaturateToInt32(double(v * image::Read(m, image::kEchoSamplesPerSecond)));
      return kEffectOk;
    }
    case 1:
      if (!Accepted(m, v, image::kEchoGainBound)) return kEffectFail;
      View(ctx, instance)->gain = v;
      return kEffectOk;
    case 2:
      if (!Accepted(m, v, image::kEchoParam2Bound)) return kEffectFail;
      View(ctx, instance)->parameter2 = v;
      return kEffectOk;
    default:
      return kEffectFail;
  }
}

uint32_t EchoEffectAddRef(rex::PPCContext& ctx, uint32_t instance) {
  EchoEffect* e = View(ctx, instance);
  e->references = e->references + 1;
  return e->references;
}

uint32_t EchoEffectRelease(rex::PPCContext& ctx, uint32_t instance) {
  EchoEffect* e = View(ctx, instance);
  e->references = e->references - 1;
  if (e->references != 0) return e->references;
  // With the address at 0, EchoEffectProcess leaves blocks unchanged.
  e->ring = 0;
  return 0;
}

uint32_t EchoEffectGetCreationWord(rex::PPCContext& ctx, uint32_t instance, uint32_t out) {
  ctx.memory->Write<uint32_t>(out, View(ctx, instance)->creationWord);
  return kEffectOk;
}

uint32_t EchoEffectProcess(rex::PPCContext& ctx, uint32_t instance, uint32_t record) {
  const EffectBlock block = ReadEffectBlock(ctx, record);
  const rex::Memory& m = *ctx.memory;
  const int32_t length = RingLength(m);
  EchoEffect* e = View(ctx, instance);
  // Brings a stored position that lies outside the current ring length back into range.
  const int32_t p = Wrap(e->writePosition, length);
  const uint32_t channels = std::min(block.channels, kEchoChannels);
  if (channels != 0 && e->ring != 0 && block.samples != 0) {
    be<float>* ring = Floats(ctx, e->ring, kEchoRingBytes / 4);
    be<float>* s = Floats(ctx, block.samples, kBlockFrames * channels);
    const int32_t d = std::clamp(int32_t(e->delaySamples), 0, length);
    const float g = e->gain, b = e->feedForward, c = e->feedBack;
    for (uint32_t k = 0; k < channels; ++k) {
      be<float>* region = ring + size_t(k) * size_t(length);
      float x1 = e->lastInputs[k], y1 = e->lastOutputs[k];
      for (uint32_t n = 0; n < kBlockFrames; ++n) {
        // Reads d samples behind the write position: with p = 0, n = 0, d = 19200 and a length of
        // 48000 this is index 28800. Working sample by sample lets a delay shorter than 256 pick
        // up samples written earlier in this same block.
        const float x = g * region[Wrap(int64_t(p) + n + length - d, length)];
        // First-order filter: y = b * (x + x1) + c * y1, where x1 and y1 are the previous input
        // and output.
        const float y = std::fma(b, x + x1, c * y1);
        x1 = x;
        y1 = y;
        const float v = s[kBlockFrames * k + n] + y;
        if (channels == 1) {
          s[kBlockFrames * k + n] = v;
        } else if (k >= 2) {
          s[kBlockFrames * k + n] = y;
        }
        // Input plus filtered echo goes back into the ring, so each repeat is scaled and filtered
        // again. Channels 0 and 1 feed their regions too, even when their output stays untouched.
        region[Wrap(int64_t(p) + n, length)] = v;
      }
      // Kept for the next block; restarting the filter from neutral values would break the signal
      // every 256 samples.
      e->lastInputs[k] = x1;
      e->lastOutputs[k] = y1;
    }
  }
  // Advances even when nothing was processed: 47900 + 256 in a ring of 48000 gives 156.
  e->writePosition = Wrap(int64_t(p) + kBlockFrames, length);
  return kEffectOk;
}

void RegisterEchoEffectFunctions(rex::FunctionTable& table) {
  RegisterEntry<&EffectSlot1Query>(table, image::kEffectSlot1Query);
  RegisterEntry<&EffectSlot1Create>(table, image::kEffectSlot1Create);
  RegisterEntry<&EchoEffectAddRef>(table, image::kEchoAddRefEntry);
  RegisterEntry<&EchoEffectRelease>(table, image::kEchoReleaseEntry);
  RegisterEntry<&EchoEffectGetInfo>(table, image::kEchoGetInfoEntry);
  RegisterEntry<&EchoEffectGetParam>(table, image::kEchoGetParamEntry);
  RegisterEntry<&EchoEffectSetParam>(table, image::kEchoSetParamEntry);
  RegisterEntry<&EchoEffectGetCreationWord>(table, image::kEchoGetCreationWordEntry);
  RegisterEntry<&EchoEffectProcess>(table, image::kEchoProcessEntry);
  RegisterEntry<&EchoEffectInit>(table, image::kEchoInitEntry);
}

}  // namespace zt::guest::sound
