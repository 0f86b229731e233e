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
#include <atomic>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/game/synthetic_program.h"
#endif

namespace {

#if defined(ZT_ZANTORRA_PROGRAM) && !defined(_WIN32)
using zt::testing::ReadFile;

// Busy threads, one for every two cores, for the life of the object: the
// game's threads get less of the machine than they would alone.
class MachineLoad {
 public:
  MachineLoad() {
    const unsigned n = std::max(1u, std::thread::hardware_concurrency() / 2);
    for (unsigned i = 0; i < n; ++i) {
      threads_.emplace_back([this] {
        volatile uint64_t sink = 0;
        while (!stop_.load(std::memory_order_relaxed)) sink = sink + 1;
      });
    }
  }
  ~MachineLoad() {
    stop_ = true;
    for (auto& t : threads_) t.join();
  }

 private:
  std::atomic<bool> stop_{false};
  std::vector<std::thread> threads_;
};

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
  MachineLoad load;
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
    const std::string log = Log();
    EXPECT_EQ(log.find("did not end"), std::string::npos) << log;
    EXPECT_EQ(log.find("left in place"), std::string::npos) << log;
    ASSERT_FALSE(log.empty());
    std::string last = log.substr(0, log.size() - 1);
    last = last.substr(last.rfind('\n') + 1);
    EXPECT_NE(last.find("] closed"), std::string::npos) << log;
    EXPECT_EQ(ReadFile(output()).find("Sanitizer"), std::string::npos) << ReadFile(output());
  }
}

#endif

}  // namespace
