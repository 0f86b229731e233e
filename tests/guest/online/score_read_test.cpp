/*
 * Checks how leaderboard scores are read into the local progress record. A start picks the views
 * for one pack and level and requests them for a player who is signed in online; the update then
 * stores the ratings and flags the combination as fetched. The fixture answers the platform's read
 * itself, with ratings derived from the view number, so an expected score shows which view it came
 * from. Catalogue, user records, game setup and progress are shared console state, so the order of
 * steps within a test matters.
 */
#include <vector>

#include <gtest/gtest.h>

#include "game/guest/core/catalogue.h"
#include "game/guest/core/game.h"
#include "game/guest/core/game_setup.h"
#include "game/guest/core/progress.h"
#include "game/guest/script/online_user_record.h"
#include "game/guest/script/score_read.h"
#include "tests/guest/online/online_fixture.h"

namespace zt::guest::testing {
namespace {

using namespace script;
namespace addr = console::addr;

constexpr uint64_t kOnlineXuid = 0xE000000000000002ull;

class ScoreReadTest : public OnlineTest {
 protected:
  ScoreReadTest() {
    core::SongCatalogueConstruct(ctx(), image::Read(image::kSongCatalogue));
    // Player 0 signed in locally only, player 1 online.
    User(0)->state = 1;
    User(0)->xuid = 0xE000000000000001ull;
    User(1)->state = 2;
    User(1)->xuid = kOnlineXuid;
    task = Block(sizeof(ScoreReadTask));
    ScoreReadTaskConstruct(ctx(), task);
    // The read answers every requested view with one row of rating view x 10
    // for the requested player.
    Record(addr::kLiveReadStats, "read", [this](rex::PPCContext& c) {
      std::vector<PageView> page;
      for (uint32_t i = 0; i < uint32_t(c.r[6]); ++i) {
        // r5 points to the player's id, r6 holds the view count, r7 the view specs, r8 the address
        // for the size, r9 the buffer and r10 the completion block.
        const uint32_t view = c.memory->Read<uint32_t>(uint32_t(c.r[7]) + i * uint32_t(sizeof(StatsViewSpec)));
        requested_views.push_back(view);
        // The row's rating is ten times its view: view 1010 gives 10100. A view equal to
        // `missing_view` gets no entry in the page at all.
        if (view != missing_view) page.push_back({view, 1, {{c.memory->Read<uint64_t>(uint32_t(c.r[5])), 1, view * 10ll, "p", {}}}});
      }
      requested_xuid = c.memory->Read<uint64_t>(uint32_t(c.r[5]));
      // The read comes twice: first without a buffer, to learn the size, then with one of that
      // size. Clearing the list on the size query means it ends up holding the views of the latest
      // read once, not twice.
      if (c.r[9] == 0) {
        requested_views.clear();
        c.memory->Write<uint32_t>(uint32_t(c.r[8]), PageBytes(page));
        c.r[3] = kOnlineBufferTooSmall;
        return;
      }
      LayPage(uint32_t(c.r[9]), page);
      // Completed before the call returns, so the next update already finds the result, although
      // the answer is still pending.
      Complete(uint32_t(c.r[10]), 0);
      c.r[3] = kOnlinePending;
    });
  }
  OnlineUserRecord* User(uint32_t i) {
    return memory().View<OnlineUserRecord>(game() + uint32_t(offsetof(core::Game, onlineUsers)) + 64 * i);
  }
  // Pack 0 with `tracks` tracks, score rows from 3; view [v][L] = 1000 + 100v + 10L + track.
  void MakePack(uint32_t tracks) {
    const uint32_t pack = Block(sizeof(core::CataloguePack));
    core::CataloguePackDefaults(ctx(), pack);
    core::CatalogueInsertPack(ctx(), image::Read(image::kSongCatalogue), pack);
    for (uint32_t i = 0; i < tracks; ++i) {
      const uint32_t track = Block(sizeof(core::CatalogueTrack));
      core::CatalogueTrackDefaults(ctx(), track);
      core::CatalogueTrack* t = memory().View<core::CatalogueTrack>(track);
      // The id picks the score row, so track 0 lands in row 3 and track 9 in row 12.
      t->id = int32_t(3 + i);
      for (uint32_t v = 0; v < 2; ++v) {
        for (uint32_t l = 0; l < 3; ++l) t->leaderboardViews[3 * v + l] = int32_t(1000 + 100 * v + 10 * l + i);
      }
      core::CatalogueAppendTrack(ctx(), pack, track);
    }
  }
  core::ProgressRecord* Progress() { return memory().View<core::ProgressRecord>(core::ProgressRecordAddress(0)); }
  const ScoreReadTask* T() { return memory().View<ScoreReadTask>(task); }

