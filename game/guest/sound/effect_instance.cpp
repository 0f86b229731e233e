/*
 * Supplies the steps that effect instances share when they are created, tuned and processed.
 * Allocation and class table laying serve creation, the lock scope and the value helpers serve
 * parameter calls, and ReadEffectBlock opens each processing call. Nothing is kept here between
 * calls; state stays in guest memory.
 */
#include "game/guest/sound/effect_instance.h"

#include <bit>
#include <cmath>

#include "console/audio/audio.h"
#include "console/audio/engine.h"
#include "console/exports.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/call.h"
#include "runtime/rex/ppc/stack.h"

namespace zt::guest::sound {

uint32_t EffectAllocate(rex::PPCContext& ctx, uint32_t allocator, uint32_t size) {
  return rex::CallVirtual<uint32_t>(ctx, allocator, kAllocatorAllocateSlot, size);
}

EngineLockScope::EngineLockScope(rex::PPCContext& ctx) : ctx_(ctx) {
  console::AudEngineLock(ctx_, console::audio::kEngineLockAcquire);
}
// Runs on every way out of the scope, including early refusals such as those in
// EchoEffectSetParam.
EngineLockScope::~EngineLockScope() { console::AudEngineLock(ctx_, console::audio::kEngineLockRelease); }

uint32_t AnswerEffectParameter(rex::PPCContext& ctx, uint32_t id, uint32_t record,
                               std::initializer_list<float> values) {
  // Only the low byte counts: with three values, 0x102 answers the third and 3 is refused.
  const uint32_t index = id & 0xFF;
  const bool known = index < values.size();
  ctx.memory->Write<float>(record, known ? values.begin()[index] : image::Read(*ctx.memory, image::kSoundNeutralValue));
  ctx.memory->Write<uint32_t>(record + 4, 0);
  return known ? kEffectOk : kEffectFail;
}

bool EffectValueWithin(float value, float low, float high) {
  // Comparisons with NaN are false, so without the isnan test it would pass both range checks.
  return !std::isnan(value) && !(value > high) && !(value < low);
}

double ReadImageDouble(const rex::Memory& memory, const image::Double& value) {
  return std::bit_cast<double>(uint64_t(image::Read(memory, value.high)) << 32 | image::Read(memory, value.low));
}

EffectBlock ReadEffectBlock(rex::PPCContext& ctx, uint32_t record) {
  rex::StackScope details(ctx, 16);
  rex::Memory& m = *ctx.memory;
  // Cleared first, so a details call that writes nothing yields 0 channels and a 0 sample address.
  m.Fill(details.address(), 0, 12);
  console::AudGetVoiceDetails(ctx, record, details.address());
  return {m.Read<uint8_t>(details.address() + 1), m.Read<uint32_t>(details.address() + 8)};
}

void LayEffectClassTable(rex::PPCContext& ctx, uint32_t table, const uint32_t (&operations)[kEffectClassSlots]) {
  for (uint32_t slot = 0; slot < kEffectClassSlots; ++slot) {
    const uint32_t op = operations[slot] != 0 ? operations[slot] : console::addr::kAudAllocatorNothing;
    ctx.memory->Write<uint32_t>(table + 4 * slot, op);
  }
}

}  // namespace zt::guest::sound
