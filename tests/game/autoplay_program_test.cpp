// Autoplay plays the synthetic copy's song from the menu, headless: the
// scripted keyboard only moves through the menus (its key is bound to X, so
// a stray press in the song hits nothing), autoplay hits every note, and the
// song's score is kept nowhere. And the program takes every flag of the
// input timing, song clock, autoplay and camera modules from its command
// line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "tests/game/synthetic_program.h"
#include "tests/support/test_support.h"

namespace {
namespace fs = std::filesystem;
using zt::testing::ReadFile;

#ifdef ZT_ZANTORRA_PROGRAM
constexpr const char* kPresses = "# Through the menus: Return every 8 frames\nevery 8 from 1 to 1800 Return\n";
// The top grade of a track: every note hit.
constexpr int kTopGrade = 8;
// A frame past the song's results screen, on the stepped clock.
constexpr int kSongEnd = 1100;
// The synthetic song's notes due in its first 10 s: one every 0.5 s from 1.0 s.
constexpr int kNotesInTenSeconds = 14;

class AutoplayProgramTest : public zt::testing::SyntheticProgramTest {
 protected:
  fs::path UserData() const { return home() / "zantorra"; }
  fs::path Presses() const {
    const fs::path file = tmp_.path() / "menus.keys";
    std::ofstream(file) << kPresses;
    return file;
  }
  // The profile's progress block, empty when there is none.
  std::string ProgressBlock() const {
    std::error_code ec;
    if (!fs::exists(UserData() / "profile_settings", ec)) return {};
    for (const auto& e : fs::recursive_directory_iterator(UserData() / "profile_settings", ec)) {
      if (e.is_regular_file() && e.path().filename() == "63E83FFF.bin") return ReadFile(e.path());
    }
    return {};
  }
};

TEST_F(AutoplayProgramTest, AutoplayHitsEveryNoteAndTheScoreIsKeptNowhere) {
  // Every frame is 16.7 ms of the game's time however slowly the host runs
  // it (the frame step clock): autoplay, which presses a note from 2 ms
  // before its time to 50 ms after it at a pad read, reaches every note.
  const int code = Run({"--headless=true", "--headless_frames=" + std::to_string(kSongEnd), "--mnk_mode=true", "--keybind_x=Return",
                        "--keybind_a=F12", "--autoplay=true", "--camera_speed=50",
                        "--input_script=" + Presses().string(), "--audio_device=null", "--frame_step_ms=16.6666667"});
  ASSERT_EQ(code, 0) << ReadFile(output());
  const std::string log = Log();
  EXPECT_EQ(log.find("[script] error in"), std::string::npos) << log;
  EXPECT_EQ(log.find("[critical]"), std::string::npos) << log;

  EXPECT_NE(log.find("[leaderboards] score not saved: Autoplay was used in this song"), std::string::npos) << log;
  // No Background is off: the city is neither hidden nor shown again.
  EXPECT_EQ(log.find("No Background: city"), std::string::npos) << log;
  EXPECT_TRUE(
      std::regex_search(log, std::regex(R"(\[camera\] song path \S*_SplCamera\.spl at [0-9A-F]{8}: camera speed 50%)")))
      << log;

  // And the local leaderboards hold no row of the run.
  std::error_code ec;
  const std::string store =
      fs::exists(UserData() / "leaderboards.txt", ec) ? ReadFile(UserData() / "leaderboards.txt") : "";
  EXPECT_FALSE(std::regex_search(store, std::regex(R"((^|\n)\d+ [0-9A-Fa-f]{16} )"))) << store;

  // The game's frames were a 60th of a second each on average.
  const std::regex pace(R"(\[songclock\] last 10 s: .* frame time avg ([0-9.]+) / min)");
  int paces = 0;
  for (auto it = std::sregex_iterator(log.begin(), log.end(), pace); it != std::sregex_iterator(); ++it, ++paces) {
    EXPECT_NEAR(std::stod((*it)[1].str()), 1000.0 / 60, 0.1) << (*it)[0].str();
  }
  EXPECT_GT(paces, 0) << log;

  std::smatch m;
  ASSERT_TRUE(std::regex_search(
      log, m,
      std::regex(
          R"(\[autoplay\] first 10 s of play: \d+ pad reads \(slots \d+ \d+ \d+ \d+\), (\d+) presses, (\d+) of them judged)")))
      << log;
  const int presses = std::stoi(m[1].str()), judged = std::stoi(m[2].str());
  EXPECT_GE(presses, kNotesInTenSeconds);
  // A press is judged in the frame after it: one made just before the line
  // may wait for its judgement.
  EXPECT_LE(judged, presses);
  EXPECT_GE(judged, presses - 1);
  // Every note was hit: the track's best grade at level 0 is the top one.
  const std::string block = ProgressBlock();
  ASSERT_EQ(block.size(), 564u) << log;
  EXPECT_EQ(int8_t(block[20]), kTopGrade);
}

using TimingFlagsProgramTest = zt::testing::SyntheticProgramTest;

TEST_F(TimingFlagsProgramTest, EveryFlagIsTakenFromTheCommandLine) {
  const std::vector<std::string> flags = {
      "--input_offset_ms=12.5",         "--precise_input=false",   "--input_frame_credit_ms=4",
      "--hit_timing=false",             "--assist_tick=true",      "--assist_tick_volume=1.5",
      "--smooth_song_clock=false",      "--audio_offset_ms=-10",   "--audio_sync_compensation=false",
      "--autoplay=true",                "--camera_speed=75"};
  std::vector<std::string> args = {"--headless=true", "--headless_frames=60", "--audio_device=null"};
  args.insert(args.end(), flags.begin(), flags.end());
  ASSERT_EQ(Run(args), 0) << ReadFile(output());
  const std::string all = ReadFile(output()) + Log();
  EXPECT_EQ(all.find("unknown flag"), std::string::npos) << all;
  EXPECT_EQ(all.find("refused the value"), std::string::npos) << all;
}
#endif

}  // namespace
