// The game program's leaderboard screen on the synthetic game copy, as a
// player sees it: with three rows of view 49 in the user's local
// leaderboards and a start-up script that enters screens/leaderboard.lua,
// a frame captured under a virtual display (past the screen's read) shows
// three lines of white text on the black background, one per row, in the
// table's box, and nothing below them. Headless, the screen is entered and
// asks for its player's scores.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "settings/profiles_file.h"
#include "tests/game/frame_checks.h"
#include "tests/game/png_read.h"
#include "tests/game/synthetic_program.h"
#include "tests/support/test_support.h"

namespace {
namespace fs = std::filesystem;
using zt::testing::PngImage;
using zt::testing::ReadFile;

#ifdef ZT_ZANTORRA_PROGRAM
constexpr uint32_t kWidth = 1280, kHeight = 720;
// The table as screens/leaderboard.lua lays it out (interface units).
constexpr float kTableLeft = 200.0f, kTableRight = 440.0f, kFirstLine = 120.0f, kLineSpacing = 48.0f;
constexpr float kTextSize = 24.0f;
// The frame taken, on the stepped clock (a 60th of a second a frame): a
// second past the screen's read, made 30 frames after the start-up event,
// which leaves its job on another thread a second of frames to finish on a
// busy machine.
constexpr int kCaptureFrame = 90;

const char* const kStartupScript =
    "-- Enters the leaderboard screen at once; no probes.\n"
    "function OnStartup(number)\n"
    "  screen.SetScreenNow(\"screens/leaderboard.lua\")\n"
    "end\n";

bool Ink(const PngImage& image, uint32_t x, uint32_t y) {
  const auto p = image.At(x, y);
  return p[0] >= 160 && p[1] >= 160 && p[2] >= 160;
}

// White pixels inside the interface rectangle.
uint32_t InkIn(const PngImage& image, float x, float y, float w, float h) {
  const zt::testing::PixelRect r = zt::testing::InterfaceToPixels(x, y, w, h);
  uint32_t n = 0;
  for (uint32_t py = r.y0; py < r.y1 && py < image.height; ++py) {
    for (uint32_t px = r.x0; px < r.x1 && px < image.width; ++px) n += Ink(image, px, py);
  }
  return n;
}

class LeaderboardProgramTest : public zt::testing::SyntheticProgramTest {
 protected:
  void SetUp() override {
    zt::tools::GameCopySpec spec{0x5A540001};
    spec.startup_script = kStartupScript;
    std::string error;
    ASSERT_TRUE(zt::tools::WriteSyntheticGameCopy(game_, spec, &error)) << error;
    // Three rows of view 49, the default player's the second.
    fs::create_directories(home() / "zantorra");
    std::ofstream out(home() / "zantorra" / "leaderboards.txt");
    out << "# Zantorra local leaderboards: view xuid(hex) score order \"gamertag\" prop:type:raw...\n";
    char line[160];
    const struct {
      uint64_t xuid;
      int64_t score;
      const char* name;
    } rows[] = {{0x0009000000A00001ull, 98000, "Comet"},
                {zt::settings::DefaultPlayerXuid, 87500, "User"},
                {0x0009000000A00003ull, 61250, "Lantern"}};
    for (uint32_t i = 0; i < 3; ++i) {
      std::snprintf(line, sizeof(line), "49 %016llX %lld %u \"%s\" %08X:2:%016llX\n",
                    static_cast<unsigned long long>(rows[i].xuid), static_cast<long long>(rows[i].score), i,
                    rows[i].name, 0x20000001u, static_cast<unsigned long long>(rows[i].score));
      out << line;
    }
  }

