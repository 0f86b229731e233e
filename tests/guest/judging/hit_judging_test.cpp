// Hit judging through the table: the accuracy of a moment against the
// press window (with the loop corrections, the floor and the free-play
// variant), the burst, score, hit and miss actions, and the speed steps.
#include <bit>
#include <cmath>
#include <limits>

#include "game/guest/gameplay/gameplay_services.h"
#include "game/guest/gameplay/hit_actions.h"
#include "game/guest/gameplay/hit_judging.h"
#include "runtime/rex/ppc/call.h"
#include "tests/guest/judging/judge_fixture.h"

namespace zt::guest::testing {
namespace {

using namespace gameplay;

class HitJudgingTest : public JudgeTest {
 protected:
  HitJudgingTest() {
    memory().Write<float>(image::kFlightTime.address, 2.0f);  // window width 1 s
    memory().Write<float>(image::kJudgeRetryFloor.address, -1.0f);
    memory().Write<float>(image::Read(image::kPressWindowStart), 10.0f);
    memory().Write<float>(image::Read(image::kPressWindowEnd), 10.1f);
    Setup()->playState = 1;
    SlotView(0)->speedValue = 0.5f;  // score factor 2 each
    SlotView(1)->speedValue = 0.5f;
    SlotView(1)->player = 1;
    note = Block(sizeof(ScheduledRocket));
    flying = Block(sizeof(FlyingRocket));
    memory().View<FlyingRocket>(flying)->scheduled = note;
    memory().View<FlyingRocket>(flying)->noteValue = 4;
    memory().View<FlyingRocket>(flying)->launchState = 0;
    memory().View<FlyingRocket>(flying)->phase = 0;
    Rocket(note)->dueTime = 10.05f;
    // The catch window (state 0) with its actions, and the miss window.
    caught = Window(0, 4, 0);
    missed = Window(0, 4, 2);
    Record(image::kPickUnlockedFireworkEntry, [this](rex::PPCContext& c) { c.r[3] = pick; });
    Record(image::kIsFireworkUnlocked, [this](rex::PPCContext& c) {
      unlock_lr.push_back(uint32_t(c.lr));
      c.r[3] = unlocked;
    });
  }
  uint32_t NewNode(NodeClass c) {
    uint32_t a = Block(kNodeSizes[c]);
    Node(a)->classTable = NodeClassTable(c);
    return a;
  }
  // A flight window appended to the note's top level.
  uint32_t Window(int32_t player, int32_t button, int32_t state) {
    uint32_t w = NewNode(kFlightWindowClass);
    FlightWindow* v = memory().View<FlightWindow>(w);
    v->playerMatch = player;
    v->buttonValue = button;
    v->flightState = state;
    Append(note + offsetof(ScheduledRocket, nodes), w);
    return w;
  }
  void Append(uint32_t head, uint32_t node) {
    while (memory().Read<uint32_t>(head) != 0) head = memory().Read<uint32_t>(head) + offsetof(PlayNode, next);
    memory().Write<uint32_t>(head, node);
  }
  uint32_t Action(uint32_t window, NodeClass c) {
    uint32_t a = NewNode(c);
    Append(window + offsetof(FlightWindow, firstChild), a);
    return a;
  }
  void Judge() { rex::Call(ctx(), image::Read(image::kJudgeHit), note, flying); }
  float Accuracy(uint32_t p = 0) { return F(image::Read(image::kLastHitAccuracy) + 4 * p); }

