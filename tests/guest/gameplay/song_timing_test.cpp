// The song clocks on the stream and on the performance counter, the frame
// step, the pause fade, the loop-point test and the pitch ramp.
#include <string>
#include <vector>

#include "console/exports.h"
#include "game/guest/gameplay/music_loop.h"
#include "game/guest/gameplay/song_timing.h"
#include "runtime/rex/ppc/call.h"
#include "tests/guest/gameplay/play_fixture.h"

namespace zt::guest::testing {
namespace {

using namespace gameplay;

class SongTimingTest : public PlayTest {
 protected:
  SongTimingTest() {
    Record(console::addr::kSysGetTickCount, "counter",
           [this](rex::PPCContext& c) { memory().Write<uint64_t>(uint32_t(c.r[3]), counter); });
    Record(console::addr::kSysQueryPerformanceFrequency, "frequency",
           [this](rex::PPCContext& c) { memory().Write<uint64_t>(uint32_t(c.r[3]), 1000); });
    Record(image::kSongPositionSecondsEntry, [this](rex::PPCContext& c) { c.f[1] = position; });
    Record(image::kSongTimeSecondsEntry, [this](rex::PPCContext& c) { c.f[1] = time; });
    Record(image::kMusicStreamUpdatePositionEntry);
    memory().Write<float>(image::Read(image::kRefreshRate), 50.0f);
  }
  float Tick() { return rex::Call<float>(ctx(), image::Read(image::kUpdateSongTiming), game()); }
  core::Game* G() { return memory().View<core::Game>(game()); }
  float Fade() { return G()->pauseFade; }
  float PlayClock() { return G()->playClock; }

