// The game program windowed on a virtual X server that goes away: with a
// close request at the same moment (SIGTERM to both, as a log-out sends),
// and alone. Either way the game ends as a close does: the log says why,
// the exit code is 0, no crash is reported and "closed" is the log's last
// line.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <signal.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/game/close_checks.h"
#include "tests/game/synthetic_program.h"
#endif

namespace {

#if defined(ZT_ZANTORRA_PROGRAM) && !defined(_WIN32)
using zt::testing::ReadFile;

class DisplayLostProgram : public zt::testing::SyntheticProgramTest {
 protected:
  // Runs the game windowed on display `display` until its log shows the
  // title screen, then sends SIGTERM to the server, and to the game too
  // when `close_too`; the game's exit code, or -1 when it did not exit.
  int RunAndLoseTheDisplay(int display, const std::string& backend, bool close_too) {
    zt::testing::ScopedEnv on(std::string("DISPLAY"), (":" + std::to_string(display)).c_str());
    zt::testing::ScopedEnv software("LIBGL_ALWAYS_SOFTWARE", "1");
    // The desktop libraries under SDL keep memory to the end.
    zt::testing::ScopedEnv leaks("ASAN_OPTIONS", "detect_leaks=0");
    const int game = zt::testing::SpawnProgram(
        ZT_ZANTORRA_PROGRAM, {"--fullscreen=false", "--gfx_backend=" + backend, "--game_data_root=" + game_.string()},
        output());
    if (game <= 0) return -1;
    EXPECT_TRUE(WaitForLog(kTitleShown)) << ReadFile(output());
    if (close_too) kill(game, SIGTERM);
    server_.End();
    return zt::testing::WaitProgram(game);
  }

  static constexpr const char* kTitleShown = "[ui] entering screen";
  zt::testing::VirtualDisplay server_;
};

TEST_F(DisplayLostProgram, TheGameClosesWhenTheDisplayGoesWithOrWithoutACloseRequest) {
  struct Round {
    const char* backend;
    bool close_too;
  };
  // The recorder draws nothing, so the rounds are cheap; one round draws
  // with OpenGL, whose render thread may be the one that meets the loss.
  for (const Round& round : {Round{"recorder", true}, Round{"recorder", false}, Round{"gl", true}}) {
    SCOPED_TRACE(std::string(round.backend) + (round.close_too ? ", closed with the display" : ", display lost"));
    std::error_code ec;
    std::filesystem::remove_all(home() / "zantorra" / "logs", ec);
    const int display = server_.Start(tmp_.path() / "xvfb.txt");
    ASSERT_GE(display, 0) << ReadFile(tmp_.path() / "xvfb.txt");
    EXPECT_EQ(RunAndLoseTheDisplay(display, round.backend, round.close_too), 0) << ReadFile(output());
    const std::string log = Log();
    // Whichever of the game's connections meets the loss first, the log
    // says so; with the close request it may say that instead.
    const bool lost = log.find("window: the connection to the display was lost") != std::string::npos;
    if (round.close_too) {
      EXPECT_TRUE(lost || log.find("SIGTERM received: closing") != std::string::npos) << log;
    } else {
      EXPECT_TRUE(lost) << log;
    }
    zt::testing::ExpectACleanClose(log, ReadFile(output()), /*display_lost=*/true);
  }
}

#endif

}  // namespace
