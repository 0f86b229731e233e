// A song played from entering play to its results: a chart of three notes,
// presses scripted through the console's pad store (one early, one late,
// one missed), the controllers read and the play update run frame by frame
// over a music clock that the test advances.
#include <cmath>
#include <set>

#include "console/crt/platform_string.h"
#include "console/exports.h"
#include "console/sys/input_state.h"
#include "game/guest/core/guest_call.h"
#include "game/guest/gameplay/controllers.h"
#include "game/guest/gameplay/enter_play.h"
#include "game/guest/gameplay/gameplay_services.h"
#include "game/guest/gameplay/note_arrows.h"
#include "game/guest/gameplay/song_state.h"
#include "game/guest/gameplay/hud_arrows.h"
#include "game/src/autoplay.h"
#include "game/src/input_offset.h"
#include "game/src/leaderboard_overrides.h"
#include "game/src/widescreen.h"
#include "runtime/rex/clock.h"
#include "runtime/rex/cvar.h"
#include "runtime/rex/filesystem.h"
#include "runtime/rex/logging.h"
#include "runtime/rex/ppc/call.h"
#include "tests/guest/end_of_play/end_of_play_fixture.h"
#include "tests/support/test_support.h"

namespace zt::guest::testing {
namespace {

using namespace gameplay;
using console::input_state;

constexpr uint16_t kButtonA = 0x1000;
constexpr float kFrame = 1.0f / 60.0f;
constexpr uint32_t kPoolRecords = 20, kPoolCapacity = 24, kPoolCount = 28;

class ScenarioTest : public EndOfPlayTest {
 protected:
  ScenarioTest() {
    input_state().Reset();
    // Judging's own values at places the bursts read too.
    for (const auto& [value, v] : {std::pair{&image::kOptionStepFactor, 1.0f}, {&image::kJudgeK0A0C, 0.5f},
                                   {&image::kTopGradeThreshold, 0.95f}, {&image::kFivePointThreshold, 0.8f},
                                   {&image::kThreePointThreshold, 0.5f}, {&image::kMeterStepFactor, 1.0f}}) {
      memory().Write<float>(value->address, v);
    }
    for (uint32_t n = 0; n < 85; ++n) G()->soundBanks[n] = 0x1000 + n;
    G()->randomSprites = Block(64);
    G()->flashList = Block(64);
    G()->sceneState = Block(6000);
    G()->textureHolder = Block(16);
    pool = Block(64);
    memory().Write<uint32_t>(pool + kPoolRecords, Block(128 * 24));
    memory().Write<int32_t>(pool + kPoolCapacity, 24);
    G()->objectSprites = pool;
    memory().Write<uint32_t>(image::Read(image::kRocketPoolGlobal), pool);
    rex::Call(ctx(), image::Read(image::kInitControllerRecordsEntry), Controller(0));
    // The presses come from the controllers themselves.
    RegisterEntry<&WasControlPressed>(env().functions(), image::kWasControlPressedEntry);

    RecordAll({&image::kStopSoundsEntry, &image::kCommandRingPushEntry, &image::kMusicStreamLoadEntry,
               &image::kMusicStreamPlayFromEntry, &image::kMusicStreamPauseEntry, &image::kMusicStreamSetVolumeEntry,
               &image::kMusicStreamSetEffectEnabledEntry, &image::kMusicStreamSetPitchEntry,
               &image::kMusicStreamSetEffectParameterEntry, &image::kMusicStreamUpdatePositionEntry,
               &image::kPlaySoundCueEntry, &image::kSpawnBurst});
    Record(image::kMusicStreamResumeEntry, [this](rex::PPCContext&) { music_running = true; });
    Record(image::kSongPositionSecondsEntry, [this](rex::PPCContext& c) { c.f[1] = music_time; });
    Record(image::kSongTimeSecondsEntry, [this](rex::PPCContext& c) { c.f[1] = music_time; });
    Record(image::kMusicStreamAtEndEntry, [this](rex::PPCContext& c) { c.r[3] = music_time >= kSongLength; });
    Record(image::kMusicStreamGetLengthEntry, [](rex::PPCContext& c) { c.f[1] = kSongLength; });
    Record(image::kLoadSongPath, [](rex::PPCContext& c) { c.r[3] = 1; });
    // The camera at (0, 20, 0) looks along z; lane x targets at z = 50.
    Record(image::kEvaluatePath, [this](rex::PPCContext& c) {
      const bool target = uint32_t(c.r[4]) != game() + offsetof(core::Game, songPaths);
      WritePoint(uint32_t(c.r[3]), 0, 20, target ? 50.0f : 0.0f);
    });
    Record(image::kNoteWorldPointEntry, [this](rex::PPCContext& c) {
      WritePoint(uint32_t(c.r[3]), float(int32_t(uint32_t(c.r[5]))), 20, 50);
    });
    Record(image::kCollectObjectSpritesEntry, [this](rex::PPCContext& c) { PoolStep(c, float(c.f[1])); });
    // The count-in sound: 0.25 s of samples each frame.
    const uint32_t cue = Block(236);
    memory().Write<uint32_t>(cue, 0x1234);
    G()->soundWords[0] = cue;
    image::Lay(memory(), image::kCountInLength, 1.0f);
    Record(console::addr::kAudVoiceQueryLocked, "AudVoiceQueryLocked", [this](rex::PPCContext& c) {
      count_in_samples += 12000;
      memory().Write<uint32_t>(uint32_t(c.r[4]), count_in_samples);
    });
  }
  ~ScenarioTest() override { input_state().Reset(); }

