/*
 * Checks how holding A or X moves the visualizer camera back and up, by calling the game's eye
 * hook on guest memory laid out by hand. The game's eye, the point it looks at, the buttons and
 * the flags go in, and the eye the hook leaves is read back. The blend between rest and pulled
 * back lives outside the fixture and lasts from one frame to the next, so it is reset around each
 * test and the clock is advanced by hand.
 */
#include <gtest/gtest.h>

#include <cstddef>

#include "game/guest/core/game.h"
#include "game/guest/core/game_setup.h"
#include "game/guest/image_data.h"
#include "game/src/guest_overrides.h"
#include "game/src/visualizer_zoom.h"
#include "runtime/rex/clock.h"
#include "runtime/rex/cvar.h"
#include "runtime/rex/logging.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/call.h"
#include "tests/support/guest_env.h"

namespace ztr {
namespace {
namespace image = zt::guest::image;
namespace core = zt::guest::core;

constexpr uint32_t kEye = core::kGameCameraPosition;
constexpr uint32_t kController = 77576;
constexpr uint32_t kFrame = 0x40000000;  // the update's stack frame; look-at point at +112
// One frame at 60 a second, so 200 frames are about 3.3 s.
constexpr uint64_t kFrameNs = 16'666'667;

// Does nothing, so a difference between the eye laid and the eye read back comes from the
// override.
void NoEyeHook(rex::PPCContext&, uint8_t*) {}

class VisualizerPullBackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rex::RegisterLogCategory("core");
    internal::ResetVisualizerZoom();
    env_.CommitImage(0x002F0000);
    ASSERT_TRUE(env_.memory().Commit(kFrame, 0x1000));
    env_.functions().Register(image::Read(image::kVisualizerEyeHookEntry), &NoEyeHook);
    InstallGuestOverrides(env_.functions());
    game_ = image::Read(image::kGame);
    SetEye(0, 0, 1000);
    SetLook(0, 0, 0);
  }
  void TearDown() override {
    rex::cvar::SetFlagByName("visualizer_pull_back", "6000");
    rex::cvar::SetFlagByName("visualizer_pull_back_lift", "1500");
    internal::ResetVisualizerZoom();
  }
  const rex::Memory& m() { return env_.memory(); }
  void SetEye(float x, float y, float z) {
    m().Write<float>(game_ + kEye, x);
    m().Write<float>(game_ + kEye + 4, y);
    m().Write<float>(game_ + kEye + 8, z);
  }
  void SetLook(float x, float y, float z) {
    m().Write<float>(kFrame + 112, x);
    m().Write<float>(kFrame + 116, y);
    m().Write<float>(kFrame + 120, z);
  }
  // Writes all four controller records, 152 bytes apart, which also releases whatever an earlier
  // call held. An index of 4 matches no record and leaves every button up.
  void Hold(bool a, bool x, uint32_t index = 0) {
    m().Write<uint32_t>(game_ + kController, index);
    for (uint32_t i = 0; i < 4; ++i) {
      m().Write<uint8_t>(game_ + 76500 + 152 * i + 132, i == index && a);
      m().Write<uint8_t>(game_ + 76500 + 152 * i + 134, i == index && x);
    }
  }
  // One visualizer frame: the game's eye is laid again, then the hook runs;
  // the eye it leaves.
  std::array<float, 3> Step(float gx = 0, float gy = 0, float gz = 1000) {
    // The eye is laid afresh because the hook moves whatever position it finds; keeping the last
    // result would add the offset again every frame.
    SetEye(gx, gy, gz);
    clock_.Advance(kFrameNs);
    rex::PPCContext& ctx = env_.ctx();
    const uint64_t r1 = ctx.r[1];
    // The hook finds the look-at point relative to the stack pointer in r1 and the game in r31.
    ctx.r[1] = kFrame;
    ctx.r[31] = game_;
    rex::Dispatch(ctx, image::Read(image::kVisualizerEyeHookEntry));
    ctx.r[1] = r1;
    return {m().Read<float>(game_ + kEye), m().Read<float>(game_ + kEye + 4), m().Read<float>(game_ + kEye + 8)};
  }
  std::array<float, 3> StepFrames(int n) {
    std::array<float, 3> e{};
    for (int i = 0; i < n; ++i) e = Step();
    return e;
  }

