// The smoothed song clock over a fake music stream whose position update
// the test drives, on a manual clock at 60 updates a second.
#include "game/src/song_clock.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "game/guest/image_data.h"
#include "game/guest/sound/music_stream.h"
#include "game/src/settings.h"
#include "runtime/rex/clock.h"
#include "runtime/rex/cvar.h"
#include "runtime/rex/logging.h"
#include "tests/support/guest_env.h"

namespace ztr {
namespace {
namespace image = zt::guest::image;
using zt::guest::sound::MusicStream;

constexpr uint32_t kStream = 0x60000000;
constexpr uint32_t kPlayed = offsetof(MusicStream, samplesPlayed);
constexpr uint32_t kPosition = offsetof(MusicStream, position);
constexpr uint64_t kFrameNs = 16'666'667;

// What the audio library reports; the fake update writes it and notes what
// it found in the stream.
struct FakeAudio {
  uint32_t played = 0;
  uint32_t position = 0;
  uint32_t seen_played = 0;
  uint32_t seen_position = 0;
};
FakeAudio g_audio;

void FakeUpdatePosition(rex::PPCContext& ctx, uint8_t*) {
  const uint32_t stream = uint32_t(ctx.r[3]);
  g_audio.seen_played = ctx.memory->Read<uint32_t>(stream + kPlayed);
  g_audio.seen_position = ctx.memory->Read<uint32_t>(stream + kPosition);
  ctx.memory->Write<uint32_t>(stream + kPlayed, g_audio.played);
  ctx.memory->Write<uint32_t>(stream + kPosition, g_audio.position);
}

const char* const kFlags[] = {"smooth_song_clock", "audio_sync_compensation", "audio_offset_ms", "audio_maxqframes"};

class SongClockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rex::RegisterLogCategory("core");
    internal::ResetSongClockState();
    g_audio = FakeAudio{};
    ASSERT_TRUE(memory().Commit(kStream, 0x1000));
    MusicStream* s = memory().View<MusicStream>(kStream);
    s->voice = 0x40001000;
    s->loaded = 1;
    s->loopInfo[zt::guest::sound::kSampleRateWord] = 48000;
    const uint32_t entry = image::Read(image::kMusicStreamUpdatePositionEntry);
    env_.functions().Register(entry, &FakeUpdatePosition);
    env_.functions().Override(entry, &SongClockOverride);
  }
  void TearDown() override {
    for (const char* flag : kFlags) rex::cvar::internal::ResetSource(flag);
    internal::ResetSongClockState();
  }
  rex::Memory& memory() { return env_.memory(); }
  void Set(const char* flag, const char* value) { ASSERT_TRUE(rex::cvar::SetFlagByName(flag, value)) << flag; }

  // One frame: the clock moves on, the audio reports `played` (position the
  // same), the game's update runs.
  void Update(uint32_t played, uint64_t ns = kFrameNs) {
    clock_.Advance(ns);
    g_audio.played = played;
    g_audio.position = played;
    env_.ctx().r[3] = kStream;
    SongClockOverride(env_.ctx(), env_.base());
  }
  uint32_t Played() { return memory().Read<uint32_t>(kStream + kPlayed); }
  uint32_t Position() { return memory().Read<uint32_t>(kStream + kPosition); }

  zt::testing::GuestEnv env_;
  rex::ManualClock clock_{1'000'000'000};
  rex::ScopedClock scoped_{clock_};
};

TEST_F(SongClockTest, WithEverythingOffTheGameSeesTheRealPosition) {
  Set("smooth_song_clock", "false");
  Set("audio_sync_compensation", "false");
  Set("audio_offset_ms", "0");
  uint32_t real = 1000;
  for (int i = 0; i < 120; ++i) {
    real += (i % 3 == 0) ? 2048 : 0;  // uneven steps
    Update(real);
    ASSERT_EQ(Played(), real);
    ASSERT_EQ(Position(), real);
  }
}

TEST_F(SongClockTest, TheLagIsTheHostQueueAndTheOffset) {
  struct Case {
    const char* maxqframes;
    const char* offset_ms;
    uint32_t shift;
  };
  const Case cases[] = {
      {"0", "-20", 1088},  // 2048 queued samples less 960 for -20 ms
      {"-1", "0", 2048},  {"2", "0", 1024}, {"4", "0", 1024}, {"8", "0", 2048}, {"64", "0", 16384}, {"100", "0", 16384},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.maxqframes) + " frames, offset " + c.offset_ms);
    internal::ResetSongClockState();
    Set("audio_maxqframes", c.maxqframes);
    Set("audio_offset_ms", c.offset_ms);
    Update(480000);
    EXPECT_EQ(Played(), 480000u);
    EXPECT_EQ(Position(), 480000u - c.shift);

