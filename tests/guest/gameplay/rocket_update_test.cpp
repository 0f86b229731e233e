// The rocket's frame update (miss events and launch), the press catch and
// the moves of the play list.
#include <string>
#include <vector>

#include "game/guest/gameplay/rocket_update.h"
#include "runtime/rex/ppc/call.h"
#include "tests/guest/gameplay/play_fixture.h"

namespace zt::guest::testing {
namespace {

using namespace gameplay;

// One queued event: its name and its two float arguments. The button event's first is the player,
// the lane event's second the lane.
struct Event {
  std::string name;
  float first, second;
};
struct Launch {
  uint32_t rocket, unlock;
  float duration, life;
};

class RocketUpdateTest : public PlayTest {
 protected:
  // Event queueing and spawning are recorded rather than run. The 2 s flight time gives press
  // windows of 1 s either side of the due time and must be set before a rocket is made.
  RocketUpdateTest() {
    memory().Write<float>(image::kFlightTime.address, 2.0f);
    Record(image::kQueueUiEventEntry, [this](rex::PPCContext& c) {
      events.push_back({Text(uint32_t(c.r[4])), float(c.f[1]), float(c.f[2])});
    });
    Record(image::kSpawnFlyingRocketEntry, [this](rex::PPCContext& c) {
      launches.push_back({uint32_t(c.r[7]), uint32_t(c.r[8]), float(c.f[1]), float(c.f[2])});
    });
  }
  // A note due at 10 s with a 1.5 s flight: launch at 8.5 s.
  uint32_t Note(int32_t button = 4, int32_t player = 0, uint8_t pass = 0) {
    RocketRequest q;
    q.flightDuration = 1.5f;
    q.hitTime = 10.0f;
    q.effectKind = 5;
    q.buttonValue = button;
    q.burstValue = button;
    q.player = player;
    q.musicPass = pass;
    return MakeRocket(q);
  }
  void Update(uint32_t r, float t, uint32_t pass = 0) {
    rex::Call(ctx(), image::Read(image::kUpdateScheduledRocket), r, pass, t);
  }
  // A flying rocket record for the catch.
  uint32_t Flying(uint8_t phase, uint8_t bits, uint8_t button) {
    uint32_t f = Block(sizeof(FlyingRocket));
    FlyingRocket* v = memory().View<FlyingRocket>(f);
    v->phase = phase;
    v->buttonBits = bits;
    v->noteValue = button;
    // Launch state and life start nonzero, since a catch sets both to 0.
    v->launchState = 2;
    v->lifeLeft = 5.0f;
    return f;
  }
  bool Caught(uint32_t f) { return memory().View<FlyingRocket>(f)->launchState == 0; }

  std::vector<Event> events;
  std::vector<Launch> launches;
};

// The times sit on and just after the two thresholds, 8.5 s for the launch and 10 s for the miss:
// at exactly 8.5 nothing is launched, at 8.5001 it is.
TEST_F(RocketUpdateTest, LaunchAndMissAreStrictAtTheirTimes) {
  struct Case {
    float time;
    bool launched, missed;
  };
  const Case cases[] = {{8.5f, false, false}, {8.5001f, true, false}, {10.0f, true, false}, {10.001f, true, true}};
  for (const Case& c : cases) {
    events.clear();
    launches.clear();
    uint32_t r = Note();
    Update(r, c.time);
    EXPECT_EQ(Rocket(r)->launched != 0, c.launched) << c.time;
    EXPECT_EQ(Rocket(r)->missReported != 0, c.missed) << c.time;
    EXPECT_EQ(launches.size(), c.launched ? 1u : 0u);
    EXPECT_EQ(events.size(), c.missed ? 2u : 0u);
    // The 8.5 s case launches here, at 9.5 s, which is why the bound is at most one and not the
    // earlier count.
    Update(r, c.time + 1);  // neither happens twice
    EXPECT_LE(launches.size(), 1u);
  }
  ASSERT_FALSE(launches.empty());
  EXPECT_EQ(launches[0].duration, 1.5f);
  EXPECT_EQ(launches[0].life, 2.5f);  // the duration and half the flight time
}

// 12 s is past both the 8.5 s launch and the 10 s due time, so one update does both jobs, and the
// call log fixes their order.
TEST_F(RocketUpdateTest, AWaitingRocketPastItsDueTimeReportsTheMissThenLaunches) {
  uint32_t r = Note();
  Update(r, 12.0f);
  ASSERT_EQ(log.calls(), (std::vector<std::string>{"QueueUiEvent", "QueueUiEvent", "SpawnFlyingRocket"}));
  EXPECT_EQ(launches[0].rocket, r);
  // A rocket of the other music pass stays frozen.
  uint32_t other = Note(4, 0, 1);
  Update(other, 12.0f, 0);
  EXPECT_EQ(Rocket(other)->launched, 0);
  EXPECT_EQ(Rocket(other)->missReported, 0);
}

TEST_F(RocketUpdateTest, MissEventsNameTheButtonAndItsLane) {
  struct Case {
    int32_t button;
    std::string first;
    float lane;
  };
  // The lane number is not the button value: buttons 6, 2, 4 and 0 give lanes 0, 2, 1 and 3.
  const Case cases[] = {{6, "NoteMissed6", 0}, {2, "NoteMissed2", 2}, {4, "NoteMissed4", 1}, {0, "NoteMissed0", 3}};
  for (const Case& c : cases) {
    events.clear();
    Update(Note(c.button, 1), 11.0f);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].name, c.first);
    EXPECT_EQ(events[0].first, 1.0f);
    EXPECT_EQ(events[1].name, "NoteMissedLane");
    EXPECT_EQ(events[1].second, c.lane);
  }
  events.clear();
  Update(Note(-1), 11.0f);
  ASSERT_EQ(events.size(), 1u);  // no button event, the lane event only
  EXPECT_EQ(events[0].name, "NoteMissedLane");
}

