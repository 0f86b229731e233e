// The leaderboard screen over the real online tasks and the shell's local
// leaderboards: its reads go through ReadPlayerScores' override and the
// local statistics calls, and come back as the file's rows in rank order.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "console/crt/runtime_library.h"
#include "console/exports.h"
#include "console/platform.h"
#include "console/sys/online.h"
#include "game/guest/core/game.h"
#include "game/guest/core/globals.h"
#include "game/guest/core/guest_call.h"
#include "game/guest/image_data.h"
#include "game/guest/image_data_ui.h"
#include "game/guest/screens/leaderboard_records.h"
#include "game/guest/screens/leaderboard_screen.h"
#include "game/guest/screens/panel_records.h"
#include "game/guest/script/friends_task.h"
#include "game/guest/script/notify_listener.h"
#include "game/guest/script/score_read.h"
#include "game/guest/script/stats_rows.h"
#include "game/guest/script/stats_tasks.h"
#include "game/guest/ui/ui_elements.h"
#include "game/src/autoplay.h"
#include "game/src/guest_overrides.h"
#include "game/src/leaderboard_overrides.h"
#include "game/src/leaderboards.h"
#include "game/src/profiles.h"
#include "runtime/rex/filesystem.h"
#include "runtime/rex/logging.h"
#include "runtime/rex/system/kernel_state.h"
#include "tests/game/online_console.h"
#include "tests/support/guest_env.h"
#include "tests/support/test_support.h"

namespace ztr {
namespace {

namespace image = zt::guest::image;
namespace script = zt::guest::script;
namespace core = zt::guest::core;
namespace ui = zt::guest::ui;

constexpr uint32_t kView = 49;
constexpr uint64_t kPlayer = 0x0009000000000042ull;

// The fields of a shown row that the tests compare; the defaulted equality lets whole vectors be
// checked at once, order included.
struct Shown {
  uint32_t rank;
  std::string name;
  int64_t rating;
  bool operator==(const Shown&) const = default;
};

class LeaderboardLocalStoreTest : public testing::OnlineConsoleTest {
 protected:
  void SetUp() override {
    OnlineConsoleTest::SetUp();
    ui::LayElementClassTables(memory());
  }
  core::Game* G() { return memory().View<core::Game>(image::Read(image::kGame)); }
  // The guest address of the first user record inside the game object. It is computed as an
  // address, not taken from a host pointer, because the guest calls it is passed to take guest
  // addresses.
  uint32_t Captured() { return image::Read(image::kGame) + uint32_t(offsetof(core::Game, onlineUsers)); }

  // The file: `players` rows of view 49 (the score falls with the index),
  // the player's among them at `player_at`.
  void WriteFile(uint32_t players, uint32_t player_at) {
    // An ofstream does not create missing directories, so without this the open would fail and no
    // rows would be written.
    std::filesystem::create_directories(lb::LeaderboardsFilePath().parent_path());
    std::ofstream out(lb::LeaderboardsFilePath());
    out << lb::kFileHeader << "\n";
    for (uint32_t i = 0; i < players; ++i) {
      lb::LeaderboardRow row;
      // Other players' ids are a fixed base plus the row index, which lets the tests name row i as
      // a friend by the same sum. The player's row keeps its place in the score order: with
      // player_at 1 its score is 10000 - 10 = 9990, the second best.
      row.xuid = i == player_at ? kPlayer : 0x0009000000100000ull + i;
      row.score = 10000 - 10 * int64_t(i);
      row.order = i;
      row.gamertag = i == player_at ? "Me" : "P" + std::to_string(i);
      row.properties[lb::kScoreProperty] = {2, uint64_t(row.score)};
      out << lb::FormatRow(kView, row) << "\n";
    }
  }

