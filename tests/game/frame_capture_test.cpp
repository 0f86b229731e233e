// A frame of the game program captured after loading: the game program on
// the synthetic game copy, windowed under a virtual display, draws the
// synthetic city through its whole render frame on OpenGL. The captured
// 1280 x 720 image is kept among the build's test artifacts; it is not of
// one colour and shows the city's facade in its colour where the front
// end's camera sees it.
// With No Background on and every draw listed, the city shows all the
// same: it is hidden only while a song runs.
// The point field does not show here: its points light up only in the
// bonus band, which the front end never enters (the city frame tests check
// them on OpenGL with the band on).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <regex>
#include <string>
#include <vector>

#include "tests/game/frame_checks.h"
#include "tests/game/png_read.h"
#include "tests/game/synthetic_program.h"
#include "tests/support/test_support.h"

namespace {
namespace fs = std::filesystem;
using zt::testing::PngImage;
using zt::testing::ReadFile;

#ifdef ZT_ZANTORRA_PROGRAM
constexpr uint32_t kWidth = 1280, kHeight = 720;
// Under the frame step clock the loading screen waits for the loading
// thread, so loading ends after a frame or two; the title is up by this
// frame.
constexpr int kLoadedFrame = 60;
// The city shows this many frames after the last loading-screen frame.
constexpr int kFramesAfterLoading = 10;

class FrameCaptureTest : public zt::testing::SyntheticProgramTest {
 protected:
  // Runs the program windowed and captures frame `frame`, drawn at
  // 1/divisor of the console's size; keeps the image among the test
  // artifacts and reads it.
  PngImage Capture(int frame, const std::string& name, const std::vector<std::string>& extra, int divisor) {
    const fs::path capture = tmp_.path() / (name + std::to_string(frame) + ".png");
    std::error_code ec;
    fs::remove_all(home() / "zantorra" / "logs", ec);  // the log read after it is this run's
    std::vector<std::string> args = {"--fullscreen=false", "--capture_frame=" + std::to_string(frame),
                                     "--capture_path=" + capture.string(),
                                     "--quit_after_frames=" + std::to_string(frame + 1)};
    const std::vector<std::string> stepped = zt::testing::SteppedWindowFlags(divisor);
    args.insert(args.end(), stepped.begin(), stepped.end());
    args.insert(args.end(), extra.begin(), extra.end());
    EXPECT_EQ(RunUnderXvfb({}, args), 0) << ReadFile(output());
    EXPECT_NE(Log().find("capture: frame " + std::to_string(frame) + " written"), std::string::npos) << Log();
    zt::testing::KeepCapturedFrame(capture);
    PngImage image;
    std::string error;
    EXPECT_TRUE(zt::testing::ReadPng(capture, &image, &error)) << error;
    return image;
  }

  // A frame after loading, with `extra` on the command line. A machine
  // busy enough to load for longer than that runs the program again with a
  // frame past the loading-screen frames it counted.
  PngImage CaptureAfterLoading(const std::string& name, const std::vector<std::string>& extra = {}, int divisor = 1) {
    int frame = kLoadedFrame;
    PngImage image = Capture(frame, name, extra, divisor);
    const std::regex done(R"(loading done after (\d+) loading-screen frames)");
    for (int attempt = 0; attempt < 3; ++attempt) {
      std::smatch m;
      const std::string log = Log();
      if (!std::regex_search(log, m, done)) {
        frame *= 4;  // the program ended while it was still loading
      } else {
        const int loading = std::stoi(m[1].str());
        if (loading + kFramesAfterLoading <= frame) break;
        frame = std::max(2 * frame, loading + 2 * kFramesAfterLoading);
      }
      std::cout << "[ note ] still loading at the captured frame: capturing frame " << frame << "\n";
      image = Capture(frame, name, extra, divisor);
    }
    return image;
  }
};

TEST_F(FrameCaptureTest, AFrameAfterLoadingShowsTheCity) {
  const PngImage image = CaptureAfterLoading("frame");
  ASSERT_EQ(image.width, kWidth);
  ASSERT_EQ(image.height, kHeight);

  EXPECT_GT(zt::testing::FrameColours(image), 1u) << "a frame of one colour; the program's log:\n" << Log();

  // The facade shows in the middle of the picture.
  EXPECT_GT(zt::testing::FacadeShare(image), 0.9);
}

// No Background hides the city only while a song runs: with every draw
// listed, the front end's city still shows. Drawn at 320 x 180 (a quarter
// of the console's frame each way): the facade's share is taken over some
// 40 sampled pixels there, each of its colour in these runs.
TEST_F(FrameCaptureTest, WithNoBackgroundOnAndNoSongTheCityStillShows) {
  constexpr int kDivisor = 4;
  const PngImage image =
      CaptureAfterLoading("no_background", {"--no_background=true", "--no_background_draws=0:0"}, kDivisor);
  ASSERT_EQ(image.width, kWidth / kDivisor);
  ASSERT_EQ(image.height, kHeight / kDivisor);
  EXPECT_GT(zt::testing::FacadeShare(image), 0.9) << Log();
}

#endif

}  // namespace
