#pragma once
// What the game's three audio effects share: the allocator's allocation,
// the engine spin lock held for a parameter operation, the parameter value
// record, the processing record's details and the class tables laid in the
// audio library's slot order.
#include <cstdint>
#include <initializer_list>

#include "game/guest/image_data.h"
#include "runtime/rex/ppc/context.h"

namespace zt::guest::sound {

inline constexpr uint32_t kEffectOk = 0;
inline constexpr uint32_t kEffectFail = 0x80004005;  // E_FAIL
inline constexpr uint32_t kEffectClassSlots = 8;
inline constexpr uint32_t kAllocatorAllocateSlot = 5;

// A block of `size` bytes from the library's allocator object, or 0.
uint32_t EffectAllocate(rex::PPCContext& ctx, uint32_t allocator, uint32_t size);

// Holds the engine spin lock (AudEngineLock 0x10001 .. 0x10003) for a scope.
class EngineLockScope {
 public:
  explicit EngineLockScope(rex::PPCContext& ctx);
  ~EngineLockScope();
  EngineLockScope(const EngineLockScope&) = delete;
  EngineLockScope& operator=(const EngineLockScope&) = delete;

 private:
  rex::PPCContext& ctx_;
};

// A parameter read: {values[id], 0} into the 8-byte value record for an id
// (its low 8 bits) among `values`, else {the neutral value, 0} and E_FAIL.
uint32_t AnswerEffectParameter(rex::PPCContext& ctx, uint32_t id, uint32_t record, std::initializer_list<float> values);
// Within [low, high]; a value that is not a number is outside.
bool EffectValueWithin(float value, float low, float high);
// A double of the image data.
double ReadImageDouble(const rex::Memory& memory, const image::Double& value);

// The processing record's block: the channel count (byte 1 of the first
// detail word) and the samples, 256 per channel, channel after channel.
struct EffectBlock {
  uint32_t channels = 0;
  uint32_t samples = 0;
};
EffectBlock ReadEffectBlock(rex::PPCContext& ctx, uint32_t record);

// Lays a class table: the operations by slot (console::audio::effect_slot),
// 0 for a slot the effect does not have, which then holds the library's
// shared "answer 0" function.
void LayEffectClassTable(rex::PPCContext& ctx, uint32_t table, const uint32_t (&operations)[kEffectClassSlots]);

}  // namespace zt::guest::sound
