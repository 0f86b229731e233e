// The host audio output: the fold-down, the frame queue, the null device on
// a test clock, the SDL2 device on SDL's dummy driver, and the WAV capture
// of exactly what the device was handed.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <random>
#include <thread>

#include "runtime/rex/audio/output.h"
#include "runtime/rex/clock.h"
#include "runtime/rex/present_limit.h"
#include "tests/support/test_support.h"

namespace rex::audio {
namespace {

std::vector<float> Planar(std::array<float, 6> channels) {
  std::vector<float> p(kMasterChannels * kFrameSamples);
  for (uint32_t c = 0; c < 6; ++c) std::fill_n(p.begin() + c * kFrameSamples, kFrameSamples, channels[c]);
  return p;
}

uint32_t U32(const std::string& s, size_t at) {
  uint32_t v;
  std::memcpy(&v, s.data() + at, 4);
  return v;
}
uint16_t U16(const std::string& s, size_t at) {
  uint16_t v;
  std::memcpy(&v, s.data() + at, 2);
  return v;
}

// Polls `done` without sleeping; fails after a generous time.
template <typename F>
bool Eventually(F done) {
  auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done()) {
    if (std::chrono::steady_clock::now() > limit) return false;
    std::this_thread::yield();
  }
  return true;
}

TEST(AudioFoldDownTest, FoldsSixChannelsToStereoWithTheGainAndTheClamp) {
  struct Case {
    std::array<float, 6> in;
    float gain, left, right;
  } cases[] = {
      {{0.5f, -0.25f, 0, 0, 0, 0}, 1.0f, 0.5f, -0.25f},
      {{0, 0, 0.5f, 0, 0, 0}, 1.0f, 0.7071f * 0.5f, 0.7071f * 0.5f},
      {{0, 0, 0, 0.9f, 0, 0}, 1.0f, 0.0f, 0.0f},  // LFE is left out
      {{0.1f, 0.2f, 0, 0, 0.4f, -0.4f}, 1.0f, 0.1f + 0.7071f * 0.4f, 0.2f + 0.7071f * -0.4f},
      {{0.5f, 0.5f, 0, 0, 0, 0}, 0.5f, 0.25f, 0.25f},
      {{0.9f, -0.9f, 0, 0, 0.9f, -0.9f}, 1.0f, 1.0f, -1.0f},
  };
  for (const Case& c : cases) {
    StereoFrame out;
    FoldDown(Planar(c.in).data(), c.gain, out);
    EXPECT_FLOAT_EQ(out[0], c.left);
    EXPECT_FLOAT_EQ(out[1], c.right);
    EXPECT_EQ(out[510], out[0]);
  }
}

TEST(AudioOutputTest, TheCaptureIsWhatTheDeviceWasHandedUnderrunsIncluded) {
  zt::testing::TempDir dir;
  OutputOptions options;
  options.manual = true;
  options.queue_frames = 4;
  options.capture = dir / "out.wav";
  Output output(options);
  output.Start();
  output.PullFrame();  // nothing queued: silence
  ASSERT_TRUE(output.SubmitPlanar(Planar({0.5f, -0.5f, 0, 0, 0, 0}).data()));
  StereoFrame handed;
  output.PullFrame(&handed);
  EXPECT_EQ(handed[0], 0.5f);
  EXPECT_EQ(output.underruns(), 1u);
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(output.SubmitPlanar(Planar({0.25f, 0, 0, 0, 0, 0}).data()));
  EXPECT_TRUE(output.full());
  EXPECT_FALSE(output.SubmitPlanar(Planar({0, 0, 0, 0, 0, 0}).data()));
  output.PullFrame();
  output.Stop();

  std::string wav = zt::testing::ReadFile(dir / "out.wav");
  ASSERT_EQ(wav.size(), 46u + 3 * sizeof(StereoFrame));
  EXPECT_EQ(wav.substr(0, 4), "RIFF");
  EXPECT_EQ(U32(wav, 4), wav.size() - 8);
  EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
  EXPECT_EQ(U16(wav, 20), 3);  // float
  EXPECT_EQ(U16(wav, 22), 2);
  EXPECT_EQ(U32(wav, 24), 48000u);
  EXPECT_EQ(U16(wav, 34), 32);
  EXPECT_EQ(wav.substr(38, 4), "data");
  EXPECT_EQ(U32(wav, 42), 3 * sizeof(StereoFrame));
  auto sample = [&](size_t frame, size_t i) {
    float v;
    std::memcpy(&v, wav.data() + 46 + frame * sizeof(StereoFrame) + 4 * i, 4);
    return v;
  };
  EXPECT_EQ(sample(0, 0), 0.0f);
  EXPECT_EQ(sample(1, 0), 0.5f);
  EXPECT_EQ(sample(1, 1), -0.5f);
  EXPECT_EQ(sample(2, 0), 0.25f);
}

TEST(AudioOutputTest, TheNullDeviceTakesOneFrameEachFrameTimeOfItsClock) {
  ManualClock clock(1'000'000);
  OutputOptions options;
  options.queue_frames = 4;
  options.device = "null";
  options.clock = &clock;
  Output output(options);
  output.Start();
  EXPECT_STREQ(output.device_name(), "null");
  ASSERT_TRUE(Eventually([&] { return output.frames_played() == 1; }));  // frame 0 is due at once
  // Frame n is due n * 256 / 48000 s after the start.
  clock.Advance(10 * 256 * 1'000'000'000ull / 48000);
  ASSERT_TRUE(Eventually([&] { return output.frames_played() == 11; }));
  EXPECT_EQ(output.underruns(), 11u);
  output.Stop();
  EXPECT_EQ(output.frames_played(), 11u);
}

// Under the frame step clock the null device plays, at each present, the
// frames the stepped time calls for, each one the producer rendered, and
// leaves the queue full: a producer that renders each frame after a random
// wait (a loaded machine) changes nothing of what has been played and
// rendered at a present.
TEST(AudioOutputTest, UnderTheFrameStepClockEachPresentPlaysTheFramesItsTimeCallsForAndNoSilence) {
  constexpr uint64_t kStepNs = 16'666'667;
  constexpr uint64_t kStartNs = 1'000'000'000'000;
  ManualClock clock(kStartNs);
  SetPresentClock(&clock, kStepNs);
  OutputOptions options;
  options.queue_frames = 8;
  options.device = "null";
  options.clock = &clock;
  Output output(options);
  std::atomic<bool> stop{false};
  std::atomic<uint64_t> rendered{0};
  std::thread producer([&] {
    std::minstd_rand random(7);
    const std::vector<float> planar = Planar({0.1f, 0.1f, 0, 0, 0, 0});
    while (!stop.load()) {
      if (output.full()) {
        output.WaitForRoom();
        continue;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(random() % 3000));
      ++rendered;  // counted first: the device sees the queue full only after it
      output.SubmitPlanar(planar.data());
    }
  });
  output.Start();
  EXPECT_STREQ(output.device_name(), "null");
  // 48000 / 256 frames a second, counted from the clock's zero.
  auto frame_at = [](uint64_t ns) { return ns * 3 / 16'000'000ull; };
  for (int present = 1; present <= 40; ++present) {
    EndFramePresent();
    const uint64_t played = frame_at(kStartNs + present * kStepNs) - frame_at(kStartNs);
    ASSERT_EQ(output.frames_played(), played) << "present " << present;
    ASSERT_EQ(rendered.load(), played + 8) << "present " << present;
    ASSERT_TRUE(output.full());
  }
  EXPECT_EQ(output.underruns(), 0u);
  stop.store(true);
  // Stopping ends the producer's wait for room, now or later: a wake alone
  // is lost when it comes between the producer's look at `stop` and its wait.
  output.Stop();
  producer.join();
  SetPresentClock(nullptr, 0);
}

TEST(AudioOutputTest, TheSdlDeviceOnTheDummyDriverTakesFramesFromTheQueue) {
  zt::testing::ScopedEnv driver("SDL_AUDIODRIVER", "dummy");
  OutputOptions options;
  options.queue_frames = 4;
  Output output(options);
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(output.SubmitPlanar(Planar({0.1f, 0.1f, 0, 0, 0, 0}).data()));
  output.Start();
  EXPECT_STREQ(output.device_name(), "sdl");
  ASSERT_TRUE(Eventually([&] { return output.queued() == 0; }));
  ASSERT_TRUE(Eventually([&] { return output.underruns() > 0; }));
  output.Stop();
  EXPECT_GE(output.frames_played(), 5u);
}

TEST(AudioOutputTest, WaitForRoomReturnsOnceTheDeviceTookAFrame) {
  OutputOptions options;
  options.manual = true;
  options.queue_frames = 4;
  Output output(options);
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(output.SubmitPlanar(Planar({0, 0, 0, 0, 0, 0}).data()));
  std::thread device([&] {
    StereoFrame f;
    output.TakeFrame(f);
  });
  output.WaitForRoom();
  EXPECT_FALSE(output.full());
  device.join();
}

}  // namespace
}  // namespace rex::audio
