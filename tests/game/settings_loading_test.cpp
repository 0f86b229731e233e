/*
 * Checks how settings reach the flags at start-up: catalogue defaults, then the lines of the
 * settings file, with command-line values standing above both. The loading tests put command-line
 * values and the file in place first, call LoadSettings, then read the flags, the log and the
 * restart baseline it recorded. The others call single steps on their own, such as applying the
 * frame rate, finding the nearest choice for a text or updating the game volume.
 */
#include <gtest/gtest.h>

#include "game/src/settings.h"
#include "runtime/rex/audio/output_gain.h"
#include "tests/game/settings_test_fixture.h"

namespace ztr::testing {
namespace {

namespace fs = std::filesystem;
using Baseline = std::vector<std::pair<std::string, std::string>>;

using SettingsLoading = SettingsTest;

TEST_F(SettingsLoading, WithoutAFileTheDefaultsStand) {
  SetFlag("fullscreen", "true");  // the runtime's own window flags stay
  LoadSettings();
  EXPECT_EQ(Flag("anisotropic_override"), "3");  // the catalogue replaces the flag's own default
  EXPECT_EQ(Flag("aspect_ratio"), "auto");
  EXPECT_EQ(Flag("audio_offset_ms"), "-20.000000");
  EXPECT_EQ(Flag("mnk_mode"), "true");
  EXPECT_EQ(Flag("keybind_a"), "S,Return");
  EXPECT_EQ(Flag("keybind_guide"), "");
  EXPECT_EQ(Flag("window_mode"), "fullscreen");
  EXPECT_EQ(Flag("fullscreen"), "true");
  EXPECT_EQ(Flag("window_borderless"), "false");
  EXPECT_FALSE(Logged("loaded"));
  EXPECT_EQ(RestartBaseline(), (Baseline{{"frame_rate", "display"}, {"resolution_scale", "1"}}));
  EXPECT_TRUE(Logged(
      "[settings] video: Aspect Ratio Match Window, Window Mode Fullscreen, Anti-Aliasing Off, Texture Filtering 4x, "
      "Glow Off, City Lighting Medium, Particle Density 1x, Water Glow High, HDR Off, Frame Rate Monitor, Resolution "
      "720p, Menu Layout Screen Edges"));
}

TEST_F(SettingsLoading, FileLinesAndCommandLinePrecedence) {
  CommandLine("anisotropic_override", "5");
  CommandLine("keybind_a", "K");
  WriteSettings(
      "\xEF\xBB\xBFglow_first_line = 1\r\n"
      "# particle_quality = 3\r\n"
      "particle_quality = 0.5\r\n"
      "  scroll_speed   =   2.5  \r\n"
      "scroll_speed\r\n"
      "not_a_key = 1\r\n"
      "anisotropic_override = 2\n"
      "keybind_a = Z\n"
      "keybind_b = X,Y\n"
      "aspect_ratio = 2.39\n"
      "particle_quality=2");
  LoadSettings();
  EXPECT_EQ(std::stod(Flag("particle_quality")), 2.0);  // both lines applied, the last wins
  EXPECT_EQ(std::stod(Flag("scroll_speed")), 2.5);
  EXPECT_EQ(Flag("anisotropic_override"), "5");
  EXPECT_EQ(Flag("keybind_a"), "K");
  EXPECT_EQ(Flag("keybind_b"), "X,Y");
  EXPECT_EQ(Flag("aspect_ratio"), "2.39");  // no choice, still applied
  // Five lines count: particle_quality twice, scroll_speed, keybind_b and aspect_ratio. The
  // unknown keys, the line without an equals sign and the two keys held by the command line do
  // not.
  EXPECT_TRUE(Logged("[settings] loaded 5 setting(s) from " + SettingsFile().string()));
  // The flag keeps 2.39 and the log just names a choice for it. Choices are not compared as
  // ratios, or 21:9, which is 2.33, would be the nearer one.
  EXPECT_TRUE(Logged("Aspect Ratio 16:9, "));  // the nearest numeric choice
  EXPECT_TRUE(Logged("Texture Filtering 16x"));
}

TEST_F(SettingsLoading, RenderScaleOnTheCommandLineKeepsResolution) {
  SetFlag("resolution_scale", "4");
  // A render scale given for one axis on the command line is enough to keep the file's
  // resolution_scale out. Of the two file lines just frame_rate counts, and the baseline records
  // the 4 in force.
  CommandLine("draw_resolution_scale_y", "2");
  WriteSettings("resolution_scale = 3\nframe_rate = 120\n");
  LoadSettings();
  EXPECT_EQ(Flag("resolution_scale"), "4");
  EXPECT_TRUE(Logged("loaded 1 setting(s)"));
  EXPECT_EQ(RestartBaseline(), (Baseline{{"frame_rate", "120"}, {"resolution_scale", "4"}}));
}

TEST_F(SettingsLoading, LegacyFullscreenKeyAndWindowMode) {
  struct Case {
    const char* file;
    const char* command_line_window;  // window_mode from the command line, or null
    const char* window_mode;
    const char* fullscreen;
    const char* borderless;
  };
  // The old key matters while neither the file nor the command line sets window_mode. The text
  // false means windowed but 0 does not, and of two lines the last one counts. The runtime's
  // fullscreen and borderless flags then follow the mode: on and off for fullscreen, both off for
  // windowed, off and on for borderless.
  for (const Case& c : {
           Case{"fullscreen = false\n", nullptr, "windowed", "false", "false"},
           Case{"fullscreen = 0\n", nullptr, "fullscreen", "true", "false"},
           Case{"fullscreen = false\nfullscreen = true\n", nullptr, "fullscreen", "true", "false"},
           Case{"fullscreen = false\nwindow_mode = borderless\n", nullptr, "borderless", "false", "true"},
           // Only a window_mode key counts, not a key that begins with it.
           Case{"window_mode_old = x\nfullscreen = false\n", nullptr, "windowed", "false", "false"},
           Case{"fullscreen = false\n", "borderless", "borderless", "false", "true"},
           Case{"window_mode = windowed\n", "fullscreen", "fullscreen", "true", "false"},
       }) {
    SCOPED_TRACE(c.file);
    // The fixture is reset by hand for each row, since a command-line value or flag from one row
    // would otherwise carry into the next.
    TearDown();
    SetUp();
    if (c.command_line_window) CommandLine("window_mode", c.command_line_window);
    WriteSettings(c.file);
    LoadSettings();
    EXPECT_EQ(Flag("window_mode"), c.window_mode);
    EXPECT_EQ(Flag("fullscreen"), c.fullscreen);
    EXPECT_EQ(Flag("window_borderless"), c.borderless);
  }
}

TEST_F(SettingsLoading, WindowModeFromTheCommandLineAppliesWithoutASettingsFile) {
  CommandLine("window_mode", "windowed");
  LoadSettings();
  EXPECT_EQ(Flag("window_mode"), "windowed");
  EXPECT_EQ(Flag("fullscreen"), "false");
  EXPECT_EQ(Flag("window_borderless"), "false");
}

TEST_F(SettingsLoading, FullscreenFromTheCommandLineStays) {
  // The command line holds back this one flag: window_mode still becomes windowed, but fullscreen,
  // which that mode would turn off, stays true.
  CommandLine("fullscreen", "true");
  WriteSettings("window_mode = windowed\n");
  LoadSettings();
  EXPECT_EQ(Flag("window_mode"), "windowed");
  EXPECT_EQ(Flag("fullscreen"), "true");
  EXPECT_EQ(Flag("window_borderless"), "false");
}

TEST_F(SettingsLoading, FrameRateTable) {
  struct Case {
    const char* frame_rate;
    double display;
    const char* rate;
    const char* vsync;
    const char* display_sync;
  };
  // A display rate of 0 or 1 falls back to 60, and rates stop at 240. vblank_display_sync goes off
  // when a fixed rate differs from the display's, as with 120 at 144, and a timer paces the frames
  // instead. A choice of 20 is treated like display. Unlocked turns vsync off and still follows a
  // known display rate.
  for (const Case& c : {
           Case{"display", 144, "144.000000", "true", "true"},
           Case{"display", 0, "60.000000", "true", "true"},
           Case{"display", 1, "60.000000", "true", "true"},
           Case{"display", 360, "240.000000", "true", "true"},
           Case{"120", 120, "120.000000", "true", "true"},
           Case{"120", 144, "120.000000", "true", "false"},
           Case{"300", 0, "240.000000", "true", "false"},
           Case{"20", 144, "144.000000", "true", "true"},
           Case{"unlocked", 144, "144.000000", "false", "true"},
           Case{"unlocked", 0, "60.000000", "false", "false"},
       }) {
    SCOPED_TRACE(std::string(c.frame_rate) + " at " + std::to_string(c.display));
    rex::display::SetRefreshRateOverride(c.display);
    SetFlag("frame_rate", c.frame_rate);
    ApplyFrameRate();
    EXPECT_EQ(Flag("video_mode_refresh_rate"), c.rate);
    EXPECT_EQ(Flag("vsync"), c.vsync);
    EXPECT_EQ(Flag("vblank_display_sync"), c.display_sync);
  }
  EXPECT_TRUE(Logged("[settings] frame rate 120 -> 120 fps, from a timer (display 144 Hz)"));
  EXPECT_TRUE(Logged("[settings] frame rate unlocked (display 144 Hz)"));
}

TEST_F(SettingsLoading, RefreshRateOnTheCommandLineLeavesTheSyncFlags) {
  CommandLine("video_mode_refresh_rate", "50");
  SetFlag("vsync", "false");
  SetFlag("frame_rate", "120");
  // A refresh rate from the command line makes this call leave vsync alone and log nothing.
  ApplyFrameRate();
  EXPECT_EQ(Flag("video_mode_refresh_rate"), "50.000000");
  EXPECT_EQ(Flag("vsync"), "false");
  EXPECT_FALSE(Logged("frame rate"));
  // A sync flag from the command line stays while the rate is set.
  TearDown();
  SetUp();
  CommandLine("vsync", "false");
  SetFlag("frame_rate", "display");
  ApplyFrameRate();
  EXPECT_EQ(Flag("vsync"), "false");
  EXPECT_EQ(Flag("video_mode_refresh_rate"), "60.000000");
}

TEST_F(SettingsLoading, ChoiceIndexOf) {
  struct Case {
    const char* id;
    const char* text;
    size_t index;
  };
  // Indexes here count from 0, one less than the choice numbers in commands. An exact text wins,
  // then the nearest number, the earlier on a tie: 17.5 lies 2.5 from both 15 and 20 and gives 23.
  // Text with no usable number gives the setting's default, 0 for aspect and 16, which is -20, for
  // audio_offset.
  for (const Case& c : {
           Case{"aspect", "21:9", 2},           // exact
           Case{"aspect", "2.39", 1},           // nearest numeric: 16:9
           Case{"aspect", "garbage", 0},        // no number: the default
           Case{"audio_offset", "-20", 16},     //
           Case{"audio_offset", "17.5", 23},    // between 15 and 20: the earlier
           Case{"audio_offset", "18", 24},      //
           Case{"audio_offset", "1e300", 16},   // too far: the default
           Case{"glow", "0.300000", 1},         // a double flag's text
           Case{"particles", "0.3", 1},         //
           Case{"camera_speed", "1000", 10},    //
           Case{"framerate", "100", 1},         // among the numeric values only
           Case{"hdr", "", 0},                  //
       }) {
    SCOPED_TRACE(std::string(c.id) + " " + c.text);
    const auto* s = FindSetting(c.id);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(ChoiceIndexOf(*s, c.text), c.index);
  }
  EXPECT_EQ(FindSetting("nope"), nullptr);
  SetFlag("aspect_ratio", "32:9");
  EXPECT_EQ(CurrentChoiceIndex(*FindSetting("aspect")), 3u);
}

TEST_F(SettingsLoading, RefusedAndUnknownFlagsGoToTheEnvironment) {
  WriteSettings("resolution_scale = high\nframe_rate = banana\noutput_glow = 0.6\n");
  LoadSettings();
  // The flag refuses high and stays at 1, but the text is still passed on through an environment
  // variable named REX_ plus the flag's name in capitals. A refused line does not count as loaded,
  // so of the three just output_glow does.
  EXPECT_EQ(Flag("resolution_scale"), "1");  // keeps the value it had
  EXPECT_TRUE(Logged("[settings] resolution_scale refused the value \"high\" and keeps \"1\""));
  EXPECT_EQ(rex::process::GetEnv("REX_RESOLUTION_SCALE").value_or("-"), "high");
  // A refused value is not loaded: the frame rate stays the default.
  EXPECT_TRUE(Logged("[settings] frame_rate refused the value \"banana\" and keeps \"display\""));
  EXPECT_TRUE(Logged("[settings] loaded 1 setting(s) from "));
  EXPECT_FALSE(Logged("frame rate banana"));
  EXPECT_TRUE(Logged("[settings] frame rate display -> 60 fps"));
  // The number must fill the whole text, so 120fps fails on its tail.
  for (const char* text : {"abc", "", "120fps"}) EXPECT_FALSE(rex::cvar::SetFlagByName("frame_rate", text)) << text;
  for (const char* text : {"display", "unlocked", "20", "144.5"}) EXPECT_TRUE(rex::cvar::SetFlagByName("frame_rate", text)) << text;

  zt::testing::ScopedEnv clean("REX_ZT_NO_SUCH_FLAG", nullptr);
  size_t before = LinesLogged();
  SetFlagOrEnv("zt_no_such_flag", "x1");
  EXPECT_EQ(LinesLogged(), before);
  EXPECT_EQ(rex::process::GetEnv("REX_ZT_NO_SUCH_FLAG").value_or("-"), "x1");
  EXPECT_EQ(ReadFlagOrEnv("zt_no_such_flag"), "x1");
  EXPECT_EQ(ReadFlagOrEnv("window_mode"), "fullscreen");
}

TEST_F(SettingsLoading, ShaderCacheGuardAndStartMarker) {
  fs::path cache = dir_ / "zantorra" / "cache";
  // A normal start: no marker, nothing cleared.
  zt::testing::WriteFile(cache / "shaders" / "a.bin", "x");
  LoadSettings();
  EXPECT_FALSE(Logged("did not finish"));
  EXPECT_TRUE(fs::exists(cache / "shaders" / "a.bin"));
  EXPECT_EQ(zt::testing::ReadFile(StartMarkerPath()),
            zt::testing::WithLineEnds("The game is starting. Removed once it is running.\n"));
  EXPECT_EQ(StartMarkerPath(), cache / "starting.txt");

  // The marker is left: the next start clears the shaders.
  zt::testing::WriteFile(cache / "shaders" / "sub" / "b.bin", "y");
  // NoteGameRunning was not called after the first load, so its marker is still there and this
  // load takes it as a start that did not finish. The logged count takes in folders: shaders,
  // a.bin, sub and b.bin make 4.
  LoadSettings();
  EXPECT_TRUE(Logged("[settings] the last start did not finish; cleared the saved shaders (4 files) in " +
                     (cache / "shaders").string()));
  EXPECT_FALSE(fs::exists(cache / "shaders"));

  NoteGameRunning();
  EXPECT_FALSE(fs::exists(StartMarkerPath()));
  zt::testing::WriteFile(StartMarkerPath(), "again");
  // The second call leaves the marker alone, so one written later stays for the next load to find.
  NoteGameRunning();  // once per run
  EXPECT_TRUE(fs::exists(StartMarkerPath()));
}

TEST_F(SettingsLoading, GameVolume) {
  struct Case {
    const char* volume;
    float gain;
  };
  // The gain is held between 0 and 2: 3 gives 2 and -1 gives 0. The row with 1.25 stands last
  // because the checks below start from it: an unchanged volume logs nothing, and a refused text
  // leaves it in place.
  for (const Case& c : {Case{"3", 2.0f}, Case{"-1", 0.0f}, Case{"1.25", 1.25f}}) {
    SetFlag("game_volume", c.volume);
    UpdateGameVolume();
    EXPECT_EQ(rex::audio::GetOutputGain(), c.gain) << c.volume;
  }
  EXPECT_TRUE(Logged("[settings] game volume x2.00"));
  size_t before = LinesLogged();
  UpdateGameVolume();  // unchanged: nothing happens
  EXPECT_EQ(LinesLogged(), before);
  EXPECT_FALSE(rex::cvar::SetFlagByName("game_volume", "loud"));
  EXPECT_EQ(Flag("game_volume"), "1.250000");
}

}  // namespace
}  // namespace ztr::testing
