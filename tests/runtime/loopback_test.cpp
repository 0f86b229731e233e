/*
 * Checks two things: the conversion of captured packets into interleaved stereo floats, and the
 * life of a capture from creation through Start and Read to its stop. The format tests feed small
 * byte tables straight to the conversion. The fixture installs a factory whose captures share one
 * feed with the test, so the test can push samples and choose how the next start turns out. The
 * system tests bypass that factory and accept any outcome the machine can give, as long as status,
 * error text and samples agree.
 */
#include "runtime/rex/audio/loopback.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace rex::audio {
namespace {

std::vector<uint8_t> Bytes(std::initializer_list<int> values) {
  std::vector<uint8_t> b;
  for (int v : values) b.push_back(uint8_t(v));
  return b;
}

TEST(LoopbackFormats, SamplesAreReadByTheirLayout) {
  struct Case {
    const char* name;
    CaptureFormat format;
    std::vector<uint8_t> bytes;  // two frames
    std::vector<float> stereo;
  };
  float f[4] = {0.25f, -0.5f, 1.0f, 0.0f};
  std::vector<uint8_t> floats(16);
  std::memcpy(floats.data(), f, 16);
  // Integer samples are little-endian and are divided by half their range: 00 40 in 16 bits is
  // 16384 / 32768 = 0.5, and FF FF FF in 24 bits is -1 / 8388608. A mono sample goes to both
  // sides. With four channels the first two are kept, so the filler bytes 1 to 4 must not show up.
  const std::vector<Case> cases = {
      {"float stereo", {48000, 2, 32, true}, floats, {0.25f, -0.5f, 1.0f, 0.0f}},
      {"16-bit stereo",
       {48000, 2, 16, false},
       Bytes({0x00, 0x40, 0x00, 0x80, 0xFF, 0x7F, 0, 0}),
       {0.5f, -1.0f, 32767.0f / 32768.0f, 0.0f}},
      {"16-bit mono", {44100, 1, 16, false}, Bytes({0x00, 0x40, 0x00, 0xC0}), {0.5f, 0.5f, -0.5f, -0.5f}},
      {"24-bit stereo",
       {48000, 2, 24, false},
       Bytes({0, 0, 0x40, 0, 0, 0x80, 0xFF, 0xFF, 0xFF, 0, 0, 0}),
       {0.5f, -1.0f, -1.0f / 8388608.0f, 0.0f}},
      {"32-bit integer, four channels",
       {48000, 4, 32, false},
       Bytes({0, 0, 0, 0x40, 0, 0, 0, 0xC0, 1, 1, 1, 1, 2, 2, 2, 2, 0, 0, 0, 0x80, 0, 0, 0, 0, 3, 3, 3, 3, 4, 4, 4, 4}),
       {0.5f, -0.5f, -1.0f, 0.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The value already there must survive: two frames append four samples, which gives a size of
    // 5 and puts the converted ones at index 1 onwards.
    std::vector<float> out = {9.0f};
    ASSERT_TRUE(CanReadFormat(c.format));
    ASSERT_TRUE(AppendStereo(c.bytes.data(), 2, c.format, false, out));
    ASSERT_EQ(out.size(), 5u);
    for (size_t i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(out[1 + i], c.stereo[i]) << i;
    // A silent packet adds zeros.
    std::vector<float> quiet;
    // The same non-zero bytes go in again, so the zeros can come only from the silent flag.
    ASSERT_TRUE(AppendStereo(c.bytes.data(), 2, c.format, true, quiet));
    EXPECT_EQ(quiet, std::vector<float>(4, 0.0f));
  }
}

TEST(LoopbackFormats, UnreadableLayoutsAreRefused) {
  const uint8_t bytes[16] = {};
  for (CaptureFormat f : {CaptureFormat{48000, 2, 8, false}, CaptureFormat{48000, 2, 64, true},
                          CaptureFormat{48000, 0, 16, false}, CaptureFormat{48000, 2, 20, false}}) {
    std::vector<float> out;
    EXPECT_FALSE(CanReadFormat(f));
    // A refusal must leave the output as it was, not half filled.
    EXPECT_FALSE(AppendStereo(bytes, 2, f, false, out));
    EXPECT_TRUE(out.empty());
  }
}

class LoopbackFake : public ::testing::Test {
 protected:
  void SetUp() override {
    feed_ = std::make_shared<FakeLoopbackFeed>();
    // The factory holds its own reference to the feed, so each capture it makes is driven by the
    // feed the test holds.
    SetLoopbackFactory([feed = feed_] { return std::make_unique<FakeLoopback>(feed); });
  }
  // The factory outlives a single test, so it is cleared here to keep later tests from being
  // handed this feed.
  void TearDown() override { SetLoopbackFactory(nullptr); }
  std::shared_ptr<FakeLoopbackFeed> feed_;
};

TEST_F(LoopbackFake, TheFactoryHandsOutTheFakeAndItsStatus) {
  std::unique_ptr<LoopbackCapture> capture = CreateLoopbackCapture();
  std::string error;
  EXPECT_EQ(capture->Start(false, &error), kLoopbackWithoutGame);
  EXPECT_TRUE(feed_->running());
  feed_->PushFloats({0.1f, 0.2f, 0.3f, 0.4f});
  std::vector<float> out;
  ASSERT_TRUE(capture->Read(out, 1000));
  EXPECT_EQ(out, (std::vector<float>{0.1f, 0.2f, 0.3f, 0.4f}));
  // Destroying the capture is enough to stop the source, and it stops it exactly once.
  capture.reset();
  EXPECT_FALSE(feed_->running());
  EXPECT_EQ(feed_->stops(), 1);

  // A source that can only hear the whole mix starts only when allowed.
  feed_->SetStart(kLoopbackGameIncluded, {44100, 1, 16, false});
  capture = CreateLoopbackCapture();
  EXPECT_EQ(capture->Start(false, &error), kLoopbackOff);
  EXPECT_FALSE(error.empty());
  // The refused start leaves the capture usable: the same object starts once the whole mix is
  // allowed.
  EXPECT_EQ(capture->Start(true, &error), kLoopbackGameIncluded);
  EXPECT_EQ(capture->format().sample_rate, 44100u);
}

TEST_F(LoopbackFake, ReadWaitsNoLongerThanItsTimeOut) {
  std::unique_ptr<LoopbackCapture> capture = CreateLoopbackCapture();
  ASSERT_EQ(capture->Start(false, nullptr), kLoopbackWithoutGame);
  std::vector<float> out;
  // Running out of time is a success with nothing added. False is what a stopped capture returns.
  EXPECT_TRUE(capture->Read(out, 1));
  EXPECT_TRUE(out.empty());
}

TEST(LoopbackSystem, LinuxListensOnlyWhenTheGameMayBeHeard) {
#ifndef _WIN32
  std::unique_ptr<LoopbackCapture> capture = internal::CreateSystemLoopback();
  std::string error;
  EXPECT_EQ(capture->Start(false, &error), kLoopbackOff);
  EXPECT_FALSE(error.empty());
#endif
}

#ifdef _WIN32
// Where the system has no process loopback (or no sound device) the capture
// stays off and says why; where it has one it listens and reads. Either way
// it returns.
TEST(LoopbackSystem, WindowsListensOrSaysWhyNot) {
  for (bool include_game : {false, true}) {
    SCOPED_TRACE(include_game);
    std::unique_ptr<LoopbackCapture> capture = internal::CreateSystemLoopback();
    std::string error;
    const int status = capture->Start(include_game, &error);
    if (status == kLoopbackOff) {
      EXPECT_FALSE(error.empty());
    } else {
      // Hearing the game is acceptable only in the run that allowed it, while a capture without
      // the game is fine in both.
      EXPECT_TRUE(status == kLoopbackWithoutGame || (include_game && status == kLoopbackGameIncluded)) << status;
      std::vector<float> out;
      EXPECT_TRUE(capture->Read(out, 10));
      EXPECT_EQ(out.size() % 2, 0u);
    }
    // Stop is also called when the start failed, and Read must report false in either case.
    capture->Stop();
    std::vector<float> out;
    EXPECT_FALSE(capture->Read(out, 0)) << "stopped";
  }
}
#endif

}  // namespace
}  // namespace rex::audio
