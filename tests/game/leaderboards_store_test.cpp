/*
 * Exercises the leaderboard store directly, without guest memory: reading and writing its text
 * lines, ranking, the rules for recording a score, and saving to disk. The tests fill the store
 * through RecordViewScore or a hand-written file with Load, then compare its rows or the file that
 * Save leaves. Each test starts from an empty store and its own temporary user folder, and holds
 * the store's mutex throughout.
 */
#include "game/src/leaderboards.h"

#include <gtest/gtest.h>

#include "runtime/rex/filesystem.h"
#include "runtime/rex/logging.h"
#include "settings/settings_file.h"
#include "tests/support/test_support.h"

namespace ztr::lb {
namespace {
namespace fs = std::filesystem;
using zt::testing::ReadFile;
using zt::testing::TempDir;
using zt::testing::WriteFile;

// A negative score wraps to its two's complement bits: -1 is stored as 64 set bits and read back
// as -1.
PropertyMap Score64(int64_t score) { return {{kScoreProperty, {2, static_cast<uint64_t>(score)}}}; }

class LeaderboardStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rex::RegisterLogCategory("core");
    rex::filesystem::SetUserFolderOverride(user_.path());
    internal::ResetStore();
  }
  void TearDown() override {
    internal::ResetStore();
    rex::filesystem::SetUserFolderOverride(std::nullopt);
  }
  // Rows of a view as "xuid:score:order" for comparison.
  std::vector<std::string> Rows(uint32_t view) {
    std::vector<std::string> out;
    // A view the store does not have gives null and so an empty list, which lets tests compare
    // without a separate check.
    if (const LeaderboardView* rows = FindView(view)) {
      for (const auto& r : *rows) out.push_back(fmt::format("{:x}:{}:{}", r.xuid, r.score, r.order));
    }
    return out;
  }
  // Held from before SetUp until after TearDown. The store's functions therefore cannot take this
  // mutex themselves: it is not recursive, and locking it again on the same thread is an error.
  std::lock_guard<std::mutex> lock_{Mutex()};
  TempDir user_;
};

TEST_F(LeaderboardStoreTest, ExampleLineReadsAndWritesTheSame) {
  const std::string line = "12 e00000000000abcd 900 3 \"Skylark\" 20000001:2:384 10000008:1:700000000";
  uint32_t view = 0;
  LeaderboardRow row;
  ASSERT_TRUE(ParseRow(line, &view, &row));
  EXPECT_EQ(view, 12u);
  EXPECT_EQ(row.xuid, 0xE00000000000ABCDull);
  EXPECT_EQ(row.score, 900);
  EXPECT_EQ(row.order, 3u);
  EXPECT_EQ(row.gamertag, "Skylark");
  EXPECT_EQ(row.properties.at(0x10000008), (LeaderboardProperty{1, 0x700000000ull}));
  // Type 1 keeps its 32-bit value in the upper half: 0x700000000 >> 32 is 7.
  EXPECT_EQ(PropertyScore(row.properties.at(0x10000008)), 7);
  // Written back with its properties in ascending id.
  EXPECT_EQ(FormatRow(view, row), "12 e00000000000abcd 900 3 \"Skylark\" 10000008:1:700000000 20000001:2:384");
}

TEST_F(LeaderboardStoreTest, FileRoundTripKeepsQuotesBackslashesAndProperties) {
  PropertyMap props = Score64(1234);
  props[0x30000006] = {1, 0xFFFFFFFB00000000ull};
  props[0x10000004] = {255, 0};
  RecordViewScore(7, 0xE000000000000001ull, "a\"b\\c d", props);
  // The last byte, E9, is not valid UTF-8 by itself; it has to survive the file unchanged.
  RecordViewScore(3, 0x42, "\xC3\xA9t\xE9", Score64(-1));
  Save();

  std::string text = ReadFile(LeaderboardsFilePath());
  EXPECT_EQ(text.substr(0, text.find(zt::testing::WithLineEnds("\n"))), std::string(kFileHeader));
  EXPECT_NE(text.find("7 e000000000000001 1234 0 \"a\\\"b\\\\c d\" 10000004:ff:0 20000001:2:4d2 30000006:1:fffffffb00000000"),
            std::string::npos)
      << text;
  // Order numbers run across views: view 7 was recorded first and took 0, so this row has 1
  // although it is written first.
  EXPECT_LT(text.find("\n3 42 -1 1 "), text.find("\n7 "));  // views in ascending id
  EXPECT_FALSE(fs::exists(LeaderboardsFilePath().string() + ".tmp"));

  // Empties the memory, so that the rows checked below can only come from the file.
  internal::ResetStore();
  Load();
  ASSERT_NE(FindView(7), nullptr);
  const LeaderboardRow& row = FindView(7)->front();
  EXPECT_EQ(row.gamertag, "a\"b\\c d");
  EXPECT_EQ(row.properties, props);
  EXPECT_EQ(FindView(3)->front().gamertag, "\xC3\xA9t\xE9");
}