  // Captures frame `frame`; false (with a failure) when the run fails.
  bool Capture(int frame, PngImage* image) {
    const fs::path capture = tmp_.path() / ("leaderboard_frame_" + std::to_string(frame) + ".png");
    std::vector<std::string> args = {"--fullscreen=false", "--capture_frame=" + std::to_string(frame),
                                     "--capture_path=" + capture.string(),
                                     "--quit_after_frames=" + std::to_string(frame + 1)};
    const std::vector<std::string> stepped = zt::testing::SteppedWindowFlags();
    args.insert(args.end(), stepped.begin(), stepped.end());
    const int code = RunUnderXvfb({}, args);
    EXPECT_EQ(code, 0) << ReadFile(output());
    if (code != 0) return false;
    zt::testing::KeepCapturedFrame(capture, ZT_LEADERBOARD_ARTIFACTS);
    std::string error;
    EXPECT_TRUE(zt::testing::ReadPng(capture, image, &error)) << error;
    return image->width == kWidth && image->height == kHeight;
  }

  // The lines with ink in the table's box, from the first.
  static uint32_t InkedLines(const PngImage& image) {
    uint32_t lines = 0;
    for (uint32_t i = 0; i < 10; ++i) {
      const float top = kFirstLine + kLineSpacing * float(i);
      if (InkIn(image, kTableLeft - 8, top - 4, kTableRight - kTableLeft + 16, kTextSize + 8) < 20) break;
      ++lines;
    }
    return lines;
  }
};

TEST_F(LeaderboardProgramTest, HeadlessTheScreenIsEnteredAndReadsTheLocalLeaderboard) {
  // Frames enough for a loading slowed by a busy machine: the screen reads
  // 30 frames after loading ends.
  ASSERT_EQ(Run({"--headless=true", "--headless_frames=600"}), 0) << ReadFile(output());
  const std::string log = Log();
  EXPECT_NE(log.find("[ui] entering screen screens/leaderboard.lua"), std::string::npos) << log;
  EXPECT_NE(log.find("[leaderboards] reading scores for player 0"), std::string::npos) << log;
  EXPECT_EQ(log.find("[script] error in"), std::string::npos) << log;
  EXPECT_EQ(log.find("[critical]"), std::string::npos) << log;
}

TEST_F(LeaderboardProgramTest, ACapturedFrameShowsOneLineOfTextPerRowOfTheLocalLeaderboard) {
  if (rex::process::FindProgramOnPath("xvfb-run").empty()) GTEST_SKIP() << "xvfb-run is not installed";
  PngImage image;
  ASSERT_TRUE(Capture(kCaptureFrame, &image));

  const std::string log = Log();
  // The screen's script captured the player's sign-in before the read.
  EXPECT_EQ(log.find("[leaderboards] reading scores for player 0: sign-in state 0"), std::string::npos) << log;
  EXPECT_NE(log.find("[ui] entering screen screens/leaderboard.lua"), std::string::npos) << log;
  EXPECT_NE(log.find("[leaderboards] loaded 1 views"), std::string::npos) << log;
  EXPECT_EQ(log.find("[script] error in"), std::string::npos) << log;
  EXPECT_EQ(log.find("[critical]"), std::string::npos) << log;

  EXPECT_EQ(InkedLines(image), 3u);
  // Each line's rank, name and rating in their places: the rank from the
  // left edge, the name after it, the rating ending at the right edge.
  for (uint32_t i = 0; i < 3; ++i) {
    SCOPED_TRACE("line " + std::to_string(i));
    const float top = kFirstLine + kLineSpacing * float(i) - 2;
    EXPECT_GT(InkIn(image, kTableLeft - 2, top, 40, kTextSize + 4), 5u);
    EXPECT_GT(InkIn(image, 250 - 2, top, 90, kTextSize + 4), 5u);
    EXPECT_GT(InkIn(image, kTableRight - 80, top, 82, kTextSize + 4), 5u);
    // Nothing between the lines.
    EXPECT_EQ(InkIn(image, kTableLeft, top + kTextSize + 8, kTableRight - kTableLeft, 8), 0u);
  }
  // The background is black everywhere outside the table.
  EXPECT_EQ(InkIn(image, 0, 0, 640, 100), 0u);
  EXPECT_EQ(InkIn(image, 0, kFirstLine + 3 * kLineSpacing, 640, 480 - (kFirstLine + 3 * kLineSpacing)), 0u);
}
#endif

}  // namespace
