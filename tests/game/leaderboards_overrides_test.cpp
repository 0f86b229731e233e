/*
 * Calls guest functions for score writes, statistics reads, enumerators, score screens and
 * achievements, and checks what the overrides answer from the leaderboard store. SetUp registers
 * fake platform functions and then installs the overrides, and the tests read from g_seen what was
 * forwarded to a fake. Inputs are laid as records in one committed guest range at kData, and
 * answers are read back from kBuffer by fixed offsets. The store, the autoplay flag, g_seen and
 * the user folder override outlive a single test, so SetUp sets them afresh.
 */
#include "game/src/leaderboard_overrides.h"

#include <gtest/gtest.h>

#include <vector>

#include "console/exports.h"
#include "game/guest/image_data.h"
#include "game/src/autoplay.h"
#include "game/src/guest_overrides.h"
#include "game/src/leaderboards.h"
#include "game/src/profiles.h"
#include "runtime/rex/filesystem.h"
#include "runtime/rex/logging.h"
#include "runtime/rex/ppc/call.h"
#include "tests/support/guest_env.h"
#include "tests/support/test_support.h"

namespace ztr::lb {
namespace {
namespace addr = zt::console::addr;
namespace image = zt::guest::image;
using zt::testing::ReadFile;
using zt::testing::TempDir;

constexpr uint32_t kData = 0x60000000;  // records the tests lay
constexpr uint32_t kSpecs = kData;
constexpr uint32_t kXuids = kData + 0x1000;
constexpr uint32_t kSizeWord = kData + 0x2000;
constexpr uint32_t kHandleWord = kData + 0x2004;
constexpr uint32_t kCountWord = kData + 0x2008;
constexpr uint32_t kOverlapped = kData + 0x2100;
constexpr uint32_t kWriteViews = kData + 0x3000;
constexpr uint32_t kProperties = kData + 0x3100;
constexpr uint32_t kScreen = kData + 0x4000;
constexpr uint32_t kBuffer = kData + 0x10000;
// Lies outside the range SetUp commits at kData, so a record placed here cannot be read or
// written.
constexpr uint32_t kUnmapped = 0x30000000;

// What the fake platform functions saw.
struct Seen {
  int writes = 0;
  uint64_t write_xuid = 0;
  // Starts at 99 because the tests expect 0 to arrive; a fake that was never called would leave
  // 99. The same goes for xam_flags.
  uint32_t achievement_count = 99;
  uint32_t xam_flags = 99;
  uint32_t xam_handle = 0;
  // A list rather than one value, so comparing it with a one-element vector also proves the read
  // ran exactly once.
  std::vector<uint32_t> states_during_read;
};
Seen g_seen;

void FakeWriteStats(rex::PPCContext& ctx, uint8_t*) {
  ++g_seen.writes;
  // Guest arguments start at r3, so r4 is the second one. The whole 64-bit register is kept, as a
  // xuid does not fit in 32 bits.
  g_seen.write_xuid = ctx.r[4];
  // A value no override would produce by itself: seeing 0x1234 in a test means the platform's
  // result came back through the override.
  ctx.r[3] = 0x1234;
}
void FakeAchievements(rex::PPCContext& ctx, uint8_t*) {
  g_seen.achievement_count = uint32_t(ctx.r[3]);
  ctx.r[3] = 0;
}
void FakeXamEnumerate(rex::PPCContext& ctx, uint8_t*) {
  g_seen.xam_handle = uint32_t(ctx.r[3]);
  g_seen.xam_flags = uint32_t(ctx.r[4]);
  ctx.r[3] = 77;
}
// Sign-in records are 64 bytes apart with the state at offset 56, so player 1's word is at the
// table's base + 120.
uint32_t StateWord(uint32_t player) { return image::Read(image::kPlayerSignInRecords) + 64 * player + 56; }

// Notes the player's sign-in state as the game's read sees it (player 0's
// for a screen that is no object).
void FakeReadPlayerScores(rex::PPCContext& ctx, uint8_t*) {
  const uint32_t screen = uint32_t(ctx.r[3]);
  const uint32_t player = screen >= 0x10000 ? ctx.memory->Read<uint32_t>(screen + 740) : 0;
  g_seen.states_during_read.push_back(ctx.memory->Read<uint32_t>(StateWord(player)));
}

class LeaderboardOverridesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rex::RegisterLogCategory("core");
    rex::filesystem::SetUserFolderOverride(user_.path());
    internal::ResetStore();
    internal::ResetOverrides();
    ztr::internal::ResetProfilesState();
    ztr::internal::SetAutoplayUsedInSong(false);
    // The fakes are plain functions and can only report through this global, so it must not carry
    // over counts from the test before.
    g_seen = Seen{};
    env_.CommitImage(0x00320000);
    ASSERT_TRUE(memory().Commit(kData, 0x200000));
    env_.functions().Register(addr::kLiveSessionWriteStats, &FakeWriteStats);
    env_.functions().Register(addr::kSysWriteAchievements, &FakeAchievements);
    env_.functions().Register(addr::kXamEnumerate, &FakeXamEnumerate);
    env_.functions().Register(image::Read(image::kReadPlayerScores), &FakeReadPlayerScores);
    // Comes after the fakes are registered, so that the platform functions the overrides forward
    // to are already in the table.
    InstallGuestOverrides(env_.functions());
  }
  void TearDown() override {
    ztr::internal::SetAutoplayUsedInSong(false);
    internal::ResetStore();
    internal::ResetOverrides();
    // Lifted here while user_ still exists; the fixture's members are destroyed only after
    // TearDown.
    rex::filesystem::SetUserFolderOverride(std::nullopt);
  }
  rex::Memory& memory() { return env_.memory(); }
  rex::PPCContext& ctx() { return env_.ctx(); }

