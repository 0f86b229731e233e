// Scroll speed and the first-note repair over the game's real scheduled
// rockets: their launch and flight words at creation and at each update, a
// synthetic chart placed by the song start and played by the frame update,
// and a chart loaded on a second guest thread.
#include <cmath>
#include <filesystem>
#include <map>
#include <optional>
#include <thread>
#include <utility>
#include <string>
#include <vector>

#include "game/guest/gameplay/scheduled_rocket.h"
#include "game/guest/gameplay/song_start.h"
#include "game/src/modifiers.h"
#include "game/src/modifiers_internal.h"
#include "runtime/rex/clock.h"
#include "runtime/rex/filesystem.h"
#include "runtime/rex/ppc/call.h"
#include "runtime/rex/ppc/function_table.h"
#include "runtime/rex/ppc/stack.h"
#include "tests/game/play_mods/play_mods_fixture.h"
#include "tests/guest/gameplay/play_fixture.h"
#include "tests/support/test_support.h"
#include "tools/synthetic_song.h"

namespace ztr::testing {
namespace {

namespace image = zt::guest::image;
using zt::guest::gameplay::RocketRequest;

struct P3 {
  float x, y, z;
};

class RocketTest : public zt::guest::testing::PlayTest, public HostModuleState {
 protected:
  RocketTest() : HostModuleState(env(), {"scroll_speed", "scroll_speed_buttons"}) {
    internal::ResetModifiersState();
    memory().Write<float>(image::kFlightTime.address, 2.0f);
    Record(image::kQueueUiEventEntry);
    Record(image::kSpawnFlyingRocketEntry, [this](rex::PPCContext& c) {
      launches.push_back({uint32_t(c.r[7]), float(c.f[1]), now});
    });
    rex::FunctionTable& t = env().functions();
    t.Override(image::kCreateScheduledRocket.address, &RocketScheduleOverride);
    t.Override(image::kScheduledRocketConstruct.address, &RocketRecordCaptureOverride);
    t.Override(image::kUpdateScheduledRocket.address, &ScrollSpeedLaunchOverride);
  }
  ~RocketTest() override {
    internal::SetShoulderStepSource(nullptr);
    rex::filesystem::SetUserFolderOverride(std::nullopt);
    internal::ResetModifiersState();
  }
  // Steps taken at the next update (then none).
  void Steps(int32_t steps) {
    rex::filesystem::SetUserFolderOverride(home_.path());
    pending_ = steps;
    internal::SetShoulderStepSource([this] { return std::exchange(pending_, 0); });
  }

  void SetNewest(float t) { memory().Write<float>(image::Read(image::kNewestSongTimeGlobal), t); }
  // A rocket built by the game through the table.
  uint32_t Build(float flight, float arrival, P3 from = {0, 0, 0}, P3 to = {0, 10, 0}) {
    RocketRequest q;
    q.owner = holder;
    q.start = Point(from.x, from.y, from.z);
    q.target = Point(to.x, to.y, to.z);
    q.flightDuration = flight;
    q.hitTime = arrival;
    q.effectKind = 5;
    q.buttonValue = 4;
    zt::guest::gameplay::CallCreateScheduledRocket(ctx(), q);
    return Rockets().back();
  }
  void Update(uint32_t rocket, float t) { rex::Call(ctx(), image::Read(image::kUpdateScheduledRocket), rocket, 0u, t); }
  float Flight(uint32_t r) const { return Rocket(r)->flightDuration; }
  float Launch(uint32_t r) const { return Rocket(r)->launchTime; }
  P3 Start(uint32_t r) const { return {Rocket(r)->start.x, Rocket(r)->start.y, Rocket(r)->start.z}; }