TEST_F(LeaderboardStoreTest, LoadingSortsRowsAndCarriesOrderNumbersOn) {
  WriteFile(LeaderboardsFilePath(),
            "# comment\r\n"
            "5 a 100 9 \"low\"\r\n"
            "\r\n"
            "5 b 300 4 \"high\"\r\n"
            "5 c 300 2 \"high first\"\n"
            "5 zz\n"                      // leading fields do not parse: left out
            "5 d 200 1 bare 20000001:2:c8 junk 1:2\n");
  rex::LogCapture capture;
  Load();
  // Higher scores come first, and equal ones go by the lower order number: c with order 2 precedes
  // b with order 4, although the file has them the other way round.
  EXPECT_EQ(Rows(5), (std::vector<std::string>{"c:300:2", "b:300:4", "d:200:1", "a:100:9"}));
  EXPECT_EQ(FindView(5)->at(2).gamertag, "bare");
  // The gamertag needs no quotes, and of the three trailing fields just 20000001:2:c8 is kept; the
  // malformed ones do not cost the row.
  EXPECT_EQ(FindView(5)->at(2).properties.size(), 1u);
  EXPECT_TRUE(capture.Contains("[leaderboards] loaded 1 views from "));
  EXPECT_TRUE(capture.Contains("line 6 of "));

  RecordViewScore(5, 0xE, "new", Score64(300));
  EXPECT_EQ(Rows(5)[2], "e:300:10");  // one past the largest order in the file; ranks after equal scores
  Save();
  std::string text = ReadFile(LeaderboardsFilePath());
  EXPECT_LT(text.find("5 c 300"), text.find("5 b 300"));
  EXPECT_LT(text.find("5 b 300"), text.find("5 e 300"));
}

TEST_F(LeaderboardStoreTest, RecordingRulesForEqualBetterMissingAndSmallScores) {
  Load();  // no file: order numbers start at 0
  RecordViewScore(1, 0xA, "first", Score64(500));
  EXPECT_EQ(Rows(1), std::vector<std::string>{"a:500:0"});
  RecordViewScore(1, 0xB, "second", Score64(500));
  {
    rex::LogCapture capture;
    RecordViewScore(1, 0xA, "renamed", Score64(500));  // equal: nothing changes, nothing logged
    EXPECT_TRUE(capture.lines().empty());
  }
  EXPECT_EQ(FindView(1)->front().gamertag, "first");
  // A better score replaces score and gamertag but keeps the row's order number, 1.
  RecordViewScore(1, 0xB, "better", Score64(900));
  EXPECT_EQ(Rows(1), (std::vector<std::string>{"b:900:1", "a:500:0"}));
  EXPECT_EQ(FindView(1)->front().gamertag, "better");
  RecordViewScore(1, 0xA, "x", {{0x10000008, {1, 5ull << 32}}});  // no score property
  EXPECT_EQ(Rows(1), (std::vector<std::string>{"b:900:1", "a:500:0"}));
  // The upper half 0xFFFFFFFB is -5 as a signed 32-bit value. Order number 2 shows that the equal,
  // better and scoreless attempts above used none up.
  RecordViewScore(2, 0xC, "neg", {{kScoreProperty, {1, 0xFFFFFFFBull << 32}}});
  EXPECT_EQ(Rows(2), std::vector<std::string>{"c:-5:2"});
  // A type that holds no number counts as 0.
  EXPECT_EQ(PropertyScore({9, 123}), 0);
}

TEST_F(LeaderboardStoreTest, TwoRowsOfOnePlayerAreKeptAndTheFirstImproves) {
  WriteFile(LeaderboardsFilePath(), "4 a 100 0 \"p\"\n4 b 50 1 \"q\"\n4 a 10 2 \"p\"\n");
  Load();
  // Player a has rows of 100 and 10. The new 200 goes to the higher-ranked row, and the other
  // stays as loaded.
  RecordViewScore(4, 0xA, "p", Score64(200));
  EXPECT_EQ(Rows(4), (std::vector<std::string>{"a:200:0", "b:50:1", "a:10:2"}));
}

TEST_F(LeaderboardStoreTest, AFailedWriteLeavesTheGoodFile) {
  Load();
  RecordViewScore(1, 0xA, "kept", Score64(1));
  Save();
  const std::string good = ReadFile(LeaderboardsFilePath());
  // Now memory has 2 and the file 1, so a save that got through would change the file.
  RecordViewScore(1, 0xA, "lost", Score64(2));
  const fs::path tmp = LeaderboardsFilePath().string() + ".tmp";
  std::error_code why;
  if (fs::exists("/dev/full")) {
    // Opening the link succeeds and the writes fail, whereas the folder in the other branch
    // already stops the file from being opened. Both occupy the temporary name that Save writes to
    // first.
    fs::create_symlink("/dev/full", tmp);  // every write fails part-way: disk full
    why = std::make_error_code(std::errc::no_space_on_device);
  } else {
    fs::create_directory(tmp);
#ifdef _WIN32
    // The Windows C library refuses to open a folder as a file so.
    why = std::make_error_code(std::errc::permission_denied);
#else
    why = std::make_error_code(std::errc::is_a_directory);
#endif
  }
  rex::LogCapture capture;
  Save();
  EXPECT_EQ(ReadFile(LeaderboardsFilePath()), good);
  // The system's own words say why.
  EXPECT_TRUE(capture.Contains("[leaderboards] failed to save " + zt::settings::PathToUtf8(LeaderboardsFilePath()) +
                               ": " + why.message()));
}

}  // namespace
}  // namespace ztr::lb