  // View specs at kSpecs: {view id, column ids...}.
  void LaySpecs(const std::vector<std::vector<uint32_t>>& specs) {
    // A spec takes 136 bytes: view id, column count and room for 64 two-byte column ids. Clearing
    // them first keeps ids of an earlier, longer spec from showing through. With {{3, 0xFFFF,
    // 0xFFFE, 7}, {44}} the second spec starts at kSpecs + 136 and has a column count of 0.
    memory().Fill(kSpecs, 0, 136 * uint32_t(specs.size()));
    for (size_t i = 0; i < specs.size(); ++i) {
      uint32_t at = kSpecs + 136 * uint32_t(i);
      memory().Write<uint32_t>(at, specs[i][0]);
      memory().Write<uint32_t>(at + 4, uint32_t(specs[i].size() - 1));
      for (size_t c = 1; c < specs[i].size(); ++c) memory().Write<uint16_t>(at + 8 + 2 * uint32_t(c - 1), uint16_t(specs[i][c]));
    }
  }
  // One view of `rows` players with xuids 1..rows, scores 1000 - 10 * position.
  void StoreView(uint32_t view, int rows) {
    std::lock_guard lock(Mutex());
    for (int i = 0; i < rows; ++i) {
      // Type 2 holds a 64-bit value and type 1 a 32-bit value in the upper half, hence the shift.
      // Scores fall with i, so the player at position i has rank i + 1: xuid 2 gets score 990 and
      // the value 1 << 32.
      PropertyMap p{{kScoreProperty, {2, uint64_t(1000 - 10 * i)}}, {0x10000008, {1, uint64_t(i) << 32}}};
      RecordViewScore(view, uint64_t(i + 1), "p" + std::to_string(i + 1), p);
    }
  }
  // Field readers of an answer at kBuffer.
  uint32_t ViewField(uint32_t v, uint32_t offset) { return memory().Read<uint32_t>(kBuffer + 8 + 16 * v + offset); }
  // Rows are 48 bytes: xuid at 0, rank at 8, score at 16, gamertag at 24 and the address of the
  // row's columns at 44.
  uint32_t RowAddress(uint32_t v, uint32_t r) { return ViewField(v, 12) + 48 * r; }
  uint32_t Rank(uint32_t v, uint32_t r) { return memory().Read<uint32_t>(RowAddress(v, r) + 8); }
  // Columns are 24 bytes: id at 0, type at 8, value at 16. They are reached through the row's own
  // pointer, so a row without columns must not be asked for one.
  uint32_t ColumnAddress(uint32_t v, uint32_t r, uint32_t c) {
    return memory().Read<uint32_t>(RowAddress(v, r) + 44) + 24 * c;
  }