  // clock_ must stay declared before scoped_, which is built from it and is destroyed first.
  rex::ManualClock clock_{1'000'000'000};
  rex::ScopedClock scoped_{clock_};
  zt::testing::GuestEnv env_;
  uint32_t game_ = 0;
};

// The eye looks from z 1000 towards the origin, so back means larger z: 1000 + 6000 = 7000 for A
// and 1000 + 2 * 6000 = 13000 for X. Both together give X's 13000, not a sum of 19000.
TEST_F(VisualizerPullBackTest, AAndXPullBackOnceAndTwiceXWinning) {
  struct Case {
    bool a, x;
    float z, y;  // the eye once the blend has reached its target
  };
  for (const Case& c : {Case{true, false, 7000, 1500}, Case{false, true, 13000, 3000}, Case{true, true, 13000, 3000}}) {
    internal::ResetVisualizerZoom();
    Hold(c.a, c.x);
    std::array<float, 3> eye = StepFrames(200);
    EXPECT_FLOAT_EQ(eye[2], c.z);
    EXPECT_FLOAT_EQ(eye[1], c.y);
    EXPECT_FLOAT_EQ(eye[0], 0);
  }
}

TEST_F(VisualizerPullBackTest, EasesOutAndReturnsExactlyOnRelease) {
  Hold(true, false);
  std::array<float, 3> first = Step();
  EXPECT_NEAR(first[2], 1000 + 0.08 * 6000, 0.01);  // 8 % of the way in the first frame
  StepFrames(200);
  Hold(false, false);
  std::array<float, 3> eased = Step();
  EXPECT_GT(eased[2], 1000);
  EXPECT_LT(eased[2], 7000);
  std::array<float, 3> rest = StepFrames(200);
  // Compared exactly: easing by 8 % a frame alone would still leave about 0.0003 of the way back
  // after 200 frames, so the blend has to settle at zero.
  EXPECT_EQ(rest[2], 1000.0f);
  EXPECT_EQ(rest[1], 0.0f);
}

// Values out of range are accepted but take effect at the limit: 200000 pulls back 100000, -5
// counts as 0, and a lift of -30000 becomes -20000. The lift works on its own when the pull is 0.
TEST_F(VisualizerPullBackTest, ClampsAndOffSettings) {
  struct Case {
    const char* pull;
    const char* lift;
    float z, y;
  };
  const Case cases[] = {
      {"0", "0", 1000, 0},          {"0", "500", 1000, 500}, {"200000", "0", 101000, 0}, {"-5", "-30000", 1000, -20000},
      {"6000", "1500", 7000, 1500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pull) + " " + c.lift);
    internal::ResetVisualizerZoom();
    ASSERT_TRUE(rex::cvar::SetFlagByName("visualizer_pull_back", c.pull));
    ASSERT_TRUE(rex::cvar::SetFlagByName("visualizer_pull_back_lift", c.lift));
    Hold(true, false);
    std::array<float, 3> eye = StepFrames(200);
    EXPECT_FLOAT_EQ(eye[2], c.z);
    EXPECT_FLOAT_EQ(eye[1], c.y);
  }
}

TEST_F(VisualizerPullBackTest, ButtonsThatDoNotCount) {
  Hold(true, true, 4);  // no controller
  EXPECT_EQ(StepFrames(50)[2], 1000.0f);
  // An eye within one unit of the point it looks at.
  Hold(true, false, 0);
  internal::ResetVisualizerZoom();
  // The distance is 0.5, and the lift is left out along with the pull.
  std::array<float, 3> near{};
  for (int i = 0; i < 50; ++i) near = Step(0, 0, 0.5f);
  EXPECT_EQ(near[2], 0.5f);
  EXPECT_EQ(near[1], 0.0f);
}

TEST_F(VisualizerPullBackTest, TheOptionByteHoldsTheBlend) {
  const uint32_t setup = image::Read(image::kGameSetup);
  Hold(true, false);
  StepFrames(5);
  const float held = Step()[2];
  m().Write<uint8_t>(setup + offsetof(core::GameSetup, visualizerOption), 1);
  // The button is released while the option is set, yet the camera neither returns nor goes
  // further out.
  Hold(false, false);
  EXPECT_FLOAT_EQ(StepFrames(20)[2], held);
  m().Write<uint8_t>(setup + offsetof(core::GameSetup, visualizerOption), 0);
  // The option is cleared and the pause set before the next frame runs, so from here the pause
  // alone holds the blend.
  m().Write<uint32_t>(setup + offsetof(core::GameSetup, pauseState), 1);
  EXPECT_FLOAT_EQ(StepFrames(20)[2], held);
}

TEST_F(VisualizerPullBackTest, OneLogLinePerPressAndAResetAfterHalfASecond) {
  rex::LogCapture capture;
  Hold(true, false);
  StepFrames(10);
  Hold(false, false);
  StepFrames(300);
  Hold(true, false);
  StepFrames(10);
  int lines = 0;
  for (const rex::LoggedLine& l : capture.lines()) {
    // rfind with position 0 tests whether the line starts with this text. The camera it names is
    // the eye as the game laid it, before the pull.
    lines +=
        l.message.rfind(
            "[visualizer] camera pulling back (A / X): camera (0 0 1000), looking at (0 0 0), back 6000, lift 1500",
            0) == 0;
  }
  EXPECT_EQ(lines, 2);

  // Away from the visualizer for more than 0.5 s: the next visit starts at rest.
  clock_.AdvanceMilliseconds(600);
  Hold(false, false);
  EXPECT_EQ(Step()[2], 1000.0f);
}

}  // namespace
}  // namespace ztr
