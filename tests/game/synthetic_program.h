#pragma once
// The game program started on a synthetic game copy: directly, or under a
// virtual display (xvfb-run with Mesa's software OpenGL).
#include <filesystem>
#include <string>
#include <vector>

#include "runtime/rex/process.h"
#include "tests/game/program_home.h"
#include "tests/support/test_support.h"
#include "tools/game_copy_writer.h"

#ifdef ZT_ZANTORRA_PROGRAM
namespace zt::testing {

class SyntheticProgramTest : public ProgramHomeTest {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(zt::tools::WriteSyntheticGameCopy(game_, {0x5A540001}, &error)) << error;
  }
  int Run(const std::vector<std::string>& args) {
    std::vector<std::string> all = args;
    all.push_back("--game_data_root=" + game_.string());
    return RunProgram(ZT_ZANTORRA_PROGRAM, all, output());
  }
  // `before` are the words ahead of the program (a wrapper), `args` the
  // program's own.
  int RunUnderXvfb(const std::vector<std::string>& before, const std::vector<std::string>& args) {
    const std::filesystem::path xvfb = rex::process::FindProgramOnPath("xvfb-run");
    EXPECT_FALSE(xvfb.empty()) << "xvfb-run is not installed (scripts/install-deps)";
    if (xvfb.empty()) return -1;
    ScopedEnv software("LIBGL_ALWAYS_SOFTWARE", "1");
    // The desktop libraries under SDL keep memory to the end.
    ScopedEnv leaks("ASAN_OPTIONS", "detect_leaks=0");
    // The display's cookie in the test's own folder: without one xvfb-run
    // makes a folder under /tmp and fails the run when it cannot remove it.
    std::vector<std::string> all = {"-a", "-f", (tmp_.path() / "Xauthority").string(), "-s", "-screen 0 1920x1080x24"};
    all.insert(all.end(), before.begin(), before.end());
    all.push_back(ZT_ZANTORRA_PROGRAM);
    all.insert(all.end(), args.begin(), args.end());
    all.push_back("--game_data_root=" + game_.string());
    return RunProgram(xvfb, all, output());
  }
  const std::filesystem::path game_ = tmp_.path() / "copy";
  ScopedEnv driver_{"SDL_VIDEODRIVER", nullptr};
};

}  // namespace zt::testing
#endif
