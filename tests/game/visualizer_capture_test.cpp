/*
 * Drives the path that carries music to the game's visualizer, from the guest call that asks for
 * it to the callback that receives it. A fake loopback feed acts as the sound device: a request
 * starts the capture, pushed packets fill a queue in the background, and a frame tick hands queued
 * values to the callback in chunks of 512. A delivery test therefore listens first, then feeds,
 * then ticks, polling where the capture needs time. Recorded chunks and call counts sit in globals
 * that SetUp clears.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstddef>
#include <thread>
#include <vector>

#include "console/exports.h"
#include "game/guest/core/game.h"
#include "game/guest/core/game_setup.h"
#include "game/guest/image_data.h"
#include "game/guest/sound/sound_services.h"
#include "game/src/guest_overrides.h"
#include "game/src/visualizer.h"
#include "runtime/rex/audio/loopback.h"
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
namespace addr = zt::console::addr;
namespace audio = rex::audio;

constexpr uint32_t kForeignCallback = 0x82001230;
constexpr uint32_t kInterval = offsetof(core::GameSetup, rampInterval);
constexpr uint32_t kLevel = offsetof(core::GameSetup, rampStart);

std::vector<std::vector<float>> g_chunks;  // what the game's callback was handed
int g_platform_calls = 0;
int g_frame_ticks = 0;

// r3 holds the guest address of 512 floats. They are copied during the call, so a test can look at
// them after the tick has returned.
void RecordingCallback(rex::PPCContext& ctx, uint8_t*) {
  std::vector<float> chunk(512);
  for (uint32_t i = 0; i < 512; ++i) chunk[i] = ctx.memory->Read<float>(uint32_t(ctx.r[3]) + 4 * i);
  g_chunks.push_back(std::move(chunk));
}
void ForeignCallback(rex::PPCContext&, uint8_t*) { ADD_FAILURE() << "a foreign callback was fed"; }
// Stays at zero while the override answers the request itself instead of passing it on.
void PlatformMusicOutput(rex::PPCContext&, uint8_t*) { ++g_platform_calls; }
void GameFrameTick(rex::PPCContext&, uint8_t*) { ++g_frame_ticks; }
void GameStartMode(rex::PPCContext&, uint8_t*) {}

// Polls every 10 ms for about five seconds, then asks one last time. The sleep uses real time, so
// it also works while a test holds the runtime's clock still.
template <typename F>
bool WaitFor(F&& done) {
  for (int i = 0; i < 500; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return done();
}

class VisualizerCaptureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rex::RegisterLogCategory("core");
    feed_ = std::make_shared<audio::FakeLoopbackFeed>();
    audio::SetLoopbackFactory([feed = feed_] { return std::make_unique<audio::FakeLoopback>(feed); });
    internal::ResetVisualizer();
    g_chunks.clear();
    g_platform_calls = 0;
    g_frame_ticks = 0;
    env_.CommitImage(0x00320000);
    // The game's functions are registered before the overrides go in. One Tick then does both
    // jobs: it counts in g_frame_ticks and delivers the queued chunks.
    env_.functions().Register(image::Read(image::kMusicOutputCallback), &RecordingCallback);
    env_.functions().Register(kForeignCallback, &ForeignCallback);
    env_.functions().Register(addr::kSysSetMusicPlayerOutput, &PlatformMusicOutput);
    env_.functions().Register(image::Read(image::kFrameTick), &GameFrameTick);
    env_.functions().Register(image::Read(image::kStartMode), &GameStartMode);
    InstallGuestOverrides(env_.functions());
    setup_ = image::Read(image::kGameSetup);
  }
  void TearDown() override {
    internal::ResetVisualizer();
    audio::SetLoopbackFactory(nullptr);
    // SetUp does not set these flags, so a value changed by one test would otherwise carry over
    // into the next.
    rex::cvar::SetFlagByName("visualizer_capture", "true");
    rex::cvar::SetFlagByName("visualizer_include_game", "false");
    rex::cvar::SetFlagByName("visualizer_sensitivity", "1");
  }
  const rex::Memory& m() { return env_.memory(); }

  uint32_t Request(uint32_t callback, bool on) {
    return rex::Call<uint32_t>(env_.ctx(), addr::kSysSetMusicPlayerOutput, callback, 0u, uint32_t(on), 0u);
  }
  // The request may return before the capture is running, hence the wait for a status other than
  // off.
  void StartListening(uint32_t callback = image::Read(image::kMusicOutputCallback)) {
    ASSERT_EQ(Request(callback, true), 0u);
    ASSERT_TRUE(WaitFor([&] { return VisualizerCaptureStatus() != audio::kLoopbackOff; }));
  }
  // Counts single values, not stereo frames: 512 values are 256 frames. The wait is relative to
  // the queue's size before the push, so nothing may drain the queue until Feed returns.
  void Feed(const std::vector<float>& samples) {
    const size_t before = internal::VisualizerQueuedValues();
    feed_->PushFloats(samples);
    ASSERT_TRUE(WaitFor([&] { return internal::VisualizerQueuedValues() >= before + samples.size(); }));
  }
  void Tick() { rex::Call(env_.ctx(), image::Read(image::kFrameTick)); }
  void StartMode(uint32_t mode) { rex::Call(env_.ctx(), image::Read(image::kStartMode), 0x821C1420u, mode); }

  std::shared_ptr<audio::FakeLoopbackFeed> feed_;
  zt::testing::GuestEnv env_;
  uint32_t setup_ = 0;
};

// With the flag off the request still gets the answer 0, but no capture starts and the platform's
// function is not called either. The game's own frame tick must run all the same.
TEST_F(VisualizerCaptureTest, CaptureOffAnswersAndFeedsNothing) {
  ASSERT_TRUE(rex::cvar::SetFlagByName("visualizer_capture", "false"));
  EXPECT_EQ(Request(image::Read(image::kMusicOutputCallback), true), 0u);
  Tick();
  EXPECT_EQ(feed_->starts(), 0);
  EXPECT_TRUE(g_chunks.empty());
  EXPECT_EQ(g_platform_calls, 0);
  EXPECT_EQ(g_frame_ticks, 1);
}

TEST_F(VisualizerCaptureTest, ARequestForOffStopsTheCapture) {
  StartListening();
  EXPECT_EQ(VisualizerCaptureStatus(), audio::kLoopbackWithoutGame);
  rex::LogCapture capture;
  EXPECT_EQ(Request(image::Read(image::kMusicOutputCallback), false), 0u);
  // Checked without a wait: the capture has to be stopped by the time the request returns.
  EXPECT_EQ(feed_->stops(), 1);
  EXPECT_TRUE(capture.Contains("[visualizer] stopped listening (0 chunks given to the game)"));
  EXPECT_EQ(VisualizerCaptureStatus(), audio::kLoopbackOff);
  EXPECT_EQ(g_platform_calls, 0);
}

TEST_F(VisualizerCaptureTest, AForeignCallbackIsWarnedAboutAndNeverFed) {
  rex::LogCapture capture;
  StartListening(kForeignCallback);
  EXPECT_TRUE(capture.Contains("[visualizer] unexpected callback 82001230; not feeding it"));
  // Two full chunks are queued, so the tick has something to deliver and the empty g_chunks comes
  // from the refused callback, not from a lack of samples.
  Feed(std::vector<float>(1024, 0.5f));
  Tick();
  EXPECT_TRUE(g_chunks.empty());
}

// 300 values are less than a chunk and stay queued. 600 give one chunk and leave 88. With 14 more
// chunks' worth the next tick stops at twelve, making 13 in all, and the tick after that delivers
// the remaining two.
TEST_F(VisualizerCaptureTest, ChunksOf512ValuesAtMostTwelveAFrame) {
  StartListening();
  Feed(std::vector<float>(300, 0.1f));
  Tick();
  EXPECT_TRUE(g_chunks.empty());
  Feed(std::vector<float>(300, 0.1f));
  Tick();
  ASSERT_EQ(g_chunks.size(), 1u);
  EXPECT_EQ(internal::VisualizerQueuedValues(), 88u);
  Feed(std::vector<float>(512 * 14, 0.1f));
  Tick();
  EXPECT_EQ(g_chunks.size(), 13u);
  Tick();
  EXPECT_EQ(g_chunks.size(), 15u);
  EXPECT_EQ(g_frame_ticks, 4);
}

TEST_F(VisualizerCaptureTest, LeavingTheModeStopsAndTheLaunchValuesComeBack) {
  m().Write<float>(setup_ + kInterval, 2.0f);
  m().Write<float>(setup_ + kLevel, 10.0f);
  // Sensitivity 4 picks the row with divisor 2.5 and multiplier 0.55: the interval 2.0 becomes 0.8
  // and the level 10 becomes 5.5. Applying it again to its own result would give an interval of
  // 0.32.
  ASSERT_TRUE(rex::cvar::SetFlagByName("visualizer_sensitivity", "4"));
  StartListening();
  rex::LogCapture capture;
  Tick();
  EXPECT_TRUE(capture.Contains("[visualizer] launcher interval 2.000, level 10.000"));
  EXPECT_FLOAT_EQ(m().Read<float>(setup_ + kInterval), 0.8f);
  EXPECT_FLOAT_EQ(m().Read<float>(setup_ + kLevel), 5.5f);
  Tick();  // every frame from the saved values, not compounded
  EXPECT_FLOAT_EQ(m().Read<float>(setup_ + kInterval), 0.8f);
  // Starting mode 2 leaves the capture running, while mode 1 ends it. The saved values are back in
  // the setup after the following tick.
  StartMode(2);
  EXPECT_EQ(feed_->stops(), 0);
  StartMode(1);
  EXPECT_EQ(feed_->stops(), 1);
  Tick();
  EXPECT_FLOAT_EQ(m().Read<float>(setup_ + kInterval), 2.0f);
  EXPECT_FLOAT_EQ(m().Read<float>(setup_ + kLevel), 10.0f);

  // Out of range: left as the game has them.
  m().Write<float>(setup_ + kInterval, 100.0f);
  m().Write<float>(setup_ + kLevel, 1'000'000.0f);
  StartListening();
  Tick();
  EXPECT_FLOAT_EQ(m().Read<float>(setup_ + kInterval), 100.0f);
  EXPECT_FLOAT_EQ(m().Read<float>(setup_ + kLevel), 1'000'000.0f);
}

// The upper bound belongs to the lower row: 0.75 still gets the first row and 1.5 still the
// neutral one. The values are compared exactly because they come straight from a table of
// constants.
TEST_F(VisualizerCaptureTest, SensitivityRows) {
  struct Case {
    double s;
    VisualizerSensitivityRow row;
  };
  const Case cases[] = {{0, {0.5f, 1.5f, 0.35f}},   {0.75, {0.5f, 1.5f, 0.35f}}, {0.76, {1, 1, 1}},
                        {1.5, {1, 1, 1}},           {2, {1.6f, 0.75f, 1.6f}},    {3, {1.6f, 0.75f, 1.6f}},
                        {3.5, {2.5f, 0.55f, 2.2f}}, {100, {2.5f, 0.55f, 2.2f}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.s);
    VisualizerSensitivityRow r = SensitivityRow(c.s);
    EXPECT_EQ(r.interval_divisor, c.row.interval_divisor);
    EXPECT_EQ(r.level_multiplier, c.row.level_multiplier);
    EXPECT_EQ(r.beat_exponent, c.row.beat_exponent);
  }
}

// A steady 0.1 is raised eightfold to 0.8. For 0.02 that would take a gain of 40, but it stops at
// 16 and gives 0.32. The very quiet 0.01 passes unchanged, and 4.0 comes out at 1.0. The level
// object carries its envelope from chunk to chunk, so each case starts with a new one.
TEST_F(VisualizerCaptureTest, TheLevelRuleEvensOutTheMusic) {
  struct Case {
    float amplitude;
    float out;  // each value of a steady chunk, p = 1
  };
  for (const Case& c : {Case{0.1f, 0.8f}, Case{0.01f, 0.01f}, Case{0.02f, 0.32f}, Case{4.0f, 1.0f}, Case{0.0f, 0.0f}}) {
    SCOPED_TRACE(c.amplitude);
    VisualizerLevel level;
    std::vector<float> chunk(512, c.amplitude);
    ApplyLevelRule(level, 1.0f, chunk.data());
    EXPECT_FLOAT_EQ(chunk[0], c.out);
    EXPECT_FLOAT_EQ(chunk[511], c.out);
  }
  // Silence after music: the envelope decays, zeros stay zeros whatever p.
  VisualizerLevel level;
  std::vector<float> music(512, 0.5f);
  ApplyLevelRule(level, 2.2f, music.data());
  for (int i = 0; i < 50; ++i) {
    std::vector<float> quiet(512, 0.0f);
    ApplyLevelRule(level, 2.2f, quiet.data());
    EXPECT_EQ(quiet, std::vector<float>(512, 0.0f));
  }
  // Fifty silent chunks lower the envelope by less than a tenth, so a short pause does not make
  // the next notes jump in volume.
  EXPECT_LT(level.envelope, 0.5f);
  EXPECT_GT(level.envelope, 0.45f);
  // A beat louder than the average is stretched for p above 1.
  std::vector<float> beat(512, 0.5f);
  ApplyLevelRule(level, 2.2f, beat.data());
  // 0.8 / 0.5 = 1.6 is the gain that would just bring this chunk to 0.8; the exponent 2.2 has to
  // push it higher.
  EXPECT_GT(level.last_gain, 0.8f / 0.5f);
}

TEST_F(VisualizerCaptureTest, AMono24BitDeviceGivesBothChannelsTheSameSample) {
  // One channel at 24 bits, set before listening starts so that the capture opens with this
  // format. Feed pushes floats, so the packet is built by hand.
  feed_->SetStart(audio::kLoopbackWithoutGame, {48000, 1, 24, false});
  StartListening();
  audio::FakeLoopbackFeed::Packet p;
  p.frames = 256;
  for (int i = 0; i < 256; ++i) {
    const int32_t v = (i % 2 ? -1 : 1) * (1 << 20);  // 0.125 of full scale
    // Three bytes per sample, lowest first, with the sign in the last one. The 256 mono samples
    // become 512 queued values, exactly one chunk.
    p.bytes.push_back(uint8_t(v));
    p.bytes.push_back(uint8_t(v >> 8));
    p.bytes.push_back(uint8_t(v >> 16));
  }
  feed_->Push(std::move(p));
  ASSERT_TRUE(WaitFor([] { return internal::VisualizerQueuedValues() >= 512; }));
  Tick();
  ASSERT_EQ(g_chunks.size(), 1u);
  for (int i = 0; i < 256; ++i) {
    EXPECT_EQ(g_chunks[0][2 * i], g_chunks[0][2 * i + 1]);
    EXPECT_FLOAT_EQ(g_chunks[0][2 * i], (i % 2 ? -1 : 1) * 0.8f);  // raised to the envelope's 0.8
  }
}

TEST_F(VisualizerCaptureTest, TheStatisticsLineAtMostEveryTenSeconds) {
  // The clock is replaced before listening starts, so time for the statistics moves only through
  // the explicit advances below.
  rex::ManualClock clock(1'000'000'000);
  rex::ScopedClock scoped(clock);
  StartListening();
  auto count = [](const rex::LogCapture& c) {
    int n = 0;
    for (const rex::LoggedLine& l : c.lines())
      n += l.message.find("chunks of music given to the game so far") != std::string::npos;
    return n;
  };
  rex::LogCapture capture;
  Feed(std::vector<float>(512, 0.25f));
  Tick();
  EXPECT_EQ(count(capture), 1);
  // The gain is 0.8 / 0.25 = 3.2.
  EXPECT_TRUE(capture.Contains(
      "[visualizer] 1 chunks of music given to the game so far; loudest sample 0.25, gain 3.20 (sensitivity 1.00)"));
  clock.AdvanceMilliseconds(5000);
  Tick();
  EXPECT_EQ(count(capture), 1);
  // Now 10,001 ms after the first line. The new line reports a loudest sample of 0.00, since the
  // peak starts afresh after a line and nothing was fed in between.
  clock.AdvanceMilliseconds(5001);
  Tick();
  EXPECT_EQ(count(capture), 2);
  EXPECT_TRUE(capture.Contains("loudest sample 0.00"));
}

TEST_F(VisualizerCaptureTest, AStackWithoutRoomSkipsTheDelivery) {
  StartListening();
  Feed(std::vector<float>(512, 0.25f));
  rex::PPCContext& ctx = env_.ctx();
  const uint64_t r1 = ctx.r[1];
  // r1 is the guest's stack pointer; this leaves it 4 KB above the stack's lower end. Delivery is
  // put off, not dropped: the 512 values stay queued, the warning appears once for two ticks, and
  // the game's tick still runs.
  ctx.r[1] = ctx.stack_low + 0x1000;
  rex::LogCapture capture;
  Tick();
  Tick();
  ctx.r[1] = r1;
  EXPECT_TRUE(g_chunks.empty());
  EXPECT_EQ(internal::VisualizerQueuedValues(), 512u);
  int lines = 0;
  for (const rex::LoggedLine& l : capture.lines())
    lines += l.message.find("no room on the game's stack") != std::string::npos;
  EXPECT_EQ(lines, 1);
  EXPECT_EQ(g_frame_ticks, 2);
}

TEST_F(VisualizerCaptureTest, AKnownToneChangesTheGamesSpectrum) {
  image::LayDefaults(m());
  // Puts the game's own sound code behind the callback address in place of the recording function,
  // so the result is read from the spectrum record and not from g_chunks.
  zt::guest::sound::RegisterSoundServices(env_.functions());
  const uint32_t game = image::Read(image::kGame);
  ASSERT_TRUE(env_.memory().Commit(0x40000000, 0x1000));
  core::SpectrumRecord* spectrum = &m().View<core::Game>(game)->spectrum;
  // With the index at 1 the new spectrum is expected in buffer 0, which is the one searched below.
  spectrum->index = 1;
  spectrum->buffers[0] = 0x40000000;
  spectrum->buffers[1] = 0x40000800;
  StartListening();
  // A quiet tone on the left channel in bin 8 of the 256-point frame.
  std::vector<float> tone(512, 0.0f);
  // Even positions are the left channel. Eight whole cycles fit into 256 frames, so the energy
  // gathers in bin 8.
  for (int i = 0; i < 256; ++i) tone[2 * i] = 0.05f * std::sin(2.0 * 3.14159265358979 * 8 * i / 256);
  Feed(tone);
  Tick();
  EXPECT_EQ(spectrum->spectrumReady, 1);
  EXPECT_GT(float(spectrum->energies[0]), 0.1f);  // raised to the envelope's level first
  float strongest = 0;
  uint32_t band = 0;
  for (uint32_t i = 0; i < 128; ++i) {
    const float v = m().Read<float>(0x40000000 + 4 * i);
    if (v > strongest) strongest = v, band = i;
  }
  EXPECT_GT(strongest, 0.0f);
  EXPECT_EQ(band, 8u);
}

TEST_F(VisualizerCaptureTest, TheProgramEndsWithACaptureStillRunning) {
  const std::string style = GTEST_FLAG_GET(death_test_style);
  // The threadsafe style runs the statement in a newly started process instead of a bare fork,
  // which matters with a capture thread about. std::exit skips TearDown but destroys static
  // objects, so the exit code 0 shows that this works while the capture is still running.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        StartListening();
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
  GTEST_FLAG_SET(death_test_style, style);
}

}  // namespace
}  // namespace ztr
