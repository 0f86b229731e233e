// The online services end to end over the local services: a player signed
// in through the profiles module has a session created, joined and
// started; a score written through the statistics write lands in the local
// leaderboards and comes back through the statistics read, the leaderboard
// enumeration and the song score read.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "console/exports.h"
#include "console/platform.h"
#include "console/sys/online.h"
#include "game/guest/core/catalogue.h"
#include "game/guest/core/game.h"
#include "game/guest/core/globals.h"
#include "game/guest/core/progress.h"
#include "game/guest/image_data.h"
#include "game/guest/script/script_services.h"
#include "game/guest/script/stats_rows.h"
#include "game/src/autoplay.h"
#include "game/src/guest_overrides.h"
#include "game/src/leaderboard_overrides.h"
#include "game/src/leaderboards.h"
#include "game/src/profiles.h"
#include "runtime/rex/filesystem.h"
#include "runtime/rex/logging.h"
#include "tests/game/online_console.h"
#include "tests/support/guest_env.h"
#include "tests/support/test_support.h"

namespace ztr {
namespace {

namespace image = zt::guest::image;
namespace script = zt::guest::script;
namespace core = zt::guest::core;

// The write, the reads and the catalogue track all use this one view, so a score can only come
// back if each of them reaches the same leaderboard.
constexpr uint32_t kView = 0x31;
constexpr int64_t kScore = 12345;

class OnlineServicesTest : public testing::OnlineConsoleTest {};

// The steps build on each other: the sign-in gives the record that the session, the write and the
// first read need, and the reads need the written score. The ASSERT checks stop the test at the
// first step that fails.
TEST_F(OnlineServicesTest, AWrittenScoreComesBackThroughEveryRead) {
  LoadProfiles();
  ApplyProfileSignIns();
  ASSERT_EQ(env_.kernel().user(0).state, rex::system::KernelState::kSignedInOnline);
  // The identity is taken from the signed-in user and not written out here, so the rows are
  // compared with whatever the profiles gave.
  const uint64_t xuid = env_.kernel().user(0).xuid;
  const std::string tag = env_.kernel().user(0).gamertag;

  // The sign-in record the game captures.
  const uint32_t listener = image::Read(image::kNotifyListenerGlobal);
  ASSERT_EQ(script::NotifyInit(ctx(), listener), 1u);
  // The record of user 0 is copied to where the Game keeps its sign-ins. Captured() hands out that
  // address to the later steps.
  ASSERT_EQ(script::CopyNotifyUserRecord(ctx(), listener, 0, Captured()), 1u);

  // The session, frame by frame.
  const uint32_t session = Block(sizeof(script::LiveSession));
  script::LiveSessionConstruct(ctx(), session);
  ASSERT_EQ(script::LiveSessionInit(ctx(), session, 4, 10, 5), 1u);
  ASSERT_EQ(script::LiveSessionRequestA(ctx(), session, 0, 455, 0, 0, 1, 0), 1u);
  const auto* s = memory().View<script::LiveSession>(session);
  // The loop is bounded, so a session that never gets there fails at the check below instead of
  // hanging the test. `s` looks straight into guest memory and sees each change of state.
  for (int frame = 0; frame < 3 && s->state != script::kSessionCreated; ++frame)
    script::LiveSessionUpdate(ctx(), session);
  ASSERT_EQ(s->state, script::kSessionCreated);
  ASSERT_EQ(script::LiveSessionRequestB(ctx(), session, Captured(), 1), 1u);
  ASSERT_EQ(script::LiveSessionRequestC(ctx(), session), 1u);
  // Both requests were made before any update, so these frames have to carry the session through
  // the two of them.
  for (int frame = 0; frame < 6 && s->state != script::kSessionStarted; ++frame)
    script::LiveSessionUpdate(ctx(), session);
  ASSERT_EQ(s->state, script::kSessionStarted);

  // The score write.
  const uint32_t write = Block(sizeof(script::StatsWriteTask));
  script::StatsWriteTaskConstruct(ctx(), write);
  ASSERT_EQ(script::StatsWriteTaskInit(ctx(), write, 3, 15), 1u);
  const uint32_t source = Block(16);
  // The property record is 16 bytes: the identifier at 0, the type at 4 and the value at 8.
  memory().Write<uint32_t>(source, lb::kScoreProperty);
  memory().Write<uint32_t>(source + 4, 1);  // a 64-bit integer
  memory().Write<int64_t>(source + 8, kScore);
  ASSERT_EQ(script::StatsWriteTaskBuild(ctx(), write, kView, source, 1), 1u);
  ASSERT_EQ(script::StatsWriteTaskStart(ctx(), write, Captured(), session), 1u);
  const uint32_t failed = Block(16);
  // The one block serves both results, the second eight bytes in. A return of 1 says the task is
  // done; the byte at `failed` says whether it went wrong, so both are checked.
  ASSERT_EQ(script::StatsWriteTaskUpdate(ctx(), write, failed, failed + 8), 1u);
  EXPECT_EQ(memory().Read<uint8_t>(failed), 0u);
  {
    // The view belongs to the store, so the lock is held for as long as the pointer is used. The
    // scope ends before the guest reads go on.
    std::lock_guard lock(lb::Mutex());
    const lb::LeaderboardView* view = lb::FindView(kView);
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->size(), 1u);
    EXPECT_EQ((*view)[0].xuid, xuid);
    EXPECT_EQ((*view)[0].score, kScore);
  }
  // The score must be on disk by now as well, not only in memory.
  EXPECT_TRUE(std::filesystem::exists(lb::LeaderboardsFilePath()));