// Candidate 0 launches without the flag; 1 sets it when the firework is still locked and the
// running average is high enough, which 0.9 is and 0.5 is not; 2 is marked launched but spawns
// nothing.
TEST_F(RocketUpdateTest, UnlockCandidateDecidesTheLaunchesUnlockFlag) {
  uint32_t unlocked = 0;
  Record(image::kIsFireworkUnlocked, [&](rex::PPCContext& c) { c.r[3] = unlocked; });
  memory().Write<float>(setup() + kSetupRunningAverage, 0.9f);
  struct Case {
    int32_t candidate;
    float average;
    uint32_t unlocked;
    size_t launches;
    uint32_t flag;
  };
  const Case cases[] = {{0, 0.9f, 0, 1, 0}, {1, 0.9f, 0, 1, 1}, {1, 0.9f, 1, 1, 0},
                        {1, 0.5f, 0, 1, 0}, {2, 0.9f, 0, 0, 0}};
  for (const Case& c : cases) {
    launches.clear();
    unlocked = c.unlocked;
    memory().Write<float>(setup() + kSetupRunningAverage, c.average);
    uint32_t r = Note();
    Rocket(r)->unlockCandidate = c.candidate;
    Update(r, 9.0f);
    EXPECT_EQ(Rocket(r)->launched, 1);
    ASSERT_EQ(launches.size(), c.launches) << c.candidate;
    if (c.launches != 0) {
      EXPECT_EQ(launches[0].unlock, c.flag) << c.candidate << " " << c.average;
    }
  }
}

// A catch needs four things at once: a time inside the window, a flying rocket in phase 0 or 1, a
// note value equal to the rocket's button, and a press bit among the record's button bits. Bits 15
// accept press 1, since 15 & 1 is nonzero; bits 4 do not.
TEST_F(RocketUpdateTest, CatchPressOpensAtTheWindowStartAndClosesAtItsEnd) {
  struct Case {
    float time;
    uint8_t phase, bits, button;
    uint32_t press;
    bool caught;
  };
  // The press window of a note due at 10 s is [9, 11).
  const Case cases[] = {
      {9.0f, 0, 4, 4, 4, true},     {10.999f, 0, 4, 4, 4, true},  {11.0f, 0, 4, 4, 4, false},
      {8.999f, 0, 4, 4, 4, false},  {10.0f, 0, 15, 4, 1, true},   {10.0f, 0, 4, 4, 1, false},
      {10.0f, 0, 4, 2, 4, false},   {10.0f, 1, 4, 4, 4, true},    {10.0f, 2, 4, 4, 4, false},
  };
  for (const Case& c : cases) {
    uint32_t r = Note(4, 1);
    uint32_t f = Flying(c.phase, c.bits, c.button);
    // With the low eight bits set, the test can tell which ones a catch clears: bits 4 leave 0xFB
    // and bits 15 leave 0xF0, while a failed catch leaves 0xFF.
    Holder()->strayPresses[1] = 0xFF;
    rex::CallVirtual(ctx(), r, kRocketCatchPressSlot, c.press, f, c.time);
    EXPECT_EQ(Caught(f), c.caught) << c.time << " bits " << int(c.bits);
    if (c.caught) {
      EXPECT_EQ(memory().View<FlyingRocket>(f)->lifeLeft, 0.0f);
      EXPECT_EQ(Holder()->strayPresses[1], 0xFFu & ~uint32_t(c.bits));
    } else {
      EXPECT_EQ(Holder()->strayPresses[1], 0xFFu);
    }
  }
}

