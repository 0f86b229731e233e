// The play frame step: the press window's shift, the rocket updates, the
// stray presses and the sound countdown.
#include <vector>

#include "game/guest/gameplay/play_frame.h"
#include "runtime/rex/ppc/call.h"
#include "tests/guest/gameplay/play_fixture.h"

namespace zt::guest::testing {
namespace {

using namespace gameplay;

class PlayFrameTest : public PlayTest {
 protected:
  // The recorders stand in for the real callees, so a step moves no rocket and plays no sound; the
  // vectors hold what it would have passed on.
  PlayFrameTest() {
    Record(image::kUpdateScheduledRocket, [this](rex::PPCContext& c) {
      updated.push_back({uint32_t(c.r[3]), uint32_t(c.r[4]), float(c.f[1])});
    });
    Record(image::kUpdatePlayerSpeedEntry, [this](rex::PPCContext& c) { speed_slots.push_back(uint32_t(c.r[3])); });
    Record(image::kStepCountdownSlotsEntry);
    Record(image::kPlaySoundCueEntry, [this](rex::PPCContext& c) {
      sounds.push_back(memory().Read<uint32_t>(uint32_t(c.r[3]) + kSoundCueEntry));
    });
    // Distinct values let a recorded cue be traced to its bank: 0x1000 + 25 can come from index 25
    // alone.
    for (uint32_t n = 0; n < 85; ++n) memory().View<core::Game>(game())->soundBanks[n] = 0x1000 + n;
    Holder()->musicRunning = 1;
  }
  void Step(float t) { rex::Call(ctx(), image::Read(image::kUpdatePlayFrame), holder, t); }
  float Newest() { return F(image::Read(image::kNewestSongTimeGlobal)); }
  float End() { return F(image::Read(image::kPressWindowEnd)); }
  float Start() { return F(image::Read(image::kPressWindowStart)); }

  struct Update {
    uint32_t rocket, pass;
    float time;
  };
  std::vector<Update> updated;
  std::vector<uint32_t> speed_slots;
  std::vector<uint32_t> sounds;
};

// Three frames are needed to fill the window: after times 1, 2 and 3.5 the newest time is 3.5, the
// end has taken the 2 before it and the start the 1 before that.
TEST_F(PlayFrameTest, TheWindowShiftsByOneFrameAndEveryRocketIsUpdatedInOrder) {
  RocketRequest q;
  q.effectKind = 2;
  uint32_t a = MakeRocket(q);
  uint32_t b = MakeRocket(q);
  Holder()->newPresses[0] = 3;
  Holder()->newPresses[1] = 4;
  Step(1.0f);
  Step(2.0f);
  Step(3.5f);
  EXPECT_EQ(Newest(), 3.5f);
  EXPECT_EQ(End(), 2.0f);
  EXPECT_EQ(Start(), 1.0f);
  // Two rockets over three frames make six updates, so entries 4 and 5 belong to the last frame.
  ASSERT_EQ(updated.size(), 6u);
  EXPECT_EQ(updated[4].rocket, a);
  EXPECT_EQ(updated[5].rocket, b);
  EXPECT_EQ(updated[5].time, 3.5f);
  EXPECT_EQ(updated[5].pass, 0u);
  EXPECT_EQ(Holder()->newPresses[0], 0u);
  EXPECT_EQ(Holder()->newPresses[1], 0u);
  EXPECT_EQ(log.count("StepCountdownSlots"), 3u);
}

// The 5 s step is far longer than the 0.01 s countdown, so a frame that ran would show in the
// countdown too.
TEST_F(PlayFrameTest, NothingMovesWhileTheMusicIsNotRunning) {
  Holder()->musicRunning = 0;
  Holder()->newPresses[0] = 1;
  Holder()->soundCountdown = 0.01f;
  RocketRequest q;
  q.effectKind = 2;
  MakeRocket(q);
  Step(5.0f);
  EXPECT_EQ(Newest(), 0.0f);
  EXPECT_TRUE(updated.empty());
  EXPECT_EQ(Holder()->newPresses[0], 1u);
  EXPECT_EQ(Holder()->soundCountdown, 0.01f);
  EXPECT_EQ(log.count("StepCountdownSlots"), 0u);
}

TEST_F(PlayFrameTest, StrayPressesOfAPlayerGoToItsSlotOnly) {
  Holder()->strayPresses[1] = 2;
  Step(1.0f);
  // Player 1's slot lies 32 bytes after player 0's.
  EXPECT_EQ(speed_slots, std::vector<uint32_t>{setup() + 272 + 32});
  EXPECT_EQ(Holder()->strayPresses[1], 0u);
  Step(2.0f);
  EXPECT_EQ(speed_slots.size(), 1u);
}

TEST_F(PlayFrameTest, AnExpiredCountdownPlaysSoundsTwentyFiveAndTwentySixInTurn) {
  // A first step sets the newest song time, so the next frame lasts 0.05 s.
  Step(1.0f);
  Holder()->soundCountdown = 0.01f;  // shorter than the next frame
  Step(1.05f);
  EXPECT_EQ(Holder()->soundCountdown, 0.0f);
  Holder()->soundCountdown = 0.2f;
  Step(1.1f);
  EXPECT_NEAR(Holder()->soundCountdown, 0.15f, 1e-5);
  // This frame lasts 0.4 s against the 0.15 s left, so the second sound plays and the choice wraps
  // to 0.
  Step(1.5f);
  EXPECT_EQ(sounds, (std::vector<uint32_t>{0x1000 + 25, 0x1000 + 26}));
  EXPECT_EQ(Holder()->soundChoice, 0);
}

}  // namespace
}  // namespace zt::guest::testing