  const uint32_t columns = Block(sizeof(script::LeaderboardColumnList));
  const uint32_t rows = Block(2 * sizeof(script::StatsRow));
  // Both reads put their rows at the same address, and this checks the first of them. The score
  // comes back as the row's rating.
  auto expect_row = [&](const char* what) {
    SCOPED_TRACE(what);
    const auto* row = memory().View<script::StatsRow>(rows);
    EXPECT_EQ(uint64_t(row->xuid), xuid);
    EXPECT_EQ(std::string(row->name), tag);
    EXPECT_EQ(row->rank, 1u);
    EXPECT_EQ(row->rating, kScore);
  };

  // The statistics read of the player.
  const uint32_t read = Block(sizeof(script::StatsReadTask));
  script::StatsReadTaskConstruct(ctx(), read);
  ASSERT_EQ(script::StatsReadTaskInit(ctx(), read), 1u);
  ASSERT_EQ(script::StatsReadTaskSetXuids(ctx(), read, Captured(), 1), 1u);
  ASSERT_EQ(script::StatsReadTaskAddSpec(ctx(), read, kView, columns, 1), 1u);
  ASSERT_EQ(script::StatsReadTaskStart(ctx(), read, 0), 1u);
  ASSERT_EQ(script::StatsReadTaskPoll(ctx(), read, failed), 1u);
  EXPECT_EQ(memory().Read<uint8_t>(failed), 0u);
  ASSERT_EQ(script::StatsReadTaskCopyRows(ctx(), read, kView, rows, 2), 1u);
  expect_row("statistics read");

  // The leaderboard page from rank 1.
  memory().Fill(rows, 0, 2 * sizeof(script::StatsRow));
  const uint32_t enumeration = Block(sizeof(script::LeaderboardEnumTask));
  script::LeaderboardEnumConstruct(ctx(), enumeration);
  ASSERT_EQ(script::LeaderboardEnumInit(ctx(), enumeration), 1u);
  ASSERT_EQ(script::LeaderboardEnumAddSpec(ctx(), enumeration, kView, columns, 1), 1u);
  ASSERT_EQ(script::LeaderboardEnumStartByRank(ctx(), enumeration, 0, 0, 10), 1u);
  ASSERT_EQ(script::LeaderboardEnumPoll(ctx(), enumeration, failed), 1u);
  EXPECT_EQ(memory().Read<uint8_t>(failed), 0u);
  const uint32_t total = Block(4);
  ASSERT_EQ(script::LeaderboardEnumCopyRows(ctx(), enumeration, kView, rows, 2, total), 1u);
  // The total is the one entry on the board, although there is room for two rows.
  EXPECT_EQ(memory().Read<uint32_t>(total), 1u);
  expect_row("enumeration");

  // The song score read over a pack whose track carries the view.
  core::SongCatalogueConstruct(ctx(), image::Read(image::kSongCatalogue));
  const uint32_t pack = Block(sizeof(core::CataloguePack));
  core::CataloguePackDefaults(ctx(), pack);
  core::CatalogueInsertPack(ctx(), image::Read(image::kSongCatalogue), pack);
  const uint32_t track = Block(sizeof(core::CatalogueTrack));
  core::CatalogueTrackDefaults(ctx(), track);
  // The identifier 7 is the middle index of bestScores below, and the level, 1, is the last index
  // there and in packFlags.
  memory().View<core::CatalogueTrack>(track)->id = 7;
  memory().View<core::CatalogueTrack>(track)->leaderboardViews[1] = int32_t(kView);  // variant 0, level 1
  core::CatalogueAppendTrack(ctx(), pack, track);
  const uint32_t score_read = Block(sizeof(script::ScoreReadTask));
  script::ScoreReadTaskConstruct(ctx(), score_read);
  script::ReadScoresStart(ctx(), score_read, 0, 1);
  // The task must be busy after the start; otherwise the update below would have nothing to finish
  // and the progress check would fail without saying why.
  ASSERT_EQ(memory().View<script::ScoreReadTask>(score_read)->busy, 1u);
  script::ReadScoresUpdate(ctx(), score_read);
  const auto* progress = memory().View<core::ProgressRecord>(core::ProgressRecordAddress(0));
  // This read copies no rows out: its result is the best score in the progress record of user 0.
  EXPECT_EQ(progress->bestScores[0][7][1], kScore);
  EXPECT_EQ(progress->packFlags[0][0][1], 1u);
}

}  // namespace
}  // namespace ztr
