// The game program's menu list on a synthetic game copy whose start-up
// script enters screens/menu.lua, played as a player plays it: windowed
// under a virtual display with the keyboard as the pad and an input script
// pressing Down twice, the captured frame shows the list's rows as blue
// bands with the selected yellow on the third band and on no other; without
// a script the first band is the yellow one. Headless on the recorder, with
// no script, the menu is entered and its rows are drawn with no script error.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "runtime/rex/process.h"
#include "tests/game/frame_checks.h"
#include "tests/game/png_read.h"
#include "tests/game/synthetic_program.h"
#include "tests/support/test_support.h"
#include "tools/synthetic_scripts.h"

namespace {
namespace fs = std::filesystem;
using zt::testing::PngImage;
using zt::testing::ReadFile;

#ifdef ZT_ZANTORRA_PROGRAM
// The menu's layout (tools/synthetic_scripts/screens/menu.lua): rows of 40
// units from y = 60, bars 36 high from x = 100, 8 of them in the window.
constexpr float kTop = 60.0f, kRowHeight = 40.0f, kBarHeight = 36.0f, kBarLeft = 100.0f;
constexpr int kRows = 8;
const std::array<int, 3> kBlue{0, 0, 255}, kYellow{255, 255, 0};

// The frames of a scripted run: Down pressed at the first two, the capture
// at the third, the close at the fourth.
// The frames of the windowed run, on the stepped clock (a 60th of a second
// a frame, loading over in a frame or two): the two presses half a second
// apart once the menu is up, and the frame taken half a second after the
// second, when the selection's bar has settled.
struct Frames {
  int first_press = 30, second_press = 60, capture = 90, quit = 91;
};

class MenuListProgramTest : public zt::testing::SyntheticProgramTest {
 protected:
  void SetUp() override {
    zt::tools::GameCopySpec spec{0x5A540001};
    for (const zt::tools::SyntheticScript& s : zt::tools::SyntheticScripts()) {
      if (s.name == "menu_startup.lua") spec.startup_script = std::string(s.text);
    }
    ASSERT_FALSE(spec.startup_script.empty()) << "the menu's start-up script is not among the synthetic scripts";
    std::string error;
    ASSERT_TRUE(zt::tools::WriteSyntheticGameCopy(game_, spec, &error)) << error;
  }

  void ClearLogs() {
    std::error_code ec;
    fs::remove_all(home() / "zantorra" / "logs", ec);  // the log read after a run is that run's
  }
  static void ExpectCleanLog(const std::string& log) {
    EXPECT_NE(log.find("[ui] entering screen screens/menu.lua"), std::string::npos) << log;
    EXPECT_EQ(log.find("[critical]"), std::string::npos) << log;
    EXPECT_EQ(log.find("[script] error in"), std::string::npos) << log;
    EXPECT_FALSE(std::regex_search(log, std::regex(R"(\[ui\] \S+ failed in)"))) << log;
  }
  // The loading-screen frames the log gives, if it gives them.
  static std::optional<int> LoadingFrames(const std::string& log) {
    std::smatch m;
    if (!std::regex_search(log, m, std::regex(R"(loading done after (\d+) loading-screen frames)"))) {
      return std::nullopt;
    }
    return std::stoi(m[1].str());
  }

  // A windowed run under the virtual display with the keyboard as the pad,
  // the input script `script` (none when empty) and the capture at
  // `frames`; the captured frame kept as `name`.
  std::optional<PngImage> Capture(const std::string& name, const std::string& script, const Frames& frames) {
    const fs::path capture = tmp_.path() / name;
    std::vector<std::string> args = {
        "--fullscreen=false", "--mnk_mode=true", "--capture_frame=" + std::to_string(frames.capture),
        "--capture_path=" + capture.string(), "--quit_after_frames=" + std::to_string(frames.quit)};
    const std::vector<std::string> stepped = zt::testing::SteppedWindowFlags();
    args.insert(args.end(), stepped.begin(), stepped.end());
    if (!script.empty()) {
      const fs::path file = tmp_.path() / (name + ".keys");
      std::ofstream(file) << script;
      args.push_back("--input_script=" + file.string());
    }
    ClearLogs();
    std::error_code ec;
    fs::remove(capture, ec);
    EXPECT_EQ(RunUnderXvfb({}, args), 0) << ReadFile(output());
    return zt::testing::KeepAndReadCapturedFrame(capture, ZT_MENU_ARTIFACTS);
  }

