#pragma once
// The music stream's audio effect slots: three effect types of the game's
// own (the pitch shift, the echo and the output analyser), each described
// by a slot with two parameter descriptors, registered with the audio
// engine by its two callbacks, and listed in the effect chains of the
// voices and mix objects built while it is registered.
//
// Slot and parameter indices outside the counts are refused: the readers
// answer 0 and the writers change nothing.
#include <cstddef>
#include <cstdint>

#include "game/guest/sound/music_stream_setup.h"
#include "runtime/rex/memory/be.h"
#include "runtime/rex/ppc/context.h"

namespace rex {
class FunctionTable;
}

namespace zt::guest::sound {

inline constexpr uint32_t kEffectSlotCapacity = 10;
inline constexpr uint32_t kEffectParameterCapacity = 10;
inline constexpr uint32_t kEffectTextUnits = 40;

struct AudioEffectSlot {
  be<uint32_t> engineId;            // +0: the engine's one-byte id, held in the word (its byte +3)
  uint8_t name[2 * kEffectTextUnits];  // +4: 16-bit units
  be<uint32_t> parameters[kEffectParameterCapacity];  // +84
  be<int32_t> parameterCount;       // +124
  be<uint32_t> registered;          // +128
  be<uint32_t> active;              // +132
  be<uint32_t> queryCallback;       // +136
  be<uint32_t> createCallback;      // +140
};
static_assert(sizeof(AudioEffectSlot) == kAudioEffectSlotSize);
static_assert(offsetof(AudioEffectSlot, parameters) == 84);
static_assert(offsetof(AudioEffectSlot, registered) == 128);
static_assert(offsetof(AudioEffectSlot, createCallback) == 140);

enum EffectParameterKind : int32_t { kEffectParamContinuous = 0, kEffectParamStepped = 1, kEffectParamSwitch = 2 };

struct AudioEffectParameter {
  uint8_t id;                         // +0: the effect's own parameter id
  uint8_t pad1;
  uint8_t name[2 * kEffectTextUnits];   // +2
  uint8_t label[2 * kEffectTextUnits];  // +82
  uint8_t pad162[2];
  be<float> value;                    // +164
  be<float> minimum;                  // +168
  be<float> maximum;                  // +172
  be<float> defaultValue;             // +176
  be<float> step;                     // +180
  be<int32_t> kind;                   // +184
};
static_assert(sizeof(AudioEffectParameter) == 188);
static_assert(offsetof(AudioEffectParameter, label) == 82);
static_assert(offsetof(AudioEffectParameter, value) == 164);
static_assert(offsetof(AudioEffectParameter, kind) == 184);

// One entry of an effect chain.
struct EffectChainEntry {
  uint8_t id;            // +0
  uint8_t pad1[3];       // +1: not written
  be<uint32_t> word;     // +4: the creation word, 0
};
static_assert(sizeof(EffectChainEntry) == 8);

// A parameter value as it travels to an effect.
struct EffectParameterValue {
  be<float> value;
  be<uint32_t> zero;
};
static_assert(sizeof(EffectParameterValue) == 8);

// An effect chain header: the count byte and the address of a table of
// entry addresses.
struct EffectChainHeader {
  uint8_t count;
  uint8_t pad1[3];
  be<uint32_t> table;
};
static_assert(sizeof(EffectChainHeader) == 8);

void CreateAudioEffectSlots(rex::PPCContext& ctx, uint32_t table);
int32_t EffectSlotCount(rex::PPCContext& ctx, uint32_t table);
uint32_t EffectSlotIsRegistered(rex::PPCContext& ctx, uint32_t table, int32_t slot);
// Registers (non-zero) or unregisters (0) the slot's effect type when the
// value differs from its registered word; answers the word.
uint32_t EffectSlotSetRegistered(rex::PPCContext& ctx, uint32_t table, int32_t slot, uint32_t value);
uint8_t EffectParameterId(rex::PPCContext& ctx, uint32_t table, int32_t slot, int32_t position);
// The registered slots among the first `n`: a slot's place in a chain.
uint8_t CountRegisteredEffectSlots(rex::PPCContext& ctx, uint32_t table, int32_t n);
uint32_t EffectSlotIsActive(rex::PPCContext& ctx, uint32_t table, int32_t slot);
// Stores the active word of a registered slot; 0 for any other.
uint32_t EffectSlotSetActive(rex::PPCContext& ctx, uint32_t table, int32_t slot, uint32_t value);
int32_t EffectSlotParameterCount(rex::PPCContext& ctx, uint32_t table, int32_t slot);
// The value a step of `delta` would give, clamped to the range; stores
// nothing.
float EffectParameterStepValue(rex::PPCContext& ctx, uint32_t table, int32_t slot, int32_t position, float delta);
// Stores `value` shaped by the kind, without clamping.
void EffectParameterSetValue(rex::PPCContext& ctx, uint32_t table, int32_t slot, int32_t position, float value);
// One entry per registered slot, in slot order; answers how many.
int32_t BuildEffectChain(rex::PPCContext& ctx, uint32_t table, uint32_t entries);
void EffectParameterInit(rex::PPCContext& ctx, uint32_t param, uint8_t id, uint32_t name, uint32_t label,
                         float minimum, float maximum, float default_value, float step);

// The slot table's creation and the three effects' callbacks and class
// operations.
void RegisterEffectSlotFunctions(rex::FunctionTable& table);

}  // namespace zt::guest::sound
