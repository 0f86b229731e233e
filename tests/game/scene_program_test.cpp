// The game program on a synthetic game copy loads the copy's city: its log
// reports the scene with draws, lights and paths, and the run ends cleanly.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>

#include "tests/game/program_home.h"
#include "tests/support/test_support.h"
#include "tools/game_copy_writer.h"

namespace {
namespace fs = std::filesystem;
using zt::testing::ReadFile;
using zt::testing::RunProgram;

#ifdef ZT_ZANTORRA_PROGRAM
class SceneProgramTest : public zt::testing::ProgramHomeTest {};

TEST_F(SceneProgramTest, TheSyntheticCityLoadsWithDrawsLightsAndPaths) {
  const fs::path game = tmp_.path() / "copy";
  std::string error;
  ASSERT_TRUE(zt::tools::WriteSyntheticGameCopy(game, {0x5A540001}, &error)) << error;
  // Loading runs beside the paced loading screen: enough frames for a busy
  // machine to finish it.
  const int code = RunProgram(ZT_ZANTORRA_PROGRAM,
                              {"--headless=true", "--headless_frames=300", "--game_data_root=" + game.string()}, output());
  EXPECT_EQ(code, 0) << ReadFile(output());
  const std::string log = Log();
  std::smatch m;
  ASSERT_TRUE(std::regex_search(log, m, std::regex(R"(\[scene\] scene data file '[^']*city\.scn' loaded: (\d+) draws, (\d+) lights, (\d+) paths)")))
      << log;
  EXPECT_GT(std::stoi(m[1].str()), 0);
  EXPECT_GT(std::stoi(m[2].str()), 0);
  EXPECT_GT(std::stoi(m[3].str()), 0);
  EXPECT_EQ(log.find("not loaded"), std::string::npos) << log;
}
#endif

}  // namespace
