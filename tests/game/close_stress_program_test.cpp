// The game program closed at random moments of its start-up, the menus and
// a song, by each way a close comes from outside: SIGTERM, the window's
// close (the close button's path, taken after a chosen number of frames),
// the display lost, and the display lost with SIGTERM at the same moment
// (as a log-out does), with a busy thread on every core beside it. Every
// round ends as a close must: exit code 0, no sanitizer or crash report, no
// thread left running, and "closed" the log's last line.
//
// The moments come from a seed the test prints; ZT_CLOSE_STRESS_SEED replays
// them and ZT_CLOSE_STRESS_ROUNDS sets how many rounds run (24 by default,
// a few minutes on two cores of the sanitizer build).
#include <gtest/gtest.h>

#ifndef _WIN32
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/game/close_checks.h"
#include "tests/game/synthetic_program.h"
#endif

namespace {

#if defined(ZT_ZANTORRA_PROGRAM) && !defined(_WIN32)
using zt::testing::ReadFile;

enum class Way { kSigterm, kWindowClose, kDisplayLost, kDisplayLostAndSigterm };
constexpr const char* kWayNames[] = {"SIGTERM", "the window's close", "the display lost",
                                     "the display lost with SIGTERM"};

struct Moment {
  const char* name;
  const char* shown;             // the log line it follows
  int max_delay_ms;              // the close comes up to this long after it
  int first_frame, last_frame;   // for the window's close: after this many presents
};
const Moment kMoments[] = {
    {"start-up", "[profiles]", 400, 1, 10},
    {"the menus", "[ui] entering screen screens/title.lua", 1500, 10, 150},
    {"a song", "[ui] entering screen Ingame\\Hud.lua", 2500, 150, 600},
};

uint64_t EnvNumber(const char* name, uint64_t fallback) {
  const char* text = std::getenv(name);
  return text != nullptr && *text != '\0' ? std::strtoull(text, nullptr, 10) : fallback;
}

class CloseStressProgram : public zt::testing::SyntheticProgramTest {};

TEST_F(CloseStressProgram, ClosedAtRandomMomentsByEveryWayEachRoundEndsAsACloseMust) {
  const uint64_t seed = EnvNumber("ZT_CLOSE_STRESS_SEED", std::random_device{}());
  const uint64_t rounds = EnvNumber("ZT_CLOSE_STRESS_ROUNDS", 24);
  std::printf("close stress: seed %llu, %llu rounds (ZT_CLOSE_STRESS_SEED=%llu replays them)\n",
              (unsigned long long)seed, (unsigned long long)rounds, (unsigned long long)seed);
  std::fflush(stdout);
  // Return every 8 frames takes the title screen through the song list into
  // the song.
  const std::filesystem::path keys = tmp_.path() / "round.keys";
  std::ofstream(keys) << "every 8 from 1 to 3000 Return\n";
  std::mt19937_64 random(seed);
  const auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
  zt::testing::MachineLoad load(zt::testing::CoresOfThisProcess());
  // The desktop libraries under SDL keep memory to the end.
  zt::testing::ScopedEnv leaks("ASAN_OPTIONS", "detect_leaks=0");
  zt::testing::ScopedEnv software("LIBGL_ALWAYS_SOFTWARE", "1");
  for (uint64_t round = 0; round < rounds && !HasFailure(); ++round) {
    const Way way = Way(round % 4);
    const Moment& moment = kMoments[pick(0, 2)];
    const int delay_ms = pick(0, moment.max_delay_ms);
    const int frames = pick(moment.first_frame, moment.last_frame);
    const std::string when = way == Way::kWindowClose ? "after " + std::to_string(frames) + " frames"
                                                      : std::to_string(delay_ms) + " ms in";
    SCOPED_TRACE("round " + std::to_string(round) + " of seed " + std::to_string(seed) + ": " +
                 kWayNames[int(way)] + " during " + moment.name + ", " + when);
    std::error_code ec;
    std::filesystem::remove_all(home() / "zantorra" / "logs", ec);
    zt::testing::VirtualDisplay server;
    const int display = server.Start(tmp_.path() / "xvfb.txt");
    ASSERT_GE(display, 0) << ReadFile(tmp_.path() / "xvfb.txt");
    zt::testing::ScopedEnv on("DISPLAY", (":" + std::to_string(display)).c_str());
    std::vector<std::string> args = {"--fullscreen=false", "--gfx_backend=recorder", "--mnk_mode=true",
                                     "--keybind_a=Return", "--input_script=" + keys.string(),
                                     "--audio_device=null", "--game_data_root=" + game_.string()};
    if (way == Way::kWindowClose) args.push_back("--quit_after_frames=" + std::to_string(frames));
    const int game = zt::testing::SpawnProgram(ZT_ZANTORRA_PROGRAM, args, output());
    ASSERT_GT(game, 0);
    if (way != Way::kWindowClose) {
      if (!WaitForLog(moment.shown)) {
        kill(game, SIGKILL);
        zt::testing::WaitProgram(game);
        FAIL() << "the game did not reach " << moment.name << "\n" << ReadFile(output());
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
      if (way == Way::kSigterm || way == Way::kDisplayLostAndSigterm) kill(game, SIGTERM);
      if (way == Way::kDisplayLost || way == Way::kDisplayLostAndSigterm) server.End();
    }
    EXPECT_EQ(zt::testing::WaitProgram(game), 0) << ReadFile(output());
    zt::testing::ExpectACleanClose(Log(), ReadFile(output()),
                                    way == Way::kDisplayLost || way == Way::kDisplayLostAndSigterm);
  }
}

#endif

}  // namespace