  // Needs LaySpecs first. On success the buffer size to provide is in kSizeWord and the new handle
  // in kHandleWord, both overwritten by the next creation.
  uint32_t CreateByRank(uint32_t first_rank, uint32_t rows, uint32_t specs) {
    return rex::Call<uint32_t>(ctx(), addr::kLiveCreateStatsEnumeratorByRank, 0u, first_rank, rows, specs, kSpecs,
                               kSizeWord, kHandleWord);
  }
  uint32_t CreateByXuid(uint64_t xuid, uint32_t rows, uint32_t specs) {
    return rex::Call<uint32_t>(ctx(), addr::kLiveCreateStatsEnumeratorByXuid, 0u, xuid, rows, specs, kSpecs,
                               kSizeWord, kHandleWord);
  }
  // With overlapped 0 the result is returned directly; otherwise the call returns kResultPending
  // and the result is in the first word at overlapped.
  uint32_t Enumerate(uint32_t handle, uint32_t size, uint32_t overlapped = 0) {
    return rex::Call<uint32_t>(ctx(), addr::kSysEnumerate, handle, kBuffer, size, kCountWord, overlapped);
  }

  TempDir user_;
  zt::testing::GuestEnv env_;
};

TEST_F(LeaderboardOverridesTest, ScoreWriteRecordsSavesAndCallsThePlatformUnlessAutoplay) {
  // Lays one view with one property, in the same 24-byte form as an answer's column: id, type at
  // 8, value at 16.
  auto lay_write = [&](uint64_t score) {
    memory().Write<uint32_t>(kWriteViews, 21);         // view id
    memory().Write<uint32_t>(kWriteViews + 4, 1);      // property count
    memory().Write<uint32_t>(kWriteViews + 8, kProperties);
    memory().Write<uint32_t>(kProperties, kScoreProperty);
    memory().Write<uint8_t>(kProperties + 8, 2);
    memory().Write<uint64_t>(kProperties + 16, score);
  };
  auto write = [&](uint64_t xuid) {
    return rex::Call<uint32_t>(ctx(), addr::kLiveSessionWriteStats, 5u, xuid, 1u, kWriteViews, 0u);
  };
  lay_write(4200);
  EXPECT_EQ(write(0xE0000000000000AAull), 0x1234u);
  EXPECT_EQ(g_seen.write_xuid, 0xE0000000000000AAull);
  const std::string saved = ReadFile(LeaderboardsFilePath());
  // The score is decimal in its own field and hexadecimal in the property: 4200 is 0x1068. The 0
  // is the order number, the first one given by a fresh store.
  EXPECT_NE(saved.find("21 e0000000000000aa 4200 0 \"Player 2\" 20000001:2:1068"), std::string::npos) << saved;

  ztr::internal::SetAutoplayUsedInSong(true);
  // 9000 beats the stored 4200 and would otherwise replace it, so an unchanged file shows that
  // autoplay held it back.
  lay_write(9000);
  rex::LogCapture capture;
  EXPECT_EQ(write(0xE0000000000000AAull), 0x1234u);
  // Both writes reached the platform; autoplay stops the saving, not the forwarding.
  EXPECT_EQ(g_seen.writes, 2);
  EXPECT_TRUE(capture.Contains("[leaderboards] score not saved: Autoplay was used in this song"));
  EXPECT_EQ(ReadFile(LeaderboardsFilePath()), saved);

  // Views at a bad address: refused and logged, the platform still answers.
  ztr::internal::SetAutoplayUsedInSong(false);
  // Autoplay is off again, which leaves the unmapped address as the reason for the refusal.
  EXPECT_EQ(rex::Call<uint32_t>(ctx(), addr::kLiveSessionWriteStats, 5u, 1ull, 1u, kUnmapped, 0u), 0x1234u);
  EXPECT_TRUE(capture.Contains("[leaderboards] statistics write refused"));
  EXPECT_EQ(ReadFile(LeaderboardsFilePath()), saved);
}

