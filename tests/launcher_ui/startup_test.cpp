// Start-up from the two settings files, starting the game program, --play
// and the window's placement.
#include <sys/stat.h>

#include <string>

#include "runtime/rex/ui/message_box.h"
#include "tests/launcher_ui/launcher_ui_fixture.h"

namespace zt::launcher::test {
namespace {

// How the launcher names a start's error code: Windows' own on Windows.
std::string StartError(int code) {
#ifdef _WIN32
  return "Could not start the game (Windows error " + std::to_string(code) + ").";
#else
  return "Could not start the game (system error " + std::to_string(code) + ").";
#endif
}

using StartupTest = LauncherUiTest;

std::vector<std::string> ShownIds(const App& app) {
  std::vector<std::string> ids;
  for (const auto* def : app.shownSettings) ids.push_back(def->id);
  return ids;
}

TEST_F(StartupTest, ShowsTheVideoPageAndTwoGeneralSettingsWithTheFileValues) {
  testing::WriteFile(settingsFile(),
                     "# mine\noutput_glow = 0.35\nwater_glow = 0.75\nfullscreen = false\nui_anchor = center\n");
  testing::WriteFile(profilesFile(), "player1 = E00000005A544E01\nprofile = E00000005A544E01 Ada\n");
  Start();
  EXPECT_EQ(ShownIds(app), (std::vector<std::string>{"resolution", "window", "aspect", "framerate", "hdr",
                                                     "antialiasing", "aniso", "particles", "citylight", "waterglow",
                                                     "glow", "skip_intro", "layout"}));
  EXPECT_EQ(app.settingsPath, settingsFile());
  EXPECT_EQ(app.choiceIndex.at("output_glow"), 1);   // 0.35 is nearest 0.3
  EXPECT_EQ(app.choiceIndex.at("water_glow"), 1);    // 0.75: 0.5 and 1 tie, the earlier wins
  EXPECT_EQ(app.choiceIndex.at("window_mode"), 1);   // windowed, from the older key
  EXPECT_EQ(app.choiceIndex.at("ui_anchor"), 1);
  EXPECT_EQ(app.choiceIndex.at("anisotropic_override"), 2);  // missing: the default
  EXPECT_EQ(app.choiceIndex.size(), 13u);
  EXPECT_STREQ(app.gamertagBuffer.data(), "Ada");
  EXPECT_EQ(testing::ReadFile(settingsFile()).find("window_mode"), std::string::npos);  // nothing rewritten
}

TEST_F(StartupTest, TheWindowModeKeyWinsOverTheOlderOne) {
  testing::WriteFile(settingsFile(), "fullscreen = false\nwindow_mode = borderless\n");
  Start();
  EXPECT_EQ(app.choiceIndex.at("window_mode"), 2);
}

TEST_F(StartupTest, MissingFilesGiveDefaultsAndTheDefaultName) {
  Start();
  EXPECT_TRUE(app.settingsLines.empty());
  EXPECT_EQ(app.choiceIndex.at("water_glow"), 3);
  EXPECT_STREQ(app.gamertagBuffer.data(), "User");
  EXPECT_FALSE(app.installState.installed);
}

struct Started {
  fs::path program;
  std::vector<std::string> args;
  fs::path folder;
  int count = 0;
};

TEST_F(StartupTest, TheGameGetsEveryArgumentButPlayUnchanged) {
  InstallGame();
  Start();
  const std::vector<std::string> given = {"--play", "--PLAY", "two words", "say \"hi\"", "C:\\my dir\\", "", "--play"};
  const GameCommand command = GameStartCommand(app, given);
  EXPECT_EQ(command.program, launcher() / kGameProgramName);
  EXPECT_EQ(command.args, (std::vector<std::string>{"--PLAY", "two words", "say \"hi\"", "C:\\my dir\\", ""}));
  // The Windows command line the game program reads back as these.
  EXPECT_EQ(rex::process::WindowsCommandLine("C:\\Games\\zantorra.exe", command.args),
            "\"C:\\Games\\zantorra.exe\" --PLAY \"two words\" \"say \\\"hi\\\"\" \"C:\\my dir\\\\\" \"\"");
}

TEST_F(StartupTest, StartingTheGameAndItsFailures) {
  Start();
  Started started;
  uint32_t result = 0;
  rex::process::SetStartOverride([&](const fs::path& program, const std::vector<std::string>& args,
                                     const fs::path& folder) {
    started = {program, args, folder, started.count + 1};
    return result;
  });

  EXPECT_FALSE(StartGame(app, {}));
  EXPECT_EQ(app.statusText,
            std::string("The game program (") + kGameProgramName +
                ") is not in the launcher's folder. Download the release again and keep its files together.");
  EXPECT_EQ(app.statusColour, kRed);
  EXPECT_EQ(started.count, 0);

  testing::WriteFile(launcher() / kGameProgramName, "stand-in");
  result = 2;
  EXPECT_FALSE(StartGame(app, {"x"}));
  EXPECT_EQ(app.statusText, StartError(2));
  EXPECT_EQ(window.closes, 0);

  result = 0;
  app.statusText.clear();
  EXPECT_TRUE(StartGame(app, {"--play", "x"}));
  EXPECT_EQ(started.program, launcher() / kGameProgramName);
  EXPECT_EQ(started.args, std::vector<std::string>{"x"});
  EXPECT_EQ(started.folder, launcher());
  EXPECT_EQ(window.closes, 1);
  EXPECT_TRUE(app.statusText.empty());

  app.closeOnStart = false;
  EXPECT_TRUE(StartGame(app, {}));
  EXPECT_EQ(window.closes, 1);  // the launcher stays open
}

TEST_F(StartupTest, TheRealStartPassesAnArgumentArray) {
  Start();
  const fs::path program = launcher() / kGameProgramName;
#ifdef _WIN32
  // The stand-in is the process tests' own program, beside this one: it
  // writes the arguments after its first two to the file the first names,
  // here in the folder it was started in.
  fs::copy_file(rex::process::OwnExecutablePath().parent_path() / "process_child.exe", program);
  ASSERT_TRUE(StartGame(app, {"args.txt", "0", "it's", "two words", "$HOME", "a;b", "\"q\""}));
  const std::string expected = "it's\ntwo words\n$HOME\na;b\n\"q\"\n";
#else
  testing::WriteFile(program, "#!/bin/sh\nprintf '%s\\n' \"$PWD\" \"$@\" > \"$PWD/args.txt\"\n");
  ASSERT_EQ(chmod(program.string().c_str(), 0755), 0);
  ASSERT_TRUE(StartGame(app, {"it's", "two words", "$HOME", "a;b", "\"q\""}));
  const std::string expected = launcher().string() + "\nit's\ntwo words\n$HOME\na;b\n\"q\"\n";
#endif
  // The started program writes the file while this test runs on: wait
  // until it is whole (at most 5 s) instead of for a fixed time.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  std::string written;
  while (std::chrono::steady_clock::now() < deadline) {
    if (fs::exists(launcher() / "args.txt")) written = testing::ReadFile(launcher() / "args.txt");
    if (written.size() >= expected.size()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(written, expected);
}

TEST_F(StartupTest, PlayOption) {
  Start();
  int starts = 0;
  uint32_t result = 0;
  rex::process::SetStartOverride([&](const fs::path&, const std::vector<std::string>&, const fs::path&) {
    ++starts;
    return result;
  });
  std::vector<rex::ui::MessageBoxRequest> boxes;
  rex::ui::SetMessageBoxHandler([&](const rex::ui::MessageBoxRequest& r) {
    boxes.push_back(r);
    return rex::ui::MessageBoxAnswer::kOk;
  });
  app.mainWindow = nullptr;  // no window under --play

  EXPECT_EQ(RunPlayOption(app, {"--play"}), std::nullopt);  // not installed: the window opens
  InstallGame();
  Refresh();
  EXPECT_EQ(RunPlayOption(app, {"--Play"}), std::nullopt);
  EXPECT_TRUE(boxes.empty());
  // A failed start under --play: exit code 1, and a box says why.
  EXPECT_EQ(RunPlayOption(app, {"x", "--play"}), 1);  // no game program
  testing::WriteFile(launcher() / kGameProgramName, "stand-in");
  result = 13;
  EXPECT_EQ(RunPlayOption(app, {"--play"}), 1);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].text.rfind("The game program (", 0), 0u);
  EXPECT_EQ(boxes[1].caption, "Zantorra Vornax");
  EXPECT_EQ(boxes[1].text, StartError(13));
  EXPECT_EQ(boxes[1].icon, rex::ui::MessageBoxIcon::kError);
  result = 0;
  EXPECT_EQ(RunPlayOption(app, {"--play"}), 0);
  EXPECT_EQ(boxes.size(), 2u);
  EXPECT_EQ(starts, 2);
  rex::ui::SetMessageBoxHandler({});
}

TEST(WindowPlacement, CentredInTheWorkAreaAndScaled) {
  const WindowPlacement p = CentredPlacement(0, 40, 1920, 1080, 1.0f);
  EXPECT_EQ(p.width, 980);
  EXPECT_EQ(p.height, 760);
  EXPECT_EQ(p.x, 470);
  EXPECT_EQ(p.y, 40 + 140);
  const WindowPlacement small = CentredPlacement(100, 0, 900, 600, 1.5f);  // larger than the work area
  EXPECT_EQ(small.width, 1470);
  EXPECT_EQ(small.height, 1140);
  EXPECT_EQ(small.x, 100);
  EXPECT_EQ(small.y, 0);
  const WindowPlacement minimum = MinimumWindowSize(1.25f);
  EXPECT_EQ(minimum.width, 950);
  EXPECT_EQ(minimum.height, 700);
}

}  // namespace
}  // namespace zt::launcher::test
