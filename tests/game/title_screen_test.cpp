// The game program's title menu on the synthetic game copy, as a player
// sees it: headless, the log names the strings file of the console's
// language and the font file; windowed under a virtual display, a frame
// captured with the default language and one with language 4 show white
// ink inside each menu line's box on the dark band and none between the
// lines, each line of the second language wider than the first's.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "game/guest/image_data_text.h"
#include "runtime/rex/process.h"
#include "tests/game/frame_checks.h"
#include "tests/game/png_read.h"
#include "tests/game/synthetic_program.h"
#include "tests/support/test_support.h"
#include "tests/support/title_menu.h"
#include "tools/font_file_writer.h"
#include "tools/strings_file_writer.h"

namespace {
namespace fs = std::filesystem;
namespace image = zt::guest::image;
using zt::testing::PngImage;
using zt::testing::ReadFile;

#ifdef ZT_ZANTORRA_PROGRAM
constexpr uint32_t kWidth = 1280;
// On the stepped clock (a 60th of a second a frame, loading over in a frame
// or two): the title shows from its first frame.
constexpr int kCaptureFrame = 8;
// The distance in pixels by which ink may stand off a line's box.
constexpr uint32_t kInkSlack = 2;

// A pixel of the text: near white.
bool Ink(const PngImage& image, uint32_t x, uint32_t y) {
  const auto p = image.At(x, y);
  return p[0] >= 200 && p[1] >= 200 && p[2] >= 200;
}

class TitleScreenProgramTest : public zt::testing::SyntheticProgramTest {
 protected:
  // The log of a headless run with `args` added.
  std::string RunHeadless(const std::vector<std::string>& args) {
    ClearLogs();
    std::vector<std::string> all = {"--headless=true", "--headless_frames=120"};
    all.insert(all.end(), args.begin(), args.end());
    EXPECT_EQ(Run(all), 0) << ReadFile(output());
    return Log();
  }
  void ClearLogs() {
    std::error_code ec;
    fs::remove_all(home() / "zantorra" / "logs", ec);  // the log read after a run is that run's
  }
  // The count the log gives for the strings file of `language`, if named.
  static std::optional<int> StringsCount(const std::string& log, std::string_view language) {
    const std::string path = zt::tools::MainStringsFilePath(language);
    const std::string line = "[text] strings file " + path + ": ";
    const size_t at = log.find(line);
    if (at == std::string::npos) return std::nullopt;
    return std::stoi(log.substr(at + line.size()));
  }
  static void ExpectCleanLog(const std::string& log) {
    EXPECT_EQ(log.find("[critical]"), std::string::npos) << log;
    EXPECT_EQ(log.find("[script] error in"), std::string::npos) << log;
  }

  // The frame captured at kCaptureFrame with `args` added, kept as `name`
  // among the title screen's artifacts.
  std::optional<PngImage> Capture(const std::string& name, const std::vector<std::string>& args) {
    const fs::path capture = tmp_.path() / name;
    ClearLogs();
    std::vector<std::string> all = {"--fullscreen=false", "--capture_frame=" + std::to_string(kCaptureFrame),
                                    "--capture_path=" + capture.string(),
                                    "--quit_after_frames=" + std::to_string(kCaptureFrame + 1)};
    const std::vector<std::string> stepped = zt::testing::SteppedWindowFlags();
    all.insert(all.end(), stepped.begin(), stepped.end());
    all.insert(all.end(), args.begin(), args.end());
    EXPECT_EQ(RunUnderXvfb({}, all), 0) << ReadFile(output());
    return zt::testing::KeepAndReadCapturedFrame(capture, ZT_TITLE_ARTIFACTS);
  }

  // Each menu line's box in pixels: from its first glyph's left edge to its
  // last glyph's right edge, over the text's height.
  std::vector<zt::testing::PixelRect> LineBoxes(std::string_view language) const {
    std::string error;
    const std::optional<zt::tools::RasterisedFont> font = zt::tools::SyntheticFont(&error);
    EXPECT_TRUE(font.has_value()) << error;
    std::vector<zt::testing::PixelRect> boxes;
    if (!font) return boxes;
    const std::vector<zt::tools::StringsLine> lines = zt::tools::SyntheticStrings(language);
    for (size_t i = 0; i < lines.size() && i < std::size(zt::testing::kTitleLineTops); ++i) {
      const std::vector<zt::testing::TitleGlyph> glyphs =
          zt::testing::LayOutTitleLine(font->faces.at(0), lines[i].value, zt::testing::kTitleLineLeft,
                                       zt::testing::kTitleTextSize, std::bit_cast<float>(image::kTextSpaceFactor.bits), 1.0f);
      EXPECT_FALSE(glyphs.empty());
      if (glyphs.empty()) continue;
      float x0 = glyphs.front().x0, x1 = glyphs.front().x1;
      for (const zt::testing::TitleGlyph& g : glyphs) {
        x0 = std::min(x0, g.x0);
        x1 = std::max(x1, g.x1);
      }
      boxes.push_back(zt::testing::InterfaceToPixels(x0, zt::testing::kTitleLineTops[i], x1 - x0,
                                                     zt::testing::kTitleTextSize));
    }
    return boxes;
  }

