/*
 * Checks how arguments are quoted for a Windows command line, how a real child process receives
 * its arguments and folder and hands back its exit code, and how overrides take the place of
 * starting and ending a process. The child program writes what it received to a file, which the
 * test compares with what it sent.
 */
#include "runtime/rex/process.h"

#include <gtest/gtest.h>

#include "tests/support/test_support.h"

namespace rex::process {
namespace {

namespace fs = std::filesystem;

TEST(Process, WindowsCommandLineQuoting) {
  struct Case {
    std::vector<std::string> args;
    const char* line;
  };
  const Case cases[] = {
      {{}, R"("C:\Games\zantorra.exe")"},
      {{"--fullscreen=true", "plain"}, R"("C:\Games\zantorra.exe" --fullscreen=true plain)"},
      {{"with space", ""}, R"("C:\Games\zantorra.exe" "with space" "")"},
      {{R"(say "hi")"}, R"("C:\Games\zantorra.exe" "say \"hi\"")"},
      {{R"(a\b)", R"(end\ )", R"(x\"y)"}, R"("C:\Games\zantorra.exe" a\b "end\ " "x\\\"y")"},
      {{R"(C:\My Games\)"}, R"("C:\Games\zantorra.exe" "C:\My Games\\")"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WindowsCommandLine(R"(C:\Games\zantorra.exe)", c.args), c.line);
  }
}

#ifdef _WIN32
constexpr const char* kTestProgram = "runtime_tests.exe";
constexpr const char* kChildProgram = "process_child.exe";
#else
constexpr const char* kTestProgram = "runtime_tests";
constexpr const char* kChildProgram = "process_child";
#endif

TEST(Process, StartsWithoutAShellInTheFolder) {
  zt::testing::TempDir dir;
  const fs::path child = OwnExecutablePath().parent_path() / kChildProgram;
  ASSERT_TRUE(fs::exists(child)) << child;
  EXPECT_EQ(OwnExecutablePath().filename(), kTestProgram);
  // The arguments reach the program as they are: no splitting, no expansion,
  // quotes, backslashes and text outside ASCII kept.
  const std::vector<std::string> args = {"a b", "c\"d", "$HOME", "*", "", R"(x\"y)", R"(end\)",
                                         "\xC3\xBCn\xC3\xAF \xE8\x8A\xB1\xE7\x81\xAB", "%PATH%"};
  // The child takes its output file and exit code first; the arguments under test follow.
  std::vector<std::string> child_args = {"out.txt", "3"};
  child_args.insert(child_args.end(), args.begin(), args.end());
  int code = -1;
  ASSERT_EQ(StartProcess(child, child_args, dir.path(), &code), 0u);
  EXPECT_EQ(code, 3);
  std::string expected;
  // One argument to a line, so the empty one must show as a blank line.
  for (const std::string& a : args) expected += a + "\n";
  EXPECT_EQ(zt::testing::ReadFile(dir / "out.txt"), expected);

  // Exit codes beyond a byte's range come back whole where the system keeps them.
  ASSERT_EQ(StartProcess(child, {"code.txt", "0"}, dir.path(), &code), 0u);
  EXPECT_EQ(code, 0);
#ifdef _WIN32
  // 1000 does not fit in a byte; a POSIX system would report 1000 % 256 = 232.
  ASSERT_EQ(StartProcess(child, {"code.txt", "1000"}, dir.path(), &code), 0u);
  EXPECT_EQ(code, 1000);
#endif

  EXPECT_NE(StartProcess(dir / "missing-program", {}, {}, &code), 0u);
}

TEST(Process, OverridesAndEnvironment) {
  std::vector<std::string> seen;
  SetStartOverride([&](const fs::path& p, const std::vector<std::string>& a, const fs::path&) {
    seen = a;
    seen.insert(seen.begin(), p.string());
    return 5u;
  });
  int ended = -1;
  SetEndOverride([&](int code) { ended = code; });
  EXPECT_EQ(StartProcess("prog", {"x"}), 5u);
  EXPECT_EQ(seen, (std::vector<std::string>{"prog", "x"}));
  // This returns only because the override stands in for the real end of the process.
  EndOwnProcess(7);
  EXPECT_EQ(ended, 7);
  // Both overrides refer to locals of this test, so they must be gone before it returns.
  SetStartOverride(nullptr);
  SetEndOverride(nullptr);

  zt::testing::ScopedEnv clean("ZT_PROCESS_TEST_VAR", nullptr);
  EXPECT_FALSE(GetEnv("ZT_PROCESS_TEST_VAR").has_value());
  EXPECT_TRUE(SetEnv("ZT_PROCESS_TEST_VAR", "a=b c"));
  EXPECT_EQ(GetEnv("ZT_PROCESS_TEST_VAR").value_or(""), "a=b c");
}

}  // namespace
}  // namespace rex::process