  uint32_t task = 0;
  // The tests' views start at 1000, so 0 leaves none missing.
  uint32_t missing_view = 0;
  std::vector<uint32_t> requested_views;
  uint64_t requested_xuid = 0;
};

TEST_F(ScoreReadTest, ReadsTheFirstTenTracksForTheOnlinePlayer) {
  MakePack(12);
  ReadScoresStart(ctx(), task, 0, 1);
  ASSERT_EQ(T()->busy, 1u);
  EXPECT_EQ(requested_xuid, kOnlineXuid);
  ASSERT_EQ(requested_views.size(), 10u);
  // The tenth track's view at level 1 is 1000 + 10 + 9 = 1019, and its rating of 10190 ends up in
  // row 12.
  EXPECT_EQ(requested_views[9], 1019u);
  ReadScoresUpdate(ctx(), task);
  EXPECT_EQ(T()->busy, 0u);
  EXPECT_EQ(Progress()->bestScores[0][3][1], 10100);
  EXPECT_EQ(Progress()->bestScores[0][12][1], 10190);
  EXPECT_EQ(Progress()->bestScores[0][13][1], 0);  // the eleventh track is never fetched
  EXPECT_EQ(Progress()->packFlags[0][0][1], 1u);
  // The page buffer is gone once the scores are stored.
  EXPECT_EQ(memory().View<StatsReadTask>(task + 4)->buffer, 0u);
}

TEST_F(ScoreReadTest, VariantTwoUsesTheFirstHalf) {
  MakePack(2);
  memory().View<core::GameSetup>(setup())->singlePlayerVariant = 2;
  ReadScoresStart(ctx(), task, 0, 2);
  ReadScoresUpdate(ctx(), task);
  // Track 1 at level 2 has view 1021 in the first half, hence 10210.
  EXPECT_EQ(Progress()->bestScores[0][4][2], 10210);
  EXPECT_EQ(Progress()->packFlags[0][0][2], 1u);
  memory().View<core::GameSetup>(setup())->singlePlayerVariant = 1;
  ReadScoresStart(ctx(), task, 0, 2);
  ReadScoresUpdate(ctx(), task);
  // Variant 1 reads the second half, where the same track and level have view 1121, hence 11210.
  // It has a flag of its own, so the earlier fetch does not block this one.
  EXPECT_EQ(Progress()->bestScores[1][4][2], 11210);
  EXPECT_EQ(Progress()->packFlags[1][0][2], 1u);
}

TEST_F(ScoreReadTest, BusyFlaggedAndOutOfRangeStarts) {
  MakePack(2);
  ReadScoresStart(ctx(), task, 0, 0);
  ASSERT_EQ(T()->busy, 1u);
  ReadScoresStart(ctx(), task, 1, 2);  // busy: nothing changes
  EXPECT_EQ(T()->packIndex, 0u);
  EXPECT_EQ(T()->level, 0u);
  ReadScoresUpdate(ctx(), task);

  // A flagged combination stores the request, clears the views and reads nothing.
  requested_views.clear();
  // The update above flagged pack 0 at level 0, so asking for it again needs no read.
  ReadScoresStart(ctx(), task, 0, 0);
  EXPECT_EQ(T()->viewCount, 0u);
  EXPECT_EQ(T()->busy, 0u);
  EXPECT_TRUE(requested_views.empty());

  // A level of 3 or a pack of 5 is refused.
  for (auto [pack, level] : {std::pair{0u, 3u}, std::pair{5u, 0u}}) {
    ReadScoresStart(ctx(), task, pack, level);
    EXPECT_EQ(T()->busy, 0u);
    // The last accepted start stored level 0, so a refused level of 3 must not show up here.
    EXPECT_EQ(T()->level, 0u);
  }
}

TEST_F(ScoreReadTest, AMissingRowLeavesTheCombinationUnflagged) {
  MakePack(2);
  // A score row outside the table is skipped.
  const uint32_t pack = core::CataloguePackAt(ctx(), image::Read(image::kSongCatalogue), 0);
  memory().View<core::CatalogueTrack>(core::PackTrackAt(ctx(), pack, 1))->id = 35;
  ReadScoresStart(ctx(), task, 0, 0);
  ReadScoresUpdate(ctx(), task);
  // Track 0 is stored although track 1's row was skipped, and the combination still counts as
  // fetched: the platform did answer for both views.
  EXPECT_EQ(Progress()->bestScores[0][3][0], 10000);
  EXPECT_EQ(Progress()->packFlags[0][0][0], 1u);

  // View 1011 is track 1 at level 1. Track 0's score is still stored, but the flag stays 0, so the
  // combination can be requested again.
  missing_view = 1011;
  ReadScoresStart(ctx(), task, 0, 1);
  ReadScoresUpdate(ctx(), task);
  EXPECT_EQ(Progress()->bestScores[0][3][1], 10100);
  EXPECT_EQ(Progress()->packFlags[0][0][1], 0u);
  // Nobody online: nothing is read.
  User(1)->state = 1;
  requested_views.clear();
  // The combination is still unflagged, so the missing online player is what stops this start.
  ReadScoresStart(ctx(), task, 0, 1);
  EXPECT_EQ(T()->busy, 0u);
}

}  // namespace
}  // namespace zt::guest::testing