  uint32_t note = 0, flying = 0, caught = 0, missed = 0;
  uint32_t pick = 0, unlocked = 1;
  std::vector<uint32_t> unlock_lr;
};

TEST_F(HitJudgingTest, TheAccuracyIsTheDistanceFromTheWindowInWidths) {
  SetLoop(0, 2 * 48000, 48000);  // a 2 s loop for the retry
  struct Case {
    float due;
    bool free_play;
    float accuracy;
    size_t reports;
  };
  const Case cases[] = {
      {10.05f, false, 1.0f, 0},  // inside the window
      {10.0f, false, 1.0f, 0},   // at its start
      {10.6f, false, 0.5f, 0},
      {9.75f, false, 0.75f, 0},
      {11.5f, false, 0.0f, 1},   // below the floor constant, not below the retry floor
      {12.6f, false, 0.5f, 1},   // retried one 2 s loop earlier: 10.6
      {16.1f, false, -3.0f, 1},  // the retry is not floored again
      {13.0f, true, 1.0f, 1},    // free play: a caught rocket grades at the top
  };
  for (const Case& c : cases) {
    debug.clear();
    Rocket(note)->dueTime = c.due;
    Setup()->singlePlayerVariant = c.free_play ? 3 : 0;
    Judge();
    EXPECT_FLOAT_EQ(Accuracy(), c.accuracy) << c.due;
    EXPECT_EQ(debug.size(), c.reports) << c.due;
  }
}

TEST_F(HitJudgingTest, TheDebugPrintGetsTheOutOfRangeAccuracyAsADoubleInR4AndF1) {
  Rocket(note)->dueTime = 11.5f;  // 1.4 widths past the window's end
  Judge();
  ASSERT_EQ(printed.size(), 1u);
  EXPECT_EQ(debug[0], image::Read(memory(), image::kAccuracyOutOfRange));
  const float a = 1.0f - std::fabs(11.5f - 10.1f) / 1.0f;
  EXPECT_EQ(printed[0].f1, double(a));
  EXPECT_EQ(printed[0].r4, std::bit_cast<uint64_t>(double(a)));
}

TEST_F(HitJudgingTest, InTheLoopsFirstPassALateDueTimeIsJudgedOneLoopEarlier) {
  // Loop from 1 s to 9 s; play time in the first pass; due 9.6 lies in the
  // loop's last stretch (margin 0.5) and counts as 1.6.
  SetLoop(48000, 9 * 48000, 48000);
  memory().Write<uint8_t>(setup() + kSetupMusicEffectOn, 1);
  memory().View<core::Game>(game())->songPosition = 2.0f;
  memory().Write<float>(image::Read(image::kPressWindowStart), 1.5f);
  memory().Write<float>(image::Read(image::kPressWindowEnd), 1.7f);
  Rocket(note)->dueTime = 9.6f;
  Judge();
  EXPECT_FLOAT_EQ(Accuracy(), 1.0f);
  // Without the loop flag it is far off and retried against the press
  // moment kept at the window's end (1.7): 1.6 is 0.1 away.
  memory().Write<uint8_t>(setup() + kSetupMusicEffectOn, 0);
  Judge();
  EXPECT_NEAR(Accuracy(), 0.9f, 1e-6);
  EXPECT_EQ(debug.size(), 1u);
}

TEST_F(HitJudgingTest, OnlyMatchingWindowsPublishAndAct) {
  memory().Write<float>(image::Read(image::kLastHitAccuracy), 0.25f);
  memory().View<FlyingRocket>(flying)->noteValue = 2;  // no window of button 2
  Judge();
  EXPECT_EQ(Accuracy(), 0.25f);
  memory().View<FlyingRocket>(flying)->noteValue = 4;
  memory().View<FlightWindow>(caught)->playerMatch = 2;
  Judge();
  EXPECT_EQ(Accuracy(), 0.25f);
  memory().View<FlyingRocket>(flying)->phase = 1;  // matches every player value
  Judge();
  EXPECT_EQ(Accuracy(), 1.0f);
  // A note of a third player is not judged: the records hold two.
  Rocket(note)->player = 2;
  memory().Write<float>(image::Read(image::kLastHitAccuracy) + 8, 0.25f);
  Judge();
  EXPECT_EQ(Accuracy(2), 0.25f);
}

TEST_F(HitJudgingTest, ScoreAndHitStatisticsOfGrades) {
  Action(caught, kScoreActionClass);
  memory().View<HitStatsAction>(Action(caught, kHitStatsActionClass))->baseCount = 2;
  struct Case {
    float due;
    float points;  // the hit's grade points
    int64_t score;
    uint32_t top;
    float event;
  };
  // Accuracy 1, 0.6, 0.3 and 0: five, three and one times the base, then 0;
  // the score is 4 (both slots' factors) x trunc(100 a^2).
  const Case cases[] = {{10.05f, 10, 400, 1, 10.0f},
                        {10.5f, 6, 400 + 4 * 36, 0, 6},
                        {10.8f, 2, 400 + 144 + 4 * 9, 0, 2},
                        {12.0f, 0, 580, 0, 0}};
  uint32_t graded = 0;
  int32_t total = 0;
  for (const Case& c : cases) {
    events.clear();
    Rocket(note)->dueTime = c.due;
    Judge();
    ++graded;
    total += int32_t(c.points);
    EXPECT_EQ(Setup()->hitValues[0], c.points) << c.due;
    EXPECT_EQ(int64_t(Setup()->scores[0]), c.score) << c.due;
    EXPECT_EQ(uint32_t(Setup()->lowHitCount), 1u) << c.due;
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].name, "NoteHit");
    EXPECT_EQ(events[0].second, c.event);
    EXPECT_EQ(uint32_t(Setup()->hitCounts[0]), graded);
    EXPECT_EQ(uint32_t(Setup()->hitTotal), uint32_t(total));
    EXPECT_FLOAT_EQ(F(setup() + kSetupRunningAverage), float(total) / float(graded));
  }
  EXPECT_EQ(uint32_t(Setup()->playCounters[4]), 4u);  // the current run of pressed notes
  EXPECT_EQ(uint32_t(Setup()->playCounters[2]), 4u);
  EXPECT_FLOAT_EQ(float(Setup()->hitValueSums[0]), 1.0f + 0.6f + 0.3f + 0.0f);
  // The fader target follows the last hit: 0 points.
  EXPECT_EQ(memory().View<PlayFader>(game() + offsetof(core::Game, timers))->target, 0.0f);
}

