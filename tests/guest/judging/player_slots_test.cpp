// The play reset of the set-up record, the meter step with its sounds and
// level crossings, and the end of the option mode with its bonus.
#include "game/guest/gameplay/gameplay_services.h"
#include "game/guest/gameplay/player_slots.h"
#include "tests/guest/judging/judge_fixture.h"

namespace zt::guest::testing {
namespace {

using namespace gameplay;

class PlayerSlotsTest : public JudgeTest {
 protected:
  PlayerSlotsTest() {
    memory().Write<float>(setup() + kSetupDangerLine, 0.2f);
    memory().Write<float>(setup() + kSetupOutroTimer, 0.75f);
    SlotView(0)->player = 0;
    SlotView(1)->player = 1;
  }
  // One frame of slot 0 with the meter at `p` (after last frame's `q`).
  int32_t Frame(float p, float q, float step = 0.0f) {
    SlotView(0)->speedValue = p;
    SlotView(0)->previousSpeedValue = q;
    return UpdatePlayerSounds(ctx(), Slot(0), step);
  }
};

TEST_F(PlayerSlotsTest, ResetClearsTheSongFieldsAndBothSlots) {
  core::GameSetup* s = Setup();
  s->playerCount = 2;
  s->twoPlayerVariant = 2;  // one shared score: the second stays
  s->scores[0] = 5;
  s->scores[1] = 7;
  s->hitTotal = 9;
  s->hitCounts[1] = 3;
  s->playCounters[5] = 4;
  s->lowHitCount = 2;
  s->hitValueSums[1] = 3.0f;
  s->previousBest = 99;
  s->pendingAchievements = 0x10;
  s->hitSeen = 1;
  s->pauseState = 2;
  SlotView(1)->option = 1;
  SlotView(1)->optionValue = 3.0f;
  s->musicEffectOn = 1;
  memory().Write<float>(setup() + 232, 1.25f);
  ResetPlayerSlots(ctx(), setup());

  s = Setup();
  EXPECT_EQ(int64_t(s->scores[0]), 0);
  EXPECT_EQ(int64_t(s->scores[1]), 7);
  EXPECT_EQ(uint32_t(s->hitTotal) + s->hitCounts[1] + s->playCounters[5] + s->lowHitCount, 0u);
  EXPECT_EQ(float(s->hitValueSums[1]), 0.0f);
  EXPECT_EQ(int64_t(s->previousBest), 0);
  EXPECT_EQ(uint32_t(s->pendingAchievements), 0u);
  EXPECT_EQ(s->hitSeen, 0);
  EXPECT_EQ(uint32_t(s->pauseState), 0u);
  EXPECT_EQ(memory().Read<int32_t>(setup() + kSetupWinner), -1);
  EXPECT_EQ(uint32_t(s->laneSteps), 15u);
  EXPECT_EQ(float(s->faderValue), 0.5f);
  EXPECT_EQ(uint32_t(s->loopPass), 1u);
  EXPECT_EQ(s->modeFlag, 1);
  EXPECT_EQ(float(s->pitch), 1.25f);
  EXPECT_EQ(memory().Read<float>(setup() + kSetupOutroTimer), 1.0f);
  EXPECT_EQ(SlotView(1)->option, 0);
  EXPECT_EQ(float(SlotView(1)->optionValue), 0.0f);
  EXPECT_EQ(float(SlotView(1)->speedValue), 0.5f);  // the level's start value

  // A paired two-player game clears both scores; without the music loop
  // the pitch rests.
  s->twoPlayerVariant = 1;
  s->scores[1] = 7;
  s->musicEffectOn = 0;
  ResetPlayerSlots(ctx(), setup());
  EXPECT_EQ(int64_t(Setup()->scores[1]), 0);
  EXPECT_EQ(Setup()->modeFlag, 0);
  EXPECT_EQ(float(Setup()->pitch), 0.0f);
}

TEST_F(PlayerSlotsTest, LevelCrossingsPlayOnceAndTellTheirDirection) {
  struct Case {
    float p, q;
    int32_t result;
    std::vector<uint32_t> sounds;
  };
  // Lines at 0.25, 0.9 and 0.95; the danger line at 0.2 is not crossed.
  const Case cases[] = {
      {0.5f, 0.5f, 0, {}},
      {0.3f, 0.96f, 1, {76}},     // two lines down in one frame: one sound
      {0.9f, 0.5f, -1, {80}},     // equal to a line after being below: rising past it
      {0.24f, 0.25f, 1, {76}},
      {0.5f, 0.5f, 0, {}},
      {-3.0f, 0.3f, 1, {79, 76}},  // clamped to 0 first: below the danger line too
  };
  for (const Case& c : cases) {
    Clear();
    EXPECT_EQ(Frame(c.p, c.q), c.result) << c.p << " " << c.q;
    EXPECT_EQ(SoundNumbers(), c.sounds) << c.p << " " << c.q;
    EXPECT_EQ(float(SlotView(0)->previousSpeedValue), std::max(c.p, 0.0f));
  }
}

TEST_F(PlayerSlotsTest, TheFullMeterLoopStartsOnceDecaysAndStops) {
  EXPECT_EQ(Frame(1.0f, 0.97f), 0);
  ASSERT_EQ(SoundNumbers(), (std::vector<uint32_t>{77, 78}));
  EXPECT_EQ(sounds[1].volume, 0.5f);  // the user volume times the loop's start volume
  const uint32_t loop = SlotView(0)->cues[0];
  EXPECT_EQ(loop, sounds[1].cue);
  Clear();
  Frame(1.0f, 1.0f);  // still full: the loop decays, nothing new plays
  EXPECT_TRUE(sounds.empty());
  EXPECT_FLOAT_EQ(float(SlotView(0)->soundTimer), 0.99f);
  EXPECT_FLOAT_EQ(F(loop + kSoundCueVolume), 0.495f);
  Setup()->pauseState = 1;  // paused: no decay
  Frame(1.0f, 1.0f);
  EXPECT_FLOAT_EQ(float(SlotView(0)->soundTimer), 0.99f);
  Setup()->pauseState = 0;
  Frame(0.97f, 1.0f);  // leaving full releases the loop, the cue stays held
  EXPECT_EQ(memory().Read<uint32_t>(loop), 0u);
  EXPECT_EQ(SlotView(0)->cues[0], loop);
  Clear();
  Frame(1.0f, 0.97f);  // full again: the kept cue restarts
  ASSERT_EQ(SoundNumbers(), (std::vector<uint32_t>{77, 78}));
  EXPECT_EQ(sounds[1].cue, loop);
  EXPECT_EQ(sounds[1].flags[0], 1u);
}

TEST_F(PlayerSlotsTest, TheDangerLoopFollowsTheOutroTimerUntilTheMeterRecovers) {
  Frame(0.1f, 0.3f);
  const uint32_t danger = SlotView(0)->cues[1];
  ASSERT_NE(danger, 0u);
  EXPECT_EQ(SoundNumbers(), (std::vector<uint32_t>{79, 76}));
  Frame(0.1f, 0.1f);
  EXPECT_EQ(F(danger + 132), 0.75f);
  Frame(0.3f, 0.1f);
  EXPECT_EQ(memory().Read<uint32_t>(danger), 0u);
  Clear();
  Frame(0.1f, 0.3f);
  ASSERT_EQ(sounds.size(), 2u);  // the kept danger cue restarted, then 76
  EXPECT_EQ(sounds[0].cue, danger);
}

TEST_F(PlayerSlotsTest, VariantsThreeAndTwoPlayNoMeterSounds) {
  Setup()->singlePlayerVariant = 3;
  EXPECT_EQ(Frame(0.3f, 0.96f), 0);
  EXPECT_EQ(float(SlotView(0)->speedValue), 1.0f);
  EXPECT_EQ(float(SlotView(0)->previousSpeedValue), 0.96f);
  Setup()->singlePlayerVariant = 2;
  SlotView(0)->option = 1;
  SlotView(0)->optionValue = 1.0f;
  EXPECT_EQ(Frame(0.3f, 0.96f, 0.5f), 0);
  EXPECT_EQ(float(SlotView(0)->optionValue), 1.5f);  // the timer still runs
  EXPECT_TRUE(sounds.empty());
}

TEST_F(PlayerSlotsTest, TheOptionModeEndsWithTheLongestRunAsBonus) {
  core::GameSetup* s = Setup();
  s->playerCount = 2;
  s->twoPlayerVariant = 0;
  s->scores[1] = int64_t(1) << 40;
  s->playerWordsA[1] = 30;
  s->playerWordsB[1] = 12;
  SlotView(1)->option = 1;
  SlotView(1)->optionValue = 7.9f;
  SlotView(1)->speedValue = 0.3f;
  SlotView(1)->previousSpeedValue = 0.3f;
  // The timer reaches its limit: the option ends before the crossing test,
  // which then sees the restart value 0.5 (no line between 0.3 and 0.5).
  EXPECT_EQ(UpdatePlayerSounds(ctx(), Slot(1), 0.1f), 0);
  EXPECT_EQ(SlotView(1)->option, 0);
  EXPECT_EQ(float(SlotView(1)->speedValue), 0.5f);
  EXPECT_EQ(uint32_t(Setup()->playerWordsB[1]), 30u);
  EXPECT_EQ(int64_t(Setup()->scores[1]), (int64_t(1) << 40) + 3000);
  EXPECT_EQ(int64_t(Setup()->scores[0]), 0);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].name, "OptionEnded");
  EXPECT_EQ(events[0].first, 1.0f);
  EXPECT_EQ(SoundNumbers(), (std::vector<uint32_t>{84}));

  // A run of 0: no bonus and no event, the sound still plays.
  Clear();
  Setup()->playerWordsA[0] = 0;
  Setup()->playerWordsB[0] = 0;
  EndPlayerOption(ctx(), Slot(0));
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(SoundNumbers(), (std::vector<uint32_t>{84}));
  EXPECT_EQ(int64_t(Setup()->scores[0]), 0);
}

}  // namespace
}  // namespace zt::guest::testing
