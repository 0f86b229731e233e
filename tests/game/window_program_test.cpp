// The game program's window, started as a process on a synthetic game copy:
// under a virtual display (xvfb-run, Mesa's software OpenGL) it opens its
// window, captures a presented frame and closes after a number of presents;
// without a display it says why and exits with 1; headless it runs on the
// recorder.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "runtime/rex/process.h"
#include "tests/game/png_read.h"
#include "tests/game/synthetic_program.h"
#include "tests/support/test_support.h"

namespace {
namespace fs = std::filesystem;
using zt::testing::ReadFile;
using zt::testing::ScopedEnv;

#ifdef ZT_ZANTORRA_PROGRAM
// A captured frame of `width` x `height` (what it shows is the frame
// capture tests' business).
void ExpectPngOfSize(const fs::path& file, uint32_t width, uint32_t height) {
  zt::testing::PngImage image;
  std::string error;
  ASSERT_TRUE(zt::testing::ReadPng(file, &image, &error)) << error;
  EXPECT_EQ(image.width, width);
  EXPECT_EQ(image.height, height);
}

class WindowProgramTest : public zt::testing::SyntheticProgramTest {};

TEST_F(WindowProgramTest, UnderAVirtualDisplayItOpensItsWindowCapturesAFrameAndQuits) {
  const fs::path capture = tmp_.path() / "frame10.png";
  EXPECT_EQ(RunUnderXvfb({}, {"--fullscreen=false", "--capture_frame=10", "--capture_path=" + capture.string(),
                              "--quit_after_frames=12", "--swap_post_effect=fxaa_extreme", "--output_glow=0.6"}),
            0)
      << ReadFile(output());
  const std::string log = Log();
  EXPECT_NE(log.find("graphics: back-end OpenGL"), std::string::npos) << log;
  EXPECT_NE(log.find("window: windowed, 1280 x 720"), std::string::npos) << log;
  EXPECT_NE(log.find("graphics: OpenGL "), std::string::npos) << log;
  EXPECT_NE(log.find("presentation: paced by "), std::string::npos) << log;
  EXPECT_NE(log.find("graphics: output effects on present: FXAA High, glow 0.6"), std::string::npos) << log;
  // The settings' defaults: the fireworks light the city and the water.
  EXPECT_NE(log.find("[gl] firework effects: city lighting 2 (ceiling 0.35, standoff 350); water glow 2 (spread 20, "
                     "wash 0.06)"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("capture: frame 10 written"), std::string::npos) << log;
  EXPECT_NE(log.find("[ztvx] window close requested"), std::string::npos) << log;
  EXPECT_EQ(log.find("[critical]"), std::string::npos) << log;

  ExpectPngOfSize(capture, 1280, 720);
}

TEST_F(WindowProgramTest, HeadlessOnOpenGlAHiddenWindowDrawsAtTheRenderScale) {
  const fs::path capture = tmp_.path() / "frame3.png";
  EXPECT_EQ(RunUnderXvfb({}, {"--headless=true", "--gfx_backend=gl", "--headless_frames=5", "--resolution_scale=2",
                              "--capture_frame=3", "--capture_path=" + capture.string()}),
            0)
      << ReadFile(output());
  const std::string log = Log();
  EXPECT_NE(log.find("window: hidden, 1280 x 720 (hidden: headless)"), std::string::npos) << log;
  EXPECT_NE(log.find("graphics: render scale 2 x 2"), std::string::npos) << log;
  // A hidden window paces nothing by its swap.
  EXPECT_NE(log.find("presentation: paced by a timer"), std::string::npos) << log;
  EXPECT_NE(log.find("[ztvx] the game presented 5 frames"), std::string::npos) << log;
  ExpectPngOfSize(capture, 2560, 1440);
}

TEST_F(WindowProgramTest, ADriverWithoutOpenGl33IsToldAndExitsWithOne) {
  ScopedEnv old_gl("MESA_GL_VERSION_OVERRIDE", "3.0");
  // No desktop dialog for the program (no PATH): the text goes to standard error.
  const fs::path env = rex::process::FindProgramOnPath("env");
  EXPECT_EQ(RunUnderXvfb({env.string(), "PATH=/nonexistent"}, {}), 1) << ReadFile(output());
  const std::string out = ReadFile(output());
  EXPECT_NE(out.find("The game window could not be opened."), std::string::npos) << out;
  EXPECT_NE(out.find("OpenGL 3.3"), std::string::npos) << out;
}

TEST_F(WindowProgramTest, WithoutADisplayItSaysTheWindowCannotOpenAndExitsWithOne) {
  EXPECT_EQ(Run({}), 1);
  const std::string out = ReadFile(output());
  EXPECT_NE(out.find("The game window could not be opened."), std::string::npos) << out;
  EXPECT_NE(out.find("no display"), std::string::npos) << out;
  EXPECT_NE(Log().find("SetupPresentation failed: cannot open the window"), std::string::npos) << Log();
}

TEST_F(WindowProgramTest, HeadlessItRunsOnTheRecorder) {
  EXPECT_EQ(Run({"--headless=true", "--headless_frames=20"}), 0) << ReadFile(output());
  const std::string log = Log();
  EXPECT_NE(log.find("graphics: back-end recorder"), std::string::npos) << log;
  EXPECT_NE(log.find("window: none (headless)"), std::string::npos) << log;
  EXPECT_NE(log.find("[ztvx] the game presented 20 frames"), std::string::npos) << log;
}
#endif

}  // namespace