  void WritePoint(uint32_t a, float x, float y, float z) {
    memory().Write<float>(a, x);
    memory().Write<float>(a + 4, y);
    memory().Write<float>(a + 8, z);
  }

  // The rocket pool's step: each rocket ages by the scene time passed;
  // one whose life has run out is judged by its note, its arrow goes and
  // its record is taken out of the pool.
  void PoolStep(rex::PPCContext& c, float time) {
    const float step = time - last_pool_time;
    last_pool_time = time;
    int32_t count = memory().Read<int32_t>(pool + kPoolCount);
    const uint32_t records = memory().Read<uint32_t>(pool + kPoolRecords);
    for (int32_t i = 0; i < count;) {
      const uint32_t r = records + 128 * uint32_t(i);
      FlyingRocket* f = memory().View<FlyingRocket>(r);
      f->age = f->age + step;
      f->lifeLeft = f->lifeLeft - step;
      if (f->lifeLeft > 0.0f) {
        ++i;
        continue;
      }
      const uint32_t arrow = f->arrow;
      const uint32_t note = arrow != 0 ? uint32_t(memory().View<NoteArrow>(arrow)->note) : 0u;
      if (note != 0) rex::CallVirtual(c, note, kRocketJudgeHitSlot, r);
      if (arrow != 0) ListDestroy(c, Holder()->arrowList, arrow);
      --count;
      for (uint32_t k = 0; k < 128; k += 4) {
        memory().Write<uint32_t>(r + k, memory().Read<uint32_t>(records + 128 * uint32_t(count) + k));
      }
      memory().Write<int32_t>(pool + kPoolCount, count);
    }
  }

  // Each frame after the controllers are read.
  virtual void AfterControllers() {}
  // Each frame after the play update.
  virtual void AfterPlayUpdate() {}

  // Plays the song: A pressed on the frames whose music time is in
  // `presses` (frames counted from the music's start), until it finishes.
  void Play(const std::set<int>& presses) {
    console::StringInit(ctx(), stream + 156);
    console::StringAssign(ctx(), stream + 156, "game:\\pack\\");
    console::StringInit(ctx(), stream + 128);
    console::StringAssign(ctx(), stream + 128, "bolero");
    // 120 beats a minute, 2 s flights: notes due at 2, 5 and 8 s, their
    // press windows (1 s either side) apart.
    WriteGameFile("pack\\bolero_easy.lvl",
                  "Title\r\nSongBPM\t120\r\nSongLength\t10\r\nTimeOffset\t0\r\nFlightDelay\t2\r\nNotes\r\n"
                  "0\t4\t0\tRing\tA\r\n6\t10\t0\tRing\tA\r\n12\t16\t0\tRing\tA\r\n");
    EnterPlay(ctx(), game(), 0);
    ASSERT_EQ(Rockets().size(), 3u);
    int music_frame = 0;
    for (int frame = 0; frame < 1200 && Setup()->playState != kPlayFinished; ++frame) {
      console::PadState pad;
      if (music_running && presses.count(music_frame) != 0) pad.buttons = kButtonA;
      input_state().SetPad(0, pad);
      rex::Call(ctx(), image::Read(image::kUpdateControllersEntry), Controller(0));
      AfterControllers();
      PlayUpdate(ctx(), game());
      AfterPlayUpdate();
      if (music_running) music_time = float(++music_frame) * kFrame;
    }
  }

