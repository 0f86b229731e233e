// The real launcher program in a real window on a virtual display (Xvfb,
// Mesa's software OpenGL), driven by a script: choose a synthetic game copy,
// see the verdict, add a content pack by dropping it, install, type a
// gamertag, change a setting, and Play a stand-in game program. Screenshots
// of both tabs are kept under the build folder.
#include <sys/stat.h>

#include "launcher/ui/automation.h"
#include "tests/launcher_ui/launcher_ui_fixture.h"
#include "tests/launcher_ui/screenshot_checks.h"

namespace zt::launcher::test {
namespace {

bool IsPng(const fs::path& file) {
  std::error_code ec;
  return fs::file_size(file, ec) > 1000 && testing::ReadFile(file).rfind("\x89PNG", 0) == 0;
}

TEST_F(LauncherUiTest, TheLauncherWindowEndToEnd) {
  const fs::path xvfb = rex::process::FindProgramOnPath("xvfb-run");
  if (xvfb.empty()) GTEST_SKIP() << "xvfb-run is not installed";

  const fs::path program = launcher() / "ZantorraVornax";
  fs::copy_file(ZT_LAUNCHER_PROGRAM, program);
  const fs::path game = launcher() / "zantorra";
  testing::WriteFile(game, "#!/bin/sh\nprintf '%s\\n' \"$PWD\" \"$@\" > \"$PWD/game_args.txt\"\n");
  ASSERT_EQ(chmod(game.string().c_str(), 0755), 0);
  const fs::path copy = WriteGameCopy(dir / "my copy");
  const fs::path pack = WriteDlc(dir / "packs" / "night.pkg");
  testing::WriteFile(settingsFile(), "# kept\noutput_glow = 0.6\n");

  const fs::path artifacts = ZT_TEST_ARTIFACTS;
  fs::create_directories(artifacts);
  for (const char* shot : {"setup.png", "setup_installed.png", "game_settings.png"}) fs::remove(artifacts / shot);
  const fs::path script = dir / "script.txt";
  testing::WriteFile(script, "expect Not chosen yet\n"
                             "answer " + copy.string() + "\n"
                             "click Browse for the game...\n"
                             "expect with warnings\n"
                             "expect Ready to install the game.\n"
                             "drop " + pack.string() + "\n"
                             "expect Ready to install the game and 1 DLC pack.\n"
                             "screenshot " + (artifacts / "setup.png").string() + "\n"
                             "click Install\n"
                             "expect Installed. Press Play to start the game.\n"
                             "screenshot " + (artifacts / "setup_installed.png").string() + "\n"
                             "click Game Settings\n"
                             "click gamertag\n"
                             "type Ada\n"
                             "key enter\n"
                             "expect Saved.\n"
                             "click combo:aspect_ratio\n"
                             "click aspect_ratio=21:9\n"
                             "expect Saved. The game uses these the next time it starts.\n"
                             "screenshot " + (artifacts / "game_settings.png").string() + "\n"
                             "click Play\n");

  testing::ScopedEnv scriptVar(kScriptVariable, script.string().c_str());
  testing::ScopedEnv documents("XDG_DOCUMENTS_DIR", user().string().c_str());
  testing::ScopedEnv software("LIBGL_ALWAYS_SOFTWARE", "1");
  // Under the sanitizers the window's process is not leak-checked: the
  // desktop libraries under SDL keep memory to the end (the App and its
  // tasks are leak-checked by the other tests).
  testing::ScopedEnv leaks("ASAN_OPTIONS", "detect_leaks=0");
  int exitCode = -1;
  // --play without an installed game opens the window, and is not passed on.
  ASSERT_EQ(rex::process::StartProcess(xvfb,
                                       {"-a", "-s", "-screen 0 1280x1024x24", program.string(), "--play",
                                        "two words", "quote\"d", "--Play"},
                                       {}, &exitCode),
            0u);
  EXPECT_EQ(exitCode, 0) << "the script failed; the launcher said why on standard error";

  EXPECT_TRUE(fs::is_regular_file(launcher() / "Game Files" / "default.xex"));
  EXPECT_TRUE(fs::is_regular_file(launcher() / "Game Files" / "Content" / "a.lvl"));
  EXPECT_TRUE(fs::is_regular_file(launcher() / "DLC" / "night.pkg"));
  EXPECT_EQ(testing::ReadFile(settingsFile()), WrittenLines("# kept\noutput_glow = 0.6\naspect_ratio = 21:9\n"));
  EXPECT_NE(testing::ReadFile(profilesFile()).find("profile = E00000005A544E01 Ada"), std::string::npos);
  EXPECT_EQ(testing::ReadFile(launcher() / "game_args.txt"),
            launcher().string() + "\ntwo words\nquote\"d\n--Play\n");
  for (const char* shot : {"setup.png", "setup_installed.png", "game_settings.png"}) {
    EXPECT_TRUE(IsPng(artifacts / shot)) << shot;
  }
  // The same check as the Windows window's screenshot gets under Wine.
  testing::PngImage image;
  std::string error;
  ASSERT_TRUE(testing::ReadPng(artifacts / "setup_installed.png", &image, &error)) << error;
  EXPECT_EQ(LauncherScreenshotFault(image), "");
}

TEST_F(LauncherUiTest, WithoutADisplayTheLauncherSaysSoAndFails) {
  const fs::path program = launcher() / "ZantorraVornax";
  fs::copy_file(ZT_LAUNCHER_PROGRAM, program);
  testing::ScopedEnv display("DISPLAY", nullptr);
  testing::ScopedEnv wayland("WAYLAND_DISPLAY", nullptr);
  testing::ScopedEnv driver("SDL_VIDEODRIVER", nullptr);
  testing::ScopedEnv script(kScriptVariable, nullptr);
  testing::ScopedEnv documents("XDG_DOCUMENTS_DIR", user().string().c_str());
  testing::ScopedEnv leaks("ASAN_OPTIONS", "detect_leaks=0");
  const fs::path output = dir / "output.txt";
  EXPECT_EQ(testing::RunProgram(program, {}, output), 1);
  EXPECT_NE(testing::ReadFile(output).find("There is no display to show the launcher window on."), std::string::npos)
      << testing::ReadFile(output);
}

}  // namespace
}  // namespace zt::launcher::test