  // The share of the pixels of row `row`'s band within a small distance of
  // `rgb`: the bar's left part (the titles lie further right), a few units
  // off its edges.
  static double BandShare(const PngImage& image, int row, const std::array<int, 3>& rgb) {
    const zt::testing::PixelRect r = zt::testing::InterfaceToPixels(
        kBarLeft + 4.0f, kTop + float(row) * kRowHeight + 4.0f, 120.0f, kBarHeight - 8.0f);
    size_t match = 0, seen = 0;
    for (uint32_t y = r.y0; y < r.y1; ++y) {
      for (uint32_t x = r.x0; x < r.x1; x += 2) {
        const auto p = image.At(x, y);
        ++seen;
        match += std::abs(p[0] - rgb[0]) <= 24 && std::abs(p[1] - rgb[1]) <= 24 && std::abs(p[2] - rgb[2]) <= 24;
      }
    }
    return seen ? double(match) / double(seen) : 0.0;
  }
  // Every band of the window blue but `selected`, which is yellow.
  static void ExpectSelectedBand(const PngImage& image, int selected) {
    for (int row = 0; row < kRows; ++row) {
      SCOPED_TRACE("band " + std::to_string(row));
      if (row == selected) {
        EXPECT_GT(BandShare(image, row, kYellow), 0.9);
        EXPECT_LT(BandShare(image, row, kBlue), 0.05);
      } else {
        EXPECT_GT(BandShare(image, row, kBlue), 0.9);
        EXPECT_LT(BandShare(image, row, kYellow), 0.05);
      }
    }
  }
};

TEST_F(MenuListProgramTest, TwoDownPressesSelectTheThirdBand) {
  if (rex::process::FindProgramOnPath("xvfb-run").empty()) {
    GTEST_SKIP() << "xvfb-run is not installed: the menu's frames are not captured";
  }
  const Frames frames;
  const std::string script = "# Down pressed twice, 30 frames apart\nevery 30 from " +
                             std::to_string(frames.first_press) + " to " + std::to_string(frames.second_press) +
                             " Down\n";
  const std::optional<PngImage> image = Capture("menu_two_down.png", script, frames);
  const std::string log = Log();
  const std::optional<int> loading = LoadingFrames(log);
  ASSERT_TRUE(loading.has_value()) << log;
  EXPECT_LT(*loading, frames.first_press) << "loading did not end before the first press\n" << log;
  ExpectCleanLog(log);
  EXPECT_NE(log.find("[input] input script "), std::string::npos) << log;
  ASSERT_TRUE(image.has_value()) << Log();
  ExpectSelectedBand(*image, 2);
}

TEST_F(MenuListProgramTest, HeadlessOnTheRecorderTheMenuIsEnteredAndItsRowsDrawn) {
  ClearLogs();
  ASSERT_EQ(Run({"--headless=true", "--gfx_backend=recorder", "--mnk_mode=true", "--headless_frames=245"}), 0)
      << ReadFile(output());
  const std::string log = Log();
  ExpectCleanLog(log);
  // The first frame of the menu: the background, and the three bar quads
  // of each of the 8 rows in the window and of the faded row below it (the
  // titles' glyphs besides).
  std::smatch m;
  ASSERT_TRUE(std::regex_search(log, m, std::regex(R"(\[ui\] screen screens/menu\.lua: (\d+) quads drawn)"))) << log;
  EXPECT_GE(std::stoi(m[1].str()), 1 + 3 * (kRows + 1));
  EXPECT_EQ(log.find("[input] input script"), std::string::npos) << log;
}
#endif

}  // namespace
