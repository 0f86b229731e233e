// A content pack that the game cannot list songs from, installed through
// the launcher: the launcher's row says so, and the game program, started
// headless on a synthetic copy, leaves the pack out and runs.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "launcher/dlc.h"
#include "launcher/title_ids.h"
#include "tests/support/test_support.h"
#include "tools/console_package_writer.h"
#include "tools/game_copy_writer.h"

namespace {
namespace fs = std::filesystem;
using zt::testing::ReadFile;
using zt::testing::ScopedEnv;
using zt::testing::TempDir;

#ifdef ZT_ZANTORRA_PROGRAM
TEST(PackProgram, APackWithoutContentsTxtIsLeftOutAndTheGameStarts) {
  TempDir tmp;
  const fs::path home = tmp.path() / "home";
  fs::create_directories(home);
  // The user folder is a temporary home; no desktop to show boxes on.
  ScopedEnv home_env("HOME", home.string().c_str()), documents("XDG_DOCUMENTS_DIR", nullptr),
      config("XDG_CONFIG_HOME", (home / ".config").string().c_str()), display("DISPLAY", nullptr),
      wayland("WAYLAND_DISPLAY", nullptr);

  const uint32_t title = zt::launcher::GameTitleId();
  const fs::path game = tmp.path() / "copy";
  std::string error;
  ASSERT_TRUE(zt::tools::WriteSyntheticGameCopy(game, {title}, &error)) << error;

  zt::tools::PackageHeaderSpec header;
  header.magic = "LIVE";
  header.content_type = 2;
  header.title_id = title;
  header.display_name = "Data Only";
  zt::tools::ConsolePackageWriter writer(header);
  writer.AddFile("data/a.txt", "a");
  fs::create_directories(tmp.path() / "drop");
  ASSERT_TRUE(writer.Write(tmp.path() / "drop" / "data_only", &error)) << error;

  const fs::path launcher = tmp.path() / "launcher";
  const zt::launcher::DlcEntry candidate = zt::launcher::InspectDlcPackage(tmp.path() / "drop" / "data_only");
  ASSERT_TRUE(candidate.is_dlc);
  ASSERT_TRUE(zt::launcher::InstallDlcPack(candidate, launcher, &error)) << error;
  const std::vector<zt::launcher::DlcEntry> listed = zt::launcher::ListInstalledDlc(launcher);
  ASSERT_EQ(listed.size(), 1u);
  // The installed list reads the header alone; the candidate's row said it.
  EXPECT_EQ(candidate.status,
            "It holds no contents.txt, so the game will not be able to read its list of songs and leaves it out.");
  EXPECT_EQ(zt::launcher::DlcRowStateOf(listed[0], true).text, "Installed");

  const fs::path output = tmp.path() / "output.txt";
  const int code = zt::testing::RunProgram(
      ZT_ZANTORRA_PROGRAM,
      {"--headless=true", "--headless_frames=20", "--game_data_root=" + game.string(),
       "--dlc_path=" + (launcher / "DLC").string()},
      output);
  std::string log;
  for (const auto& e : fs::directory_iterator(home / "zantorra" / "logs")) {
    if (e.path().filename().string().starts_with("zantorra_")) log += ReadFile(e.path());
  }
  EXPECT_EQ(code, 0) << ReadFile(output) << log;
  EXPECT_NE(log.find("[dlc] installed data_only"), std::string::npos) << log;
  EXPECT_NE(log.find("[dlc] data_only: the pack has no contents.txt; the game will not be able to read it"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("[ztvx] the game's main thread has ended"), std::string::npos) << log;
  EXPECT_EQ(log.find("[critical]"), std::string::npos) << log;
}
#endif

}  // namespace