  // Over the band's rows: every ink pixel lies in a line's box (within the
  // slack), no ink lies between the lines, each box holds ink. Answers each
  // line's ink width in pixels.
  static std::vector<uint32_t> CheckInk(const PngImage& image, const std::vector<zt::testing::PixelRect>& boxes) {
    const zt::testing::PixelRect band =
        zt::testing::InterfaceToPixels(0, zt::testing::kTitleBandTop, 640,
                                       zt::testing::kTitleBandBottom - zt::testing::kTitleBandTop);
    std::vector<uint32_t> left(boxes.size(), kWidth), right(boxes.size(), 0);
    size_t stray = 0;
    for (uint32_t y = band.y0 + 1; y + 1 < band.y1; ++y) {
      for (uint32_t x = band.x0 + 1; x + 1 < band.x1; ++x) {
        if (!Ink(image, x, y)) continue;
        bool inside = false;
        for (size_t b = 0; b < boxes.size(); ++b) {
          const zt::testing::PixelRect& r = boxes[b];
          if (x + kInkSlack >= r.x0 && x <= r.x1 + kInkSlack && y + kInkSlack >= r.y0 && y <= r.y1 + kInkSlack) {
            inside = true;
            left[b] = std::min(left[b], x);
            right[b] = std::max(right[b], x);
          }
        }
        if (!inside && stray++ < 5) ADD_FAILURE() << "ink outside the lines' boxes at " << x << ", " << y;
      }
    }
    EXPECT_EQ(stray, 0u);
    std::vector<uint32_t> widths;
    for (size_t b = 0; b < boxes.size(); ++b) {
      EXPECT_LT(left[b], right[b]) << "no ink in line " << b;
      widths.push_back(right[b] > left[b] ? right[b] - left[b] : 0);
    }
    return widths;
  }
};

TEST_F(TitleScreenProgramTest, HeadlessTheLogNamesTheLanguagesStringsFileAndTheFont) {
  const std::string log = RunHeadless({});
  const std::optional<int> count = StringsCount(log, image::kStringsLanguageDefault.text);
  ASSERT_TRUE(count.has_value()) << log;
  EXPECT_GE(*count, 3);
  EXPECT_TRUE(std::regex_search(log, std::regex(R"(\[text\] font file \S+: 1 faces, \d+ glyphs)"))) << log;
  ExpectCleanLog(log);

  const std::string other = RunHeadless({"--console_language=4"});
  const std::optional<int> other_count = StringsCount(other, image::kStringsLanguage4.text);
  ASSERT_TRUE(other_count.has_value()) << other;
  EXPECT_GE(*other_count, 3);
  EXPECT_FALSE(StringsCount(other, image::kStringsLanguageDefault.text).has_value());
  ExpectCleanLog(other);
}

TEST_F(TitleScreenProgramTest, CapturedFramesShowTheMenuLinesInBothLanguages) {
  if (rex::process::FindProgramOnPath("xvfb-run").empty()) {
    GTEST_SKIP() << "xvfb-run is not installed: the title's frames are not captured";
  }
  const std::optional<PngImage> first = Capture("title_default.png", {});
  ASSERT_TRUE(first.has_value()) << Log();
  const std::optional<PngImage> second = Capture("title_language4.png", {"--console_language=4"});
  ASSERT_TRUE(second.has_value()) << Log();

  std::vector<uint32_t> first_widths, second_widths;
  {
    SCOPED_TRACE("default language");
    first_widths = CheckInk(*first, LineBoxes(image::kStringsLanguageDefault.text));
  }
  {
    SCOPED_TRACE("language 4");
    second_widths = CheckInk(*second, LineBoxes(image::kStringsLanguage4.text));
  }
  ASSERT_EQ(first_widths.size(), std::size(zt::testing::kTitleLineTops));
  ASSERT_EQ(second_widths.size(), first_widths.size());
  for (size_t i = 0; i < first_widths.size(); ++i) EXPECT_GT(second_widths[i], first_widths[i]) << "line " << i;
}
#endif

}  // namespace