  // The player signed in (state 2 online, 1 locally) and captured; the
  // tasks made as the game's initialisation makes them.
  void Start(uint32_t state) {
    // Signing in comes first, so that the user record copied below into the game object carries
    // this state; the screen's read depends on that captured record.
    env_.kernel().SignInUser(0, kPlayer, "Me", state);
    const uint32_t listener = image::Read(image::kNotifyListenerGlobal);
    ASSERT_EQ(script::NotifyInit(ctx(), listener), 1u);
    script::CopyNotifyUserRecord(ctx(), listener, 0, Captured());
    const uint32_t score = Block(sizeof(script::ScoreReadTask));
    script::ScoreReadTaskConstruct(ctx(), score);
    const uint32_t stats = Block(sizeof(script::StatsReadTask));
    script::StatsReadTaskConstruct(ctx(), stats);
    ASSERT_EQ(script::StatsReadTaskInit(ctx(), stats), 1u);
    const uint32_t enumeration = Block(sizeof(script::LeaderboardEnumTask));
    script::LeaderboardEnumConstruct(ctx(), enumeration);
    ASSERT_EQ(script::LeaderboardEnumInit(ctx(), enumeration), 1u);
    const uint32_t friends = Block(sizeof(script::FriendsTask));
    script::FriendsTaskConstruct(ctx(), friends);
    ASSERT_EQ(script::FriendsTaskInit(ctx(), friends), 1u);
    // The tasks are reached through the game object, so their guest addresses must be stored here
    // before a screen is made.
    core::Game* g = G();
    g->scoreReadTask = score;
    g->statsReadTask = stats;
    g->leaderboardEnumTask = enumeration;
    g->friendsTask = friends;
  }

  // A screen of view 49 for player 0 with the columns rank, name, rating.
  uint32_t Screen(int32_t mode, uint16_t rows) {
    // Builds the screen, starts its read and runs its updates. The caller gets the screen whether
    // or not the rows arrived, so a test must check the state before it trusts them, and must
    // destruct the screen itself.
    const uint32_t e = Block(sizeof(ui::LeaderboardScreen));
    ui::LeaderboardScreenConstruct(ctx(), e);
    ui::LeaderboardScreen* s = memory().View<ui::LeaderboardScreen>(e);
    s->viewId = kView;
    s->rowsToShow = rows;
    s->mode = mode;
    s->playerIndex = 0;
    const uint32_t columns = zt::console::OperatorNewArray(ctx(), 3 * sizeof(ui::LeaderboardColumn));
    // Gives the kinds 6, 7 and 8, in the order rank, name, rating.
    for (int32_t k = 0; k < 3; ++k) {
      memory().View<ui::LeaderboardColumn>(columns + k * sizeof(ui::LeaderboardColumn))->columnKind = 6 + k;
    }
    s->columns = columns;
    s->columnCount = 3;
    // Called through the image's entry and not directly as a C++ function, so that an override
    // installed for that entry takes the call.
    zt::guest::CallEntry<&ui::ReadPlayerScores>(ctx(), image::kReadPlayerScores, e);
    // At most four updates, so a read that never completes ends in a failed state check and not in
    // an endless loop.
    for (int frame = 0; frame < 4 && s->state != ui::kBoardRowsReady; ++frame) ui::UpdateLeaderboardScreen(ctx(), e);
    return e;
  }

