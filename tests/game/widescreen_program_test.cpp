// The widescreen module in the built game program on a synthetic game copy:
// its flags taken from the command line, the camera constants found and
// rewritten at 21:9 and nothing done at 16:9; under a virtual display the
// city's facade drawn 16/21 as wide at 21:9 as at 16:9.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <regex>
#include <string>

#include "tests/game/frame_checks.h"
#include "tests/game/loaded_frame.h"
#include "tests/game/png_read.h"
#include "tests/support/test_support.h"

namespace {
namespace fs = std::filesystem;
using zt::testing::PngImage;
using zt::testing::ReadFile;

#ifdef ZT_ZANTORRA_PROGRAM

class WidescreenProgram : public zt::testing::LoadedFrameTest {
 protected:
  std::string RunHeadless(const std::vector<std::string>& flags) {
    std::error_code ec;
    fs::remove_all(home() / "zantorra" / "logs", ec);
    std::vector<std::string> args = {"--headless=true", "--headless_frames=40"};
    args.insert(args.end(), flags.begin(), flags.end());
    EXPECT_EQ(Run(args), 0) << ReadFile(output());
    return Log();
  }
};

// The longest run of the facade's colour along a row.
uint32_t FacadeRun(const PngImage& image, uint32_t y) {
  uint32_t best = 0, run = 0;
  for (uint32_t x = 0; x < image.width; ++x) {
    const auto p = image.At(x, y);
    run = p[0] >= 0x60 && p[0] >= 2 * std::max(p[1], p[2]) ? run + 1 : 0;
    best = std::max(best, run);
  }
  return best;
}

TEST_F(WidescreenProgram, TheFlagsAreTakenAndTheCameraAspectIsRewrittenAtTwentyOneByNine) {
  const std::string log =
      RunHeadless({"--aspect_ratio=21:9", "--ui_anchor=edges", "--ui_anchor_debug=true", "--point_sprite_scale_x=1"});
  EXPECT_EQ(log.find("unknown flag"), std::string::npos) << log;
  EXPECT_EQ(log.find("refused the value"), std::string::npos) << log;
  EXPECT_NE(log.find("[widescreen] camera aspect found at"), std::string::npos) << log;
  EXPECT_NE(log.find("[widescreen] 3D aspect ratio set to 2.333"), std::string::npos) << log;
  EXPECT_NE(log.find("[widescreen] point sprite width scale 1.000000 -> 0.7619 (ok), reads back 0.761905"),
            std::string::npos)
      << log;
  EXPECT_EQ(ReadFile(output()).find("unknown flag"), std::string::npos) << ReadFile(output());
}

TEST_F(WidescreenProgram, AtSixteenByNineTheModuleDoesNothing) {
  const std::string log = RunHeadless({"--aspect_ratio=16:9"});
  EXPECT_NE(log.find("[ztvx] the game's main thread has ended"), std::string::npos) << log;
  EXPECT_EQ(log.find("[widescreen]"), std::string::npos) << log;
}

// Both runs take the same frame after loading, drawn at 320 x 180 (a
// quarter of the console's frame each way): the facade's longest run is
// then about 88 pixels at 16:9, so a pixel more or less in either run
// moves their ratio by about 1 %, against the 10 % the check allows.
TEST_F(WidescreenProgram, UnderAVirtualDisplayTheFacadeIsDrawnNarrowerAtTwentyOneByNine) {
  constexpr int kDivisor = 4;
  const std::optional<PngImage> console = CaptureAfterLoading({"--aspect_ratio=16:9"}, "aspect_16x9", kDivisor);
  const std::optional<PngImage> wide = CaptureAfterLoading({"--aspect_ratio=21:9"}, "aspect_21x9", kDivisor);
  ASSERT_TRUE(console && wide) << Log();
  EXPECT_GT(zt::testing::FacadeShare(*console), 0.9);
  // A row through the facade above the title band.
  const zt::testing::PixelRect band = zt::testing::InterfaceToPixels(0.0f, zt::testing::kTitleBandTop, 640.0f, 10.0f,
                                                                     console->width, console->height);
  const float half_y = zt::tools::kFacadeHalfSize / zt::tools::kFacadeDistance * 2.41421356f;
  const uint32_t top = console->height / 2 - uint32_t(half_y * console->height / 2);
  const uint32_t y = (top + band.y0) / 2;
  const uint32_t run16 = FacadeRun(*console, y), run21 = FacadeRun(*wide, y);
  ASSERT_GT(run16, console->width / 32) << y;
  EXPECT_NEAR(double(run21) / double(run16), 16.0 / 21.0, 0.1 * 16.0 / 21.0) << run16 << " " << run21;
}

#endif

}  // namespace
