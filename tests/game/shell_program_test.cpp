// The game program built from this tree, started as a process: on a
// synthetic game copy it runs its set-up headless and ends cleanly; without
// game files it tells why and exits with 1.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/test_support.h"
#include "tools/program_file_writer.h"

extern char** environ;

namespace {
namespace fs = std::filesystem;
using zt::testing::ReadFile;
using zt::testing::ScopedEnv;
using zt::testing::TempDir;

#ifdef ZT_ZANTORRA_PROGRAM
// Runs `program` with `args`, its standard error into `stderr_file`; the
// exit code, or -1 when it did not exit normally.
int RunProgram(const fs::path& program, std::vector<std::string> args, const fs::path& stderr_file) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 2, stderr_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<char*> argv;
  std::string name = program.string();
  argv.push_back(name.data());
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  int rc = posix_spawn(&pid, name.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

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
  TempDir tmp_;
  ScopedEnv home_, documents_, config_, display_, wayland_;
};

TEST_F(ShellProgramTest, StartsHeadlessOnASyntheticGameCopyAndEndsCleanly) {
  const fs::path game = tmp_.path() / "copy";
  zt::tools::ProgramFileSpec spec;
  spec.title_id = 0x5A540001;
  spec.sections.push_back({".data", std::vector<uint8_t>(256, 0x5A), 0});
  std::string error;
  fs::create_directories(game);
  ASSERT_TRUE(zt::tools::WriteProgramFile(game / "default.xex", spec, &error)) << error;

  int code = RunProgram(ZT_ZANTORRA_PROGRAM, {"--headless=true", "--game_data_root=" + game.string()},
                 tmp_.path() / "stderr.txt");
  EXPECT_EQ(code, 0) << ReadFile(tmp_.path() / "stderr.txt");
  std::string log;
  for (const auto& e : fs::directory_iterator(tmp_.path() / "home" / "zantorra" / "logs")) {
    if (e.path().filename().string().starts_with("zantorra_")) log += ReadFile(e.path());
  }
  EXPECT_NE(log.find("[ztvx] Zantorra Vornax 1.0.0"), std::string::npos) << log;
  EXPECT_NE(log.find("[ztvx] the game's main thread has ended"), std::string::npos) << log;
  EXPECT_TRUE(fs::exists(tmp_.path() / "home" / "zantorra" / "profiles.ini"));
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