  std::vector<Shown> ShownRows(uint32_t e) {
    const ui::LeaderboardScreen* s = memory().View<ui::LeaderboardScreen>(e);
    std::vector<Shown> out;
    for (int32_t i = 0; i < s->sortedRows.count; ++i) {
      // Each entry of the sorted list is 8 bytes and begins with the guest address of its row; the
      // rows are read in list order, which is what makes the comparison a test of the sorting.
      const uint32_t row = memory().Read<uint32_t>(s->sortedRows.data + 8 * uint32_t(i));
      const auto* r = memory().View<script::StatsRow>(row);
      out.push_back({r->rank, r->name, r->rating});
    }
    return out;
  }
};

// Three rows score 10000, 9990 and 9980 with the player second, so the same expected list serves
// the modes in turn. Each screen is destructed before the next is made.
TEST_F(LeaderboardLocalStoreTest, EveryModeShowsTheFilesRowsInRankOrder) {
  WriteFile(3, 1);
  Start(rex::system::KernelState::kSignedInOnline);
  const std::vector<Shown> all = {{1, "P0", 10000}, {2, "Me", 9990}, {3, "P2", 9980}};

  uint32_t e = Screen(ui::kBoardModeFromRank, 10);
  ASSERT_EQ(memory().View<ui::LeaderboardScreen>(e)->state, ui::kBoardRowsReady);
  EXPECT_EQ(ShownRows(e), all);
  EXPECT_EQ(memory().View<ui::LeaderboardScreen>(e)->highlightedRank, 2u);
  EXPECT_EQ(memory().View<ui::LeaderboardScreen>(e)->totalRows, 3u);
  ui::LeaderboardScreenDestruct(ctx(), e);

  e = Screen(ui::kBoardModeAroundPlayer, 2);
  ASSERT_EQ(memory().View<ui::LeaderboardScreen>(e)->state, ui::kBoardRowsReady);
  // Two rows around the player, who has rank 2, are ranks 1 and 2: the window takes in the row
  // above and ends at the player's own.
  EXPECT_EQ(ShownRows(e), (std::vector<Shown>{all[0], all[1]}));
  ui::LeaderboardScreenDestruct(ctx(), e);

  // Friends: the two others are the player's friends.
  zt::console::SetFriendsList({{0x0009000000100000ull, 0}, {0x0009000000100002ull, 0}});
  // The friends task has to take up the new list before the screen is made, since the friends read
  // works from what the task holds.
  ASSERT_NE(script::FriendsTaskUpdate(ctx(), G()->friendsTask, Captured()), 0u);
  e = Screen(ui::kBoardModeFriends, 10);
  ASSERT_EQ(memory().View<ui::LeaderboardScreen>(e)->state, ui::kBoardRowsReady);
  // Two friends give three rows, because the player's own row is read along with theirs.
  EXPECT_EQ(ShownRows(e), all);
  ui::LeaderboardScreenDestruct(ctx(), e);
}

// The local state must be enough for a full read: all three rows come back, and the player,
// written at index 2, is highlighted at rank 3.
TEST_F(LeaderboardLocalStoreTest, APlayerSignedInOnlyLocallyGetsARead) {
  WriteFile(3, 2);
  Start(rex::system::KernelState::kSignedInLocally);
  const uint32_t e = Screen(ui::kBoardModeFromRank, 10);
  EXPECT_EQ(memory().View<ui::LeaderboardScreen>(e)->state, ui::kBoardRowsReady);
  EXPECT_EQ(ShownRows(e).size(), 3u);
  EXPECT_EQ(memory().View<ui::LeaderboardScreen>(e)->highlightedRank, 3u);
  // The sign-in state is back as it was.
  EXPECT_EQ(memory().Read<uint32_t>(Captured() + 56), rex::system::KernelState::kSignedInLocally);
  ui::LeaderboardScreenDestruct(ctx(), e);
}

// The player is written last, at index 100 with score 10000 - 1000 = 9000, so a read that stopped
// at a hundred rows would lose exactly that row. The hundred friends are P0 to P99, at ranks 1 to
// 100.
TEST_F(LeaderboardLocalStoreTest, AFriendsReadAnswersThePlayerAndAHundredFriends) {
  WriteFile(101, 100);
  Start(rex::system::KernelState::kSignedInOnline);
  std::vector<zt::console::FriendEntry> friends;
  for (uint32_t i = 0; i < 100; ++i) friends.push_back({0x0009000000100000ull + i, 0});
  zt::console::SetFriendsList(friends);
  ASSERT_NE(script::FriendsTaskUpdate(ctx(), G()->friendsTask, Captured()), 0u);
  const uint32_t e = Screen(ui::kBoardModeFriends, 10);
  ASSERT_EQ(memory().View<ui::LeaderboardScreen>(e)->state, ui::kBoardRowsReady);
  const std::vector<Shown> shown = ShownRows(e);
  // The screen was asked to show 10 rows, yet the sorted list holds all 101: in this mode that
  // number does not cut the list short.
  ASSERT_EQ(shown.size(), 101u);
  for (uint32_t i = 0; i < 101; ++i) EXPECT_EQ(shown[i].rank, i + 1);
  EXPECT_EQ(shown[100].name, "Me");
  EXPECT_EQ(shown[99].name, "P99");  // the last friend
  ui::LeaderboardScreenDestruct(ctx(), e);
}

}  // namespace
}  // namespace ztr
