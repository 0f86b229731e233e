// The controller records over the console's pad read: edges, the
// auto-repeat of the held control, analogue tests at their thresholds, an
// unplugged pad, and the motor speeds sent on change.
#include <optional>

#include "console/sys/input_state.h"
#include "game/guest/gameplay/controllers.h"
#include "game/guest/gameplay/gameplay_services.h"
#include "runtime/rex/ppc/call.h"
#include "tests/guest/judging/judge_fixture.h"

namespace zt::guest::testing {
namespace {

using namespace gameplay;
using console::input_state;
using console::PadState;

constexpr uint16_t kA = 0x1000, kB = 0x2000, kUp = 0x0001;
enum Kind : int32_t { kDpadUp = 0, kKindA = 4, kKindB = 5, kLeftUp = 10, kRightRight = 13, kLeftTrigger = 18 };

class ControllersTest : public JudgeTest {
 protected:
  ControllersTest() : first(game() + offsetof(core::Game, controllers)) {
    input_state().Reset();
    memory().Write<uint32_t>(image::kRepeatFirstDelay.address, 3);
    memory().Write<uint32_t>(image::kRepeatInterval.address, 2);
    rex::Call(ctx(), image::Read(image::kInitControllerRecordsEntry), first);
  }
  ~ControllersTest() override { input_state().Reset(); }
  void Frame(std::optional<PadState> pad) {
    input_state().SetPad(0, pad);
    rex::Call(ctx(), image::Read(image::kUpdateControllersEntry), first);
  }
  PadState Buttons(uint16_t bits) {
    PadState p;
    p.buttons = bits;
    return p;
  }
  ControllerRecord* Record0() { return memory().View<ControllerRecord>(first); }
  uint32_t first;
};

TEST_F(ControllersTest, RecordsStartAtRestOnTheirPorts) {
  for (uint32_t i = 0; i < 4; ++i) {
    const ControllerRecord* r = memory().View<ControllerRecord>(first + 152 * i);
    EXPECT_EQ(int32_t(r->port), int32_t(i));
    EXPECT_EQ(float(r->strength), 0.6f);
    EXPECT_EQ(int32_t(r->heldKind), -1);
    EXPECT_EQ(r->connected, 0);
  }
}

TEST_F(ControllersTest, PressesAreEdgesAndTheHeldControlRepeats) {
  // Held A from frame 0: pressed on frame 0, then with a first delay of 3
  // and an interval of 2 it repeats on frames 3, 6, 9.
  std::vector<int> repeated;
  for (int frame = 0; frame < 10; ++frame) {
    Frame(Buttons(kA));
    EXPECT_EQ(WasControlPressed(ctx(), first, kKindA), frame == 0 ? 1u : 0u) << frame;
    if (WasControlPressedOrRepeated(ctx(), first, kKindA)) repeated.push_back(frame);
  }
  EXPECT_EQ(repeated, (std::vector<int>{0, 3, 6, 9}));
  // With d-pad up also down, the lower kind drives the repeat from the start.
  Frame(Buttons(kA | kUp));
  EXPECT_EQ(int32_t(Record0()->heldKind), kDpadUp);
  EXPECT_EQ(int32_t(Record0()->repeatDelay), 3);
  Frame(Buttons(kA));  // letting go of it: A's delay starts again
  EXPECT_EQ(int32_t(Record0()->heldKind), kKindA);
  EXPECT_EQ(int32_t(Record0()->repeatDelay), 3);
  EXPECT_EQ(WasControlPressed(ctx(), first, kKindA), 0u);
  Frame(Buttons(0));
  Frame(Buttons(kA));  // released and pressed again: a new press
  EXPECT_EQ(WasControlPressed(ctx(), first, kKindA), 1u);
  Frame(Buttons(0));
  EXPECT_EQ(int32_t(Record0()->heldKind), -1);
  EXPECT_EQ(int32_t(Record0()->repeatCountdown), -1);
}

TEST_F(ControllersTest, AnUnpluggedPadReadsAsZeroAndKeepsTheRepeat) {
  Frame(Buttons(kB));
  Frame(Buttons(kB));
  EXPECT_EQ(int32_t(Record0()->repeatDelay), 2);
  Frame(std::nullopt);
  EXPECT_EQ(Record0()->connected, 0);
  EXPECT_EQ(IsControlDown(ctx(), first, kKindB), 0u);
  EXPECT_EQ(GetPadControlValue(ctx(), first, kKindB), 0.0f);
  EXPECT_EQ(int32_t(Record0()->heldKind), kKindB);
  EXPECT_EQ(int32_t(Record0()->repeatDelay), 2);
  Frame(Buttons(kB));  // back: what is down is newly pressed
  EXPECT_EQ(Record0()->connected, 1);
  EXPECT_EQ(WasControlPressed(ctx(), first, kKindB), 1u);
}

TEST_F(ControllersTest, AnalogueControlsAtTheirThresholds) {
  // Left stick threshold 0.5 with scale 1/32767 up; triggers taken as
  // their byte values against a threshold of 51.
  memory().Write<float>(image::kTriggerScale.address, 1.0f);
  memory().Write<float>(image::kTriggerThreshold.address, 51.0f);
  PadState p;
  p.leftY = 16383;  // just below 0.5
  p.rightX = 32767;
  p.leftTrigger = 0;
  Frame(p);
  EXPECT_EQ(IsControlDown(ctx(), first, kLeftUp), 0u);
  EXPECT_EQ(IsControlDown(ctx(), first, kRightRight), 1u);
  EXPECT_FLOAT_EQ(GetPadControlValue(ctx(), first, kRightRight), 1.0f);
  EXPECT_EQ(GetPadControlValue(ctx(), first, 12), 0.0f);  // right stick left: rest
  p.leftY = 32767;
  p.leftTrigger = 51;  // exactly at the threshold
  Frame(p);
  EXPECT_EQ(WasControlPressed(ctx(), first, kLeftUp), 1u);
  EXPECT_EQ(IsControlDown(ctx(), first, kLeftTrigger), 0u);
  EXPECT_EQ(WasControlPressed(ctx(), first, kLeftTrigger), 1u);
  for (int32_t kind : {24, -1}) {
    EXPECT_EQ(GetPadControlValue(ctx(), first, kind), 0.0f);
    EXPECT_EQ(IsControlDown(ctx(), first, kind), 0u);
    EXPECT_EQ(WasControlPressed(ctx(), first, kind), 0u);
    EXPECT_EQ(WasControlPressedOrRepeated(ctx(), first, kind), 0u);
  }
}

TEST_F(ControllersTest, MotorSpeedsGoOutOnlyWhenTheyChange) {
  Frame(Buttons(0));
  Record0()->current.leftMotor = 1.0f;
  Record0()->current.rightMotor = 0.5f;
  input_state().SetMotors(0, {7, 7});
  Frame(Buttons(0));  // the read clears nothing of the motors; they are sent
  auto sent = input_state().Motors(0);
  EXPECT_EQ(sent.left, uint16_t(uint32_t(1.0f * 0.6f * 65535.0f)));
  EXPECT_EQ(sent.right, uint16_t(uint32_t(0.5f * 0.6f * 65535.0f)));
  input_state().SetMotors(0, {7, 7});
  Frame(Buttons(0));  // unchanged: nothing sent
  EXPECT_EQ(input_state().Motors(0).left, 7);
  // A product past 16 bits keeps its low 16 bits.
  Record0()->strength = 2.0f;
  Record0()->current.leftMotor = 0.75f;
  Frame(Buttons(0));
  EXPECT_EQ(input_state().Motors(0).left, uint16_t(uint32_t(0.75f * 2.0f * 65535.0f) & 0xFFFF));
  // An unplugged pad zeroes the amounts: the next frame sends zero speeds.
  Frame(std::nullopt);
  Frame(Buttons(0));
  EXPECT_EQ(input_state().Motors(0).left, 0);
  EXPECT_EQ(input_state().Motors(0).right, 0);
}

}  // namespace
}  // namespace zt::guest::testing