TEST_F(HitJudgingTest, WhereScoresAndStatisticsGo) {
  Action(caught, kScoreActionClass);
  memory().View<HitStatsAction>(Action(caught, kHitStatsActionClass))->baseCount = 1;
  // Two players of two-player variant 0: player 1 has a score and points of
  // its own.
  Setup()->playerCount = 2;
  Setup()->twoPlayerVariant = 0;
  Rocket(note)->player = 1;
  Judge();
  EXPECT_EQ(int64_t(Setup()->scores[1]), 400);
  EXPECT_EQ(int64_t(Setup()->scores[0]), 0);
  EXPECT_EQ(float(Setup()->hitValues[1]), 5.0f);
  EXPECT_EQ(uint32_t(Setup()->hitCounts[1]), 1u);
  // One player of variant 2: no score; statistics still count.
  Setup()->playerCount = 1;
  Setup()->twoPlayerVariant = -1;
  Setup()->singlePlayerVariant = 2;
  Rocket(note)->player = 0;
  Judge();
  EXPECT_EQ(int64_t(Setup()->scores[0]), 0);
  EXPECT_EQ(uint32_t(Setup()->hitCounts[0]), 1u);
  // Outside the song state: no statistics, the score runs.
  Setup()->singlePlayerVariant = 0;
  Setup()->playState = 4;
  Judge();
  EXPECT_EQ(int64_t(Setup()->scores[0]), 400);
  EXPECT_EQ(uint32_t(Setup()->hitCounts[0]), 1u);
}