// The press window moved back by the 7.5 s loop length becomes [1.5, 3.5), so 1.5 and 3.499 catch
// while 1.499 and 3.5 fall just outside.
TEST_F(RocketUpdateTest, CatchPressInTheLoopAlsoOpensOneLoopEarlier) {
  // Loop from 2 s to 9.5 s at 48 kHz: length 7.5 s.
  SetLoop(96000, 456000, 48000);
  memory().Write<uint8_t>(setup() + kSetupMusicEffectOn, 1);
  memory().Write<int32_t>(stream + 188, 0);  // no loop count: always in the loop
  memory().Write<uint8_t>(stream + 184, 1);  // loaded, with a voice word: the loop test looks at both
  memory().Write<uint32_t>(stream + 0, 1);
  uint32_t r = Note(4);  // press window [9, 11): straddles the loop end
  struct Case {
    float time;
    bool caught;
  };
  for (const Case& c : {Case{1.5f, true}, Case{3.499f, true}, Case{3.5f, false}, Case{1.499f, false}}) {
    uint32_t f = Flying(0, 4, 4);
    CatchPress(ctx(), r, 4, f, c.time);
    EXPECT_EQ(Caught(f), c.caught) << c.time;
  }
  // With the music effect off, the same 1.5 s press finds no earlier copy.
  memory().Write<uint8_t>(setup() + kSetupMusicEffectOn, 0);
  uint32_t f = Flying(0, 4, 4);
  CatchPress(ctx(), r, 4, f, 1.5f);
  EXPECT_FALSE(Caught(f));
}

// Each press time lies inside the moved window, so the loop end alone decides. For an end of 12
// the length is 10 and the copy [-1, 1) holds 0.5, yet nothing is caught; for 9 the length is 7
// and the copy [2, 4) catches 3.
TEST_F(RocketUpdateTest, OnlyAWindowAtOrAfterTheLoopEndOpensOneLoopEarlier) {
  memory().Write<uint8_t>(setup() + kSetupMusicEffectOn, 1);
  memory().Write<int32_t>(stream + 188, 0);
  memory().Write<uint8_t>(stream + 184, 1);
  memory().Write<uint32_t>(stream + 0, 1);
  // The press window [9, 11) against loops from 2 s to `end`, a press in
  // its copy one loop length earlier.
  struct Case {
    float end, time;
    bool caught;
  } cases[] = {
      {12.0f, 0.5f, false},  // the window lies before the loop end
      {11.0f, 1.0f, false},  // it ends at the loop end
      {9.5f, 1.5f, true},    // it straddles the loop end
      {9.0f, 3.0f, true},    // it starts at the loop end
      {8.0f, 4.0f, true},    // it lies after the loop end
  };
  // The rocket is made before the loop bounds are set, so the bounds must be read at the press and
  // not at creation.
  uint32_t r = Note(4);
  for (const Case& c : cases) {
    SetLoop(96000, uint32_t(c.end * 48000.0f), 48000);
    uint32_t f = Flying(0, 4, 4);
    CatchPress(ctx(), r, 4, f, c.time);
    EXPECT_EQ(Caught(f), c.caught) << "loop end " << c.end;
  }
}