  uint64_t counter = 0;
  float position = 0, time = 0;
};

TEST_F(SongTimingTest, FrontEndClocksRunOnTheCounterAndTheFirstCallSetsTheFrameStep) {
  Setup()->mode = core::kModeFrontEnd;
  counter = 1000;
  Tick();
  EXPECT_EQ(F(image::kFrameSeconds.address), 1.0f / 50.0f);
  memory().Write<float>(image::kFrameSeconds.address, 0.1f);  // the game program's value
  counter = 1250;
  EXPECT_EQ(Tick(), 0.25f);
  EXPECT_EQ(G()->songPosition, 1.25f);
  EXPECT_EQ(G()->songTime, 1.25f);
  EXPECT_EQ(F(image::kFrameSeconds.address), 0.1f);  // set once only
  // The fade rises by frame step / fade time and stops at one.
  EXPECT_FLOAT_EQ(Fade(), 0.02f / 0.5f + 0.1f / 0.5f);
  for (int i = 0; i < 10; ++i) Tick();
  EXPECT_EQ(Fade(), 1.0f);
}

TEST_F(SongTimingTest, PlayTakesTheStreamsClocksAndThePauseWordsHoldThem) {
  Setup()->mode = core::kModePlay;
  Setup()->playState = 1;
  counter = 0;
  position = 3.0f;
  time = 3.0f;
  Tick();
  counter = 500;
  position = 3.5f;
  time = 3.5f;
  EXPECT_EQ(Tick(), 0.5f);
  EXPECT_EQ(G()->songPosition, 3.5f);
  EXPECT_EQ(PlayClock(), 0.5f);

  // Frozen: nothing moves, the counter is followed, the fade stands.
  Setup()->pauseState = 2;
  const float fade = Fade();
  counter = 5000;
  time = 9.0f;
  EXPECT_EQ(Tick(), 0.0f);
  EXPECT_EQ(G()->songTime, 3.5f);
  EXPECT_EQ(G()->lastCounter, 5000u);
  EXPECT_EQ(Fade(), fade);

  // Paused by the script: the play clock stands, the fade falls.
  Setup()->pauseState = 1;
  counter = 6000;
  time = 3.5f;
  Tick();
  EXPECT_EQ(PlayClock(), 0.5f);
  EXPECT_LT(Fade(), fade);

  // A song time going back is a step of 0, reported.
  Setup()->pauseState = 0;
  Record(image::kGameDebugPrint);
  time = 3.0f;
  EXPECT_EQ(Tick(), 0.0f);
  EXPECT_EQ(log.count("game debug print"), 1u);
}

TEST_F(SongTimingTest, TheCountInUpdatesTheStreamButNotTheClocks) {
  Setup()->mode = core::kModePlay;
  Setup()->playState = 0;
  G()->songPosition = -2.0f;
  G()->songTime = -2.0f;
  time = 5.0f;
  EXPECT_EQ(Tick(), 0.0f);
  EXPECT_EQ(G()->songTime, -2.0f);
  EXPECT_EQ(log.count("MusicStreamUpdatePosition"), 1u);
  // Finished: back on the counter.
  Setup()->playState = 3;
  counter = 2000;
  Tick();
  EXPECT_EQ(G()->songTime, 0.0f);
  EXPECT_EQ(log.count("MusicStreamUpdatePosition"), 1u);
}

TEST_F(SongTimingTest, LoopPointAndTimeSinceLoopStart) {
  SetLoop(96000, 480000, 48000);  // start 2 s, length 8 s: the point is 6 s
  EXPECT_EQ(TimeSinceLoopStart(ctx(), game(), 5.0f), 3.0f);
  EXPECT_EQ(IsPastLoopPoint(ctx(), game()), 0u);  // the loop flag is clear
  memory().Write<uint8_t>(setup() + kSetupMusicEffectOn, 1);
  G()->songTime = 5.99f;
  EXPECT_EQ(IsPastLoopPoint(ctx(), game()), 0u);
  G()->songTime = 6.0f;
  G()->songPosition = 7.0f;
  EXPECT_EQ(IsPastLoopPoint(ctx(), game()), 1u);
  memory().Write<int32_t>(setup() + kSetupLoopCount, 2);
  memory().Write<int32_t>(setup() + kSetupLoopPass, 2);
  EXPECT_EQ(IsPastLoopPoint(ctx(), game()), 0u);  // the last pass past half the loop
  G()->songPosition = 5.0f;
  EXPECT_EQ(IsPastLoopPoint(ctx(), game()), 1u);
  memory().Write<uint8_t>(stream + kStreamLoaded, 0);
  EXPECT_EQ(TimeSinceLoopStart(ctx(), game(), 5.0f), 0.0f);
}

TEST_F(SongTimingTest, ThePitchRampStepsOncePerFrameUpToItsHighest) {
  Record(image::kQueueUiEventEntry);
  std::vector<float> pitches;
  Record(image::kMusicStreamSetPitchEntry, [&](rex::PPCContext& c) { pitches.push_back(float(c.f[1])); });
  Record(image::kMusicStreamSetEffectParameterEntry);
  memory().Write<uint8_t>(setup() + kSetupMusicEffectOn, 1);
  memory().Write<float>(setup() + kSetupPitch, 0.0f);
  memory().Write<float>(setup() + kSetupPitchStep, 0.25f);
  memory().Write<float>(setup() + kSetupHighestPitch, 0.5f);
  memory().Write<float>(setup() + kSetupRampInterval, 1.0f);
  memory().Write<float>(setup() + kSetupRampStart, 0.0f);
  UpdatePitchRamp(ctx(), game(), 3.0f);  // three intervals: one step
  EXPECT_EQ(pitches, std::vector<float>{0.25f});
  EXPECT_EQ(F(setup() + kSetupRampAccumulator), 2.0f);
  EXPECT_EQ(log.count("QueueUiEvent"), 1u);  // 120 x 2^0.25 is another tempo
  UpdatePitchRamp(ctx(), game(), 0.0f);
  UpdatePitchRamp(ctx(), game(), 0.0f);
  EXPECT_EQ(pitches, (std::vector<float>{0.25f, 0.5f}));
  EXPECT_EQ(F(setup() + kSetupPitch), 0.5f);  // the third step stops at the highest
  EXPECT_EQ(pitches.size(), 2u);
}

TEST_F(SongTimingTest, ResumeOnlyUndoesTheScriptsPause) {
  Record(image::kMusicStreamPauseEntry);
  Record(image::kMusicStreamResumeEntry);
  Setup()->playState = 1;
  Setup()->pauseState = 2;
  ResumeMusicForScript(ctx(), game(), 0);
  EXPECT_EQ(Setup()->pauseState, 2u);
  PauseMusicAndSetState(ctx(), game(), 1);
  EXPECT_EQ(Setup()->pauseState, 1u);
  ResumeMusicForScript(ctx(), game(), 0);
  EXPECT_EQ(Setup()->pauseState, 0u);
  EXPECT_EQ(log.calls(), (std::vector<std::string>{"MusicStreamPause", "MusicStreamResume"}));
}

}  // namespace
}  // namespace zt::guest::testing
