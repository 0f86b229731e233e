// The game program's window, started as a process on a synthetic game copy:
// under a virtual display (xvfb-run, Mesa's software OpenGL) it opens its
// window, captures a presented frame and closes after a number of presents;
// without a display it says why and exits with 1; headless it runs on the
// recorder.
#include <gtest/gtest.h>
#include <png.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "runtime/rex/process.h"
#include "tests/game/program_home.h"
#include "tests/support/test_support.h"
#include "tools/game_copy_writer.h"

namespace {
namespace fs = std::filesystem;
using zt::testing::ReadFile;
using zt::testing::ScopedEnv;

#ifdef ZT_ZANTORRA_PROGRAM
// A captured frame of `width` x `height` in one colour: the game's frame so
// far is its cleared colour.
void ExpectClearedPng(const fs::path& file, uint32_t width, uint32_t height) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&image, file.c_str())) << image.message;
  image.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> rgba(PNG_IMAGE_SIZE(image));
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) << image.message;
  EXPECT_EQ(image.width, width);
  EXPECT_EQ(image.height, height);
  size_t different = 0;
  for (size_t i = 0; i < rgba.size(); i += 4) different += std::memcmp(&rgba[i], rgba.data(), 3) != 0;
  EXPECT_EQ(different, 0u);
}

class WindowProgramTest : public zt::testing::ProgramHomeTest {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(zt::tools::WriteSyntheticGameCopy(game_, {0x5A540001}, &error)) << error;
  }
  int Run(const std::vector<std::string>& args) {
    std::vector<std::string> all = args;
    all.push_back("--game_data_root=" + game_.string());
    return zt::testing::RunProgram(ZT_ZANTORRA_PROGRAM, all, output());
  }
  // The program under xvfb-run with Mesa's software OpenGL: `before` are
  // the words ahead of the program (a wrapper), `args` the program's own.
  int RunUnderXvfb(const std::vector<std::string>& before, const std::vector<std::string>& args) {
    const fs::path xvfb = rex::process::FindProgramOnPath("xvfb-run");
    EXPECT_FALSE(xvfb.empty()) << "xvfb-run is not installed (scripts/install-deps)";
    if (xvfb.empty()) return -1;
    ScopedEnv software("LIBGL_ALWAYS_SOFTWARE", "1");
    // The desktop libraries under SDL keep memory to the end.
    ScopedEnv leaks("ASAN_OPTIONS", "detect_leaks=0");
    std::vector<std::string> all = {"-a", "-s", "-screen 0 1920x1080x24"};
    all.insert(all.end(), before.begin(), before.end());
    all.push_back(ZT_ZANTORRA_PROGRAM);
    all.insert(all.end(), args.begin(), args.end());
    all.push_back("--game_data_root=" + game_.string());
    return zt::testing::RunProgram(xvfb, all, output());
  }
  const fs::path game_ = tmp_.path() / "copy";
  ScopedEnv driver_{"SDL_VIDEODRIVER", nullptr};
};

TEST_F(WindowProgramTest, UnderAVirtualDisplayItOpensItsWindowCapturesAFrameAndQuits) {
  const fs::path capture = tmp_.path() / "frame10.png";
  EXPECT_EQ(RunUnderXvfb({}, {"--fullscreen=false", "--capture_frame=10", "--capture_path=" + capture.string(),
                              "--quit_after_frames=12"}),
            0)
      << ReadFile(output());
  const std::string log = Log();
  EXPECT_NE(log.find("graphics: back-end OpenGL"), std::string::npos) << log;
  EXPECT_NE(log.find("window: windowed, 1280 x 720"), std::string::npos) << log;
  EXPECT_NE(log.find("graphics: OpenGL "), std::string::npos) << log;
  EXPECT_NE(log.find("presentation: paced by "), std::string::npos) << log;
  EXPECT_NE(log.find("capture: frame 10 written"), std::string::npos) << log;
  EXPECT_NE(log.find("[ztvx] window close requested"), std::string::npos) << log;
  EXPECT_EQ(log.find("[critical]"), std::string::npos) << log;

  ExpectClearedPng(capture, 1280, 720);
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
  ExpectClearedPng(capture, 2560, 1440);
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