// Three rockets cover the rule for a seek to 5 s: a launch time of 3 is marked launched, 7 is
// reset to waiting, and 1 is reset too because its reset request outweighs the time.
TEST_F(RocketUpdateTest, SeekMarksEarlierRocketsLaunchedAndResetsTheRest) {
  uint32_t early = Note();
  Rocket(early)->launchTime = 3.0f;
  uint32_t late = Note();
  Rocket(late)->launchTime = 7.0f;
  Rocket(late)->launched = 1;
  Rocket(late)->missReported = 1;
  uint32_t requested = Note();
  Rocket(requested)->launchTime = 1.0f;
  Rocket(requested)->resetRequest = 1;
  Rocket(requested)->launched = 1;
  memory().Write<uint32_t>(image::Read(image::kLaunchCounterGlobal), 9);
  Holder()->soundCountdown = 3.0f;
  SeekPlaySession(ctx(), holder, 5.0f);
  EXPECT_EQ(Rocket(early)->launched, 1);
  EXPECT_EQ(Rocket(late)->launched, 0);
  EXPECT_EQ(Rocket(late)->missReported, 0);
  EXPECT_EQ(Rocket(requested)->launched, 0);
  EXPECT_EQ(F(image::Read(image::kNewestSongTimeGlobal)), 5.0f);
  EXPECT_EQ(F(image::Read(image::kPressWindowEnd)), 5.0f);
  EXPECT_EQ(F(image::Read(image::kPressWindowStart)), 5.0f);
  EXPECT_EQ(Holder()->soundCountdown, 0.0f);
  EXPECT_EQ(memory().Read<uint32_t>(image::Read(image::kLaunchCounterGlobal)), 0u);
}

// Before the mark a rocket of music pass 0 is left waiting and one of pass 1 is marked launched;
// after it the two swap. In the last loop pass the choice is reversed, so in pass 3 of 3 a launch
// at 9 s waits with music pass 0. A pass count of 0 has no last pass: 2 of 0 follows the first
// rule.
TEST_F(RocketUpdateTest, SeekInLoopModeFollowsThePassRules) {
  // Loop start 2 s, length 8 s; the mark is 2 + 8 x 0.5 + lead 2 = 8 s.
  SetLoop(96000, 480000, 48000);
  memory().Write<uint8_t>(setup() + kSetupMusicEffectOn, 1);
  Setup()->singlePlayerVariant = 0;
  struct Case {
    int32_t pass, passes;
    float launch;
    uint8_t music_pass;
    uint8_t launched_after;
  };
  const Case cases[] = {
      {1, 3, 6.0f, 0, 0},  {1, 3, 6.0f, 1, 1},  {1, 3, 9.0f, 0, 1},  {1, 3, 9.0f, 1, 0},
      {3, 3, 9.0f, 0, 0},  {3, 3, 6.0f, 0, 1},  {3, 3, 6.0f, 1, 0},  {2, 3, 9.0f, 1, 0},
      {2, 0, 9.0f, 0, 1},  {2, 3, 0.5f, 1, 1},  {1, 1, 6.0f, 1, 0},
  };
  for (const Case& c : cases) {
    DestroyScheduledRockets(ctx(), holder);
    memory().Write<int32_t>(setup() + kSetupLoopPass, c.pass);
    memory().Write<int32_t>(setup() + kSetupLoopCount, c.passes);
    uint32_t r = Note(4, 0, c.music_pass);
    Rocket(r)->launchTime = c.launch;
    // The seek time of 1 s precedes the launches at 6 and 9 s, so time alone would leave them
    // waiting; the 0.5 s one is already past.
    SeekPlaySession(ctx(), holder, 1.0f);
    EXPECT_EQ(Rocket(r)->launched, c.launched_after)
        << "pass " << c.pass << "/" << c.passes << " launch " << c.launch << " music pass " << int(c.music_pass);
  }
}

// With no rocket to walk, the clocks, countdown and launch counter must still be set; the restart
// is held to the same resets as a seek.
TEST_F(RocketUpdateTest, SeekWithAnEmptyListStillResetsTheClocks) {
  memory().Write<uint32_t>(image::Read(image::kLaunchCounterGlobal), 4);
  Holder()->soundCountdown = 1.0f;
  RestartPlaySession(ctx(), holder, 2.5f);
  EXPECT_EQ(F(image::Read(image::kPressWindowStart)), 2.5f);
  EXPECT_EQ(Holder()->soundCountdown, 0.0f);
  EXPECT_EQ(memory().Read<uint32_t>(image::Read(image::kLaunchCounterGlobal)), 0u);
}

}  // namespace
}  // namespace zt::guest::testing
