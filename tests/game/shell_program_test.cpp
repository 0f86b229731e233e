// The game program built from this tree, started as a process: on a
// synthetic game copy it runs the game's main loop headless and ends
// cleanly, installing a content pack from DLC once; without game files it
// tells why and exits with 1.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/game/program_home.h"
#include "tests/support/test_support.h"
#include "tools/console_package_writer.h"
#include "tools/game_copy_writer.h"
#include "tools/strings_file_writer.h"

#ifndef _WIN32
#include <signal.h>

#include <chrono>
#endif

namespace {
namespace fs = std::filesystem;
using zt::testing::ReadFile;
using zt::testing::RunProgram;
using zt::testing::ScopedEnv;
using zt::testing::TempDir;

#ifdef ZT_ZANTORRA_PROGRAM
// Runs the built program as a separate process, so the tests judge it by exit code, captured
// output, log and the files it leaves under home().
class ShellProgramTest : public zt::testing::ProgramHomeTest {
 protected:
  static constexpr uint32_t kTitle = 0x5A540001;
  int Run(const std::vector<std::string>& args) { return RunProgram(ZT_ZANTORRA_PROGRAM, args, output()); }
  // Maps each regular file's path relative to root to its content. Comparing two snapshots finds
  // added, removed and changed files, but not a file rewritten with the same bytes.
  static std::map<std::string, std::string> Snapshot(const fs::path& root) {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
      if (e.is_regular_file()) files[e.path().lexically_relative(root).generic_string()] = ReadFile(e.path());
    }
    return files;
  }
  // Lets the loop over the log folder be empty when the folder does not exist yet, as before a
  // first run; without it the iterator would throw.
  std::error_code error_code_;
};

TEST_F(ShellProgramTest, RunsTheGamesMainLoopHeadlessOnASyntheticCopyAndEndsCleanly) {
  const fs::path game = tmp_.path() / "copy";
  std::string error;
  ASSERT_TRUE(zt::tools::WriteSyntheticGameCopy(game, {kTitle}, &error)) << error;

  // The frame limit is what makes the program end by itself, and the same number must come back in
  // the line about presented frames.
  int code = Run({"--headless=true", "--headless_frames=20", "--game_data_root=" + game.string()});
  EXPECT_EQ(code, 0) << ReadFile(output());
  std::string log = Log();
  EXPECT_NE(log.find("[ztvx] Zantorra Vornax 1.0.0"), std::string::npos) << log;
  EXPECT_NE(log.find("[ztvx] the game's main thread has ended"), std::string::npos) << log;
  EXPECT_EQ(log.find("[critical]"), std::string::npos) << log;
  // The game's own frames were drawn and presented while the loop ran.
  EXPECT_NE(log.find("[ztvx] the game presented 20 frames"), std::string::npos) << log;
  // Each shell module's lines carry that module's tag.
  const std::map<std::string, std::set<std::string>> tags = {
      {"settings", {"[settings]", "[keyboard]", "[ui]"}},
      {"zantorra_app", {"[ztvx]"}},
      {"crash_report", {"[ztvx]", "[crash]"}},
      {"dlc", {"[dlc]"}},
      {"profiles", {"[profiles]"}},
      {"leaderboards", {"[leaderboards]"}},
  };
  // Matches a line that starts with four bracketed fields, the last holding a source path such as
  // game/src/dlc.cpp with its line number. Group 1 is the file's stem, here "dlc", and group 2 the
  // tag at the start of the message. The tag is optional in the pattern so that a line without one
  // still matches and then fails the check below.
  const std::regex shell_line(R"(^\[[^\]]*\] \[[a-z]+\] \[\d+\] \[game/src/(\w+)\.cpp:\d+ [^\]]*\] (\[\w+\])?)");
  size_t checked = 0;
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    std::smatch m;
    if (!std::regex_search(line, m, shell_line)) continue;
    auto it = tags.find(m[1].str());
    // Sources that are not in the table are passed over, so a new module is not checked until it
    // has an entry.
    if (it == tags.end()) continue;
    EXPECT_TRUE(it->second.count(m[2].str())) << line;
    ++checked;
  }
  // Guards against an empty success: if the log format changed and the pattern matched nothing,
  // the loop alone would report no failure.
  EXPECT_GT(checked, 5u) << log;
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
  // The pack's Id is 1, and the strings files below are named with the same number.
  writer.AddFile("contents.txt", "[Pack]\nId = 1\n");
  for (const std::string& language : zt::tools::StringsLanguages()) {
    const std::vector<uint8_t> strings = zt::tools::WriteStringsFile(zt::tools::SyntheticStrings(language));
    writer.AddFile(zt::tools::PackStringsFileName(language, 1), std::string(strings.begin(), strings.end()));
  }
  fs::create_directories(tmp_.path() / "DLC");
  ASSERT_TRUE(writer.Write(tmp_.path() / "DLC" / "Synthetic_Pack", &error)) << error;

  const std::vector<std::string> args = {"--headless=true", "--headless_frames=2", "--game_data_root=" + game.string(),
                                         "--dlc_path=" + (tmp_.path() / "DLC").string()};
  ASSERT_EQ(Run(args), 0) << ReadFile(output());
  // The folders carry the title and the content type as eight hex digits, 5A540001 and 00000002.
  // The last part is the package's file name with its underscore, not the display name "Synthetic
  // Pack".
  const fs::path pack = home() / "zantorra" / "0000000000000000" / "5A540001" / "00000002" / "Synthetic_Pack";
  EXPECT_TRUE(fs::exists(pack / "contents.txt")) << Log();
  EXPECT_NE(Log().find("[dlc] installed Synthetic_Pack"), std::string::npos) << Log();
  std::map<std::string, std::string> first = Snapshot(pack);

  // With the first run's logs gone, the text searched below can only come from the second run.
  for (const auto& e : fs::directory_iterator(home() / "zantorra" / "logs")) fs::remove(e.path());
  ASSERT_EQ(Run(args), 0) << ReadFile(output());
  EXPECT_NE(Log().find("[dlc] Synthetic_Pack is already installed"), std::string::npos) << Log();
  EXPECT_EQ(Snapshot(pack), first);
}

