// The game program's interface on the synthetic game copy, as a player
// sees it: headless, the title screen is entered and its quads are drawn
// with no script error; windowed under a virtual display, a captured frame
// shows the title's magenta and cyan quads where the interface's 640 x 480
// space puts them, and the city's facade still in the middle.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>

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
// On the stepped clock (a 60th of a second a frame): two thirds of a second
// in, past the second quad's half-second slide.
constexpr int kCaptureFrame = 40;

class InterfaceProgramTest : public zt::testing::SyntheticProgramTest {
 protected:
  // The share of the pixels inside `r` (a margin off each side) within a
  // small distance of `rgb`.
  static double ShareOf(const PngImage& image, const zt::testing::PixelRect& r, const std::array<int, 3>& rgb) {
    constexpr uint32_t kMargin = 6;
    size_t match = 0, seen = 0;
    for (uint32_t y = r.y0 + kMargin; y < r.y1 - kMargin; y += 2) {
      for (uint32_t x = r.x0 + kMargin; x < r.x1 - kMargin; x += 2) {
        const auto p = image.At(x, y);
        ++seen;
        match += std::abs(p[0] - rgb[0]) <= 24 && std::abs(p[1] - rgb[1]) <= 24 && std::abs(p[2] - rgb[2]) <= 24;
      }
    }
    return seen ? double(match) / double(seen) : 0.0;
  }
};

TEST_F(InterfaceProgramTest, HeadlessTheTitleIsEnteredAndItsQuadsDrawn) {
  ASSERT_EQ(Run({"--headless=true", "--headless_frames=120"}), 0) << ReadFile(output());
  const std::string log = Log();
  EXPECT_NE(log.find("[ui] entering screen screens/title.lua"), std::string::npos) << log;
  std::smatch m;
  ASSERT_TRUE(std::regex_search(log, m, std::regex(R"(\[ui\] screen screens/title\.lua: (\d+) quads drawn)"))) << log;
  EXPECT_GE(std::stoi(m[1].str()), 2);
  EXPECT_EQ(log.find("[script] error in"), std::string::npos) << log;
  EXPECT_FALSE(std::regex_search(log, std::regex(R"(\[ui\] \S+ failed in)"))) << log;
  EXPECT_EQ(log.find("[critical]"), std::string::npos) << log;
}

TEST_F(InterfaceProgramTest, ACapturedFrameShowsTheTitlesQuadsAndTheCity) {
  const fs::path capture = tmp_.path() / "interface_frame.png";
  std::vector<std::string> args = {"--fullscreen=false", "--capture_frame=" + std::to_string(kCaptureFrame),
                                   "--capture_path=" + capture.string(),
                                   "--quit_after_frames=" + std::to_string(kCaptureFrame + 1)};
  const std::vector<std::string> stepped = zt::testing::SteppedWindowFlags();
  args.insert(args.end(), stepped.begin(), stepped.end());
  ASSERT_EQ(RunUnderXvfb({}, args), 0) << ReadFile(output());
  zt::testing::KeepCapturedFrame(capture);
  PngImage image;
  std::string error;
  ASSERT_TRUE(zt::testing::ReadPng(capture, &image, &error)) << error;
  ASSERT_EQ(image.width, kWidth);
  ASSERT_EQ(image.height, kHeight);

  // The title's quads: magenta in the upper left, cyan (ended its slide)
  // in the lower right.
  EXPECT_GT(ShareOf(image, zt::testing::InterfaceToPixels(40, 40, 160, 100), {255, 0, 255}), 0.9) << Log();
  EXPECT_GT(ShareOf(image, zt::testing::InterfaceToPixels(440, 340, 160, 100), {0, 255, 255}), 0.9);

  // The city's facade still shows in the middle.
  EXPECT_GT(zt::testing::FacadeShare(image), 0.9);
}
#endif

}  // namespace
