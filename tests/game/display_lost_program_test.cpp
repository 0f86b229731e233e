// The game program windowed on a virtual X server that goes away: with a
// close request at the same moment (SIGTERM to both, as a log-out sends),
// and alone. Either way the game ends as a close does: the log says why,
// the exit code is 0, and no crash is reported.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <signal.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "runtime/rex/process.h"
#include "tests/game/synthetic_program.h"
#endif

namespace {

#if defined(ZT_ZANTORRA_PROGRAM) && !defined(_WIN32)
using zt::testing::ReadFile;

class DisplayLostProgram : public zt::testing::SyntheticProgramTest {
 protected:
  // A virtual X server on a display it picks; its number, or -1.
  int StartServer() {
    const std::filesystem::path xvfb = rex::process::FindProgramOnPath("Xvfb");
    EXPECT_FALSE(xvfb.empty()) << "Xvfb is not installed (scripts/install-deps)";
    if (xvfb.empty()) return -1;
    int fds[2];
    if (pipe(fds) != 0) return -1;
    server_ = zt::testing::SpawnProgram(xvfb, {"-displayfd", "3", "-screen", "0", "640x480x24", "-nolisten", "tcp"},
                                        tmp_.path() / "xvfb.txt", fds[1]);
    close(fds[1]);
    std::string number;
    char c = 0;
    while (server_ > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    return number.empty() ? -1 : std::stoi(number);
  }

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
    kill(server_, SIGTERM);
    zt::testing::WaitProgram(server_);
    server_ = -1;
    return zt::testing::WaitProgram(game);
  }

  void TearDown() override {
    if (server_ > 0) {
      kill(server_, SIGKILL);
      zt::testing::WaitProgram(server_);
    }
  }

  static constexpr const char* kTitleShown = "[ui] entering screen";
  int server_ = -1;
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
    const int display = StartServer();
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
    EXPECT_EQ(log.find("[crash]"), std::string::npos) << log;
    EXPECT_EQ(ReadFile(output()).find("[crash]"), std::string::npos) << ReadFile(output());
  }
}

#endif

}  // namespace
