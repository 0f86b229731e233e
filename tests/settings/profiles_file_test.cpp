/*
 * Checks how player 1's id and gamertag are read from the lines of the profiles file, changed in
 * memory and saved. An id comes from a player1 line and the name from the profile line with the
 * same id, each with a default when nothing usable is found. The later tests edit a list of lines,
 * then write it and read it back in a temporary folder.
 */
#include "settings/profiles_file.h"

#include <gtest/gtest.h>

#include "runtime/rex/filesystem.h"
#include "tests/support/test_support.h"

namespace zt::settings {
namespace {

namespace fs = std::filesystem;

// Computed rather than typed in, so the expected lines follow the default id whatever it is.
const std::string kDefault = FormatXuid(DefaultPlayerXuid);

TEST(ProfilesFile, XuidTexts) {
  EXPECT_EQ(FormatXuid(0xABC), "0000000000000ABC");
  for (const char* text : {"0000000000000abc", "abc", "0xABC", "  0Xabc", "ABC tail"}) {
    EXPECT_EQ(ParseXuid(text), 0xABCu) << text;
  }
  EXPECT_EQ(ParseXuid("none"), 0u);
  EXPECT_EQ(ParseXuid(""), 0u);
  // Zero is the parser's result for text without an id and makes the lookup fall back to this
  // default, so the default itself must not be zero.
  EXPECT_NE(DefaultPlayerXuid, 0u);
}

TEST(ProfilesFile, Player1XuidAndGamertag) {
  struct Case {
    IniLines lines;
    uint64_t xuid;
    const char* gamertag;
  };
  // The last player1 line with a nonzero id wins (10, 20, 0 gives 0x20), but for profile lines the
  // first match wins. "User" stands in only when no line matches; a matching name that sanitizes
  // to nothing stays empty.
  const Case cases[] = {
      {{}, DefaultPlayerXuid, "User"},
      {{"player1 = 0", "profile = " + kDefault + " Def"}, DefaultPlayerXuid, "Def"},
      {{"player1 = none"}, DefaultPlayerXuid, "User"},
      {{"player1 = 10", "player1 = 20", "player1 = 0", "profile = 20 Second"}, 0x20, "Second"},
      {{"PLAYER1 = 10"}, DefaultPlayerXuid, "User"},
      {{"player1 = 00000000000000ab", "profile = 0xAB First", "profile = AB Other"}, 0xAB, "First"},
      {{"player1 = ab", "profile = AB"}, 0xAB, "User"},  // no blank: never matches
      {{"player1 = ab", "profile = ab \x01\xC3\xA9"}, 0xAB, ""},  // sanitizes to nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.lines));
    EXPECT_EQ(GetPlayer1Xuid(c.lines), c.xuid);
    EXPECT_EQ(GetPlayer1Gamertag(c.lines), c.gamertag);
  }
}

TEST(ProfilesFile, SanitizeGamertag) {
  struct Case {
    const char* in;
    const char* out;
  };
  // The limit is 15 characters, and trimming happens after the cut as well: the first 15 of the
  // second case end in a blank, which leaves 14.
  for (const Case& c : {Case{"ABCDEFGHIJKLMNOPQRST", "ABCDEFGHIJKLMNO"}, Case{"ABCDEFGHIJKLMN OPQ", "ABCDEFGHIJKLMN"},
                        Case{"  Ren\xC3\xA9\t ", "Ren"}, Case{" \x01\x02 ", ""}, Case{"A~B", "A~B"}}) {
    EXPECT_EQ(SanitizeGamertag(c.in), c.out) << c.in;
  }
}

TEST(ProfilesFile, SetPlayer1Gamertag) {
  // An empty list gets the header, the profile line and the player1 line.
  IniLines lines;
  SetPlayer1Gamertag(lines, "Nova");
  EXPECT_EQ(lines, (IniLines{std::string(kProfilesHeader), "profile = " + kDefault + " Nova", "player1 = " + kDefault}));
  EXPECT_EQ(GetPlayer1Gamertag(lines), "Nova");

  // The first matching line is rewritten in the 16-digit form; others stay.
  lines = {"# mine", "player1 = ab", "profile = ab Old", "profile = 0xAB Older", "player2 = none"};
  SetPlayer1Gamertag(lines, "  New Name thats long ");
  // Leading blanks go before the cut to 15, which otherwise would end at "that". The player1 line
  // keeps its short form.
  EXPECT_EQ(lines, (IniLines{"# mine", "player1 = ab", "profile = 00000000000000AB New Name thats", "profile = 0xAB Older",
                             "player2 = none"}));

  // Player 2 named but not player 1: both lines are added with the default.
  lines = {"player2 = 00000000000000CD", "profile = 00000000000000CD Two"};
  SetPlayer1Gamertag(lines, "One");
  EXPECT_EQ(lines, (IniLines{"player2 = 00000000000000CD", "profile = 00000000000000CD Two",
                             "profile = " + kDefault + " One", "player1 = " + kDefault}));

  IniLines unchanged = lines;
  SetPlayer1Gamertag(lines, " \x01\xC3\xA9 ");
  EXPECT_EQ(lines, unchanged);
}

TEST(ProfilesFile, PathAndWrite) {
  zt::testing::TempDir dir;
  rex::filesystem::SetUserFolderOverride(dir.path());
  EXPECT_EQ(GetProfilesPath(), dir.path() / "zantorra" / "profiles.ini");
  // The override outlives the TempDir, so it must be cleared before other tests ask for a path.
  rex::filesystem::SetUserFolderOverride(std::nullopt);

  fs::path path = dir / "zantorra" / "profiles.ini";
  IniLines lines;
  EXPECT_FALSE(ReadProfileLines(lines, path));
  SetPlayer1Gamertag(lines, "Nova");
  ASSERT_TRUE(WriteProfilesFile(lines, path));
  IniLines back;
  ASSERT_TRUE(ReadProfileLines(back, path));
  EXPECT_EQ(back, lines);
  fs::create_directory(dir / "zantorra" / "profiles.ini.tmp");
  // The file inside keeps the folder from being deleted by a plain remove, so the temporary name
  // stays blocked.
  zt::testing::WriteFile(dir / "zantorra" / "profiles.ini.tmp" / "x", "");
  std::string error;
  EXPECT_FALSE(WriteProfilesFile({"other"}, path, &error));
  EXPECT_EQ(error, "could not write " + PathToUtf8(path));
  ASSERT_TRUE(ReadProfileLines(back, path));
  EXPECT_EQ(back, lines);
}

}  // namespace
}  // namespace zt::settings
