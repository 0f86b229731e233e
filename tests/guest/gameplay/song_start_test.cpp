// Song start: the chart's notes placed as scheduled rockets (single and
// two-player placement, the skip, late-launch and loop rules), and a song of
// frames that launches and misses them at their times.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "console/crt/platform_string.h"
#include "game/guest/core/game.h"
#include "game/guest/gameplay/play_frame.h"
#include "game/guest/gameplay/song_start.h"
#include "runtime/rex/logging.h"
#include "runtime/rex/ppc/call.h"
#include "tests/guest/gameplay/play_fixture.h"

namespace zt::guest::testing {
namespace {

using namespace gameplay;

class SongStartTest : public PlayTest {
 protected:
  SongStartTest() {
    // Targets: x = the lane, y = 20, z = 50, and 100 further along x with
    // the lead points (clamp 1). The camera path stands at (0, 20, 0).
    Record(image::kNoteWorldPointEntry, [this](rex::PPCContext& c) {
      const float lane = float(int32_t(uint32_t(c.r[5])));
      world_calls.push_back(int32_t(uint32_t(c.r[5])));
      WritePoint(uint32_t(c.r[3]), lane + (c.r[6] != 0 ? 100.0f : 0.0f), 20.0f, 50.0f);
    });
    Record(image::kEvaluatePath, [this](rex::PPCContext& c) { WritePoint(uint32_t(c.r[3]), 0, 20, 0); });
    Record(image::kLoadSongPath, [](rex::PPCContext& c) { c.r[3] = 1; });
    Record(image::kMusicStreamGetLengthEntry, [this](rex::PPCContext& c) { c.f[1] = music_length; });
    Record(image::kGameDebugPrint);
    Setup()->level = 0;
    Setup()->setupConstants[0] = 10.0f;
  }
  void WritePoint(uint32_t a, float x, float y, float z) {
    memory().Write<float>(a, x);
    memory().Write<float>(a + 4, y);
    memory().Write<float>(a + 8, z);
  }
  // A chart at 120 beats a minute, no offset, 2 s flight time: beat b is
  // at b / 2 seconds.
  void Start(const std::vector<std::string>& rows) {
    std::string s = "Title\r\nSongBPM\t120\r\nSongLength\t90\r\nTimeOffset\t0\r\nFlightDelay\t2\r\nNotes\r\n";
    for (const auto& r : rows) s += r + "\r\n";
    WriteGameFile("song.lvl", s);
    StartSong(ctx(), holder, GuestString("game:\\song.lvl"));
  }
  uint32_t LaunchCounter() { return memory().Read<uint32_t>(image::Read(image::kLaunchCounterGlobal)); }