    // The settings' calibration reads the same queue.
    rex::LogCapture capture;
    SettingsCommand("ztvx.calibrate", "0", "0");
    const std::string queue = fmt::format("audio queue {:.1f} ms", c.shift == 1088 ? 2048 / 48.0 : c.shift / 48.0);
    EXPECT_TRUE(capture.Contains(queue)) << queue;
  }
}

TEST_F(SongClockTest, AStandingPositionIsCaughtUpByAtMostTheLag) {
  Set("smooth_song_clock", "false");
  Set("audio_maxqframes", "8");
  Set("audio_offset_ms", "0");
  uint32_t real = 48000;
  for (int i = 0; i < 120; ++i) Update(real += 800);
  EXPECT_EQ(Position(), real - 2048);
  // The music stops: the written position closes on the real one by at
  // most the lag and never passes it.
  uint32_t last = Position();
  for (int i = 0; i < 60; ++i) {
    Update(real);
    ASSERT_LE(Position(), real);
    ASSERT_GE(Position(), last);
    last = Position();
  }
  EXPECT_EQ(Position(), real);
  EXPECT_EQ(Played(), real);
  // Once it moves again the shift comes back at the music's pace.
  Update(real += 800);
  EXPECT_EQ(Position(), real - 800);
}

TEST_F(SongClockTest, AGoingBackRestartsAtOnceAndAJumpIsTakenOver) {
  Set("audio_offset_ms", "0");
  Set("audio_sync_compensation", "false");
  uint32_t real = 0;
  for (int i = 0; i < 300; ++i) Update(real += 800);
  Update(1000);  // the song starts again
  EXPECT_EQ(Played(), 1000u);
  real = 1000;
  for (int i = 0; i < 60; ++i) Update(real += 800);
  real += 24000 + 1000;  // half a second ahead
  Update(real);
  EXPECT_EQ(Played(), real);
  // Small unevenness is smoothed: a step of twice the frame is not followed
  // at once.
  Update(real += 1600);
  EXPECT_LT(Played(), real);
  EXPECT_GT(Played(), real - 800);
}

TEST_F(SongClockTest, TheTempoEstimateMovesHalfwayEveryTwoSecondsAndSnapsWithinThreePercent) {
  Set("audio_offset_ms", "0");
  Set("audio_sync_compensation", "false");
  constexpr uint64_t k20Ms = 20'000'000;  // 100 updates make exactly 2 s
  rex::LogCapture capture;
  uint32_t real = 48000;
  Update(real, k20Ms);
  for (int i = 0; i < 100; ++i) Update(real += 1440, k20Ms);  // 1.5 times the rate
  EXPECT_TRUE(capture.Contains("[songclock] tempo now 1.25x"));
  for (int i = 0; i < 100; ++i) Update(real += 1440, k20Ms);
  EXPECT_TRUE(capture.Contains("[songclock] tempo now 1.38x"));
  capture.Clear();
  for (int i = 0; i < 100; ++i) Update(real += 970, k20Ms);  // 1 % fast
  EXPECT_TRUE(capture.Contains("[songclock] tempo now 1.00x"));
  // The first start took the reset request; asking again sets it.
  EXPECT_FALSE(RequestSongClockReset());
  EXPECT_TRUE(RequestSongClockReset());
}

TEST_F(SongClockTest, ValuesTheGameChangedStayAndValuesOutsideThirtyTwoBitsAreNotWritten) {
  Set("audio_maxqframes", "8");
  Set("audio_offset_ms", "0");
  Update(100000);
  ASSERT_EQ(Position(), 100000u - 2048);
  Update(100800);
  EXPECT_EQ(g_audio.seen_position, 100000u);         // the real value was put back
  memory().Write<uint32_t>(kStream + kPosition, 7);  // the game's own change
  Update(101600);
  EXPECT_EQ(g_audio.seen_position, 7u);
  EXPECT_EQ(g_audio.seen_played, 100800u);

  // Near zero the moved-back position is 0.
  internal::ResetSongClockState();
  Update(1000);
  EXPECT_EQ(Position(), 0u);
  // Beyond 32 bits nothing is written.
  internal::ResetSongClockState();
  Set("audio_sync_compensation", "false");
  Set("audio_offset_ms", "-500");
  Update(0xFFFFFF00u);
  EXPECT_EQ(Position(), 0xFFFFFF00u);
  EXPECT_EQ(Played(), 0xFFFFFF00u);
}

TEST_F(SongClockTest, AStreamNotPlayingIsLeftAsTheGameComputedIt) {
  Set("audio_offset_ms", "0");
  memory().View<MusicStream>(kStream)->paused = 1;
  Update(100000);
  EXPECT_EQ(Position(), 100000u);
  memory().View<MusicStream>(kStream)->paused = 0;
  memory().View<MusicStream>(kStream)->loopInfo[zt::guest::sound::kSampleRateWord] = 0;
  Update(100800);
  EXPECT_EQ(Position(), 100800u);
}

}  // namespace
}  // namespace ztr
