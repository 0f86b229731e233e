// No Background in the built game program: a copy whose start-up script
// runs a script named "Ingame\Hud.lua" counts as in a song from then on.
// Under a virtual display with every draw kind skipped ("0:0") the log says
// the city is hidden and the frame after loading is of one colour; with the
// setting off the same copy's frame shows the city's facade.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string>

#include "tests/game/frame_checks.h"
#include "tests/game/loaded_frame.h"
#include "tools/game_copy_writer.h"

#ifdef ZT_ZANTORRA_PROGRAM
namespace zt::testing {
namespace {

class NoBackgroundProgram : public LoadedFrameTest {
 protected:
  void SetUp() override {
    std::string startup;
    for (const tools::ScriptArchiveFile& f : tools::GameCopyScripts({})) {
      if (f.name == "startup.lua") startup = f.bytes;
    }
    const std::string title = "  screen.ChangeScreen(\"screens/title.lua\")";
    ASSERT_NE(startup.find(title), std::string::npos);
    startup.insert(startup.find(title), "  ui.RunFile(\"Ingame\\\\Hud.lua\")\n");
    tools::GameCopySpec spec;
    spec.title_id = 0x5A540001;
    spec.startup_script = startup;
    std::string error;
    ASSERT_TRUE(tools::WriteSyntheticGameCopy(game_, spec, &error)) << error;
  }
};

// The largest difference of any channel across the picture.
int ColourSpread(const PngImage& image) {
  std::array<int, 3> lo{255, 255, 255}, hi{0, 0, 0};
  for (uint32_t y = 0; y < image.height; y += 2) {
    for (uint32_t x = 0; x < image.width; x += 2) {
      const auto p = image.At(x, y);
      for (int c = 0; c < 3; ++c) {
        lo[c] = std::min<int>(lo[c], p[c]);
        hi[c] = std::max<int>(hi[c], p[c]);
      }
    }
  }
  return std::max({hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]});
}

// Both frames are drawn at 320 x 180 (a quarter of the console's frame
// each way): one colour against the facade's colour over nine tenths of
// its region, some 40 sampled pixels there (each of its colour in these runs).
constexpr int kDivisor = 4;

TEST_F(NoBackgroundProgram, InASongTheCityIsHiddenAndShownAgainWithTheSettingOff) {
  const std::optional<PngImage> hidden =
      CaptureAfterLoading({"--no_background=true", "--no_background_draws=0:0"}, "no_background_on", kDivisor);
  ASSERT_TRUE(hidden.has_value()) << Log();
  EXPECT_NE(Log().find("[modifiers] No Background: city hidden"), std::string::npos) << Log();
  EXPECT_LE(ColourSpread(*hidden), 2);

  const std::optional<PngImage> shown = CaptureAfterLoading({"--no_background=false"}, "no_background_off", kDivisor);
  ASSERT_TRUE(shown.has_value()) << Log();
  EXPECT_EQ(Log().find("[modifiers] No Background: city hidden"), std::string::npos) << Log();
  EXPECT_GT(FacadeShare(*shown), 0.9);
}

}  // namespace
}  // namespace zt::testing
#endif