  struct Launched {
    uint32_t rocket;
    float duration;
    float at;  // the song time of the update that launched it
  };
  float now = 0;
  std::vector<Launched> launches;
  zt::testing::TempDir home_;
  int32_t pending_ = 0;
};

using ScrollSpeed = RocketTest;
using FirstNotePath = RocketTest;

TEST_F(ScrollSpeed, AtSpeedTwoARocketFliesHalfAsLongAndArrivesOnTime) {
  SetFlag("scroll_speed", "2");
  const uint32_t r = Build(2.0f, 30.0f);
  EXPECT_FLOAT_EQ(Flight(r), 1.0f);
  EXPECT_FLOAT_EQ(Launch(r), 29.0f);
  Update(r, 28.9f);
  EXPECT_TRUE(launches.empty());
  Update(r, 29.01f);
  ASSERT_EQ(launches.size(), 1u);
  EXPECT_NEAR(launches[0].duration, 0.99f, 1e-5f) << "launched 0.01 s late, with the time left";
  // Back at speed 1, the game's own timing returns.
  SetFlag("scroll_speed", "1");
  const uint32_t s = Build(2.0f, 40.0f);
  EXPECT_FLOAT_EQ(Flight(s), 2.0f);
  SetFlag("scroll_speed", "2");
  Update(s, 30.0f);
  EXPECT_FLOAT_EQ(Flight(s), 1.0f);
  SetFlag("scroll_speed", "1");
  Update(s, 30.5f);
  EXPECT_FLOAT_EQ(Flight(s), 2.0f);
  EXPECT_FLOAT_EQ(Launch(s), 38.0f);
}

// The synthetic copy's chart placed by the game's song start and played by
// its frame update: every rocket leaves half its flight before its beat.
TEST_F(ScrollSpeed, ASyntheticChartAtSpeedTwoLaunchesHalfItsFlightBeforeEachUnchangedArrival) {
  // Every target at (0, 20, 50); no launch path, so every rocket rises from
  // the origin.
  Record(image::kNoteWorldPointEntry, [this](rex::PPCContext& c) {
    const uint32_t out = uint32_t(c.r[3]);
    memory().Write<float>(out, 0.0f);
    memory().Write<float>(out + 4, 20.0f);
    memory().Write<float>(out + 8, 50.0f);
  });
  Record(image::kEvaluatePath);
  Record(image::kLoadSongPath, [](rex::PPCContext& c) { c.r[3] = 1; });
  Record(image::kMusicStreamGetLengthEntry, [](rex::PPCContext& c) { c.f[1] = zt::tools::kSyntheticSongSeconds; });
  Record(image::kGameDebugPrint);
  Record(image::kStepCountdownSlotsEntry);
  SetFlag("scroll_speed", "2");
  WriteGameFile("synthetic.lvl", zt::tools::SyntheticChart(1));
  zt::guest::gameplay::StartSong(ctx(), holder, GuestString("game:\\synthetic.lvl"));
  const std::vector<float> hits = zt::tools::SyntheticNoteTimes(1);
  const std::vector<uint32_t> rockets = Rockets();
  ASSERT_EQ(rockets.size(), hits.size());
  for (size_t i = 0; i < rockets.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_FLOAT_EQ(Rocket(rockets[i])->dueTime, hits[i]) << "the beat, unchanged";
    // The first note is repaired at its first update, the others retimed as built.
    if (i == 0) continue;
    EXPECT_FLOAT_EQ(Flight(rockets[i]), 0.5f);
    EXPECT_FLOAT_EQ(Launch(rockets[i]), hits[i] - 0.5f);
  }

  constexpr float kFrame = 1.0f / 60.0f;
  Holder()->musicRunning = 1;
  for (int frame = 0; frame <= 60 * 14; ++frame) {
    now = float(frame) * kFrame;
    rex::Call(ctx(), image::Read(image::kUpdatePlayFrame), holder, now);
  }
  ASSERT_EQ(launches.size(), hits.size());
  for (size_t i = 0; i < launches.size(); ++i) {
    SCOPED_TRACE(i);
    const Launched& l = launches[i];
    EXPECT_EQ(l.rocket, rockets[i]);
    // Launched in the first frame past half a flight before the beat, for
    // the time left to the beat.
    EXPECT_GT(l.at, hits[i] - 0.5f);
    EXPECT_LE(l.at, hits[i] - 0.5f + kFrame + 1e-5f);
    EXPECT_NEAR(l.duration, hits[i] - l.at, 1e-4f);
  }
}

TEST_F(ScrollSpeed, AtHalfSpeedARocketThatWouldStartTooEarlyLaunchesAtOnceWithTheTimeLeft) {
  SetFlag("scroll_speed", "0.5");
  SetNewest(27.5f);
  const uint32_t r = Build(2.0f, 30.0f);
  EXPECT_FLOAT_EQ(Flight(r), 2.0f) << "left as built";
  EXPECT_FLOAT_EQ(Launch(r), 28.0f);
  Update(r, 28.5f);
  EXPECT_FLOAT_EQ(Flight(r), 1.5f);
  EXPECT_FLOAT_EQ(Launch(r), 28.499f);
  ASSERT_EQ(launches.size(), 1u);
  EXPECT_FLOAT_EQ(launches[0].duration, 1.5f);
  EXPECT_TRUE(Logged("[modifiers] scroll speed 0.50x: flight time 2.000 s -> 4.000 s"));
  // With 0.02 s or less left nothing changes.
  const uint32_t late = Build(2.0f, 40.0f);
  EXPECT_FLOAT_EQ(Flight(late), 4.0f) << "room enough at its creation";
  SetFlag("scroll_speed", "1");
  Update(late, 39.99f);
  EXPECT_FLOAT_EQ(Flight(late), 4.0f);
}

TEST_F(ScrollSpeed, AtSpeedOneOnlyTheFirstNoteChanges) {
  SetNewest(10.0f);
  const uint32_t first = Build(2.0f, 12.0f, {0, 5, 0});
  std::vector<uint32_t> others;
  for (int i = 0; i < 3; ++i) others.push_back(Build(4.0f, 16.0f + float(i), {float(i), 0, 0}, {float(i), 10, 0}));
  const uint32_t donor = Build(4.0f, 20.0f);
  for (uint32_t r : others) {
    Update(r, 10.5f);
    EXPECT_FLOAT_EQ(Flight(r), 4.0f);
  }
  Update(donor, 10.5f);
  EXPECT_FLOAT_EQ(Flight(donor), 4.0f);
  EXPECT_FLOAT_EQ(Launch(donor), 16.0f);
  Update(first, 10.0f);
  EXPECT_FLOAT_EQ(Start(first).y, 0.0f) << "the donor's launch point";
  EXPECT_FLOAT_EQ(Flight(first), 2.0f) << "the time left";
  EXPECT_FLOAT_EQ(Launch(first), 9.999f);
  EXPECT_TRUE(Logged("[modifiers] scroll speed 1.00x: flight time 4.000 s -> 4.000 s"));
}

TEST_F(ScrollSpeed, LaunchedRocketsAreNeverTouched) {
  SetFlag("scroll_speed", "1");
  const uint32_t r = Build(2.0f, 30.0f);
  Rocket(r)->launched = 1;
  SetFlag("scroll_speed", "4");
  Update(r, 20.0f);
  EXPECT_FLOAT_EQ(Flight(r), 2.0f);
  RescaleRecordedRockets(memory());
  EXPECT_FLOAT_EQ(Flight(r), 2.0f);
  EXPECT_FLOAT_EQ(Launch(r), 28.0f);
}

TEST_F(ScrollSpeed, StaleRecordsAndTheLimitsOfTheTables) {
  const uint32_t r = Build(2.0f, 30.0f);
  modifiers::RocketRecord record;
  EXPECT_TRUE(LookupRocketRecord(memory(), r, &record));
  EXPECT_EQ(record.base_flight, 2.0);
  // The game reused the address for a rocket arriving 0.003 s later.
  Rocket(r)->launchTime = 28.003f;
  EXPECT_FALSE(LookupRocketRecord(memory(), r, &record));
  Rocket(r)->launchTime = 28.0f;
  EXPECT_FALSE(LookupRocketRecord(memory(), r, &record)) << "a stale record is erased";

  // More than 20,000 records empty the table; a burst keeps 8,000 rockets.
  internal::ResetModifiersState();
  rex::ManualClock clock(5'000'000'000);
  rex::ScopedClock scoped(clock);
  for (uint32_t i = 0; i < 20001; ++i) {
    modifiers::RocketRecord made;
    made.base_flight = 2.0;
    made.arrival = 30.0;
    std::lock_guard lock(modifiers::ModuleMutex());
    modifiers::Table()[0x10000 + 4 * i] = made;
  }
  Build(2.0f, 31.0f);
  EXPECT_EQ(internal::RocketRecordCount(), 1u);
  for (int i = 0; i < 8005; ++i) Build(2.0f, 32.0f);
  EXPECT_EQ(internal::RecentRocketCount(), 8000u);
  clock.Advance(1'500'000'000);
  Build(2.0f, 33.0f);
  EXPECT_EQ(internal::RecentRocketCount(), 1u) << "a new burst of creations";
}

// The record table against a map: addresses that share runs of slots,
// erased from the front, the middle and the end of their runs, through
// several growths and a clearing.
TEST(RocketRecordTable, FindsWhatAMapFindsThroughErasesAndGrowth) {
  modifiers::RocketTable table;
  table.erase(0x40000000u);  // nothing to erase yet
  EXPECT_EQ(table.find(0x40000000u), nullptr);
  std::map<uint32_t, double> reference;
  uint32_t state = 12345;
  auto next = [&] { return state = state * 1664525u + 1013904223u; };
  for (int round = 0; round < 4000; ++round) {
    // Few distinct addresses, so that insertions and erases meet.
    const uint32_t rocket = 0x40000000u + 64u * (next() % 700u);
    if (next() % 3 == 0) {
      table.erase(rocket);
      reference.erase(rocket);
    } else {
      table[rocket].arrival = double(round);
      reference[rocket] = double(round);
    }
    if (round % 500 == 499) {
      ASSERT_EQ(table.size(), reference.size());
      for (uint32_t a = 0x40000000u; a < 0x40000000u + 64u * 700u; a += 64) {
        const modifiers::RocketRecord* r = table.find(a);
        auto it = reference.find(a);
        ASSERT_EQ(r != nullptr, it != reference.end()) << std::hex << a;
        if (r != nullptr) {
          EXPECT_EQ(r->arrival, it->second);
        }
      }
      size_t visited = 0;
      table.ForEach([&](uint32_t a, const modifiers::RocketRecord& r) {
        ++visited;
        EXPECT_EQ(reference.at(a), r.arrival);
      });
      EXPECT_EQ(visited, reference.size());
    }
  }
  table.clear();
  EXPECT_EQ(table.size(), 0u);
  EXPECT_EQ(table.find(0x40000000u), nullptr);
  table[0].arrival = 1.0;  // address 0 is a key like any other
  ASSERT_NE(table.find(0), nullptr);
  EXPECT_EQ(table.find(0)->arrival, 1.0);
}

// Each creation takes the rocket its own thread constructs: a chart loaded
// on a second guest thread while the main thread builds and updates its
// own rockets leaves every rocket of both with its own record.
TEST_F(ScrollSpeed, AChartLoadedOnASecondThreadIsCapturedOnlyOnItsOwnThread) {
  SetFlag("scroll_speed", "2");
  constexpr int kRockets = 300;
  const uint32_t loading_holder = Block(sizeof(zt::guest::gameplay::PlayHolder));
  std::vector<uint32_t> points;
  for (int i = 0; i < kRockets; ++i) points.push_back(Point(float(i), 0, 0));
  const uint32_t burst = Point(0, 10, 0);
  rex::PPCContext loader;
  loader.memory = &memory();
  loader.functions = &env().functions();
  const rex::GuestStackRange stack = memory().stacks().Allocate(64 * 1024);
  ASSERT_NE(stack.low, 0u);
  rex::UseStack(loader, stack);
  std::thread loading([&] {
    for (int i = 0; i < kRockets; ++i) {
      RocketRequest q;
      q.owner = loading_holder;
      q.start = points[size_t(i)];
      q.target = burst;
      q.flightDuration = 4.0f;
      q.hitTime = 100.0f + 0.5f * float(i);
      q.effectKind = 5;
      q.buttonValue = 0;
      zt::guest::gameplay::CallCreateScheduledRocket(loader, q);
    }
  });
  std::vector<uint32_t> own;
  for (int i = 0; i < kRockets; ++i) {
    own.push_back(Build(2.0f, 40.0f + 0.5f * float(i)));
    Update(own.front(), 20.0f);
    Update(own.back(), 20.0f);
  }
  loading.join();

  auto expect_own_records = [&](const std::vector<uint32_t>& rockets, double flight) {
    for (uint32_t r : rockets) {
      modifiers::RocketRecord record;
      ASSERT_TRUE(LookupRocketRecord(memory(), r, &record)) << std::hex << r;
      EXPECT_EQ(record.arrival, double(Rocket(r)->dueTime));
      EXPECT_EQ(record.base_flight, flight);
      EXPECT_FLOAT_EQ(Flight(r), float(flight / 2.0));
    }
  };
  std::vector<uint32_t> loaded;
  for (uint32_t a = memory().View<zt::guest::gameplay::PlayHolder>(loading_holder)->firstRocket; a != 0;
       a = Rocket(a)->next) {
    loaded.push_back(a);
  }
  ASSERT_EQ(loaded.size(), size_t(kRockets));
  ASSERT_EQ(own, Rockets());
  expect_own_records(loaded, 4.0);
  expect_own_records(own, 2.0);
  EXPECT_EQ(internal::RocketRecordCount(), size_t(2 * kRockets));
}

TEST_F(ScrollSpeed, ShoulderStepsWalkTheChoicesAndSave) {
  const uint32_t r = Build(2.0f, 30.0f);
  // Two RB steps in one update: two choices on, at once.
  SetFlag("scroll_speed", "1");
  Steps(2);
  Update(r, 20.0f);
  EXPECT_EQ(Flag("scroll_speed"), rex::cvar::FormatDouble(1.5));
  EXPECT_TRUE(Logged("[modifiers] scroll speed set to 1.50x with RB"));
  EXPECT_EQ(TextRecord(127), "Speed 1.5x");
  EXPECT_NEAR(Flight(r), 2.0f / 1.5f, 1e-5f) << "retimed in the same update";
  EXPECT_TRUE(std::filesystem::exists(home_.path() / "zantorra" / "settings.ini"));
  EXPECT_EQ(SpeedCommand("ztvx.speed.poll"), "1");
  EXPECT_EQ(SpeedCommand("ztvx.speed.poll"), "");
  // RB at the last choice: the choice stays, the label is written again.
  SetFlag("scroll_speed", "4");
  memory().WriteCString(image::Read(image::kTextRecords) + 127 * 256, "old");
  Steps(1);
  Update(r, 20.0f);
  EXPECT_EQ(Flag("scroll_speed"), rex::cvar::FormatDouble(4));
  EXPECT_EQ(TextRecord(127), "Speed 4x");
  EXPECT_EQ(SpeedCommand("ztvx.speed.poll"), "1");
  // With the buttons off nothing is taken.
  SetFlag("scroll_speed_buttons", "false");
  Steps(-1);
  Update(r, 20.0f);
  EXPECT_EQ(Flag("scroll_speed"), rex::cvar::FormatDouble(4));
  EXPECT_EQ(SpeedCommand("ztvx.speed.poll"), "");
}

TEST_F(ScrollSpeed, SpeedStepAnswersZeroWhenTheTextIsAlreadyThere) {
  SetFlag("scroll_speed", "1.25");
  EXPECT_EQ(SpeedCommand("ztvx.speed.step"), "1");
  EXPECT_EQ(TextRecord(119), "1.25x");
  EXPECT_EQ(SpeedCommand("ztvx.speed.step"), "0");
  EXPECT_EQ(SpeedCommand("ztvx.speed.poll"), "");
  EXPECT_EQ(SpeedCommand("ztvx.speed.other"), "");
}

// --- the first note ---------------------------------------------------------

TEST_F(FirstNotePath, ALaterNoteOnTheSamePathLendsItsPathTheShortestWins) {
  SetNewest(10.0f);
  SetFlag("scroll_speed", "2");
  const uint32_t first = Build(1.0f, 11.0f, {0, 6, 0});
  Build(6.0f, 20.0f, {0, -10, 0});
  Build(4.0f, 21.0f, {0, 0, 0});
  Build(1.005f, 22.0f, {0, 5, 0});               // not longer by more than 0.01 s
  Build(3.0f, 23.0f, {0, 6, 0}, {0, 10.5f, 0});  // another burst point
  Build(3.5f, 24.0f, {3, 0, 0});                 // another direction
  Update(first, 10.0f);
  EXPECT_TRUE(Logged("[modifiers] first note at 11.000 s: full path restored, flight 1.000 s -> 4.000 s"));
  EXPECT_FLOAT_EQ(Start(first).y, 0.0f);
  modifiers::RocketRecord record;
  ASSERT_TRUE(LookupRocketRecord(memory(), first, &record));
  EXPECT_EQ(record.base_flight, 4.0);
  EXPECT_EQ(record.rescaled, 1);
  EXPECT_EQ(record.first_note, 0);
  EXPECT_FLOAT_EQ(Flight(first), 1.0f) << "2 s wanted, 1 s left";
}

TEST_F(FirstNotePath, WithTooFewRocketsTheNoteIsLeftAsBuilt) {
  SetNewest(10.0f);
  const uint32_t first = Build(1.0f, 11.0f, {0, 6, 0});
  for (int i = 0; i < 7; ++i) Build(2.0f, 20.0f + float(i), {float(i), 0, 1}, {float(i), 10, 1});
  Build(0.04f, 30.0f, {9, 0, 0}, {9, 10, 0});  // too short a flight to count
  Update(first, 10.0f);
  EXPECT_TRUE(
      Logged("[modifiers] first note at 11.000 s (flight 1.000 s, kind 00000000): no full path found, left "
             "as built"));
  EXPECT_FLOAT_EQ(Start(first).y, 6.0f);
}

TEST_F(FirstNotePath, RocketsFromThePlaneYZeroExtendThePathToIt) {
  SetNewest(10.0f);
  const uint32_t first = Build(1.0f, 11.0f, {1, 8, 1}, {2, 10, 2});
  for (int i = 0; i < 8; ++i) {
    const float x = float(i * 3 - 10), z = float(i % 3 - 1);
    Build(2.0f, 20.0f + float(i), {x, 0, z}, {x + 1, 10, z});
  }
  Update(first, 10.0f);
  // t = (0 - 10) / (8 - 10) = 5: from (2, 10, 2) back to (-3, 0, -3).
  const P3 s = Start(first);
  EXPECT_FLOAT_EQ(s.x, -3.0f);
  EXPECT_FLOAT_EQ(s.y, 0.0f);
  EXPECT_FLOAT_EQ(s.z, -3.0f);
  EXPECT_TRUE(Logged("full path rebuilt from the launch plane (axis 1)"));
  modifiers::RocketRecord record;
  ASSERT_TRUE(LookupRocketRecord(memory(), first, &record));
  // The typical speed: a path of sqrt(101) in 2 s.
  const double length = std::sqrt(25.0 + 100.0 + 25.0);
  EXPECT_NEAR(record.base_flight, length / (std::sqrt(101.0) / 2.0), 1e-5);
}

TEST_F(FirstNotePath, APathParallelToThePlaneIsRefused) {
  SetNewest(10.0f);
  const uint32_t first = Build(1.0f, 11.0f, {0, 10, 0}, {2, 10, 0});
  for (int i = 0; i < 8; ++i) Build(2.0f, 20.0f + float(i), {float(i), 0, 0}, {float(i), 10, 0});
  Update(first, 10.0f);
  EXPECT_TRUE(Logged("no full path found (launch plane spread 0.000 of path length 10.000, t 0.00), left as built"));
  EXPECT_FLOAT_EQ(Start(first).x, 0.0f);
}

}  // namespace
}  // namespace ztr::testing
