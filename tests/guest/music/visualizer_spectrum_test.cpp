// The visualizer fed by the PC's sound into the game's own spectrum
// analysis: a tone from the capture source (the fake loopback), delivered at
// the frame tick to the game's music output callback, shows in the Game
// object's spectrum at its band and in its energy.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <numbers>
#include <thread>
#include <vector>

#include "console/exports.h"
#include "game/guest/core/game.h"
#include "game/guest/image_data.h"
#include "game/guest/sound/spectrum.h"
#include "game/src/guest_overrides.h"
#include "game/src/visualizer.h"
#include "runtime/rex/audio/loopback.h"
#include "runtime/rex/ppc/call.h"
#include "tests/guest/music/music_fixture.h"

namespace zt::guest::testing {
namespace {

namespace audio = rex::audio;
namespace addr = console::addr;

class VisualizerCaptureSpectrum : public MusicTest {
 protected:
  VisualizerCaptureSpectrum() {
    feed = std::make_shared<audio::FakeLoopbackFeed>();
    audio::SetLoopbackFactory([f = feed] { return std::make_unique<audio::FakeLoopback>(f); });
    ztr::internal::ResetVisualizer();
    for (uint32_t h = 0; h < 2; ++h) Area().buffers[h] = Block(4 * sound::kSpectrumBands);
    Record(image::kFrameTick);  // the rest of the game's frame is not needed
    for (const ztr::GuestOverride& o : ztr::GuestOverrides()) {
      if (o.address == addr::kSysSetMusicPlayerOutput || o.address == image::Read(image::kFrameTick)) {
        env().functions().Override(o.address, o.function);
      }
    }
  }
  ~VisualizerCaptureSpectrum() override {
    ztr::internal::ResetVisualizer();
    audio::SetLoopbackFactory(nullptr);
  }
  core::SpectrumRecord& Area() { return memory().View<core::Game>(image::Read(image::kGame))->spectrum; }
  std::vector<float> Half(uint32_t half) {
    std::vector<float> v(sound::kSpectrumBands);
    for (uint32_t i = 0; i < sound::kSpectrumBands; ++i) v[i] = memory().Read<float>(Area().buffers[half] + 4 * i);
    return v;
  }
  template <typename F>
  static bool Within5s(F&& done) {
    for (int i = 0; i < 500 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return done();
  }

  std::shared_ptr<audio::FakeLoopbackFeed> feed;
};

TEST_F(VisualizerCaptureSpectrum, AToneFromThePcsSoundShowsInTheGamesSpectrum) {
  const uint32_t callback = image::Read(image::kMusicOutputCallback);
  ASSERT_EQ(rex::Call<uint32_t>(ctx(), addr::kSysSetMusicPlayerOutput, callback, 0u, 1u, 0u), 0u);
  ASSERT_TRUE(Within5s([] { return ztr::VisualizerCaptureStatus() != audio::kLoopbackOff; }));

  // One chunk: 256 stereo frames, band 8 on the left.
  std::vector<float> tone(512, 0.0f);
  for (size_t i = 0; i < 256; ++i) tone[2 * i] = float(0.8 * std::cos(2 * std::numbers::pi * 8 * double(i) / 256));
  feed->PushFloats(tone);
  ASSERT_TRUE(Within5s([] { return ztr::internal::VisualizerQueuedValues() >= 512; }));
  Area().spectrumReady = 0;
  rex::Call(ctx(), image::Read(image::kFrameTick));

  // The game's frame ran, then its callback blended the tone into the half
  // not in use.
  EXPECT_EQ(log.count("FrameTick"), 1u);
  EXPECT_EQ(Area().spectrumReady, 1);
  const uint32_t written = 1 - uint32_t(Area().index);
  EXPECT_GT(float(Area().energies[written]), 0.0f);
  const std::vector<float> bands = Half(written);
  const auto peak = std::max_element(bands.begin(), bands.end());
  EXPECT_EQ(peak - bands.begin(), 8);
  EXPECT_GT(*peak, 0.0f);
}

}  // namespace
}  // namespace zt::guest::testing