// Needs two runs against the same home folder, because a marker left behind by the first would be
// noticed by the second. Each run's log must lack the report, and starting.txt must be gone once
// the program has ended.
TEST_F(ShellProgramTest, TwoCleanRunsInARowReportNoUnfinishedStart) {
  const fs::path game = tmp_.path() / "copy";
  std::string error;
  ASSERT_TRUE(zt::tools::WriteSyntheticGameCopy(game, {kTitle}, &error)) << error;
  const std::vector<std::string> args = {"--headless=true", "--headless_frames=2", "--game_data_root=" + game.string()};
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE(run);
    for (const auto& e : fs::directory_iterator(home() / "zantorra" / "logs", error_code_)) fs::remove(e.path());
    ASSERT_EQ(Run(args), 0) << ReadFile(output());
    EXPECT_EQ(Log().find("did not finish"), std::string::npos) << Log();
    EXPECT_FALSE(fs::exists(home() / "zantorra" / "cache" / "starting.txt"));
  }
}

TEST_F(ShellProgramTest, CommandLineValuesAFlagRefusesEndTheStartAndHelpListsTheFlags) {
  // A refused value exits with 2, which sets it apart from the 1 used when the game cannot be
  // found or opened.
  EXPECT_EQ(Run({"--headless=true", "--headless_frames=abc"}), 2);
  std::string out = ReadFile(output());
  EXPECT_NE(out.find("flag 'headless_frames' refused the value 'abc'"), std::string::npos) << out;
  EXPECT_FALSE(fs::exists(home() / "zantorra" / "logs")) << "nothing of the start ran";

  EXPECT_EQ(Run({"--help"}), 0);
  out = ReadFile(output());
  for (const char* text : {"--headless_frames=<integer>  (default \"0\"", "Frames the game presents without a window",
                           "--frame_rate=<text>  (default \"display\"", "--crash_test=<boolean>"}) {
    EXPECT_NE(out.find(text), std::string::npos) << text << "\n" << out;
  }
}

