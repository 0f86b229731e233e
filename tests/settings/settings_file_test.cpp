/*
 * Checks the line-based settings format from single lines up to files on disk. Text is split into
 * lines, lookups and edits work on that list so that comments and unknown lines survive, and the
 * list is then written out whole. The file tests cover the round trip, the path under the user
 * folder and two kinds of failed write, after which the previous file must still be intact.
 */
#include "settings/settings_file.h"

#include <gtest/gtest.h>

#include "runtime/rex/filesystem.h"
#include "tests/support/test_support.h"

#ifndef _WIN32
#include <csignal>
#include <sys/resource.h>
#endif

namespace zt::settings {
namespace {

namespace fs = std::filesystem;
using zt::testing::ReadFile;
using zt::testing::TempDir;
using zt::testing::WriteFile;

TEST(SettingsLines, TrimKeyAndSplit) {
  struct Case {
    const char* line;
    bool split;
    const char* key;
    const char* value;
  };
  // The split is at the first equals sign, so a value may hold more of them, and blanks inside the
  // value are kept.
  for (const Case& c : {
           Case{"scroll_speed = 2.5", true, "scroll_speed", "2.5"},
           Case{"  \tscroll_speed=2.5 \t\r", true, "scroll_speed", "2.5"},
           Case{"title = a = b  c ", true, "title", "a = b  c"},
           Case{"= value", true, "", "value"},  // an empty key, never matched
           Case{"\xEF\xBB\xBFkey = 1", true, "\xEF\xBB\xBFkey", "1"},
           Case{"\vkey = 1", true, "\vkey", "1"},  // other control characters are text
           Case{"# commented = 1", false, "", ""},
           Case{"   # indented comment = 1", false, "", ""},
           Case{"just text", false, "", ""},
           Case{"    ", false, "", ""},
       }) {
    SCOPED_TRACE(c.line);
    std::string k, v;
    ASSERT_EQ(SplitIniLine(c.line, k, v), c.split);
    if (c.split) {
      EXPECT_EQ(k, c.key);
      EXPECT_EQ(v, c.value);
    }
    // A line without a key gives an empty key, the same result as "= value"; only SplitIniLine's
    // return value tells the two apart.
    EXPECT_EQ(IniLineKey(c.line), c.key);
  }
  EXPECT_EQ(TrimIniText(" \t a b \t\r\n"), "a b");
}

TEST(SettingsLines, SplitText) {
  // Empty text has no lines at all, and a final line feed ends a line without starting another,
  // while a blank line in the middle is kept.
  EXPECT_EQ(SplitIniText(""), IniLines{});
  EXPECT_EQ(SplitIniText("a\r\nb\n\nc"), (IniLines{"a", "b", "", "c"}));
  EXPECT_EQ(SplitIniText("a\r\r\n"), IniLines{"a\r"});  // only one CR goes
  EXPECT_EQ(SplitIniText("a\n"), IniLines{"a"});
}

TEST(SettingsLines, LookupAndSet) {
  IniLines lines = {"# header", "aspect_ratio=16:9", "particle_quality = 1", "Particle_Quality = 9",
                    "particle_quality = 2", "# particle_quality = 3"};
  EXPECT_TRUE(SettingsHasKey(lines, "aspect_ratio"));
  EXPECT_FALSE(SettingsHasKey(lines, "PARTICLE_QUALITY"));
  EXPECT_EQ(SettingsGetValue(lines, "particle_quality", "x"), "2");  // the last line wins
  EXPECT_EQ(SettingsGetValue(lines, "missing", "fallback"), "fallback");

  // The first matching line takes the new value and later duplicates are removed. As reading takes
  // the last match, a leftover "particle_quality = 2" would hide the new 4.
  SettingsSetValue(lines, "particle_quality", "4");
  SettingsSetValue(lines, "aspect_ratio", "21:9");
  EXPECT_EQ(lines, (IniLines{"# header", "aspect_ratio = 21:9", "particle_quality = 4", "Particle_Quality = 9",
                             "# particle_quality = 3"}));
  EXPECT_EQ(SettingsGetValue(lines, "particle_quality", ""), "4");

  // A key only in a comment is appended; a list of comments gets no header.
  IniLines comments = {"# glow = 1", ""};
  SettingsSetValue(comments, "glow", "1");
  EXPECT_EQ(comments, (IniLines{"# glow = 1", "", "glow = 1"}));
  IniLines empty;
  SettingsSetValue(empty, "glow", "1");
  EXPECT_EQ(empty, (IniLines{std::string(kLauncherSettingsHeader), "glow = 1"}));
  // A byte-order mark makes the first line's key another key.
  IniLines bom = {"\xEF\xBB\xBFglow = 0"};
  SettingsSetValue(bom, "glow", "1");
  // One old line plus one appended: the marked line did not match, so it was not rewritten.
  EXPECT_EQ(bom.size(), 2u);
}

TEST(SettingsFile, ReadWriteRoundTrip) {
  TempDir dir;
  fs::path path = dir / "a" / "b" / "settings.ini";
  IniLines lines;
  EXPECT_FALSE(ReadSettingsLines(lines, path));
  WriteFile(dir / "empty.ini", "");
  lines = {"stale"};
  // An empty file is a success with no lines, unlike a missing file, and the old contents of the
  // list are dropped.
  EXPECT_TRUE(ReadSettingsLines(lines, dir / "empty.ini"));
  EXPECT_TRUE(lines.empty());

  // The last empty line survives only if each line is written with its own line end. Joined by
  // separators alone, the text would end in a single line feed, which adds no line.
  IniLines written = {"# header", "  ", "key = a = b", ""};
  std::string error = "untouched";
  ASSERT_TRUE(WriteSettingsFile(written, path, &error));  // folders are made
  EXPECT_EQ(error, "untouched");
  EXPECT_FALSE(fs::exists(dir / "a" / "b" / "settings.ini.tmp"));
  ASSERT_TRUE(ReadSettingsLines(lines, path));
  EXPECT_EQ(lines, written);

  WriteFile(path, "a = 1\r\nb = 2\r\n");
  ASSERT_TRUE(ReadSettingsLines(lines, path));
  EXPECT_EQ(lines, (IniLines{"a = 1", "b = 2"}));
}

TEST(SettingsFile, PathUnderTheUserFolder) {
  TempDir dir;
  rex::filesystem::SetUserFolderOverride(dir.path());
  EXPECT_EQ(GetSettingsPath(), dir.path() / "zantorra" / "settings.ini");
  // An empty path is still an override and gives a relative path; only nullopt takes the override
  // away.
  rex::filesystem::SetUserFolderOverride(fs::path());
  EXPECT_EQ(GetSettingsPath(), fs::path("zantorra") / "settings.ini");
  rex::filesystem::SetUserFolderOverride(std::nullopt);
}

TEST(SettingsFile, FailedOpenLeavesTheOldFile) {
  TempDir dir;
  fs::path path = dir / "settings.ini";
  WriteFile(path, "old = 1\n");
  fs::create_directory(dir / "settings.ini.tmp");  // the temporary file cannot be made
  // With a file in it, the folder cannot be removed by a plain remove to make way for the
  // temporary file.
  WriteFile(dir / "settings.ini.tmp" / "x", "");
  std::string error;
  std::error_code cause;
  EXPECT_FALSE(WriteSettingsFile({"new = 2"}, path, &error, &cause));
  EXPECT_EQ(error, "could not write " + PathToUtf8(path));
  EXPECT_TRUE(cause) << "the system's error of the failed open";
  EXPECT_EQ(ReadFile(path), "old = 1\n");
}

#ifndef _WIN32
// The write fails part-way (the file-size limit is reached after a few
// bytes): the previous file stays byte for byte and no .tmp is left.
TEST(SettingsFile, WriteFailingPartWayLeavesTheOldFile) {
  TempDir dir;
  fs::path path = dir / "settings.ini";
  const std::string old = "# old\r\nkeep = this\r\n";
  WriteFile(path, old);
  // At 60 characters and a line feed each, 2000 lines come to about 122,000 bytes, far past the
  // 4096 allowed below.
  IniLines big(2000, std::string(60, 'x'));

  struct rlimit saved {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  // By default this signal ends the process when the limit is passed. Ignored, it lets the write
  // return an error instead.
  auto previous = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  // Only the soft limit is lowered; the hard limit stays, so the old value can be restored without
  // privileges.
  small.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  std::string error;
  // The result is kept and checked later, because a fatal check here would leave the test with the
  // limit still in force.
  bool ok = WriteSettingsFile(big, path, &error);
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous);

  EXPECT_FALSE(ok);
  EXPECT_EQ(error, "could not write " + PathToUtf8(path));
  EXPECT_EQ(ReadFile(path), old);
  EXPECT_FALSE(fs::exists(dir / "settings.ini.tmp"));
  // The same lines go through once the disk takes them.
  EXPECT_TRUE(WriteSettingsFile(big, path, &error));
  IniLines back;
  ASSERT_TRUE(ReadSettingsLines(back, path));
  EXPECT_EQ(back, big);
}
#endif

}  // namespace
}  // namespace zt::settings