TEST_F(LeaderboardOverridesTest, StatsReadAnswersEveryPlayerAndSizesTheBuffer) {
  StoreView(8, 3);  // xuids 1..3
  LaySpecs({{8, 0xFFFF, 2}});
  memory().Write<uint64_t>(kXuids, 100);
  memory().Write<uint64_t>(kXuids + 8, 2);
  memory().Write<uint64_t>(kXuids + 16, 101);
  // 8 for the header, 16 for the one view and 3 rows of 48 with two 24-byte columns each: 8 + 16 +
  // 3 * 96 = 312.
  const uint32_t size = 8 + 16 + 3 * (48 + 24 * 2);
  auto read = [&](uint32_t buffer, uint32_t overlapped) {
    return rex::Call<uint32_t>(ctx(), addr::kLiveReadStats, 0u, 3u, kXuids, 1u, kSpecs, kSizeWord, buffer, overlapped);
  };

  memory().Write<uint32_t>(kSizeWord, 0);
  EXPECT_EQ(read(0, 0), kResultBufferTooSmall);  // a size query
  EXPECT_EQ(memory().Read<uint32_t>(kSizeWord), size);
  // One byte short, 311, is refused just like the query, and the size word is set to the 312
  // needed.
  memory().Write<uint32_t>(kSizeWord, size - 1);
  EXPECT_EQ(read(kBuffer, 0), kResultBufferTooSmall);
  EXPECT_EQ(memory().Read<uint32_t>(kSizeWord), size);

  // The 0xCC pattern makes a byte written past the 312 of the answer visible further down.
  memory().Fill(kBuffer, 0xCC, 0x1000);
  memory().Write<uint32_t>(kSizeWord, 0x1000);
  EXPECT_EQ(read(kBuffer, kOverlapped), kResultPending);
  EXPECT_EQ(memory().Read<uint32_t>(kOverlapped), 0u);            // completed: result 0
  EXPECT_EQ(memory().Read<uint32_t>(kSizeWord), 0x1000u);         // left as it was
  EXPECT_EQ(memory().Read<uint32_t>(kBuffer), 1u);                // one view
  EXPECT_EQ(memory().Read<uint32_t>(kBuffer + 4), kBuffer + 8);
  EXPECT_EQ(ViewField(0, 0), 8u);
  EXPECT_EQ(ViewField(0, 4), 3u);   // total rows of the view
  EXPECT_EQ(ViewField(0, 8), 3u);   // one row per player asked
  EXPECT_EQ(RowAddress(0, 0), kBuffer + 8 + 16);
  EXPECT_EQ(ColumnAddress(0, 0, 0), kBuffer + 8 + 16 + 3 * 48);  // the column blocks follow the rows
  EXPECT_EQ(memory().Read<uint8_t>(kBuffer + size), 0xCC);       // nothing written past the answer
  struct Expect {
    uint64_t xuid;
    uint32_t rank;
    const char* tag;
  };
  // Rows come in the order the xuids were asked, not by rank. Xuids 100 and 101 have no score
  // here, yet each gets a row, with rank 0 and an empty gamertag.
  const Expect rows[] = {{100, 0, ""}, {2, 2, "p2"}, {101, 0, ""}};
  for (uint32_t r = 0; r < 3; ++r) {
    SCOPED_TRACE(r);
    EXPECT_EQ(memory().Read<uint64_t>(RowAddress(0, r)), rows[r].xuid);
    EXPECT_EQ(Rank(0, r), rows[r].rank);
    EXPECT_EQ(memory().ReadCString(RowAddress(0, r) + 24, 16), rows[r].tag);
    // Type 255 marks a column without a value; column id 2 otherwise gives property 0x10000008,
    // which StoreView stores as type 1.
    EXPECT_EQ(memory().Read<uint8_t>(ColumnAddress(0, r, 1) + 8), rows[r].rank ? 1 : 255);
  }
  EXPECT_EQ(memory().Read<uint64_t>(RowAddress(0, 1) + 16), 990u);
  EXPECT_EQ(memory().Read<uint64_t>(ColumnAddress(0, 1, 1) + 16), 1ull << 32);  // property 0x10000008 as stored
}

