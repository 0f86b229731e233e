// The game program's window modes under a virtual display (xvfb-run,
// Mesa's software OpenGL): the player's `window_mode` from the settings
// file, fullscreen and borderless covering the display, windowed keeping
// 1280 x 720; the frames still reach the capture.
#include <gtest/gtest.h>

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
class WindowModesTest : public zt::testing::ProgramHomeTest {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(zt::tools::WriteSyntheticGameCopy(game_, {0x5A540001}, &error)) << error;
  }

  const fs::path game_ = tmp_.path() / "copy";
  ScopedEnv driver_{"SDL_VIDEODRIVER", nullptr};
  ScopedEnv software_{"LIBGL_ALWAYS_SOFTWARE", "1"};
  ScopedEnv leaks_{"ASAN_OPTIONS", "detect_leaks=0"};  // the desktop libraries under SDL keep memory to the end
};

TEST_F(WindowModesTest, EachWindowModeOpensItsWindowOnTheVirtualDisplay) {
  const fs::path xvfb = rex::process::FindProgramOnPath("xvfb-run");
  ASSERT_FALSE(xvfb.empty()) << "xvfb-run is not installed (scripts/install-deps)";
  struct Case {
    const char* mode;
    const char* window;  // the window's start log line
  };
  const Case cases[] = {
      {"fullscreen", "window: fullscreen, 1600 x 900"},
      {"borderless", "window: borderless, 1600 x 900"},
      {"windowed", "window: windowed, 1280 x 720"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    fs::remove_all(home() / "zantorra");
    zt::testing::WriteFile(home() / "zantorra" / "settings.ini", std::string("window_mode = ") + c.mode + "\n");
    const fs::path capture = tmp_.path() / (std::string(c.mode) + ".png");
    const std::vector<std::string> args = {"-a",
                                           "-s",
                                           "-screen 0 1600x900x24",
                                           ZT_ZANTORRA_PROGRAM,
                                           "--capture_frame=3",
                                           "--capture_path=" + capture.string(),
                                           "--quit_after_frames=4",
                                           "--game_data_root=" + game_.string()};
    ASSERT_EQ(zt::testing::RunProgram(xvfb, args, output()), 0) << ReadFile(output());
    const std::string log = Log();
    EXPECT_NE(log.find(c.window), std::string::npos) << log;
    EXPECT_EQ(log.find("fullscreen refused"), std::string::npos) << log;
    EXPECT_NE(log.find("capture: frame 3 written"), std::string::npos) << log;
    EXPECT_TRUE(fs::exists(capture));
  }
}
#endif

}  // namespace
