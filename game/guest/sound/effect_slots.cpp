/*
 * Builds the table of the three effect slots and keeps their registration, activity and parameter
 * values. CreateAudioEffectSlots has to run first, since the other functions look up slots and
 * parameters through the table it fills. Registering a slot hands its callbacks to the audio
 * engine and stores the id that comes back, and BuildEffectChain then lists those ids for new
 * voices and mix objects. Parameter changes take two calls: EffectParameterStepValue proposes a
 * value and EffectParameterSetValue stores it, in the descriptor alone and not in a running
 * effect.
 */
#include "game/guest/sound/effect_slots.h"

#include <cmath>

#include "console/audio/audio.h"
#include "console/crt/path_text.h"
#include "console/crt/runtime_library.h"
#include "game/guest/core/guest_call.h"
#include "game/guest/image_data.h"
#include "game/guest/sound/echo_effect.h"
#include "game/guest/sound/output_analyser.h"
#include "game/guest/sound/pitch_shift.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/convert.h"
#include "runtime/rex/ppc/stack.h"

namespace zt::guest::sound {
namespace {

AudioEffectSlotTable* Table(rex::PPCContext& ctx, uint32_t table) {
  return ctx.memory->View<AudioEffectSlotTable>(table);
}

// The slot record of a slot inside the table's count, else 0.
uint32_t SlotAt(rex::PPCContext& ctx, uint32_t table, int32_t slot) {
  const AudioEffectSlotTable* t = Table(ctx, table);
  // The count is read from guest memory, so the fixed capacity is tested as well to keep the index
  // inside the slots array.
  if (slot < 0 || slot >= t->count || uint32_t(slot) >= kEffectSlotCapacity) return 0;
  return t->slots[slot];
}

AudioEffectSlot* Slot(rex::PPCContext& ctx, uint32_t table, int32_t slot) {
  uint32_t a = SlotAt(ctx, table, slot);
  return a == 0 ? nullptr : ctx.memory->View<AudioEffectSlot>(a);
}

AudioEffectParameter* Parameter(rex::PPCContext& ctx, uint32_t table, int32_t slot, int32_t position) {
  const AudioEffectSlot* s = Slot(ctx, table, slot);
  // Besides the range checks, a parameter address of 0 is refused, so callers need only test for
  // null.
  if (s == nullptr || position < 0 || position >= s->parameterCount ||
      uint32_t(position) >= kEffectParameterCapacity || s->parameters[position] == 0) {
    return nullptr;
  }
  return ctx.memory->View<AudioEffectParameter>(s->parameters[position]);
}

// One parameter of the slot table: its id, texts and four floats.
struct ParameterSpec {
  uint8_t id;
  const image::WideString* name;
  const image::WideString* label;
  const image::Float* minimum;
  const image::Float* maximum;
  const image::Float* default_value;
  const image::Float* step;
};
// Holds pointers to image entries rather than values; the numbers and addresses are read when
// CreateAudioEffectSlots runs.
struct SlotSpec {
  const image::WideString* name;
  const image::Address* query;
  const image::Address* create;
  ParameterSpec parameters[2];
};

constexpr ParameterSpec kPitchShift{0,
                                    &image::kSlotTextFirstName,
                                    &image::kSlotTextParamLabel,
                                    &image::kPitchShiftMinimum,
                                    &image::kPitchShiftMaximum,
                                    &image::kSoundNeutralValue,
                                    &image::kSoundUnitValue};
constexpr ParameterSpec kSecond{1,
                                &image::kSlotTextSecondName,
                                &image::kSlotTextParamLabel,
                                &image::kSoundNeutralValue,
                                &image::kSoundUnitValue,
                                &image::kSoundNeutralValue,
                                &image::kSoundUnitValue};
// The array index is the slot number. Slots 0 and 2 share the same two parameter descriptions. In
// the echo slot, position and id differ: position 0 is the gain with id 1, and position 1 is the
// delay with id 0, so callers must translate through EffectParameterId.
constexpr SlotSpec kSlots[kMusicEffectSlotCount] = {
    {&image::kSlotTextPitchName, &image::kEffectSlot0Query, &image::kEffectSlot0Create, {kPitchShift, kSecond}},
    {&image::kSlotTextEchoName,
     &image::kEffectSlot1Query,
     &image::kEffectSlot1Create,
     {{1, &image::kSlotTextGainName, &image::kSlotTextParamLabel, &image::kSoundNeutralValue,
       &image::kSoundUnitValue, &image::kEchoGainDefault, &image::kSoundUnitValue},
      {0, &image::kSlotTextDelayName, &image::kSlotTextDelayLabel, &image::kSoundNeutralValue,
       &image::kEchoDelayMaximum, &image::kEchoDelayDefault, &image::kEchoDelayStep}}},
    {&image::kSlotTextAnalyserName, &image::kEffectSlot2Query, &image::kEffectSlot2Create, {kPitchShift, kSecond}},
};

}  // namespace

void CreateAudioEffectSlots(rex::PPCContext& ctx, uint32_t table) {
  rex::Memory& m = *ctx.memory;
  for (uint32_t i = 0; i < kMusicEffectSlotCount; ++i) {
    const SlotSpec& spec = kSlots[i];
    const uint32_t slot = console::OperatorNew(ctx, kAudioEffectSlotSize);
    AudioEffectSlot* s = m.View<AudioEffectSlot>(slot);
    s->engineId = 0;
    console::CrtWcscpyS(ctx, slot + uint32_t(offsetof(AudioEffectSlot, name)), kEffectTextUnits, spec.name->address);
    s = m.View<AudioEffectSlot>(slot);
    // Stays 0 until both parameter addresses are stored. Positions 2 to 9 are not written here, so
    // the count is what keeps readers away from them.
    s->parameterCount = 0;
    s->registered = 0;
    s->active = 0;
    s->queryCallback = image::Read(*spec.query);
    s->createCallback = image::Read(*spec.create);
    for (uint32_t p = 0; p < 2; ++p) {
      const ParameterSpec& ps = spec.parameters[p];
      const uint32_t param = console::OperatorNew(ctx, sizeof(AudioEffectParameter));
      EffectParameterInit(ctx, param, ps.id, ps.name->address, ps.label->address, image::Read(m, *ps.minimum),
                          image::Read(m, *ps.maximum), image::Read(m, *ps.default_value), image::Read(m, *ps.step));
      m.View<AudioEffectSlot>(slot)->parameters[p] = param;
    }
    m.View<AudioEffectSlot>(slot)->parameterCount = 2;
    Table(ctx, table)->slots[i] = slot;
  }
  // Set last, once all three slot addresses are in place, because SlotAt refuses any index at or
  // above the count.
  Table(ctx, table)->count = int32_t(kMusicEffectSlotCount);
}

int32_t EffectSlotCount(rex::PPCContext& ctx, uint32_t table) { return Table(ctx, table)->count; }

uint32_t EffectSlotIsRegistered(rex::PPCContext& ctx, uint32_t table, int32_t slot) {
  const AudioEffectSlot* s = Slot(ctx, table, slot);
  return s == nullptr ? 0 : uint32_t(s->registered);
}

uint32_t EffectSlotSetRegistered(rex::PPCContext& ctx, uint32_t table, int32_t slot, uint32_t value) {
  const uint32_t address = SlotAt(ctx, table, slot);
  if (address == 0) return 0;
  rex::Memory& m = *ctx.memory;
  AudioEffectSlot* s = m.View<AudioEffectSlot>(address);
  // The words are compared exactly, so callers should keep to one non-zero value: passing 2 over a
  // stored 1 counts as a change and registers the type again.
  if (s->registered == value) return value;
  // Scratch on the guest stack: an 8-byte request that points to a 12-byte record right behind it,
  // 20 of the 32 bytes in use.
  rex::StackScope frame(ctx, 32);
  const uint32_t request = frame.address();
  const uint32_t record = frame.address() + 8;
  m.Write<uint32_t>(request, 0x01000000);
  m.Write<uint32_t>(request + 4, record);
  if (value != 0) {
    m.Write<uint8_t>(record, 0);
    m.Write<uint32_t>(record + 4, s->queryCallback);
    m.Write<uint32_t>(record + 8, s->createCallback);
    console::AudMasterCallLocked(ctx, request);
    // The call returns the engine's id in the first byte of the record, which was cleared
    // beforehand. Unregistering passes the same id back in that byte.
    m.View<AudioEffectSlot>(address)->engineId = m.Read<uint8_t>(record);
  } else {
    m.Write<uint8_t>(record, uint8_t(uint32_t(s->engineId)));
    console::AudMasterCallLockedB(ctx, request);
    // Keeps an unregistered slot from staying active, the same rule EffectSlotSetActive enforces.
    m.View<AudioEffectSlot>(address)->active = 0;
  }
  m.View<AudioEffectSlot>(address)->registered = value;
  return value;
}

// Turns a position in the slot's list into the effect's own id: in the echo slot, position 1 gives
// 0. A refused index also gives 0, so the answer alone cannot tell the two apart.
uint8_t EffectParameterId(rex::PPCContext& ctx, uint32_t table, int32_t slot, int32_t position) {
  const AudioEffectParameter* p = Parameter(ctx, table, slot, position);
  return p == nullptr ? 0 : p->id;
}

// Counts in the order BuildEffectChain writes. With slots 0 and 2 registered, n = 2 gives 1, which
// is the chain index of slot 2; the two loops have to skip and stop alike.
uint8_t CountRegisteredEffectSlots(rex::PPCContext& ctx, uint32_t table, int32_t n) {
  uint8_t count = 0;
  for (int32_t i = 0; i < n; ++i) {
    const AudioEffectSlot* s = Slot(ctx, table, i);
    if (s == nullptr) break;
    if (s->registered != 0) count = uint8_t(count + 1);
  }
  return count;
}

uint32_t EffectSlotIsActive(rex::PPCContext& ctx, uint32_t table, int32_t slot) {
  const AudioEffectSlot* s = Slot(ctx, table, slot);
  return s == nullptr ? 0 : uint32_t(s->active);
}

uint32_t EffectSlotSetActive(rex::PPCContext& ctx, uint32_t table, int32_t slot, uint32_t value) {
  AudioEffectSlot* s = Slot(ctx, table, slot);
  // Registration comes first; activating an unregistered slot changes nothing and answers 0.
  if (s == nullptr || s->registered == 0) return 0;
  s->active = value;
  return value;
}

int32_t EffectSlotParameterCount(rex::PPCContext& ctx, uint32_t table, int32_t slot) {
  const AudioEffectSlot* s = Slot(ctx, table, slot);
  return s == nullptr ? 0 : int32_t(s->parameterCount);
}

float EffectParameterStepValue(rex::PPCContext& ctx, uint32_t table, int32_t slot, int32_t position, float delta) {
  const AudioEffectParameter* p = Parameter(ctx, table, slot, position);
  const float neutral = image::Read(*ctx.memory, image::kSoundNeutralValue);
  if (p == nullptr) return neutral;
  const float c = p->value;
  float v;
  switch (int32_t(p->kind)) {
    case kEffectParamStepped: {
      // Only the sign of delta matters here; the distance is the step turned into a whole number.
      const float t = float(rex::SaturateToInt32(double(float(p->step))));
      v = delta < neutral ? c - t : delta > neutral ? c + t : c;
      break;
    }
    case kEffectParamSwitch:
      // Any movement flips the switch, whichever its direction: a value above neutral goes to
      // neutral, any other to the unit value.
      v = delta == neutral ? c : c > neutral ? neutral : image::Read(*ctx.memory, image::kSoundUnitValue);
      break;
    default:
      // Computed in double and rounded to float at the end: a value of 0.5 with step 0.1 and delta
      // 2 gives 0.7.
      v = float(std::fma(double(float(p->step)), double(delta), double(c)));
      break;
  }
  // The minimum is applied last, so it wins if the two limits ever cross.
  if (v > p->maximum) v = p->maximum;
  if (p->minimum > v) v = p->minimum;
  return v;
}

// Callers that need the value in range should pass it through EffectParameterStepValue first,
// since a continuous value is stored exactly as given.
void EffectParameterSetValue(rex::PPCContext& ctx, uint32_t table, int32_t slot, int32_t position, float value) {
  AudioEffectParameter* p = Parameter(ctx, table, slot, position);
  if (p == nullptr) return;
  const rex::Memory& m = *ctx.memory;
  switch (int32_t(p->kind)) {
    case kEffectParamStepped:
      p->value = float(rex::SaturateToInt32(double(value)));
      break;
    case kEffectParamSwitch:
      p->value = value > image::Read(m, image::kSoundNeutralValue) ? image::Read(m, image::kSoundUnitValue)
                                                                    : image::Read(m, image::kSoundNeutralValue);
      break;
    default:
      p->value = value;
      break;
  }
}

// Registration alone decides, not the active word. The caller provides 8 bytes per registered
// slot, at most 80 for a full table.
int32_t BuildEffectChain(rex::PPCContext& ctx, uint32_t table, uint32_t entries) {
  int32_t written = 0;
  for (int32_t i = 0; i < EffectSlotCount(ctx, table); ++i) {
    const AudioEffectSlot* s = Slot(ctx, table, i);
    if (s == nullptr) break;
    // Skipped slots leave no gap: with slots 0 and 2 registered, the entries land at +0 and +8.
    if (s->registered == 0) continue;
    const uint8_t id = uint8_t(uint32_t(s->engineId));
    EffectChainEntry* e = ctx.memory->View<EffectChainEntry>(entries + 8 * uint32_t(written));
    e->id = id;
    e->word = 0;
    ++written;
  }
  return written;
}

void EffectParameterInit(rex::PPCContext& ctx, uint32_t param, uint8_t id, uint32_t name, uint32_t label,
                         float minimum, float maximum, float default_value, float step) {
  ctx.memory->View<AudioEffectParameter>(param)->id = id;
  // The size is in 16-bit units, not bytes: 40 units hold 39 characters and the terminator.
  console::CrtWcscpyS(ctx, param + uint32_t(offsetof(AudioEffectParameter, name)), kEffectTextUnits, name);
  console::CrtWcscpyS(ctx, param + uint32_t(offsetof(AudioEffectParameter, label)), kEffectTextUnits, label);
  AudioEffectParameter* p = ctx.memory->View<AudioEffectParameter>(param);
  p->minimum = minimum;
  p->maximum = maximum;
  p->defaultValue = default_value;
  p->value = default_value;
  p->step = step;
  // All six descriptors made by CreateAudioEffectSlots start as this kind, so stepping and storing
  // take their default branches unless the kind is changed afterwards.
  p->kind = kEffectParamContinuous;
}

void RegisterEffectSlotFunctions(rex::FunctionTable& table) {
  RegisterPitchShiftFunctions(table);
  RegisterEchoEffectFunctions(table);
  RegisterOutputAnalyserFunctions(table);
  // Of the functions defined above, this is the one given a guest entry here; the three calls
  // before it bind the effects' own entries, which the slots' callbacks point to.
  RegisterEntry<&CreateAudioEffectSlots>(table, image::kCreateAudioEffectSlotsEntry);
}

}  // namespace zt::guest::sound
