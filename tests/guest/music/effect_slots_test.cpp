// The effect slots: the table as built, registration with the engine and
// the ids it gives, chains without gaps, steps by kind, the switch, the
// active word, and indices outside the counts.
#include <cmath>
#include <set>

#include "tests/guest/music/music_fixture.h"

namespace zt::guest::testing {
namespace {

using namespace sound;

// The test makes no call to register anything: the fixture hands over a table whose slots have
// already been through the reset.
TEST_F(MusicTest, TheResetRegistersTheThreeSlotsWithTheirCallbacks) {
  const auto* t = memory().View<AudioEffectSlotTable>(slots());
  EXPECT_EQ(t->count, 3);
  for (uint32_t i = 3; i < 10; ++i) EXPECT_EQ(t->slots[i], 0u);
  const image::Address* creates[] = {&image::kEffectSlot0Create, &image::kEffectSlot1Create, &image::kEffectSlot2Create};
  // The set drops duplicates, so a size of 3 at the end proves that no two slots share an engine
  // id.
  std::set<uint32_t> ids;
  for (uint32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(Slot(i)->registered, 1u);
    EXPECT_EQ(Slot(i)->active, 0u);
    EXPECT_EQ(Slot(i)->parameterCount, 2);
    EXPECT_EQ(Slot(i)->createCallback, image::Read(*creates[i]));
    EXPECT_NE(Slot(i)->engineId, 0u);
    ids.insert(Slot(i)->engineId);
  }
  EXPECT_EQ(ids.size(), 3u);
  // Names and labels as 16-bit units; slot 1 holds id 1 at position 0.
  EXPECT_EQ(memory().Read<uint16_t>(Slot(1)->parameters[0] + 2), uint16_t('G'));
  EXPECT_EQ(EffectParameterId(ctx(), slots(), 1, 0), 1);
  EXPECT_EQ(EffectParameterId(ctx(), slots(), 1, 1), 0);
  EXPECT_EQ(EffectParameterId(ctx(), slots(), 0, 1), 1);
  // A parameter is found by position, not by id. In slot 1 the delay has id 0 but stands at
  // position 1, hence Param(1, 1).
  EXPECT_EQ(Param(1, 1)->value, image::Read(memory(), image::kEchoDelayDefault));
  EXPECT_EQ(Param(1, 1)->maximum, image::Read(memory(), image::kEchoDelayMaximum));
  EXPECT_EQ(Param(0, 0)->minimum, image::Read(memory(), image::kPitchShiftMinimum));
}

TEST_F(MusicTest, SwitchingASlotOffAndOnCallsTheEngineOnlyOnAChange) {
  // The slot is made active first, so that switching it off below can be seen to clear the active
  // word as well.
  ASSERT_EQ(EffectSlotSetActive(ctx(), slots(), 1, 1), 1u);
  EXPECT_EQ(EffectSlotSetRegistered(ctx(), slots(), 1, 1), 1u);  // the same value: no call
  EXPECT_EQ(AudioCount("AudMasterCallLocked"), 0u);
  const uint32_t old_id = Slot(1)->engineId;
  EXPECT_EQ(EffectSlotSetRegistered(ctx(), slots(), 1, 0), 0u);
  EXPECT_EQ(AudioCount("AudMasterCallLockedB"), 1u);
  EXPECT_EQ(Slot(1)->active, 0u);
  // The engine id outlives the switch-off; the registered word alone tells whether the slot
  // counts.
  EXPECT_EQ(Slot(1)->engineId, old_id);
  EXPECT_EQ(EffectSlotSetActive(ctx(), slots(), 1, 1), 0u);  // not registered: unchanged
  EXPECT_EQ(Slot(1)->active, 0u);
  EXPECT_EQ(EffectSlotSetRegistered(ctx(), slots(), 1, 0), 0u);
  EXPECT_EQ(AudioCount("AudMasterCallLockedB"), 1u);

  // Chains without gaps.
  const uint32_t entries = Block(80);
  // The fill shows which bytes the builder leaves alone. An entry is 8 bytes, with the id in byte
  // 0 and a zero word at offset 4.
  memory().Fill(entries, 0xEE, 80);
  EXPECT_EQ(CountRegisteredEffectSlots(ctx(), slots(), 3), 2);
  EXPECT_EQ(BuildEffectChain(ctx(), slots(), entries), 2);
  EXPECT_EQ(memory().Read<uint8_t>(entries), Slot(0)->engineId);
  EXPECT_EQ(memory().Read<uint8_t>(entries + 1), 0xEE);  // not written
  EXPECT_EQ(memory().Read<uint32_t>(entries + 4), 0u);
  // Slot 2 lands in the second entry, at offset 8, because the unregistered slot 1 takes up no
  // room in the chain.
  EXPECT_EQ(memory().Read<uint8_t>(entries + 8), Slot(2)->engineId);

  EXPECT_EQ(EffectSlotSetRegistered(ctx(), slots(), 1, 1), 1u);
  EXPECT_EQ(AudioCount("AudMasterCallLocked"), 1u);
  // Registering again does not bring back the active word that was set before the switch-off.
  EXPECT_EQ(Slot(1)->active, 0u);
  // The last argument limits how many slots are looked at, and zero or a negative limit counts
  // none.
  EXPECT_EQ(CountRegisteredEffectSlots(ctx(), slots(), 0), 0);
  EXPECT_EQ(CountRegisteredEffectSlots(ctx(), slots(), -1), 0);
  EXPECT_EQ(CountRegisteredEffectSlots(ctx(), slots(), 2), 2);
  for (int32_t i = 0; i < 3; ++i) EffectSlotSetRegistered(ctx(), slots(), i, 0);
  EXPECT_EQ(BuildEffectChain(ctx(), slots(), entries), 0);
}

TEST_F(MusicTest, StepsByKindAreClampedAndStoredValuesAreShapedWithoutClamping) {
  AudioEffectParameter* p = Param(1, 1);  // delay: 0 .. maximum
  // Bounds, step and value are set by hand, so the expected figures don't depend on the image's
  // own settings.
  p->minimum = 0.0f;
  p->maximum = 10.0f;
  p->step = 2.7f;
  p->value = 5.0f;
  struct Case {
    int32_t kind;
    float delta, expected;
  };
  // Kind 0 adds delta times step: 5 + 1 x 2.7 = 7.7. Kind 1 uses only the delta's sign and the
  // step cut to 2, so 0.001 gives 7 and -50 gives 3. Kind 2 flips between zero and one. A delta of
  // 0, or NaN for kind 1, leaves the value as it was.
  for (const Case& c : {Case{0, 1.0f, 7.7f}, Case{0, 0.0f, 5.0f}, Case{0, 100.0f, 10.0f}, Case{0, -100.0f, 0.0f},
                        Case{1, 0.001f, 7.0f}, Case{1, -50.0f, 3.0f}, Case{1, NAN, 5.0f}, Case{1, 0.0f, 5.0f},
                        Case{2, 0.3f, 0.0f}, Case{2, 0.0f, 5.0f}}) {
    p->kind = c.kind;
    EXPECT_EQ(EffectParameterStepValue(ctx(), slots(), 1, 1, c.delta), c.expected) << c.kind << " " << c.delta;
    // The step function only returns the new value. Storing it takes a separate call to
    // EffectParameterSetValue.
    EXPECT_EQ(p->value, 5.0f);
  }
  p->kind = 2;
  p->value = 0.0f;
  EXPECT_EQ(EffectParameterStepValue(ctx(), slots(), 1, 1, -1.0f), 1.0f);
  p->minimum = 4.0f;
  p->maximum = 3.0f;
  p->kind = 0;
  // The value 0 lies below both bounds, and the result is 4 and not 3, so the minimum wins when
  // the bounds are crossed.
  EXPECT_EQ(EffectParameterStepValue(ctx(), slots(), 1, 1, 0.0f), 4.0f);  // minimum above maximum

  p->kind = 0;
  // The maximum is 3 at this point, yet 99 is stored: bounds apply to stepping, not to storing.
  EffectParameterSetValue(ctx(), slots(), 1, 1, 99.0f);
  EXPECT_EQ(p->value, 99.0f);
  p->kind = 1;
  // Kind 1 is cut towards zero, so -2.9 becomes -2 and not -3, and it stays below the minimum of
  // 4.
  EffectParameterSetValue(ctx(), slots(), 1, 1, -2.9f);
  EXPECT_EQ(p->value, -2.0f);
  p->kind = 2;
  // NaN is unequal to 0 in C++, so a plain test for "not zero" would store 1 here; the stored
  // result has to be 0.
  EffectParameterSetValue(ctx(), slots(), 1, 1, NAN);
  EXPECT_EQ(p->value, 0.0f);
  EffectParameterSetValue(ctx(), slots(), 1, 1, 0.5f);
  EXPECT_EQ(p->value, 1.0f);
}

// Indices just past the counts, far past them and negative are tried. A refusal returns 0, which
// is also a valid id or count, so a caller can't tell the two apart by the result.
TEST_F(MusicTest, IndicesOutsideTheCountsAreRefused) {
  EXPECT_EQ(EffectSlotIsRegistered(ctx(), slots(), 3), 0u);
  EXPECT_EQ(EffectSlotSetActive(ctx(), slots(), -1, 1), 0u);
  EXPECT_EQ(EffectSlotSetRegistered(ctx(), slots(), 3, 1), 0u);
  EXPECT_EQ(EffectParameterId(ctx(), slots(), 1, 2), 0);
  EXPECT_EQ(EffectSlotParameterCount(ctx(), slots(), 9), 0);
  EXPECT_EQ(EffectParameterStepValue(ctx(), slots(), 0, 7, 1.0f), 0.0f);
  EffectParameterSetValue(ctx(), slots(), 5, 0, 1.0f);  // nothing to store
  EXPECT_EQ(AudioCount("AudMasterCallLocked"), 0u);
}

}  // namespace
}  // namespace zt::guest::testing