  static constexpr float kSongLength = 10.0f;
  uint32_t pool = 0;
  uint32_t count_in_samples = 0;
  bool music_running = false;
  float music_time = 0;
  float last_pool_time = 0;
};

TEST_F(ScenarioTest, EarlyLateAndMissedNotesGiveTheSongsScoreCountsAndRating) {
  // Due at frames 120 and 300: pressed 6 frames early and 3 frames late;
  // the third note (frame 480) is missed.
  Play({114, 303});
  const core::GameSetup* s = Setup();
  EXPECT_EQ(s->playState, uint32_t(kPlayFinished));
  EXPECT_EQ(events.back(), "SongEnd");
  EXPECT_EQ(uint32_t(s->hitCounts[0]), 3u);     // every note graded
  EXPECT_EQ(uint32_t(s->playCounters[0]), 1u);  // one miss
  // A note is judged a frame after its catch, against that frame's press
  // window: the early press is 7/60 s off its due time, the late one 1/60 s.
  const float early = 1.0f - 7.0f / 60.0f, late = 1.0f - 1.0f / 60.0f;
  EXPECT_NEAR(float(s->hitValueSums[0]), early + late, 1e-4f);
  // Both hits above the five-point line; 100 a^2 points each, times the two
  // slots' speed multipliers (4).
  EXPECT_EQ(uint32_t(s->hitTotal), 10u);
  EXPECT_EQ(int64_t(s->scores[0]), 4 * (int64_t(100 * early * early) + int64_t(100 * late * late)));
  EXPECT_NEAR(SetupAt<float>(kSetupHitPercentage), 200.0f / 3.0f, 1e-4f);
  EXPECT_NEAR(SetupAt<float>(140), 10.0f / 3.0f, 1e-5f);  // mean points
  EXPECT_EQ(SetupAt<int32_t>(kSetupRating), 3);           // 0.5 + 3.33, whole
  EXPECT_NEAR(SetupAt<float>(kSetupMeanAccuracy), (early + late) / 2.0f, 1e-4f);
}

// The same song under autoplay, over a manual clock that moves a frame at a
// time: the game program's overrides stand in place of the play frame, the
// judging, the pad read and the unlock query, the arrows drawn each frame
// are planned through the heads-up display's hook, and no key is pressed.
class AutoplayScenarioTest : public ScenarioTest {
 protected:
  AutoplayScenarioTest() {
    rex::RegisterLogCategory("core");
    ztr::internal::ResetInputState();
    ztr::internal::ResetAutoplayState();
    ztr::internal::SetThreadStarter([](std::function<void()>) {});  // presses are autoplay's alone
    rex::FunctionTable& t = env().functions();
    t.Override(image::Read(image::kUpdatePlayFrame), &ztr::InputFrameOverride);
    t.Override(image::Read(image::kJudgeHit), &ztr::HitJudgingOverride);
    t.Override(console::addr::kSysInputGetState, &ztr::AutoplayPadReadOverride);
    Record(image::kIsFireworkUnlocked, [this](rex::PPCContext& c) {
      if (uint32_t(c.lr) == image::Read(image::kJudgeUnlockReturn)) ++judging_unlock_queries;
      c.r[3] = 0;  // not unlocked yet
    });
    t.Override(image::Read(image::kIsFireworkUnlocked), &ztr::FireworkUnlockOverride);
    Record(image::kDrawHud, [this](rex::PPCContext& c) { drawn.push_back(uint32_t(c.r[3])); });
    hud_stack = Block(256);
    ztr::ApplyAspect(env().base());  // the memory base, known from the game's first frame on
    EXPECT_TRUE(rex::cvar::SetFlagByName("autoplay", "true"));
    ztr::AutoplayNoteUiScript("Ingame\\GetReady.lua");
  }
  ~AutoplayScenarioTest() override {
    rex::cvar::internal::ResetSource("autoplay");
    ztr::internal::ResetAutoplayState();
    ztr::internal::ResetInputState();
    ztr::internal::ResetWidescreenState();
  }
  void AfterControllers() override { clock.Advance(16'666'667); }
  // The interface frame's step, and the heads-up display: every arrow in
  // front of the camera reaches the hook.
  void AfterPlayUpdate() override {
    ztr::AutoplayUpdate(env().base(), music_running);
    drawn.clear();
    if (Holder()->arrowList != 0) gameplay::DrawHudList(ctx(), Holder()->arrowList);
    memory().Write<float>(hud_stack + gameplay::kHudClipOffset + 12, 1.0f);  // w: in front
    for (uint32_t arrow : drawn) {
      const uint64_t r1 = ctx().r[1], r31 = ctx().r[31];
      ctx().r[1] = hud_stack;
      ctx().r[31] = arrow;
      ztr::ZtrArrowScreenPosHook(ctx(), env().base());
      ctx().r[1] = r1;
      ctx().r[31] = r31;
    }
  }