TEST_F(HitJudgingTest, AMissCountsBreaksTheRunAndSignals) {
  Action(missed, kMissStatsActionClass);
  Setup()->playCounters[4] = 7;
  Setup()->playerWordsA[0] = 5;
  Setup()->playerWordsB[0] = 3;
  SlotView(0)->option = 1;
  SlotView(0)->optionValue = 2.0f;  // above the threshold 1: the option timer steps
  memory().View<FlyingRocket>(flying)->launchState = 2;
  Judge();
  EXPECT_EQ(uint32_t(Setup()->playCounters[0]), 1u);
  EXPECT_EQ(uint32_t(Setup()->playCounters[4]), 0u);
  EXPECT_EQ(uint32_t(Setup()->playerWordsB[0]), 5u);
  EXPECT_EQ(uint32_t(Setup()->playerWordsA[0]), 0u);
  EXPECT_EQ(float(SlotView(0)->optionValue), 10.0f);
  EXPECT_EQ(uint32_t(memory().View<core::Game>(game())->hitFlag), 1u);
  EXPECT_EQ(float(memory().View<core::Game>(game())->hitFloat), 0.8f);
}

TEST_F(HitJudgingTest, BurstsByKindOptionAndUnlock) {
  const uint32_t action = Action(caught, kFireworkActionClass);
  FireworkAction* f = memory().View<FireworkAction>(action);
  f->effectKind = 5;
  f->buttonValue = 3;
  f->burstValue = 9;
  f->burstScale = 1.5f;
  auto kinds = [&] {
    std::vector<int32_t> out;
    for (const Burst& b : bursts) out.push_back(b.kind);
    return out;
  };
  Judge();  // plain: the chart's burst
  ASSERT_EQ(kinds(), std::vector<int32_t>{5});
  EXPECT_EQ(bursts[0].origin, flying);
  EXPECT_EQ(bursts[0].colour, 3);
  EXPECT_EQ(bursts[0].extra, 9);
  EXPECT_EQ(bursts[0].scale, 1.5f);
  EXPECT_EQ(bursts[0].quality, 1.0f);

  // With the option byte: only an unlocked firework goes off.
  SlotView(0)->option = 1;
  Clear();
  Judge();
  EXPECT_TRUE(bursts.empty());
  pick = 0x40001000;
  Judge();
  ASSERT_EQ(kinds(), std::vector<int32_t>{18});
  EXPECT_EQ(bursts[0].model, pick);
  EXPECT_TRUE(unlock_lr.empty());  // no unlock flag: no check

  // Unlocks on: an unlock action checks (the caller told by its return
  // address), plays the unlock sound, bursts the model, then the chart's.
  SlotView(0)->option = 0;
  memory().Write<uint8_t>(image::Read(image::kUnlockFireworksByte), 1);
  memory().View<FireworkAction>(action)->unlock = 1;
  unlocked = 0;
  Clear();
  Judge();
  EXPECT_EQ(kinds(), (std::vector<int32_t>{18, 5}));
  ASSERT_EQ(unlock_lr.size(), 1u);
  EXPECT_EQ(unlock_lr[0], image::Read(image::kJudgeUnlockReturn));
  ASSERT_EQ(sounds.size(), 2u);
  EXPECT_EQ(sounds[0].number, 81u);
  EXPECT_TRUE(sounds[1].number == 21u || sounds[1].number == 22u);
  EXPECT_EQ(Setup()->hitSeen, 1);

  // Kinds 19 and 20 act on the rocket whatever the option.
  SlotView(0)->option = 1;
  memory().View<FireworkAction>(action)->effectKind = 19;
  Clear();
  Judge();
  ASSERT_EQ(kinds(), std::vector<int32_t>{19});
  EXPECT_EQ(bursts[0].model, 0u);
}

