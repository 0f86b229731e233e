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

#ifndef _WIN32
TEST(Process, StartsWithoutAShellInTheFolder) {
  zt::testing::TempDir dir;
  int code = -1;
  // The arguments reach the program as they are: no splitting, no expansion.
  uint32_t error = StartProcess("/bin/sh", {"-c", R"(printf '%s|' "$@" > out.txt; exit 3)", "sh", "a b", "c\"d", "$HOME", "*"},
                                dir.path(), &code);
  ASSERT_EQ(error, 0u);
  EXPECT_EQ(code, 3);
  EXPECT_EQ(zt::testing::ReadFile(dir / "out.txt"), "a b|c\"d|$HOME|*|");

  EXPECT_NE(StartProcess(dir / "missing-program", {}, {}, &code), 0u);
  EXPECT_EQ(OwnExecutablePath().filename(), "runtime_tests");
}
#endif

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
  EndOwnProcess(7);
  EXPECT_EQ(ended, 7);
  SetStartOverride(nullptr);
  SetEndOverride(nullptr);

  zt::testing::ScopedEnv clean("ZT_PROCESS_TEST_VAR", nullptr);
  EXPECT_FALSE(GetEnv("ZT_PROCESS_TEST_VAR").has_value());
  EXPECT_TRUE(SetEnv("ZT_PROCESS_TEST_VAR", "a=b c"));
  EXPECT_EQ(GetEnv("ZT_PROCESS_TEST_VAR").value_or(""), "a=b c");
}

}  // namespace
}  // namespace rex::process