  rex::ManualClock clock{1'000'000'000};
  rex::ScopedClock scoped{clock};
  std::vector<uint32_t> drawn;
  uint32_t hud_stack = 0;
  int judging_unlock_queries = 0;
};

TEST_F(AutoplayScenarioTest, EveryNoteIsHitAtItsDueTimeAndTheSongKeepsNothing) {
  rex::LogCapture log;
  Play({});
  const core::GameSetup* s = Setup();
  EXPECT_EQ(s->playState, uint32_t(kPlayFinished));
  EXPECT_EQ(uint32_t(s->hitCounts[0]), 3u);
  EXPECT_EQ(uint32_t(s->playCounters[0]), 0u) << "no miss";
  EXPECT_FLOAT_EQ(float(s->hitValueSums[0]), 3.0f) << "each judged in a window centred on its due time";
  // The hit offsets: every one exactly 0.
  EXPECT_EQ(ztr::HitCommand("ztvx.hit.summary"), "1");
  EXPECT_TRUE(log.Contains("[input] song summary over 3 hits: Timing  avg +0.0 ms   spread 0.0 ms   early 0   late 0"));
  EXPECT_FALSE(log.Contains("[input] hit "));

  // The song is marked: no score is kept, no firework unlocked.
  EXPECT_TRUE(ztr::AutoplayUsedInSong());
  EXPECT_EQ(ztr::AutoplayCommand("ztvx.autoplay.nosave", ""), "1");
  EXPECT_EQ(judging_unlock_queries, 0) << "judging's unlock query is answered without the game";
  EXPECT_EQ(int(s->hitSeen), 0);
  zt::testing::TempDir user;
  rex::filesystem::SetUserFolderOverride(user.path());
  int platform_writes = 0;
  Record(console::addr::kLiveSessionWriteStats, "LiveSessionWriteStats", [&](rex::PPCContext& c) {
    ++platform_writes;
    c.r[3] = 0;
  });
  env().functions().Override(console::addr::kLiveSessionWriteStats, &ztr::lb::LeaderboardWriteScoreOverride);
  rex::Call(ctx(), console::addr::kLiveSessionWriteStats, 1u, uint64_t(0xE000000000000001ull), 0u, 0u, 0u);
  rex::filesystem::SetUserFolderOverride(std::nullopt);
  EXPECT_EQ(platform_writes, 1);
  EXPECT_TRUE(log.Contains("[leaderboards] score not saved: Autoplay was used in this song"));
  EXPECT_FALSE(std::filesystem::exists(user.path() / "leaderboards.txt"));
}

}  // namespace
}  // namespace zt::guest::testing