TEST_F(LeaderboardOverridesTest, RankPagesDeliverOnceAndWaitForALargeEnoughBuffer) {
  StoreView(3, 4);
  LaySpecs({{3, 0xFFFF, 0xFFFE, 7}, {44}});  // a column of no meaning; a view the store does not have
  ASSERT_EQ(CreateByRank(1, 10, 2), kResultSuccess);
  const uint32_t handle = memory().Read<uint32_t>(kHandleWord);
  // SetUp reset the overrides, so the first enumerator created gets the first handle.
  EXPECT_EQ(handle, kFirstLocalHandle);
  // Sized for the 10 rows asked in both views, whatever the store has: 40 + 10 * 120 + 10 * 48 =
  // 1720.
  EXPECT_EQ(memory().Read<uint32_t>(kSizeWord), 8 + 2 * 16 + 10 * (48 + 24 * 3) + 10 * 48u);

  // What the page really takes: 4 rows in the first view and none in the second, 40 + 4 * 120 =
  // 520 bytes.
  const uint32_t page = 8 + 2 * 16 + 4 * (48 + 24 * 3);
  // A refusal for size must not use up the page: the same handle delivers it in the next call.
  EXPECT_EQ(Enumerate(handle, page - 1), kResultBufferTooSmall);
  EXPECT_EQ(memory().Read<uint32_t>(kCountWord), 0u);
  EXPECT_EQ(Enumerate(handle, page), kResultSuccess);
  // The count is of pages, not rows: 1 although four rows were delivered.
  EXPECT_EQ(memory().Read<uint32_t>(kCountWord), 1u);
  EXPECT_EQ(ViewField(0, 8), 4u);
  for (uint32_t r = 0; r < 4; ++r) EXPECT_EQ(Rank(0, r), r + 1);
  EXPECT_EQ(ViewField(1, 0), 44u);
  EXPECT_EQ(ViewField(1, 8), 0u);
  EXPECT_EQ(ViewField(1, 12), 0u);
  // Column 0xFFFF of the row of rank 3: type 1, value bytes 00 00 00 03.
  const uint32_t col = ColumnAddress(0, 2, 0);
  EXPECT_EQ(memory().Read<uint16_t>(col), 0xFFFF);
  EXPECT_EQ(memory().Read<uint8_t>(col + 8), 1);
  EXPECT_EQ(memory().Read<uint32_t>(col + 16), 3u);
  // Column 0xFFFE gives the score as type 2. The row of rank 3 is position 2: 1000 - 20 = 980.
  EXPECT_EQ(memory().Read<uint8_t>(ColumnAddress(0, 2, 1) + 8), 2);
  EXPECT_EQ(memory().Read<uint64_t>(ColumnAddress(0, 2, 1) + 16), 980u);
  EXPECT_EQ(memory().Read<uint8_t>(ColumnAddress(0, 2, 2) + 8), 255);

  // The single page is spent, so the end of the enumeration is reported, here through the
  // overlapped record.
  EXPECT_EQ(Enumerate(handle, page, kOverlapped), kResultPending);
  EXPECT_EQ(memory().Read<uint32_t>(kOverlapped), kResultNoMoreItems);
  EXPECT_EQ(memory().Read<uint32_t>(kCountWord), 0u);
}

TEST_F(LeaderboardOverridesTest, XuidPagesCentreOnThePlayer) {
  StoreView(5, 40);
  LaySpecs({{5}});
  struct Case {
    uint64_t xuid;  // xuid n sits at position n - 1
    uint32_t first_rank;
    uint32_t rows;
  };
  // A page of 10 starts 5 ranks above the player: 31 gives 26. For 3 that would be below 1, so it
  // starts at 1, as it does for 999, which has no row. For 40 it starts at 35 and the view ends
  // after 6 rows.
  for (Case c : {Case{31, 26, 10}, Case{3, 1, 10}, Case{999, 1, 10}, Case{40, 35, 6}}) {
    SCOPED_TRACE(c.xuid);
    ASSERT_EQ(CreateByXuid(c.xuid, 10, 1), kResultSuccess);
    ASSERT_EQ(Enumerate(memory().Read<uint32_t>(kHandleWord), 0x10000), kResultSuccess);
    EXPECT_EQ(ViewField(0, 8), c.rows);
    EXPECT_EQ(Rank(0, 0), c.first_rank);
  }
  // A rank past the end gives no rows; foreign handles go to the runtime.
  ASSERT_EQ(CreateByRank(41, 10, 1), kResultSuccess);
  ASSERT_EQ(Enumerate(memory().Read<uint32_t>(kHandleWord), 0x10000), kResultSuccess);
  EXPECT_EQ(ViewField(0, 8), 0u);
  EXPECT_EQ(Enumerate(0xF8000010, 64), 77u);
  EXPECT_EQ(g_seen.xam_handle, 0xF8000010u);
  // The wider platform call takes flags second, where the game's call has the buffer; a call
  // passed on unshifted would show kBuffer here.
  EXPECT_EQ(g_seen.xam_flags, 0u);
}

