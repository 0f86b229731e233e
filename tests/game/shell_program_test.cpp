// The game program built from this tree, started as a process: on a
// synthetic game copy it runs the game's main loop headless and ends
// cleanly, installing a content pack from DLC once; without game files it
// tells why and exits with 1.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/support/test_support.h"
#include "tools/console_package_writer.h"
#include "tools/game_copy_writer.h"

namespace {
namespace fs = std::filesystem;
using zt::testing::ReadFile;
using zt::testing::RunProgram;
using zt::testing::ScopedEnv;
using zt::testing::TempDir;

#ifdef ZT_ZANTORRA_PROGRAM
class ShellProgramTest : public ::testing::Test {
 protected:
  // The user folder is a temporary home; no desktop to show boxes on.
  ShellProgramTest()
      : home_("HOME", (tmp_.path() / "home").c_str()),
        documents_("XDG_DOCUMENTS_DIR", nullptr),
        config_("XDG_CONFIG_HOME", (tmp_.path() / "home" / ".config").c_str()),
        display_("DISPLAY", nullptr),
        wayland_("WAYLAND_DISPLAY", nullptr) {
    fs::create_directories(tmp_.path() / "home");
  }
  static constexpr uint32_t kTitle = 0x5A540001;
  fs::path home() const { return tmp_.path() / "home"; }
  fs::path output() const { return tmp_.path() / "output.txt"; }
  int Run(const std::vector<std::string>& args) { return RunProgram(ZT_ZANTORRA_PROGRAM, args, output()); }
  // The program's log files, joined.
  std::string Log() const {
    std::string log;
    for (const auto& e : fs::directory_iterator(home() / "zantorra" / "logs")) {
      if (e.path().filename().string().starts_with("zantorra_")) log += ReadFile(e.path());
    }
    return log;
  }
  static std::map<std::string, std::string> Snapshot(const fs::path& root) {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
      if (e.is_regular_file()) files[e.path().lexically_relative(root).generic_string()] = ReadFile(e.path());
    }
    return files;
  }
  TempDir tmp_;
  ScopedEnv home_, documents_, config_, display_, wayland_;
};

TEST_F(ShellProgramTest, RunsTheGamesMainLoopHeadlessOnASyntheticCopyAndEndsCleanly) {
  const fs::path game = tmp_.path() / "copy";
  std::string error;
  ASSERT_TRUE(zt::tools::WriteSyntheticGameCopy(game, {kTitle}, &error)) << error;

  int code = Run({"--headless=true", "--headless_frames=20", "--game_data_root=" + game.string()});
  EXPECT_EQ(code, 0) << ReadFile(output());
  std::string log = Log();
  EXPECT_NE(log.find("[ztvx] Zantorra Vornax 1.0.0"), std::string::npos) << log;
  EXPECT_NE(log.find("[ztvx] the game's main thread has ended"), std::string::npos) << log;
  EXPECT_EQ(log.find("[critical]"), std::string::npos) << log;
  // The game's own frames were drawn and presented while the loop ran.
  size_t at = log.find("[ztvx] the game presented ");
  ASSERT_NE(at, std::string::npos) << log;
  EXPECT_GT(std::stoi(log.substr(at + 26)), 5) << log;
  EXPECT_TRUE(fs::exists(home() / "zantorra" / "profiles.ini"));
}

TEST_F(ShellProgramTest, AContentPackInDlcIsInstalledAtStartAndLeftAsItIsTheSecondTime) {
  const fs::path game = tmp_.path() / "copy";
  std::string error;
  ASSERT_TRUE(zt::tools::WriteSyntheticGameCopy(game, {kTitle}, &error)) << error;
  zt::tools::PackageHeaderSpec header;
  header.magic = "LIVE";
  header.content_type = 2;
  header.title_id = kTitle;
  header.display_name = "Synthetic Pack";
  zt::tools::ConsolePackageWriter writer(header);
  writer.AddFile("contents.txt", "[Pack]\nId = 1\n");
  fs::create_directories(tmp_.path() / "DLC");
  ASSERT_TRUE(writer.Write(tmp_.path() / "DLC" / "Synthetic_Pack", &error)) << error;

  const std::vector<std::string> args = {"--headless=true", "--headless_frames=2", "--game_data_root=" + game.string(),
                                         "--dlc_path=" + (tmp_.path() / "DLC").string()};
  ASSERT_EQ(Run(args), 0) << ReadFile(output());
  const fs::path pack = home() / "zantorra" / "0000000000000000" / "5A540001" / "00000002" / "Synthetic_Pack";
  EXPECT_TRUE(fs::exists(pack / "contents.txt")) << Log();
  EXPECT_NE(Log().find("[dlc] installed Synthetic_Pack"), std::string::npos) << Log();
  std::map<std::string, std::string> first = Snapshot(pack);

  for (const auto& e : fs::directory_iterator(home() / "zantorra" / "logs")) fs::remove(e.path());
  ASSERT_EQ(Run(args), 0) << ReadFile(output());
  EXPECT_NE(Log().find("[dlc] Synthetic_Pack is already installed"), std::string::npos) << Log();
  EXPECT_EQ(Snapshot(pack), first);
}

TEST_F(ShellProgramTest, WithoutGameFilesItSaysSoAndExitsWithOne) {
  // A copy of the program in a folder with nothing above it to find.
  const fs::path bin = tmp_.path() / "bin";
  fs::create_directories(bin);
  std::error_code ec;
  fs::create_hard_link(ZT_ZANTORRA_PROGRAM, bin / "zantorra", ec);
  if (ec) fs::copy_file(ZT_ZANTORRA_PROGRAM, bin / "zantorra");
  int code = RunProgram(bin / "zantorra", {"--headless=true"}, tmp_.path() / "stderr.txt");
  EXPECT_EQ(code, 1);
  std::string err = ReadFile(tmp_.path() / "stderr.txt");
  EXPECT_NE(err.find("The game files were not found."), std::string::npos) << err;
  EXPECT_NE(err.find("no game files found"), std::string::npos) << err;
}
#endif

}  // namespace