// Unlike a start with no folder given, the message here must contain the path that was passed, so
// the user can see which folder was tried.
TEST_F(ShellProgramTest, AGivenGameFolderWithoutTheGameIsNamed) {
  const fs::path empty = tmp_.path() / "empty";
  fs::create_directories(empty);
  EXPECT_EQ(Run({"--headless=true", "--game_data_root=" + empty.string()}), 1);
  std::string out = ReadFile(output());
  EXPECT_NE(out.find("cannot open the game's program file game:\\default.xex in " + empty.string()),
            std::string::npos)
      << out;
}

#ifndef _WIN32
TEST_F(ShellProgramTest, SigtermRunsTheNormalCloseAndLeavesTheWholeLog) {
  const fs::path game = tmp_.path() / "copy";
  std::string error;
  ASSERT_TRUE(zt::tools::WriteSyntheticGameCopy(game, {kTitle}, &error)) << error;
  // Runs until it is told to stop.
  const int pid = zt::testing::SpawnProgram(ZT_ZANTORRA_PROGRAM, {"--headless=true", "--game_data_root=" + game.string()},
                                            output());
  // Has to be fatal: kill() with 0 or -1 would signal the test's own process group or every
  // process it may reach.
  ASSERT_GT(pid, 0);

  // The log reaches its file while the game runs: once the profiles are
  // loaded the game's main thread is about to start.
  ASSERT_TRUE(WaitForLog("[profiles]", std::chrono::seconds(60))) << ReadFile(output());
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  // Code 0 shows that the process left through its normal exit; the signal's default action would
  // have killed it.
  EXPECT_EQ(zt::testing::WaitProgram(pid), 0) << ReadFile(output());

  std::string log = Log();
  EXPECT_NE(log.find("SIGTERM received: closing"), std::string::npos) << log;
  EXPECT_NE(log.find("closing: stopping the game"), std::string::npos) << log;
  EXPECT_NE(log.find("[ztvx] the game's main thread has ended"), std::string::npos) << log;
  // An empty log must stop the test here, since size() - 1 below would wrap around.
  ASSERT_FALSE(log.empty());
  // Cuts off the final newline, so that the search backwards finds the one before the last line.
  // For "a\nb\n" this leaves "a\nb" and then "b".
  std::string last = log.substr(0, log.size() - 1);
  last = last.substr(last.rfind('\n') + 1);
  EXPECT_NE(last.find("] closed"), std::string::npos) << log;
  EXPECT_FALSE(fs::exists(home() / "zantorra" / "cache" / "starting.txt"));
}
#endif

TEST_F(ShellProgramTest, WithoutGameFilesItSaysSoAndExitsWithOne) {
  // A copy of the program in a folder with nothing above it to find.
  const fs::path bin = tmp_.path() / "bin";
  fs::create_directories(bin);
  std::error_code ec;
  // A hard link saves copying the program, but it cannot be made across file systems, so a failure
  // falls back to a real copy.
  fs::create_hard_link(ZT_ZANTORRA_PROGRAM, bin / "zantorra", ec);
  if (ec) fs::copy_file(ZT_ZANTORRA_PROGRAM, bin / "zantorra");
  int code = RunProgram(bin / "zantorra", {"--headless=true"}, tmp_.path() / "stderr.txt");
  EXPECT_EQ(code, 1);
  std::string err = ReadFile(tmp_.path() / "stderr.txt");
  // Both the player's message and the log's line are expected in the captured output, as a
  // headless run has no window to show a box in.
  EXPECT_NE(err.find("The game files were not found."), std::string::npos) << err;
  EXPECT_NE(err.find("no game files found"), std::string::npos) << err;
}
#endif

}  // namespace
