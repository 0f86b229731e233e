/*
 * Drives the intro fast-forward through two guest functions replaced by fakes: one writes a frame
 * step into guest memory, the other counts screen-change requests. The overrides are installed
 * over the fakes, so a guest call made by a test passes through the override and still reaches the
 * fake. The tests then read back the step left in the timer block and ask whether the intro phase
 * is still active. A manual clock supplies the time, so the phase's limit is reached without
 * waiting.
 */
#include "game/src/intro_skip.h"

#include <gtest/gtest.h>

#include "game/guest/image_data.h"
#include "game/guest/image_data_ui.h"
#include "game/src/guest_overrides.h"
#include "runtime/rex/clock.h"
#include "runtime/rex/cvar.h"
#include "runtime/rex/logging.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/call.h"
#include "tests/support/guest_env.h"

namespace ztr {
namespace {
namespace image = zt::guest::image;

constexpr uint32_t kData = 0x40000000;
constexpr uint32_t kTimer = kData;         // the timer block
constexpr uint32_t kName = kData + 0x100;  // a screen name
float g_game_step = 0.01f;                 // what the game's timer read writes
int g_requests = 0;

void FakeReadFrameTimer(rex::PPCContext& ctx, uint8_t*) {
  ctx.memory->Write<float>(uint32_t(ctx.r[3]) + 8, g_game_step);
}
void FakeRequestScreenChange(rex::PPCContext&, uint8_t*) { ++g_requests; }

class IntroSkipTest : public ::testing::Test {
 protected:
  // The fakes are registered before InstallGuestOverrides so that the overrides find them as the
  // functions to wrap.
  void SetUp() override {
    rex::RegisterLogCategory("core");
    internal::ResetIntroSkip();
    g_game_step = 0.01f;
    g_requests = 0;
    ASSERT_TRUE(env_.memory().Commit(kData, 0x1000));
    env_.functions().Register(image::Read(image::kReadFrameTimer), &FakeReadFrameTimer);
    env_.functions().Register(image::Read(image::kRequestScreenChangeEntry), &FakeRequestScreenChange);
    InstallGuestOverrides(env_.functions());
  }
  // The flag outlives a test, so a test that turned it off must not leave it off for the next.
  void TearDown() override {
    rex::cvar::SetFlagByName("skip_intro", "true");
    internal::ResetIntroSkip();
  }
  float Frame(float game_step) {
    g_game_step = game_step;
    rex::Call(env_.ctx(), image::Read(image::kReadFrameTimer), kTimer);
    return env_.memory().Read<float>(kTimer + 8);
  }
  void Request(const char* name) {
    uint32_t at = 0;
    if (name != nullptr) {
      env_.memory().WriteCString(kName, name);
      at = kName;
    }
    rex::Call(env_.ctx(), image::Read(image::kRequestScreenChangeEntry), 0x1234u, at);
  }

  // Declared before scoped_, which takes a reference to it, so it is built first and destroyed
  // last.
  rex::ManualClock clock_{1'000'000'000};
  rex::ScopedClock scoped_{clock_};
  zt::testing::GuestEnv env_;
};

// 0.01 times 16 is 0.16; 0.05 times 16 would be 0.8 and is held to 0.5.
TEST_F(IntroSkipTest, StepsRunSixteenTimesAsFastUpToHalfASecond) {
  EXPECT_FLOAT_EQ(Frame(0.01f), 0.16f);
  EXPECT_FLOAT_EQ(Frame(0.05f), 0.5f);
  ASSERT_TRUE(rex::cvar::SetFlagByName("skip_intro", "false"));
  EXPECT_FLOAT_EQ(Frame(0.01f), 0.01f);
  EXPECT_TRUE(IntroPhaseActive());
}

TEST_F(IntroSkipTest, TheTitleScreenEndsThePhase) {
  Request(nullptr);
  Request("Main\\Options");
  EXPECT_TRUE(IntroPhaseActive());
  rex::LogCapture capture;
  Request("Main\\TitleScreenWide");
  EXPECT_FALSE(IntroPhaseActive());
  EXPECT_TRUE(capture.Contains("[intro] title screen reached (intro fast-forwarded)"));
  EXPECT_FLOAT_EQ(Frame(0.01f), 0.01f);
  Request("Main\\TitleScreen");
  EXPECT_EQ(g_requests, 4);
  EXPECT_EQ(capture.lines().size(), 1u);
}

TEST_F(IntroSkipTest, WithTheFlagOffTheTitleLineHasNoSuffix) {
  ASSERT_TRUE(rex::cvar::SetFlagByName("skip_intro", "false"));
  rex::LogCapture capture;
  Request("TitleScreen");
  ASSERT_EQ(capture.lines().size(), 1u);
  EXPECT_EQ(capture.lines()[0].message, "[intro] title screen reached");
}

// The first frame starts the count: at exactly 45,000 ms steps are still multiplied, at 45,001
// they are not.
TEST_F(IntroSkipTest, ThePhaseEnds45SecondsAfterTheFirstFrame) {
  EXPECT_FLOAT_EQ(Frame(0.01f), 0.16f);
  clock_.AdvanceMilliseconds(45'000);
  EXPECT_FLOAT_EQ(Frame(0.01f), 0.16f);
  clock_.AdvanceMilliseconds(1);
  EXPECT_FLOAT_EQ(Frame(0.01f), 0.01f);
  EXPECT_FALSE(IntroPhaseActive());
  clock_.AdvanceMilliseconds(1);
  EXPECT_FLOAT_EQ(Frame(0.01f), 0.01f);
}

}  // namespace
}  // namespace ztr