TEST_F(LeaderboardOverridesTest, BadAddressesAreRefusedWithALoggedError) {
  StoreView(3, 2);
  rex::LogCapture capture;
  EXPECT_EQ(rex::Call<uint32_t>(ctx(), addr::kLiveReadStats, 0u, 1u, kXuids, 1u, kUnmapped, kSizeWord, kBuffer, 0u),
            kResultInvalidParameter);
  LaySpecs({{3}});
  // Claims far more room than needed, so that the size check passes and the buffer's address
  // decides.
  memory().Write<uint32_t>(kSizeWord, 0x100000);
  EXPECT_EQ(rex::Call<uint32_t>(ctx(), addr::kLiveReadStats, 0u, 1u, kXuids, 1u, kSpecs, kSizeWord,
                                kData + 0x200000 - 16, 0u),
            kResultInvalidParameter);  // the answer would run past the committed range
  EXPECT_EQ(rex::Call<uint32_t>(ctx(), addr::kLiveCreateStatsEnumeratorByRank, 0u, 1u, 10u, 1u, kSpecs, kSizeWord,
                                kUnmapped),
            kResultInvalidParameter);
  EXPECT_TRUE(capture.Contains("[leaderboards] statistics read refused"));
  EXPECT_TRUE(capture.Contains("[leaderboards] enumerator creation refused"));
  ASSERT_EQ(CreateByRank(1, 10, 1), kResultSuccess);
  EXPECT_EQ(memory().Read<uint32_t>(kHandleWord), kFirstLocalHandle);  // the refused creation took no handle
}

TEST_F(LeaderboardOverridesTest, ReadPlayerTreatsALocalSignInAsOnlineForOneCall) {
  struct Case {
    uint32_t screen;
    uint32_t player;  // the screen's player index
    uint32_t state;   // that player's sign-in state word
    uint32_t during;  // as the game's read sees it
  };
  // Player 4 is no player: its "word" is the next record's xuid, left alone.
  // A screen below 0x10000 is no object: nothing is read from it.
  const Case cases[] = {{kScreen, 1, 1, 2}, {kScreen, 2, 0, 0}, {kScreen, 3, 2, 2}, {kScreen, 4, 1, 1}, {0x8000, 0, 1, 1}};
  rex::LogCapture capture;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.player);
    g_seen.states_during_read.clear();
    if (c.screen >= 0x10000) memory().Write<uint32_t>(c.screen + 740, c.player);
    memory().Write<uint32_t>(StateWord(c.player), c.state);
    rex::Call<void>(ctx(), image::Read(image::kReadPlayerScores), c.screen);
    EXPECT_EQ(g_seen.states_during_read, std::vector<uint32_t>{c.during});
    // The raised state lasts for the call alone; afterwards the word is what it was before.
    EXPECT_EQ(memory().Read<uint32_t>(StateWord(c.player)), c.state);
  }
  EXPECT_TRUE(capture.Contains(
      "[leaderboards] reading scores for player 1: sign-in state 1 (treated as signed in online for this read)"));
  EXPECT_EQ(capture.lines().size(), 1u);  // logged once per run
}

TEST_F(LeaderboardOverridesTest, AchievementsAreWithheldAfterAutoplay) {
  rex::LogCapture capture;
  EXPECT_EQ(rex::Call<uint32_t>(ctx(), addr::kSysWriteAchievements, 2u, kData, 0u), 0u);
  EXPECT_EQ(g_seen.achievement_count, 2u);
  ztr::internal::SetAutoplayUsedInSong(true);
  // The platform is still called, with a count of 0 instead of 2, so the game gets its usual
  // result.
  EXPECT_EQ(rex::Call<uint32_t>(ctx(), addr::kSysWriteAchievements, 2u, kData, 0u), 0u);
  EXPECT_EQ(g_seen.achievement_count, 0u);
  EXPECT_TRUE(capture.Contains("[achievements] 2 not awarded: Autoplay was used in this song"));
}

}  // namespace
}  // namespace ztr::lb
