/*
 * Exercises the flag registry by sending text in through direct sets, the command line, the
 * environment and a config file, then reading back the value and the source that supplied it. The
 * flags defined at the top live for the whole process, so the fixture resets them before each
 * test. Tests that need another flag register one of their own on top of these. Bad input comes
 * back as false or as lists of messages, whose number and wording are checked. The precedence test
 * depends on call order, as it applies the strongest source first.
 */
#include "runtime/rex/cvar.h"

#include <gtest/gtest.h>

#include "tests/support/test_support.h"

namespace rex::cvar {
namespace {

using zt::testing::ScopedEnv;
using zt::testing::TempDir;
using zt::testing::WriteFile;

// Registered at static initialisation, before main, like every module's.
REX_FLAG(bool, test_static_bool, true, "Test", "registered before main");
// The macro also yields an object named FLAG_ plus the flag's name, read below as
// FLAG_test_count.get(). The defaults here are repeated as text in the tests, so both must change
// together.
REX_FLAG(int32_t, test_count, 5, "Test", "an integer");
REX_FLAG(double, test_volume, 1.5, "Test", "a double");
REX_FLAG(std::string, test_name, "abc", "Test", "a string");

// Each test starts with the flags at their defaults.
class CvarTest : public ::testing::Test {
 protected:
  // A flag missing from this list would carry its value and source from one test into the next,
  // since the registry outlives the fixture.
  void SetUp() override {
    for (const char* name : {"test_count", "test_volume", "test_name", "test_static_bool"}) Reset(name);
  }
  static void Reset(const char* name) { internal::ResetSource(name); }
};

TEST_F(CvarTest, StaticRegistrationAndDefaults) {
  EXPECT_TRUE(FlagExists("test_static_bool"));
  // Defaults are compared in their text form: a boolean reads as a word and a double gets six
  // decimals, so 1.5 becomes "1.500000".
  EXPECT_EQ(GetFlagByName("test_static_bool"), "true");
  EXPECT_EQ(GetFlagByName("test_count"), "5");
  EXPECT_EQ(GetFlagByName("test_volume"), "1.500000");
  EXPECT_EQ(GetFlagByName("test_name"), "abc");
  EXPECT_EQ(GetFlagSource("test_count"), kSourceDefault);
  EXPECT_FALSE(HasNonDefaultValue("test_count"));
}

TEST_F(CvarTest, UnknownFlags) {
  // Empty text alone does not prove that a flag is unknown, because a text flag may be empty too;
  // the source of -1 tells the two apart.
  EXPECT_EQ(GetFlagByName("no_such_flag"), "");
  EXPECT_FALSE(SetFlagByName("no_such_flag", "1"));
  EXPECT_EQ(GetFlagSource("no_such_flag"), -1);
  EXPECT_FALSE(HasNonDefaultValue("no_such_flag"));
  auto cl = ParseCommandLine({"--no_such_flag=1"});
  ASSERT_EQ(cl.problems.size(), 1u);
  EXPECT_NE(cl.problems[0].find("unknown flag 'no_such_flag'"), std::string::npos);
}

// Each bad value goes in by two routes, a direct set and the command line, and neither may disturb
// the default.
TEST_F(CvarTest, RefusedValuesAreReportedAndNotKept) {
  struct Case {
    const char* name;
    const char* text;
    const char* kept;
  };
  // The cases cover trailing characters, a number above the int32_t maximum of 2147483647, a
  // second decimal point, an infinity, empty text and an unlisted boolean word.
  for (const Case& c : {Case{"test_count", "12x", "5"}, Case{"test_count", "99999999999", "5"},
                        Case{"test_volume", "1.5.2", "1.500000"}, Case{"test_volume", "inf", "1.500000"},
                        Case{"test_volume", "", "1.500000"}, Case{"test_static_bool", "maybe", "true"}}) {
    SCOPED_TRACE(std::string(c.name) + "=" + c.text);
    EXPECT_FALSE(SetFlagByName(c.name, c.text));
    EXPECT_EQ(GetFlagByName(c.name), c.kept);
    auto cl = ParseCommandLine({std::string("--") + c.name + "=" + c.text});
    // A known flag with a bad value is listed under refused, while problems holds the unknown
    // names.
    EXPECT_TRUE(cl.problems.empty());
    ASSERT_EQ(cl.refused.size(), 1u);
    EXPECT_EQ(cl.refused[0], std::string("command line: flag '") + c.name + "' refused the value '" + c.text + "'");
    // The source must stay at the default too; marked as command line, the flag would outrank a
    // later file value although nothing was stored.
    EXPECT_EQ(GetFlagSource(c.name), kSourceDefault);
  }
}

TEST_F(CvarTest, TextFlagWithItsOwnRule) {
  // The last argument is a rule run on the incoming text. "grey" fails it, so the flag keeps
  // "light", the last accepted value, and does not fall back to "dark".
  Flag<std::string> shade("test_shade", "dark", "Test", "dark or light",
                          [](std::string_view t) { return t == "dark" || t == "light"; });
  EXPECT_TRUE(SetFlagByName("test_shade", "light"));
  EXPECT_FALSE(SetFlagByName("test_shade", "grey"));
  EXPECT_EQ(shade.get(), "light");
}

TEST_F(CvarTest, HelpTextListsEveryFlagWithKindDefaultAndHelp) {
  const std::string help = FlagHelpText();
  // Each entry is searched for as a substring, because the help text covers the whole registry and
  // not just these flags.
  for (const char* line : {"  --test_count=<integer>  (default \"5\", Test)\n      an integer\n",
                           "  --test_name=<text>  (default \"abc\", Test)\n      a string\n",
                           "  --test_static_bool=<boolean>  (default \"true\", Test)\n      registered before main\n",
                           "  --test_volume=<number>  (default \"1.500000\", Test)\n      a double\n"}) {
    EXPECT_NE(help.find(line), std::string::npos) << line;
  }
  // Name order.
  EXPECT_LT(help.find("--test_count="), help.find("--test_volume="));
}

TEST_F(CvarTest, TextForms) {
  EXPECT_TRUE(SetFlagByName("test_static_bool", "no"));
  EXPECT_EQ(GetFlagByName("test_static_bool"), "false");
  EXPECT_TRUE(SetFlagByName("test_static_bool", "1"));
  EXPECT_EQ(GetFlagByName("test_static_bool"), "true");
  EXPECT_TRUE(SetFlagByName("test_volume", "2"));
  EXPECT_EQ(GetFlagByName("test_volume"), "2.000000");
  EXPECT_TRUE(SetFlagByName("test_count", "-7"));
  EXPECT_EQ(FLAG_test_count.get(), -7);
  // Spaces and an equals sign are ordinary characters in a text value and are kept whole.
  EXPECT_TRUE(SetFlagByName("test_name", "any text = fine"));
  EXPECT_EQ(FLAG_test_name.get(), "any text = fine");
}

// Three sources compete for test_count (9, 8 and 7) and the command line's 9 wins. Two compete for
// test_volume, where the environment's 0.5 beats the file's 0.25, and only the file names
// test_name. The weaker source comes later each time, so it must leave a stronger value alone.
TEST_F(CvarTest, PrecedenceCommandLineOverEnvironmentOverConfigOverDefault) {
  TempDir dir;
  WriteFile(dir / "app.toml",
            "# runtime settings\n[Test]\ntest_count = 7\ntest_volume = 0.25\ntest_name = \"from \\\"file\\\"\"\n");
  // The variable's name is REX_ followed by the flag's name in capitals.
  ScopedEnv env_count("REX_TEST_COUNT", "8");
  ScopedEnv env_volume("REX_TEST_VOLUME", "0.5");

  // The entry's order: command line, environment, then the file.
  auto cl = ParseCommandLine({"game.exe.arg", "--test_count=9"});
  EXPECT_TRUE(cl.problems.empty());
  // An argument without leading dashes is no flag and is handed back in rest for the program.
  ASSERT_EQ(cl.rest.size(), 1u);
  EXPECT_EQ(cl.rest[0], "game.exe.arg");
  EXPECT_TRUE(ApplyEnvironment().empty());
  EXPECT_TRUE(LoadConfigFile((dir / "app.toml").string()).empty());

  EXPECT_EQ(GetFlagByName("test_count"), "9");
  EXPECT_EQ(GetFlagSource("test_count"), kSourceCommandLine);
  EXPECT_EQ(GetFlagByName("test_volume"), "0.500000");
  EXPECT_EQ(GetFlagSource("test_volume"), kSourceEnvironment);
  EXPECT_EQ(GetFlagByName("test_name"), "from \"file\"");
  EXPECT_EQ(GetFlagSource("test_name"), kSourceConfigFile);
  EXPECT_TRUE(HasNonDefaultValue("test_name"));
  EXPECT_EQ(GetFlagByName("test_static_bool"), "true");
  EXPECT_FALSE(HasNonDefaultValue("test_static_bool"));

  // The program's own set always applies and is never the command line.
  EXPECT_TRUE(SetFlagByName("test_count", "10"));
  EXPECT_EQ(GetFlagByName("test_count"), "10");
  EXPECT_NE(GetFlagSource("test_count"), kSourceCommandLine);
  EXPECT_TRUE(HasNonDefaultValue("test_count"));
}

TEST_F(CvarTest, ConfigFileProblemsNameTheirLine) {
  TempDir dir;
  WriteFile(dir / "bad.toml", "test_count = 3\nthis is not a line\ntest_count = \"unterminated\nnope = 1\n");
  auto problems = LoadConfigFile((dir / "bad.toml").string());
  ASSERT_EQ(problems.size(), 3u);
  EXPECT_NE(problems[0].find("line 2"), std::string::npos);
  EXPECT_NE(problems[1].find("line 3"), std::string::npos);
  EXPECT_NE(problems[2].find("unknown flag 'nope'"), std::string::npos);
  EXPECT_EQ(GetFlagByName("test_count"), "3");
  // A missing file counts as nothing to load, not as a problem.
  EXPECT_TRUE(LoadConfigFile((dir / "missing.toml").string()).empty());
}

TEST_F(CvarTest, EntryWithOwnAccessorsAndChangeAction) {
  int changes = 0;
  std::string stored = "x";
  // The entry brings its own getter, setter and change action, all of which refer to this test's
  // local variables.
  RegisterFlag({"test_custom", FlagKind::kString, "ZTR", "custom", "x", [&] { return stored; },
                [&](std::string_view t) {
                  if (t == "bad") return false;
                  stored = std::string(t);
                  return true;
                },
                [&] { ++changes; }});
  EXPECT_TRUE(SetFlagByName("test_custom", "y"));
  EXPECT_FALSE(SetFlagByName("test_custom", "bad"));
  EXPECT_EQ(GetFlagByName("test_custom"), "y");
  // The action runs only after an accepted value, so two sets with one refusal count as one
  // change.
  EXPECT_EQ(changes, 1);
  // The entry has to go before stored and changes leave scope, or the registry would keep lambdas
  // that refer to dead variables.
  UnregisterFlag("test_custom");
  EXPECT_FALSE(FlagExists("test_custom"));
  EXPECT_EQ(GetFlagByName("test_custom"), "");
}

}  // namespace
}  // namespace rex::cvar
