// The game program's start-up scripts, run headless on a synthetic game
// copy: the archive in its program file runs the first script, the
// start-up script and the probes of the six binding modules; a failing
// start-up script is logged with its name and line and the game goes on.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/game/program_home.h"
#include "tests/support/test_support.h"
#include "tools/game_copy_writer.h"

namespace {
namespace fs = std::filesystem;
using zt::testing::ReadFile;
using zt::testing::RunProgram;

#ifdef ZT_ZANTORRA_PROGRAM
class ScriptProgramTest : public zt::testing::ProgramHomeTest {
 protected:
  fs::path game() const { return tmp_.path() / "copy"; }
  void MakeCopy(const zt::tools::GameCopySpec& spec) {
    std::string error;
    ASSERT_TRUE(zt::tools::WriteSyntheticGameCopy(game(), spec, &error)) << error;
  }
  int Run() {
    return RunProgram(ZT_ZANTORRA_PROGRAM,
                      {"--headless=true", "--headless_frames=30", "--game_data_root=" + game().string()}, output());
  }
  // The number before " run, " in the start-up report, -1 without one.
  static int RunCount(const std::string& log, const std::string& failed) {
    const std::string tail = " run, " + failed + " failed";
    size_t at = log.find(tail);
    if (at == std::string::npos) return -1;
    size_t start = log.rfind(' ', at - 1);
    return std::stoi(log.substr(start + 1, at - start - 1));
  }
};

TEST_F(ScriptProgramTest, TheStartUpScriptsAndProbesRunWithoutAnError) {
  MakeCopy({});
  ASSERT_EQ(Run(), 0) << ReadFile(output());
  const std::string log = Log();
  EXPECT_NE(log.find("[script] start-up scripts: "), std::string::npos) << log;
  // The first and start-up scripts, the probes of the six modules and the
  // screens and files the probes run.
  EXPECT_GE(RunCount(log, "0"), 11) << log;
  EXPECT_EQ(log.find("[script] error in"), std::string::npos) << log;
}

TEST_F(ScriptProgramTest, AFailingStartUpScriptIsLoggedWithItsLineAndTheGameGoesOn) {
  zt::tools::GameCopySpec spec;
  spec.startup_script = "local ready = true\nerror('start-up broke')\n";
  MakeCopy(spec);
  ASSERT_EQ(Run(), 0) << ReadFile(output());
  const std::string log = Log();
  EXPECT_NE(log.find("[script] error in startup.lua: startup.lua:2: start-up broke"), std::string::npos) << log;
  EXPECT_GE(RunCount(log, "1"), 2) << log;
}

TEST_F(ScriptProgramTest, ALaunchFromAStartUpScriptEndsTheGameAsItsMainThreadEnds) {
  zt::tools::GameCopySpec spec;
  spec.startup_script = "game.LaunchTitleImage()\nerror('the launch returned')\n";
  MakeCopy(spec);
  ASSERT_EQ(Run(), 0) << ReadFile(output());
  const std::string log = Log();
  EXPECT_NE(log.find("[console] launch of "), std::string::npos) << log;
  EXPECT_NE(log.find("requested: the game ends"), std::string::npos) << log;
  EXPECT_NE(log.find("[ztvx] the game's main thread has ended"), std::string::npos) << log;
  EXPECT_EQ(log.find("[script] error in"), std::string::npos) << log;
  EXPECT_EQ(log.find("[critical]"), std::string::npos) << log;
}
#endif

}  // namespace