TEST_F(HitJudgingTest, ActionsOfTypesSixToNineGetThePlayerThePressAndTheAccuracy) {
  // Both windows carry a speed, a hit-sound (mode 0, kind 2), a zoom and a
  // level action; their effects show what judging handed them.
  for (uint32_t window : {caught, missed}) {
    Action(window, kSpeedActionClass);
    memory().View<HitSoundAction>(Action(window, kHitSoundActionClass))->effectKind = 2;
    memory().View<ZoomAction>(Action(window, kZoomActionClass))->zoom = 2.5f;
    memory().View<LevelAction>(Action(window, kLevelActionClass))->level = 1.0f;
  }
  memory().Write<float>(image::kSpeedGain.address, 0.25f);
  memory().Write<float>(image::Read(image::kSpeedLossLow), 0.125f);
  // The rocket 5 from the camera; with a distance scale of 0.2 the level
  // weight is 1 / (5 x 0.2 + 1) = 0.5.
  memory().Write<float>(image::kLevelDistanceScale.address, 0.2f);
  core::CameraRecord& camera = memory().View<core::Game>(game())->cameras[0];
  camera.frame.m[3][0] = 1.0f;
  camera.frame.m[3][1] = 2.0f;
  camera.frame.m[3][2] = 3.0f;
  scene::Vector3& position = memory().View<FlyingRocket>(flying)->position;
  position.x = 4.0f;
  position.y = 6.0f;
  position.z = 3.0f;
  struct Case {
    const char* name;
    float due;
    uint8_t state;
    int32_t player;
    uint8_t option;
    float speed[2];
    uint32_t grade_sound;
    float level;
  };
  const Case cases[] = {
      // Pressed, accuracy 1: the speed rises by the gain, the top grade.
      {"caught on time", 10.05f, 0, 0, 0, {0.75f, 0.5f}, 4, 0.5f},
      // Not pressed, accuracy 0.25: the low-speed loss, the lowest grade.
      {"missed three quarters of a width late", 10.85f, 2, 0, 0, {0.375f, 0.5f}, 12, 0.125f},
      // Player 1's own option: no speed change, the option's sound.
      {"player 1 with the option", 10.05f, 0, 1, 1, {0.5f, 0.5f}, 16, 0.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Clear();
    memory().Fill(image::Read(image::kGradeSoundCounters), 0, 16);
    memory().Fill(image::Read(image::kEffectSoundCounters), 0, 40);
    SlotView(0)->speedValue = 0.5f;
    SlotView(1)->speedValue = 0.5f;
    SlotView(0)->option = 0;
    SlotView(1)->option = c.option;
    camera.shakeTimer = 9.0f;
    memory().Write<float>(game() + kGameZoomTarget, 0.0f);
    Rocket(note)->dueTime = c.due;
    Rocket(note)->player = c.player;
    memory().View<FlyingRocket>(flying)->launchState = c.state;
    Judge();
    EXPECT_FLOAT_EQ(float(SlotView(0)->speedValue), c.speed[0]);
    EXPECT_FLOAT_EQ(float(SlotView(1)->speedValue), c.speed[1]);
    ASSERT_FALSE(sounds.empty());
    EXPECT_EQ(sounds[0].number, c.grade_sound);
    EXPECT_EQ(sounds.back().number, 33u);  // kind 2's pair, its counter at 0
    EXPECT_EQ(F(game() + kGameZoomTarget), 2.5f);
    EXPECT_FLOAT_EQ(float(camera.shakeStrength), c.level);
    EXPECT_EQ(float(camera.shakeTimer), 0.0f);
  }
}

TEST_F(HitJudgingTest, SpeedStepsStayBetweenRestAndFull) {
  SlotView(1)->speedValue = 0.1f;
  LowerPlayerSpeed(ctx(), 0x10001, 0.5f);  // the low 16 bits select player 1
  EXPECT_EQ(float(SlotView(1)->speedValue), 0.0f);
  RaisePlayerSpeed(ctx(), 1, 3.0f);
  EXPECT_EQ(float(SlotView(1)->speedValue), 1.0f);
  // A press that matched nothing costs the level's step, or with the
  // option on steps the option timer.
  SlotView(0)->speedValue = 0.5f;
  rex::Call(ctx(), image::Read(image::kUpdatePlayerSpeedEntry), Slot(0));
  EXPECT_FLOAT_EQ(float(SlotView(0)->speedValue), 0.49f);
  SlotView(0)->option = 1;
  SlotView(0)->optionValue = 1.0f;
  UpdatePlayerSpeed(ctx(), Slot(0));
  EXPECT_FLOAT_EQ(float(SlotView(0)->optionValue), 1.01f);
  EXPECT_FLOAT_EQ(float(SlotView(0)->speedValue), 0.49f);
}

}  // namespace
}  // namespace zt::guest::testing
