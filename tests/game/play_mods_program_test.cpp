// The play modifiers in the running game program on a synthetic copy,
// headless: their flags taken from the command line, and the lines the
// front end's first interface frame logs. (A player's round with particle
// density doubled and No Background on is the round of the play-from-menu
// tests.)
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/game/synthetic_program.h"
#include "tests/support/test_support.h"

#ifdef ZT_ZANTORRA_PROGRAM
namespace zt::testing {
namespace {

class PlayModsProgramTest : public SyntheticProgramTest {
 protected:
  std::string RunAndLog(const std::vector<std::string>& extra) {
    std::vector<std::string> args = {"--headless=true", "--audio_device=null"};
    args.insert(args.end(), extra.begin(), extra.end());
    const int code = Run(args);
    const std::string all = ReadFile(output()) + Log();
    EXPECT_EQ(code, 0) << all;
    return all;
  }
};

TEST_F(PlayModsProgramTest, EveryFlagIsTakenFromTheCommandLineAndTheStrengthsAreClamped) {
  const std::string all = RunAndLog({"--headless_frames=60",
                                     "--scroll_speed=2",
                                     "--scroll_speed_buttons=false",
                                     "--rocket_acceleration=true",
                                     "--horizontal_drift=false",
                                     "--ddr_mode=true",
                                     "--ddr_lane_spacing=0.1",
                                     "--no_background=true",
                                     "--no_background_draws=0:0",
                                     "--city_lighting=100",
                                     "--city_light_ceiling=0.5",
                                     "--city_light_standoff=200",
                                     "--water_glow=10",
                                     "--water_reflections=true",
                                     "--water_glow_spread=30",
                                     "--water_glow_wash=0.1",
                                     "--city_light_probe=true",
                                     "--particle_quality=2",
                                     "--particle_limit=50000"});
  EXPECT_EQ(all.find("unknown flag"), std::string::npos) << all;
  EXPECT_EQ(all.find("refused the value"), std::string::npos) << all;
  for (const char* line : {"[modifiers] No Background: 1 draw kinds to skip", "[city] City Lighting strength 64",
                           "[city] Water Glow strength 8", "[city] Water Reflections on"}) {
    EXPECT_NE(all.find(line), std::string::npos) << line << "\n" << all;
  }
}

TEST_F(PlayModsProgramTest, TheFrontEndsFirstInterfaceFrameHandsOverTheDefaults) {
  const std::string all = RunAndLog({"--headless_frames=60"});
  for (const char* line : {"[modifiers] No Background: 8 draw kinds to skip", "[city] City Lighting strength 2",
                           "[city] Water Glow strength 2", "[city] Water Reflections off"}) {
    EXPECT_NE(all.find(line), std::string::npos) << line << "\n" << all;
  }
  // The front end runs no song-timing step and no song.
  EXPECT_EQ(all.find("[particles] quality"), std::string::npos) << all;
  EXPECT_EQ(all.find("No Background: city"), std::string::npos) << all;
}

}  // namespace
}  // namespace zt::testing
#endif
