// The sky-tint countdown slots stepped through the play frame's entry, the
// tint effects' colours, and the cycle phase of the flight callbacks.
#include <cmath>
#include <string>
#include <vector>

#include "game/guest/fireworks/burst_dispatch.h"
#include "game/guest/fireworks/fireworks_services.h"
#include "game/guest/fireworks/flying_rocket.h"
#include "game/guest/fireworks/tint_effects.h"
#include "game/guest/image_data.h"
#include "runtime/rex/ppc/call.h"
#include "tests/guest/core_fixture.h"

namespace zt::guest::testing {
namespace {

using namespace fireworks;

class TintTest : public CoreTest {
 protected:
  TintTest() {
    for (uint32_t s = 0; s < 4; ++s) SetSlot(s, kTintIdle);
    // Entry e holds (e, 10e, 100e); the registry gives spread 0.5, and the
    // share (an image float) is laid 0.2.
    image::Lay(memory(), image::kBurstVelocityShare, 0.2f);
    for (uint32_t e = 0; e < 16; ++e) {
      const uint32_t at = image::Read(image::kBurstColourTable) + 16 * e;
      memory().Write<float>(at, float(e));
      memory().Write<float>(at + 4, float(10 * e));
      memory().Write<float>(at + 8, float(100 * e));
      memory().Write<float>(at + 12, -1.0f);
    }
    Record(image::kSetRenderColourPairEntry, [this](rex::PPCContext& c) {
      tints.push_back({float(c.f[1]), float(c.f[2]), float(c.f[3]), float(c.f[4])});
    });
  }
  void SetSlot(uint32_t s, int32_t v) { memory().Write<int32_t>(image::Read(image::kCountdownSlots) + 4 * s, v); }
  int32_t SlotValue(uint32_t s) { return memory().Read<int32_t>(image::Read(image::kCountdownSlots) + 4 * s); }
  int32_t Current() { return memory().Read<int32_t>(image::Read(image::kTintEffectCurrent)); }
  void Step() { rex::Call<void>(ctx(), image::Read(image::kStepCountdownSlotsEntry)); }
  std::vector<std::array<float, 4>> tints;
};

// The red lane of an effect's tint with entry e's red = e: mix then scale.
float Red(float entry_red) { return entry_red * 0.5f + 0.2f; }
float Mix(float a, float b) { return a + (b - a) * 0.5f; }

TEST_F(TintTest, SlotStartedAtFiveFiresOnTheFifthStepAndIsIdleOnTheSixth) {
  MarkBurstColour(ctx(), 4);  // slot 2
  ASSERT_EQ(SlotValue(2), 5);
  for (int i = 0; i < 4; ++i) Step();
  EXPECT_TRUE(tints.empty());
  EXPECT_EQ(Current(), -1);
  Step();
  ASSERT_EQ(tints.size(), 1u);
  EXPECT_EQ(Current(), 2);
  EXPECT_FLOAT_EQ(tints[0][0], Red(4.0f));
  EXPECT_FLOAT_EQ(tints[0][1], 40.0f * 0.5f + 0.2f);
  EXPECT_FLOAT_EQ(tints[0][2], 400.0f * 0.5f + 0.2f);
  EXPECT_FLOAT_EQ(tints[0][3], 1.0f);  // the entry's alpha is not used
  Step();
  EXPECT_EQ(SlotValue(2), kTintIdle);
  EXPECT_EQ(Current(), -1);
  EXPECT_EQ(tints.size(), 1u);
}

TEST_F(TintTest, RunningOutSlotsPickOneEffect) {
  struct Case {
    std::array<int32_t, 4> slots;  // values before the step
    int32_t effect;                // -1: none
    float red;                     // the tint's red lane
    std::array<int32_t, 4> after;
  };
  const Case cases[] = {
      {{1, -1, -1, -1}, 0, Red(0), {0, -1, -1, -1}},
      {{-1, 1, -1, -1}, 1, Red(2), {-1, 0, -1, -1}},
      {{-1, -1, 1, -1}, 2, Red(4), {-1, -1, 0, -1}},
      {{-1, -1, -1, 1}, 3, Red(6), {-1, -1, -1, 0}},
      // Slot 0 ends with slot 1 running: mixed, slot 1 spent.
      {{1, 3, -1, -1}, 4, Red(Mix(0, 2)), {0, 0, -1, -1}},
      // Slot 1 idle, slot 2 running: mixed with slot 2.
      {{1, -1, 4, -1}, 6, Red(Mix(0, 4)), {0, -1, 0, -1}},
      {{-1, 2, -1, 1}, 5, Red(Mix(2, 6)), {-1, 0, -1, 0}},
      {{-1, -1, 2, 1}, 7, Red(Mix(4, 6)), {-1, -1, 0, 0}},
      // Slots 1 and 2 out in the same frame: effect 1 only.
      {{-1, 1, 1, -1}, 1, Red(2), {-1, 0, 0, -1}},
      {{3, -1, 2, -1}, -1, 0, {2, -1, 1, -1}},
      {{-1, -1, -1, -1}, -1, 0, {-1, -1, -1, -1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.effect));
    tints.clear();
    for (uint32_t s = 0; s < 4; ++s) SetSlot(s, c.slots[s]);
    Step();
    EXPECT_EQ(Current(), c.effect);
    ASSERT_EQ(tints.size(), c.effect < 0 ? 0u : 1u);
    if (c.effect >= 0) {
      EXPECT_FLOAT_EQ(tints[0][0], c.red);
    }
    for (uint32_t s = 0; s < 4; ++s) EXPECT_EQ(SlotValue(s), c.after[s]) << "slot " << s;
  }
  // A mixed-in slot goes idle on the next step without firing.
  tints.clear();
  for (uint32_t s = 0; s < 4; ++s) SetSlot(s, std::array<int32_t, 4>{1, 3, -1, -1}[s]);
  Step();
  Step();
  EXPECT_EQ(tints.size(), 1u);
  EXPECT_EQ(SlotValue(1), kTintIdle);
}

TEST_F(TintTest, EffectAboveSevenDoesNothing) {
  ApplyTintEffect(ctx(), 8);
  ApplyTintEffect(ctx(), 0xFFFFFFFFu);
  EXPECT_TRUE(tints.empty());
}

TEST_F(TintTest, CyclePhaseIsTheFractionOfTheCycleCount) {
  ASSERT_TRUE(image::Lay(memory(), image::kCycleRateScale, 1.0f));
  EXPECT_EQ(CyclePhase(ctx(), 3.0f, 3.0f, 2.0f), 0.0f);
  EXPECT_NEAR(CyclePhase(ctx(), 2.125f, 1.0f, 2.0f), 0.25f, 1e-6f);  // k x d = 2.25
  EXPECT_NEAR(CyclePhase(ctx(), 10.5f, 0.0f, 1.0f), 0.5f, 1e-6f);
  EXPECT_EQ(CyclePhase(ctx(), 1.0f, 2.0f, 1.0f), 0.0f);  // before the start
}

}  // namespace
}  // namespace zt::guest::testing