  float music_length = 100.0f;
  std::vector<int32_t> world_calls;
};

TEST_F(SongStartTest, AChartOfSixRowsReadsTheHeaderAndPathsButMakesNoRockets) {
  Start({});
  EXPECT_EQ(F(image::kChartTempo.address), 120.0f);
  EXPECT_EQ(F(image::kFlightTime.address), 2.0f);
  EXPECT_EQ(log.count("LoadSongPath"), 3u);
  EXPECT_TRUE(Rockets().empty());
  EXPECT_EQ(memory().Read<uint32_t>(image::Read(image::kCurrentPlayHolder)), holder);
  EXPECT_NE(Holder()->arrowList, 0u);
}

TEST_F(SongStartTest, ASongPathThatDoesNotLoadIsFatalAndNamesThePath) {
  const char* names[] = {"camera.spl", "target.spl", "launch.spl"};
  const char* texts[] = {"cannot load the camera path %s", "cannot load the target path %s",
                         "cannot load the launch path %s"};
  const uint32_t files = game() + offsetof(core::Game, songFileNames);
  for (uint32_t k = 0; k < 3; ++k) {
    console::StringInit(ctx(), files + (k + 1) * sizeof(console::PlatformString));
    console::StringAssign(ctx(), files + (k + 1) * sizeof(console::PlatformString), names[k]);
  }
  for (uint32_t failing = 0; failing < 3; ++failing) {
    SCOPED_TRACE(failing);
    log.Clear();
    uint32_t loads = 0;
    Record(image::kLoadSongPath, [&](rex::PPCContext& c) { c.r[3] = loads++ == failing ? 0 : 1; });
    std::vector<std::string> fatal;
    Record(image::kRaiseFatalErrorEntry, [&](rex::PPCContext& c) {
      fatal = {memory().ReadCString(uint32_t(c.r[3])), memory().ReadCString(uint32_t(c.r[4]))};
    });
    Start({"0\t1"});
    EXPECT_EQ(fatal, (std::vector<std::string>{texts[failing], names[failing]}));
    EXPECT_EQ(loads, failing + 1) << "no path is loaded after the one that failed";
    EXPECT_TRUE(Rockets().empty());
  }
}

// A chart that drops rows or gives no playable note is named in one
// warning; a sound chart and its closing blank line are not.
TEST_F(SongStartTest, AChartThatDropsRowsOrGivesNoNoteIsNamedInTheLog) {
  rex::RegisterLogCategory("core");
  const std::string header = "Title\r\nSongBPM\t120\r\nSongLength\t90\r\nTimeOffset\t0\r\nFlightDelay\t2\r\nNotes\r\n";
  std::string bare_lf = header + "\t8\t0\tRing\tA\r\n\t9\t0\tRing\tA\r\n";
  for (size_t at; (at = bare_lf.find('\r')) != std::string::npos;) bare_lf.erase(at, 1);
  std::string junk;
  for (int i = 0; i < 10; ++i) junk += "\x01\xFEjunk\n";
  const std::string empty_song = "; the song plays without rockets";
  const struct {
    const char* what;
    std::string file;
    std::string line;  // after "[play] the chart game:\song.lvl: "; empty for none
  } cases[] = {
      {"sound", header + "\t8\t0\tRing\tA\r\n\r\n", ""},
      {"empty file", "", "0 playable notes, 0 rows dropped" + empty_song},
      {"header only", header, "0 playable notes, 0 rows dropped" + empty_song},
      {"bare LF line ends", bare_lf, "0 playable notes, 2 rows dropped" + empty_song},
      {"junk", junk, "0 playable notes, 4 rows dropped" + empty_song},
      {"rows without a hit beat or a kind", header + "\t8\t0\tRing\tA\r\n\t\t0\tRing\tA\r\n\t9\t0\tNone\tA\r\nx\r\n",
       "1 playable notes, 3 rows dropped"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteGameFile("song.lvl", c.file);
    rex::LogCapture capture;
    StartSong(ctx(), holder, GuestString("game:\\song.lvl"));
    size_t lines = 0;
    for (const rex::LoggedLine& l : capture.lines()) lines += l.message.starts_with("[play] the chart ");
    EXPECT_EQ(lines, c.line.empty() ? 0u : 1u);
    if (!c.line.empty()) EXPECT_TRUE(capture.Contains("[play] the chart game:\\song.lvl: " + c.line));
  }
}

TEST_F(SongStartTest, SinglePlacementDurationsStartsAndSkips) {
  Start({
      "4\t8\t3\tRing\tA",      // launch at 2 s, hit at 4 s
      "\t16\t0\tRing\tA",      // no launch beat, no launch point: from the rest point
      "\t20\t0\tRing\tA\t\t",  // an empty launch point: on the ground below the target
      "\t200\t0\tRing\tA",     // hit at the music's end: skipped
      "\t-2\t0\tRing\tA",      // before the newest song time: skipped
      "-2\t2\t0\tRing\tA",     // launch at -1 s: already under way
      "\t8\t0\tNone\tA",       // no effect kind: the factory refuses it
  });
  auto rockets = Rockets();
  ASSERT_EQ(rockets.size(), 4u);
  EXPECT_EQ(LaunchCounter(), 2u);

  const ScheduledRocket* a = Rocket(rockets[0]);
  EXPECT_EQ(a->target.x, 3.0f);
  EXPECT_EQ(a->flightDuration, 2.0f);
  EXPECT_EQ(a->launchTime, 2.0f);
  EXPECT_EQ(a->dueTime, 4.0f);
  EXPECT_EQ(a->start.y, 0.0f);

  const ScheduledRocket* b = Rocket(rockets[1]);
  EXPECT_EQ(b->start.x, 0.0f);
  EXPECT_EQ(b->start.z, 0.0f);
  EXPECT_FLOAT_EQ(b->flightDuration, std::sqrt(20.0f * 20.0f + 50.0f * 50.0f) / 10.0f);

  const ScheduledRocket* c = Rocket(rockets[2]);
  EXPECT_NEAR(c->start.y, 0.0f, 1e-4);  // the ground
  const float radius = float(std::fmod(10.0, 7.0)) * 2.0f;
  const float dx = c->start.x - c->target.x;
  EXPECT_NEAR(std::fabs(dx), std::fabs(std::sin(float(std::fmod(10.0, 6.283185307179586))) * radius), 1e-3);

  // Launched at -1 s for a 2 s flight to a hit at 1 s: half way at 0 s.
  const ScheduledRocket* d = Rocket(rockets[3]);
  EXPECT_EQ(d->flightDuration, 1.0f);
  EXPECT_EQ(d->launchTime, 0.0f);
  EXPECT_EQ(d->start.y, 10.0f);
  EXPECT_EQ(d->target.y, 20.0f);
}

TEST_F(SongStartTest, PassOneCopiesFollowTheLoopRule) {
  SetLoop(96000, 480000, 48000);  // loop start 2 s, length 8 s; margin 0.5 s
  Setup()->singlePlayerVariant = 1;
  Start({
      "0\t2\t0\tRing\tA",      // hit 1 s: before the loop start less the margin, no copy
      "2\t6\t0\tRing\tA",      // launch 1 s < 2 s, hit 3 s: the copy a loop later (11 s)
      "8\t12\t0\tRing\tA",     // launch 4 s in the loop, hit 6 s: the copy at 6 s
      "16\t19.2\t0\tRing\tA",  // hit 9.6 s: too near the loop end, no copy
  });
  auto rockets = Rockets();
  ASSERT_EQ(rockets.size(), 6u);
  struct Expect {
    float due;
    uint8_t pass;
  };
  const Expect expected[] = {{1, 0}, {3, 0}, {11, 1}, {6, 0}, {6, 1}, {9.6f, 0}};
  for (size_t i = 0; i < rockets.size(); ++i) {
    EXPECT_FLOAT_EQ(Rocket(rockets[i])->dueTime, expected[i].due) << i;
    EXPECT_EQ(Rocket(rockets[i])->musicPass, expected[i].pass) << i;
  }
  EXPECT_EQ(Rocket(rockets[2])->target.x, 100.0f);  // the copy flies to the lead point
  EXPECT_EQ(Rocket(rockets[2])->flightDuration, 2.0f);
}

TEST_F(SongStartTest, TwoPlayersGetFourRocketsPerRowInTheirOrder) {
  SetLoop(96000, 480000, 48000);
  Setup()->playerCount = 2;
  Setup()->twoPlayerVariant = 0;
  Setup()->singlePlayerVariant = -1;
  Start({"8\t12\t1\tRing\tA\t\tN\t5"});
  auto rockets = Rockets();
  ASSERT_EQ(rockets.size(), 4u);
  const int32_t players[] = {0, 1, 0, 1};
  const uint8_t passes[] = {0, 0, 1, 1};
  const float xs[] = {-3, 5, 97, 105};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(Rocket(rockets[i])->player, players[i]);
    EXPECT_EQ(Rocket(rockets[i])->musicPass, passes[i]);
    EXPECT_EQ(Rocket(rockets[i])->target.x, xs[i]);
    EXPECT_NEAR(Rocket(rockets[i])->start.y, 0.0f, 1e-4);  // the launch point form is ignored: the ground
  }
  EXPECT_EQ(world_calls, (std::vector<int32_t>{-3, 5, -3, 5}));
  // Zoom -1 for every two-player note: no zoom actions.
  EXPECT_EQ(Children(TopLevel(rockets[0])[0]).size(), 5u);
}

TEST_F(SongStartTest, NearestAndIndexedLaunchPointsComeFromTheThirdPath) {
  const uint32_t third = game() + offsetof(core::Game, songPaths) + 2 * sizeof(scene::SongPath);
  const uint32_t point = Point(7, 0, 9);
  Record(image::kFindNearestPathPointEntry, [&](rex::PPCContext& c) { c.r[3] = point; });
  Record(image::kPathPointAtEntry, [&](rex::PPCContext& c) { c.r[3] = point; });
  // A third path without points keeps the rest point and asks nothing.
  Start({"0\t8\t0\tRing\tA\t\tN", "0\t8\t0\tRing\tA\t\t4"});
  ASSERT_EQ(Rockets().size(), 2u);
  EXPECT_EQ(Rocket(Rockets()[0])->start.x, 0.0f);
  EXPECT_EQ(log.count("FindNearestPathPoint") + log.count("PathPointAt"), 0u);
  memory().View<scene::SongPath>(third)->pointCount = 1;
  Start({"0\t8\t0\tRing\tA\t\tN", "0\t8\t0\tRing\tA\t\t4"});
  ASSERT_EQ(Rockets().size(), 2u);
  EXPECT_EQ(Rocket(Rockets()[0])->start.x, 7.0f);
  EXPECT_EQ(Rocket(Rockets()[1])->start.z, 9.0f);
  EXPECT_EQ(log.count("FindNearestPathPoint"), 2u);
  EXPECT_EQ(log.count("PathPointAt"), 1u);
}

TEST_F(SongStartTest, ASongOfFramesLaunchesAndMissesEachNoteOnTime) {
  std::vector<float> launched, missed;
  float now = 0;
  Record(image::kSpawnFlyingRocketEntry, [&](rex::PPCContext&) { launched.push_back(now); });
  Record(image::kQueueUiEventEntry, [&](rex::PPCContext& c) {
    if (Text(uint32_t(c.r[4])) == "NoteMissedLane") missed.push_back(now);
  });
  Record(image::kStepCountdownSlotsEntry);
  Start({"2\t6\t0\tRing\tA", "5\t9\t1\tOrb\tB", "\t12\t2\tHalo\tX", "13\t14\t3\tTail\tY"});
  ASSERT_EQ(Rockets().size(), 4u);
  std::vector<float> launch_times, due_times;
  for (uint32_t r : Rockets()) {
    launch_times.push_back(Rocket(r)->launchTime);
    due_times.push_back(Rocket(r)->dueTime);
  }
  Holder()->musicRunning = 1;
  for (int frame = 0; frame <= 60 * 10; ++frame) {
    now = float(frame) / 60.0f;
    rex::Call(ctx(), image::Read(image::kUpdatePlayFrame), holder, now);
  }
  // Each note leaves in the first frame after its launch time and is
  // reported missed in the first frame after its due time.
  std::sort(launch_times.begin(), launch_times.end());
  std::sort(due_times.begin(), due_times.end());
  ASSERT_EQ(launched.size(), 4u);
  ASSERT_EQ(missed.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_GT(launched[i], launch_times[i]);
    EXPECT_LE(launched[i] - 1.0f / 60.0f, launch_times[i]);
    EXPECT_GT(missed[i], due_times[i]);
    EXPECT_LE(missed[i] - 1.0f / 60.0f, due_times[i]);
  }
  EXPECT_EQ(F(image::Read(image::kNewestSongTimeGlobal)), 10.0f);
}

}  // namespace
}  // namespace zt::guest::testing
