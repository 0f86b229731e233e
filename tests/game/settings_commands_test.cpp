/*
 * Sends the settings screen's text commands through one entry, Command, and checks the returned
 * text together with the flags, log lines and settings file behind it. The fixture loads the
 * settings first, so each test starts from loaded values and a recorded restart baseline. A
 * command either works on the catalogue of pages and settings or passes to a module's route, which
 * the tests install with SetCommandRoute. Choice numbers in commands and answers count from 1.
 */
#include <atomic>
#include <regex>
#include <thread>

#include <gtest/gtest.h>

#include "game/src/settings.h"
#include "settings/settings_file.h"
#include "tests/game/settings_test_fixture.h"

namespace ztr::testing {
namespace {

namespace fs = std::filesystem;

// Records the commands a routed module receives and answers with its name.
struct StubModule {
  explicit StubModule(std::string n) : name(std::move(n)) {}
  std::string name;
  std::vector<std::string> received;
  // The handler captures this, so the module must stay alive and unmoved while its route can still
  // be called. Both predicates are null; a test that needs the module to claim items or actions
  // fills them in on the returned copy.
  CommandRoute Route() {
    return {[this](std::string_view c, std::string_view a, std::string_view b) {
              received.push_back(std::string(c) + "|" + std::string(a) + "|" + std::string(b));
              return name;
            },
            nullptr, nullptr};
  }
};

class SettingsCommands : public SettingsTest {
 protected:
  void SetUp() override {
    SettingsTest::SetUp();
    LoadSettings();
  }
};

TEST_F(SettingsCommands, PageAndItemAnswers) {
  struct Case {
    const char* command;
    const char* first;
    const char* second;
    const char* answer;
  };
  // Numbers are 1-based: main has 7 items, so key 7 answers and keys 0 and 8 are empty. The audio
  // offset default of -20 has index 16 in ChoiceIndexOf and therefore reads 17 here. An unknown
  // setting answers empty to a set, while a known one answers ok even for a choice out of range,
  // so ok does not prove a change.
  for (const Case& c : {
           Case{"ztvx.count", "main", "", "7"},
           Case{"ztvx.count", "calibrate", "", "0"},
           Case{"ztvx.count", "nope", "", "0"},
           Case{"ztvx.key", "main", "1", "page:profiles"},
           Case{"ztvx.key", "main", "7", "layout"},
           Case{"ztvx.key", "main", "8", ""},
           Case{"ztvx.key", "main", "0", ""},
           Case{"ztvx.key", "nope", "1", ""},
           Case{"ztvx.key", "keyboard", "2", "keyboard_dpad"},
           Case{"ztvx.note", "video", "", "1"},
           Case{"ztvx.note", "main", "", "0"},
           Case{"ztvx.note", "nope", "", "0"},
           Case{"ztvx.get", "audio_offset", "", "17"},
           Case{"ztvx.get", "aniso", "", "3"},
           Case{"ztvx.default", "aniso", "", "3"},
           Case{"ztvx.default", "camera_speed", "", "11"},
           Case{"ztvx.choices", "scroll_speed", "", "16"},
           Case{"ztvx.label", "aniso", "", ""},
           Case{"ztvx.get", "nope", "", ""},
           Case{"ztvx.set", "nope", "1", ""},
           Case{"ztvx.set", "window", "9", "ok"},
           Case{"ztvx.set", "window", "0", "ok"},
           Case{"ztvx.bogus", "", "", ""},
           // Routed commands of modules that are absent answer empty.
           Case{"ztvx.metro.start", "500", "", ""},
           Case{"ztvx.hit.poll", "", "", ""},
           Case{"ztvx.action", "bind_a", "", ""},
           Case{"ztvx.profiles.show", "", "", ""},
           Case{"ztvx.get", "keyboard_dpad", "", ""},
       }) {
    SCOPED_TRACE(std::string(c.command) + " " + c.first + " " + c.second);
    EXPECT_EQ(Command(c.command, c.first, c.second), c.answer);
  }
  EXPECT_EQ(Flag("window_mode"), "fullscreen");  // choice numbers out of range change nothing
}

TEST_F(SettingsCommands, SetAppliesWindowAndAspect) {
  SetFlag("fullscreen", "true");
  EXPECT_EQ(Command("ztvx.set", "window", "2"), "ok");
  EXPECT_EQ(Flag("window_mode"), "windowed");
  EXPECT_EQ(Flag("fullscreen"), "false");
  EXPECT_EQ(Flag("window_borderless"), "false");
  EXPECT_EQ(Command("ztvx.get", "window"), "2");
  EXPECT_TRUE(Logged("[settings] window_mode = windowed"));
  EXPECT_EQ(Command("ztvx.set", "window", "3"), "ok");
  EXPECT_EQ(Flag("window_borderless"), "true");

  // Values other than 100 show which choice touches the safe area: 16:9 leaves 90 in place, while
  // 21:9 turns letterboxing off and sets both axes to 100.
  SetFlag("present_safe_area_x", "90");
  SetFlag("present_safe_area_y", "90");
  Command("ztvx.set", "aspect", "2");  // 16:9
  EXPECT_EQ(Flag("present_letterbox"), "true");
  EXPECT_EQ(Flag("present_safe_area_x"), "90");
  Command("ztvx.set", "aspect", "3");  // 21:9
  EXPECT_EQ(Flag("aspect_ratio"), "21:9");
  EXPECT_EQ(Flag("present_letterbox"), "false");
  EXPECT_EQ(Flag("present_safe_area_x"), "100");
  EXPECT_EQ(Flag("present_safe_area_y"), "100");

  // The settings screen overrides the command line; the same choice again
  // logs nothing.
  CommandLine("particle_quality", "3");
  Command("ztvx.set", "particles", "2");
  EXPECT_EQ(std::stod(Flag("particle_quality")), 0.25);
  size_t before = LinesLogged();
  Command("ztvx.set", "particles", "2");
  EXPECT_EQ(LinesLogged(), before);
}

TEST_F(SettingsCommands, KeyboardChoiceWaitsForTheSave) {
  // Choice 2 stands for mnk_mode on and choice 1 for off. A new choice is held apart from the
  // flag: get already answers 1 while mnk_mode stays true, and the save then moves it into the
  // flag and the file.
  EXPECT_EQ(Command("ztvx.get", "keyboard"), "2");
  EXPECT_EQ(Command("ztvx.set", "keyboard", "1"), "ok");
  EXPECT_EQ(Flag("mnk_mode"), "true");
  EXPECT_EQ(Command("ztvx.get", "keyboard"), "1");
  EXPECT_EQ(Command("ztvx.save"), "ok");
  EXPECT_EQ(Flag("mnk_mode"), "false");
  EXPECT_EQ(Command("ztvx.get", "keyboard"), "1");
  EXPECT_NE(zt::testing::ReadFile(SettingsFile()).find(zt::testing::WithLineEnds("mnk_mode = false\n")), std::string::npos);
}

TEST_F(SettingsCommands, SaveWritesTheWholeFile) {
  // This file is not loaded, so what happens to its lines is up to the save alone. The exact line
  // count below shows that the comment and the unknown key are gone.
  WriteSettings("# the player's comment\nfullscreen = false\nunknown = 1\n");
  StubModule profiles("profiles");
  SetCommandRoute(CommandModule::kProfiles, profiles.Route());
  SetFlag("aspect_ratio", "21:9");
  EXPECT_EQ(Command("ztvx.save"), "ok");
  zt::settings::IniLines lines;
  ASSERT_TRUE(zt::settings::ReadSettingsLines(lines, SettingsFile()));
  // The heading, 26 settings, the keys heading and 25 key lines make 1 + 26 + 1 + 25 = 53. The
  // assertion ends the test before lines[52] could be read past the end.
  ASSERT_EQ(lines.size(), 53u);
  EXPECT_EQ(lines[0], "# Zantorra Vornax settings (written by the in-game settings screen)");
  EXPECT_EQ(lines[1], "audio_offset_ms = -20.000000");
  EXPECT_EQ(lines[7], "aspect_ratio = 21:9");
  EXPECT_EQ(lines[26], "resolution_scale = 1");
  EXPECT_EQ(lines[27], "# Keyboard keys (names as in the SDK's keybinds, several separated by commas, empty = none)");
  EXPECT_EQ(lines[28], "keybind_a = S,Return");
  EXPECT_EQ(lines[52], "keybind_rstick_press = ");
  EXPECT_FALSE(fs::exists(SettingsFile().string() + ".tmp"));
  EXPECT_TRUE(Logged("[settings] saved to " + SettingsFile().string()));
  EXPECT_EQ(profiles.received, std::vector<std::string>{"ztvx.profiles.save||"});
}

TEST_F(SettingsCommands, SaveKeepsValuesOfKeysWithoutAFlag) {
  // With no flag behind these keys, the file's value stays, and a key the
  // file lacks keeps the default its loading set. The modules' flags come
  // back when the test ends.
  rex::cvar::internal::DetachedFlag camera_speed("camera_speed");
  rex::cvar::internal::DetachedFlag audio_offset("audio_offset_ms");
  WriteSettings("camera_speed = 70\ncamera_speed = 80\n");
  LoadSettings();
  // A choice such a setting cannot take is not reported as made.
  EXPECT_EQ(Command("ztvx.set", "camera_speed", "3"), "ok");
  EXPECT_TRUE(Logged("[settings] camera_speed did not take the value \"20\""));
  EXPECT_FALSE(Logged("[settings] camera_speed = 20"));
  // The second pass starts from the file the first one wrote, so a kept value must survive its own
  // rewrite. The offset is written as -20, its default text, and not as -20.000000, which is how
  // the flag prints it.
  for (int save = 0; save < 2; ++save) {
    SCOPED_TRACE(save);
    EXPECT_EQ(Command("ztvx.save"), "ok");
    std::string text = zt::testing::ReadFile(SettingsFile());
    EXPECT_NE(text.find(zt::testing::WithLineEnds("\ncamera_speed = 80\n")), std::string::npos) << text;
    EXPECT_NE(text.find(zt::testing::WithLineEnds("\naudio_offset_ms = -20\n")), std::string::npos) << text;
  }
}

TEST_F(SettingsCommands, FailedSaveKeepsTheOldFileAndSaysSo) {
  WriteSettings("old = 1\n");
  // The save writes a .tmp file beside the settings file first. A directory that holds something
  // under that name blocks it, and the old file must come through unchanged. The answer is still
  // ok; the failure is told in the log.
  fs::create_directories(SettingsFile().string() + ".tmp/x");
  EXPECT_EQ(Command("ztvx.save"), "ok");
  EXPECT_EQ(zt::testing::ReadFile(SettingsFile()), "old = 1\n");
  EXPECT_FALSE(Logged("saved to"));
  EXPECT_TRUE(Logged("could not write " + SettingsFile().string()));
}

TEST_F(SettingsCommands, KeysResetOverridesTheCommandLineAndSaves) {
  CommandLine("keybind_a", "K");
  CommandLine("keybind_guide", "G");
  EXPECT_EQ(Command("ztvx.keys.reset"), "ok");
  EXPECT_EQ(Flag("keybind_a"), "S,Return");
  EXPECT_EQ(Flag("keybind_guide"), "");
  EXPECT_NE(zt::testing::ReadFile(SettingsFile()).find(zt::testing::WithLineEnds("keybind_a = S,Return\n")), std::string::npos);
  EXPECT_TRUE(Logged("[keyboard] default keys restored"));
}

TEST_F(SettingsCommands, Calibration) {
  struct Case {
    const char* sound;
    const char* picture;
    const char* queue_frames;
    const char* compensation;
    const char* answer;
  };
  // A is the sound delay minus the picture delay, less the queue Q when compensation is on: 80 -
  // 20 - 42.67 = 17.33, nearest to 15. Choices go in steps of 5 with 0 at number 21, so 15 is 21 +
  // 3 = 24, 60 is 21 + 12 = 33 and 100 is 21 + 20 = 41. A queue setting of 0 gives the same Q as
  // 8.
  for (const Case& c : {
           Case{"80", "20", "0", "true", "24"},     // Q = 42.67 ms, A = 17.33 -> 15 ms
           Case{"80", "20", "8", "true", "24"},     //
           Case{"80", "20", "8", "false", "33"},    // A = 60
           Case{"37.5", "20", "8", "false", "24"},  // A = 17.5: the earlier of 15 and 20
           Case{"x", "y", "8", "false", "21"},      // no numbers: A = 0
           Case{"900", "0", "8", "false", "41"},    // beyond the choices: the nearest
       }) {
    SCOPED_TRACE(std::string(c.sound) + " " + c.picture + " " + c.queue_frames + " " + c.compensation);
    SetFlag("audio_maxqframes", c.queue_frames);
    SetFlag("audio_sync_compensation", c.compensation);
    EXPECT_EQ(Command("ztvx.calibrate", c.sound, c.picture), c.answer);
  }
  EXPECT_TRUE(Logged(
      "[settings] calibration: sound taps 80.0 ms late, picture taps 20.0 ms late, audio queue 42.7 ms -> audio "
      "offset 17.3 ms, using 15 ms"));
  EXPECT_EQ(Command("ztvx.calibrate_input", "12.5"), "23");  // 10 ms, the earlier on a tie
  EXPECT_EQ(Command("ztvx.calibrate_input", "13"), "24");
  EXPECT_TRUE(Logged("[settings] calibration: picture taps 12.5 ms late -> input offset 10 ms"));
  EXPECT_EQ(Flag("audio_offset_ms"), "-20.000000");  // calibration changes no setting
}

TEST_F(SettingsCommands, RestartNeeded) {
  // The answer comes from comparing the flags with the values recorded at loading, display and 1,
  // not from noting that something changed. Going back to display therefore clears it.
  EXPECT_EQ(Command("ztvx.restart_needed"), "0");
  SetFlag("frame_rate", "120");
  EXPECT_EQ(Command("ztvx.restart_needed"), "1");
  SetFlag("frame_rate", "display");
  EXPECT_EQ(Command("ztvx.restart_needed"), "0");
  SetFlag("resolution_scale", "2");
  EXPECT_EQ(Command("ztvx.restart_needed"), "1");
  RecordRestartBaseline({{"frame_rate", "2"}, {"resolution_scale", "2"}});
  // Numbers are compared by value, so 2.0 equals the recorded 2 and 2.5 does not.
  SetFlag("frame_rate", "2.0");
  EXPECT_EQ(Command("ztvx.restart_needed"), "0");
  SetFlag("frame_rate", "2.5");
  EXPECT_EQ(Command("ztvx.restart_needed"), "1");
  RecordRestartBaseline({{"frame_rate", ""}});  // an empty baseline never counts
  EXPECT_EQ(Command("ztvx.restart_needed"), "0");
}

TEST_F(SettingsCommands, RestartStartsAnotherCopy) {
  fs::path program;
  std::vector<std::string> args;
  std::vector<int> ended;
  uint32_t start_error = 0;
  // Both overrides capture locals by reference, so start_error can be changed between the two
  // restarts. A return of 0 means the copy started, and then this process ends with code 0.
  rex::process::SetStartOverride([&](const fs::path& p, const std::vector<std::string>& a, const fs::path&) {
    program = p;
    args = a;
    return start_error;
  });
  rex::process::SetEndOverride([&](int code) { ended.push_back(code); });
  EXPECT_EQ(Command("ztvx.restart"), "ok");
  EXPECT_EQ(program, rex::process::OwnExecutablePath());
  EXPECT_EQ(args, rex::process::OwnArguments());
  EXPECT_EQ(ended, std::vector<int>{0});
  EXPECT_TRUE(Logged("[settings] restarting the game to apply settings"));

  // After a failed start the running game must not end, or the player would be left with none:
  // ended keeps its one entry from before.
  start_error = 2;
  Command("ztvx.restart");
  EXPECT_EQ(ended.size(), 1u);
  EXPECT_TRUE(Logged("[settings] could not start a new copy of the game (error 2)"));
}

TEST_F(SettingsCommands, RoutesToTheModules) {
  StubModule metro("metro"), hit("hit"), speed("speed"), autoplay("autoplay"), keyboard("keyboard"),
      profiles("profiles");
  SetCommandRoute(CommandModule::kMetronome, metro.Route());
  SetCommandRoute(CommandModule::kHit, hit.Route());
  SetCommandRoute(CommandModule::kSpeed, speed.Route());
  SetCommandRoute(CommandModule::kAutoplay, autoplay.Route());
  CommandRoute kb = keyboard.Route();
  // Some commands carry no module name, so the predicates decide who gets them. The action
  // rename_p1 is not claimed by the keyboard and goes to profiles, whose route has no is_action.
  kb.is_item = [](std::string_view item) { return item == "keyboard_dpad"; };
  kb.is_action = [](std::string_view action) { return action.substr(0, 5) == "bind_"; };
  SetCommandRoute(CommandModule::kKeyboard, kb);
  CommandRoute pr = profiles.Route();
  pr.is_item = [](std::string_view item) { return item == "profile_p1"; };
  SetCommandRoute(CommandModule::kProfiles, pr);

  struct Case {
    const char* command;
    const char* first;
    const char* answer;
  };
  for (const Case& c : {
           Case{"ztvx.metro.start", "500", "metro"},
           Case{"ztvx.hit.summary", "", "hit"},
           Case{"ztvx.speed.step", "", "speed"},
           Case{"ztvx.autoplay.pad", "1", "autoplay"},
           Case{"ztvx.action", "bind_a", "keyboard"},
           Case{"ztvx.get", "keyboard_dpad", "keyboard"},
           Case{"ztvx.action", "rename_p1", "profiles"},
           Case{"ztvx.label", "profile_p1", "profiles"},
           Case{"ztvx.profiles.changed", "", "profiles"},
           Case{"ztvx.get", "keyboard", "2"},  // the catalogue setting, not the page
           Case{"ztvx.count", "profiles", "6"},
           Case{"ztvx.count", "keyboard", "11"},
       }) {
    SCOPED_TRACE(std::string(c.command) + " " + c.first);
    EXPECT_EQ(Command(c.command, c.first, "b"), c.answer);
  }
  EXPECT_EQ(metro.received, std::vector<std::string>{"ztvx.metro.start|500|b"});
  // Counting a page's items also sends its module a show command, without the b passed in. The two
  // count cases stand last in the table so that back() finds these.
  EXPECT_EQ(profiles.received.back(), "ztvx.profiles.show||");
  EXPECT_EQ(keyboard.received.back(), "ztvx.keyboard.show||");
}

TEST_F(SettingsCommands, ModulesMayCallBackIn) {
  // The keyboard's reset and the scroll-speed steps re-enter the entry.
  CommandRoute kb{[](std::string_view, std::string_view, std::string_view) {
                    // This runs while the outer Command call is still on the stack, so the entry
                    // must let the same thread in again; a lock that cannot be taken twice would
                    // hang here. The reset answers ok and scroll_speed is at choice 4, hence ok+4.
                    return Command("ztvx.keys.reset") + "+" + Command("ztvx.get", "scroll_speed");
                  },
                  nullptr, [](std::string_view a) { return a == "keys_reset"; }};
  SetCommandRoute(CommandModule::kKeyboard, kb);
  EXPECT_EQ(Command("ztvx.action", "keys_reset"), "ok+4");
}

TEST_F(SettingsCommands, CallsFromTwoThreadsDoNotInterleave) {
  std::atomic<int> inside{0};
  std::atomic<bool> overlapped{false};
  SetCommandRoute(CommandModule::kHit, {[&](std::string_view, std::string_view, std::string_view) {
                                          // fetch_add returns the count before adding, so anything
                                          // but 0 means the other thread is inside the handler.
                                          // The yields keep each call in there long enough for an
                                          // overlap to show.
                                          if (inside.fetch_add(1) != 0) overlapped = true;
                                          for (int i = 0; i < 200; ++i) std::this_thread::yield();
                                          inside.fetch_sub(1);
                                          return std::string("ok");
                                        },
                                        nullptr, nullptr});
  auto hammer = [] {
    for (int i = 0; i < 200; ++i) Command("ztvx.hit.poll");
  };
  std::thread other(hammer);
  hammer();
  other.join();
  EXPECT_FALSE(overlapped.load());
}

TEST_F(SettingsCommands, KeepLogAndTime) {
  std::vector<float> kept;
  SetKeepUiRect([&](float a, float b, float c, float d) { kept = {a, b, c, d}; });
  EXPECT_EQ(Command("ztvx.ui.keep", "1,2.5,3,4"), "");
  EXPECT_EQ(kept, (std::vector<float>{1, 2.5f, 3, 4}));
  kept.clear();
  // kept was cleared so that a stray call would show: three numbers instead of four must not reach
  // the callback.
  EXPECT_EQ(Command("ztvx.ui.keep", "1,2,3"), "");
  EXPECT_TRUE(kept.empty());

  // Control characters are written out as escapes, so the text stays on one log line.
  EXPECT_EQ(Command("ztvx.log", "two\nlines\x01\tend"), "");
  EXPECT_TRUE(Logged("[ui] two\\nlines\\x01\\tend"));

  std::string t1 = Command("ztvx.time");
  std::string t2 = Command("ztvx.time");
  EXPECT_TRUE(std::regex_match(t1, std::regex(R"(\d+\.\d{3})"))) << t1;
  // Not strictly less, because both calls can fall within the same thousandth.
  EXPECT_LE(std::stod(t1), std::stod(t2));
}

}  // namespace
}  // namespace ztr::testing
