// The game program closed at moments of its start-up while other work
// keeps the machine's cores busy: before loading ends, on the title screen
// and as the song list loads. Each close ends every guest thread and keeps
// nothing: the log ends with the close and names no thread left running,
// and the sanitizer build's leak check, which fails the exit code, finds
// nothing kept.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <signal.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <thread>

#include "tests/game/close_checks.h"
#include "tests/game/synthetic_program.h"
#endif

namespace {

#if defined(ZT_ZANTORRA_PROGRAM) && !defined(_WIN32)
using zt::testing::ReadFile;

class StartupCloseProgram : public zt::testing::SyntheticProgramTest {};

TEST_F(StartupCloseProgram, AClosedAtAnyMomentOfStartUpEndsEveryGuestThreadAndKeepsNothing) {
  // Return every 8 frames takes the title screen to the song list.
  const std::filesystem::path keys = tmp_.path() / "start.keys";
  std::ofstream(keys) << "every 8 from 1 to 600 Return\n";
  struct Moment {
    const char* name;
    const char* shown;  // the log line that marks it; none: at once
  };
  const Moment moments[] = {
      {"before loading ends", nullptr},
      {"on the title screen", "[ui] entering screen screens/title.lua"},
      {"as the song list loads", "[ui] entering screen screens/song_select.lua"},
  };
  // A busy thread for every two cores the machine has.
  zt::testing::MachineLoad load(std::max(1u, std::thread::hardware_concurrency() / 2));
  for (const Moment& moment : moments) {
    SCOPED_TRACE(moment.name);
    std::error_code ec;
    std::filesystem::remove_all(home() / "zantorra" / "logs", ec);
    const int pid = zt::testing::SpawnProgram(
        ZT_ZANTORRA_PROGRAM,
        {"--headless=true", "--mnk_mode=true", "--keybind_a=Return", "--input_script=" + keys.string(),
         "--audio_device=null", "--game_data_root=" + game_.string()},
        output());
    ASSERT_GT(pid, 0);
    // The first moment: as soon as the game's main thread is about to start.
    ASSERT_TRUE(WaitForLog(moment.shown ? moment.shown : "[profiles]")) << ReadFile(output());
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    EXPECT_EQ(zt::testing::WaitProgram(pid), 0) << ReadFile(output());
    zt::testing::ExpectACleanClose(Log(), ReadFile(output()));
  }
}

#endif

}  // namespace
