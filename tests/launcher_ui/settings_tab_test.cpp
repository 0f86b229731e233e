// The Game Settings tab's rules: which choice a stored value shows, and the
// saves of a choice, of the defaults and of the gamertag.
#include "launcher/ui/settings_tab.h"
#include "settings/catalogue.h"
#include "tests/launcher_ui/launcher_ui_fixture.h"

namespace zt::launcher::test {
namespace {

const settings::SettingDef& Setting(const std::string& id) {
  for (const settings::SettingDef& def : settings::GetSettingCatalogue()) {
    if (def.id == id) return def;
  }
  throw std::runtime_error("no setting " + id);
}

TEST(ChoiceIndex, ExactThenNearestNumberThenDefault) {
  struct Case {
    const char* id;
    const char* value;
    int32_t index;
  } cases[] = {
      {"glow", "0.35", 1},        // 0, 0.3, 0.6, 1: nearest 0.3
      {"waterglow", "0.75", 1},   // 0, 0.5, 1, 2: 0.5 and 1 tie, the earlier wins
      {"waterglow", "1", 2},      // exact
      {"waterglow", "7", 3},
      {"waterglow", "-3", 0},
      {"waterglow", "bright", 3},  // a word: the default
      {"waterglow", "", 3},
      {"glow", "0.6 extra", 2},    // the number at the start counts
      {"aspect", "21:9", 2},       // exact text
      {"aspect", "17", 1},         // "16:9" reads as 16, "21:9" as 21
      {"aspect", "wide", 0},
      {"framerate", "100", 1},     // "unlocked" and "display" are no numbers
      {"framerate", "display", 5},
      {"window", "2", 0},          // no choice is a number: the default
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.id) + " " + c.value);
    EXPECT_EQ(ChoiceIndex(Setting(c.id), c.value), c.index);
  }
}

using SettingsTabTest = LauncherUiTest;

TEST_F(SettingsTabTest, AChoiceIsSavedWithWhatTheGameWroteMeanwhile) {
  testing::WriteFile(settingsFile(), "# my notes\nfullscreen = false\nwater_glow = 1\n");
  Start();
  // The running game changes the file after the launcher read it.
  testing::WriteFile(settingsFile(), "# my notes\nfullscreen = false\nwater_glow = 1\noutput_hdr = true\n");
  SelectSettingChoice(app, Setting("window"), 2);
  EXPECT_EQ(app.settingsMessage, "Saved. The game uses these the next time it starts.");
  EXPECT_EQ(app.choiceIndex.at("window_mode"), 2);
  EXPECT_EQ(testing::ReadFile(settingsFile()),
            WrittenLines("# my notes\nfullscreen = false\nwater_glow = 1\noutput_hdr = true\n"
                         "window_mode = borderless\n"));

  // Choosing the shown choice again writes again.
  testing::WriteFile(settingsFile(), "water_glow = 1\n");
  SelectSettingChoice(app, Setting("window"), 2);
  EXPECT_EQ(testing::ReadFile(settingsFile()), WrittenLines("water_glow = 1\nwindow_mode = borderless\n"));
}

TEST_F(SettingsTabTest, TheFirstSaveCreatesTheFileWithTheHeader) {
  Start();
  SelectSettingChoice(app, Setting("glow"), 3);
  EXPECT_EQ(testing::ReadFile(settingsFile()),
            WrittenLines("# Zantorra Vornax settings (written by the launcher)\noutput_glow = 1\n"));
}

TEST_F(SettingsTabTest, AFailedSaveSaysSoAndKeepsTheChoice) {
  Start();
  app.settingsPath = dir / "blocked" / "settings.ini";
  testing::WriteFile(dir / "blocked", "a file where the folder should be");
  SelectSettingChoice(app, Setting("glow"), 2);
  EXPECT_EQ(app.settingsMessage,
            "Could not save: could not write " + (dir / "blocked" / "settings.ini").string());
  EXPECT_EQ(app.choiceIndex.at("output_glow"), 2);
  EXPECT_EQ(settings::SettingsGetValue(app.settingsLines, "output_glow", ""), "0.6");

  RestoreDefaultSettings(app);
  EXPECT_EQ(app.settingsMessage.rfind("Could not save: could not write ", 0), 0u);
}

TEST_F(SettingsTabTest, RestoreDefaultsWritesEveryShownKeyOnce) {
  testing::WriteFile(settingsFile(), "output_glow = 1\naudio_offset_ms = 12\n");
  Start();
  testing::WriteFile(settingsFile(), "output_glow = 1\naudio_offset_ms = 12\nautoplay = true\n");
  RestoreDefaultSettings(app);
  EXPECT_EQ(app.settingsMessage, "Defaults restored.");
  settings::IniLines lines;
  ASSERT_TRUE(settings::ReadSettingsLines(lines, settingsFile()));
  for (const settings::SettingDef* def : app.shownSettings) {
    EXPECT_EQ(settings::SettingsGetValue(lines, def->key, "?"), def->choices[def->defaultIndex].value) << def->key;
    EXPECT_EQ(app.choiceIndex.at(def->key), static_cast<int32_t>(def->defaultIndex));
  }
  EXPECT_EQ(lines.size(), 2u + 13u);  // the keys the launcher does not show stay
  EXPECT_EQ(settings::SettingsGetValue(lines, "autoplay", ""), "true");
  EXPECT_EQ(settings::SettingsGetValue(lines, "audio_offset_ms", ""), "12");
}

TEST_F(SettingsTabTest, GamertagSaves) {
  testing::WriteFile(profilesFile(), "player1 = E00000005A544E01\nprofile = E00000005A544E01 Ada\n");
  Start();

  // Spaces only: the old name comes back and nothing is saved.
  SetGamertagBuffer(app, "    ");
  CommitGamertag(app);
  EXPECT_STREQ(app.gamertagBuffer.data(), "Ada");
  EXPECT_TRUE(app.gamertagMessage.empty());

  // The same name again: nothing is saved.
  SetGamertagBuffer(app, " Ada ");
  CommitGamertag(app);
  EXPECT_STREQ(app.gamertagBuffer.data(), "Ada");
  EXPECT_TRUE(app.gamertagMessage.empty());

  // A profile the game added meanwhile is kept.
  testing::WriteFile(profilesFile(),
                     "player1 = E00000005A544E01\nprofile = E00000005A544E01 Ada\nprofile = E00000005A544E02 Two\n");
  SetGamertagBuffer(app, "  Bob  ");
  CommitGamertag(app);
  EXPECT_STREQ(app.gamertagBuffer.data(), "Bob");
  EXPECT_EQ(app.gamertagMessage, "Saved.");
  EXPECT_EQ(testing::ReadFile(profilesFile()),
            WrittenLines("player1 = E00000005A544E01\nprofile = E00000005A544E01 Bob\n"
                         "profile = E00000005A544E02 Two\n"));

  // A name of 15 characters fills the buffer; a failed write says so.
  app.profilesPath = dir / "blocked" / "profiles.ini";
  testing::WriteFile(dir / "blocked", "a file where the folder should be");
  SetGamertagBuffer(app, "ABCDEFGHIJKLMNOPQ");
  EXPECT_STREQ(app.gamertagBuffer.data(), "ABCDEFGHIJKLMNO");
  CommitGamertag(app);
  EXPECT_EQ(app.gamertagMessage, "Could not save: could not write " + app.profilesPath.string());
}

}  // namespace
}  // namespace zt::launcher::test
