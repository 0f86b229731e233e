// The leaderboard screen (type 7) against scripted online tasks: recorders
// stand at the tasks' entries and answer as each test scripts them; the
// state events go to a recorder at QueueUiEvent and the draw's texts to
// one at DrawText.
#include "game/guest/screens/leaderboard_screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "console/crt/runtime_library.h"
#include "game/guest/core/game.h"
#include "game/guest/core/guest_call.h"
#include "game/guest/image_data_leaderboard.h"
#include "game/guest/image_data_online.h"
#include "game/guest/image_data_text_layout.h"
#include "game/guest/image_data_ui.h"
#include "game/guest/screens/leaderboard_records.h"
#include "game/guest/script/online_user_record.h"
#include "game/guest/script/score_read.h"
#include "game/guest/script/stats_rows.h"
#include "game/guest/ui/element_lists.h"
#include "game/guest/ui/font_records.h"
#include "game/guest/ui/text_draw.h"
#include "game/guest/ui/text_ids.h"
#include "game/guest/ui/ui_elements.h"
#include "game/guest/ui/ui_script_entries.h"
#include "game/guest/ui/ui_services.h"
#include "runtime/rex/memory/heap.h"
#include "runtime/rex/ppc/call.h"
#include "tests/guest/script/script_fixture.h"

namespace zt::guest::testing {
namespace {

using ui::LeaderboardScreen;
// Must agree with the literal view = 49 that Make writes into the script table.
constexpr uint32_t kView = 49;
constexpr uint64_t kPlayerXuid = 0x0009000000000001ull;

// One call caught at QueueUiEvent: the name behind r4 and the two floats from f1 and f2.
struct Event {
  std::string name;
  float v1, v2;
};
// A statistics column as a test scripts it. LayRows writes value out from its highest byte, so a
// 4-byte integer such as 4 is given as uint64_t(4) << 32 and lands in the first four bytes.
struct Column {
  uint32_t id;
  uint32_t type;
  uint64_t value;  // 4-byte values in the upper half
};
struct Row {
  uint64_t xuid;
  uint32_t rank;
  int64_t rating;
  std::string name;
  std::vector<Column> columns;
};
// What the DrawText recorder saw. style is a guest address, so tests can tell which style record
// was passed without comparing its contents.
struct DrawCall {
  std::string text;
  int32_t alignment, face, digit_mode;
  uint32_t style;
  float x, y, size, width;
};

// Runs the real screen code, created through the script binding and driven through its class
// table, while recorders replace the online tasks. A test sets the answers (accept_*, poll_*,
// friends, delivered), steps the screen with Update, then checks its state, the events and the
// arguments the recorders kept.
class LeaderboardScreenTest : public ScriptTest {
 protected:
  // The script state and the element types must exist before Make can create a screen, and the
  // task pointers and the signed-in player must be set because configuring the screen may already
  // start a read.
  void SetUp() override {
    InstallArchive({{"init.lua", ""}});
    CreateState();
    ui::RegisterElementTypes(ctx(), image::Read(image::kElementTypeRegistry));
    core::Game* g = memory().View<core::Game>(game());
    // The score read gets a full record because its busy field is read and changed by a test. The
    // other three tasks are bare blocks: the recorders do not look into them, and what counts is
    // that their addresses are not zero.
    score_read = Block(sizeof(script::ScoreReadTask));
    g->scoreReadTask = score_read;
    g->statsReadTask = Block(64);
    g->leaderboardEnumTask = Block(64);
    g->friendsTask = Block(64);
    SignIn(0, kPlayerXuid, 2);

    Record(image::kQueueUiEventEntry, [this](rex::PPCContext& c) {
      events.push_back({Text(uint32_t(c.r[4])), float(c.f[1]), float(c.f[2])});
    });
    // Both AddSpec recorders take the view from r4 and the column list from r5 and share spec_view
    // and ids, so these hold whichever task was asked last. The result in r3 is the scripted
    // acceptance.
    Record(image::kLeaderboardEnumAddSpecEntry, [this](rex::PPCContext& c) {
      spec_view = uint32_t(c.r[4]);
      ids = Ids(uint32_t(c.r[5]));
      c.r[3] = accept_spec;
    });
    Record(image::kStatsReadTaskAddSpecEntry, [this](rex::PPCContext& c) {
      spec_view = uint32_t(c.r[4]);
      ids = Ids(uint32_t(c.r[5]));
      c.r[3] = accept_spec;
    });
    Record(image::kLeaderboardEnumStartByRankEntry, [this](rex::PPCContext& c) {
      start_from = uint32_t(c.r[5]);
      start_rows = uint32_t(c.r[6]);
      c.r[3] = accept_start;
    });
    // Here r5 is the address of a 64-bit xuid, unlike the start by rank, where r5 is the rank
    // itself.
    Record(image::kLeaderboardEnumStartByXuidEntry, [this](rex::PPCContext& c) {
      start_xuid = memory().Read<uint64_t>(uint32_t(c.r[5]));
      start_rows = uint32_t(c.r[6]);
      c.r[3] = accept_start;
    });
    Record(image::kStatsReadTaskStartEntry, [this](rex::PPCContext& c) { c.r[3] = accept_start; });
    // Shared by both tasks. The failure byte is written through r4 on each call, and r3 tells
    // whether the task is done, so a poll can be done and failed at once.
    auto poll = [this](rex::PPCContext& c) {
      memory().Write<uint8_t>(uint32_t(c.r[4]), poll_failed ? 1 : 0);
      c.r[3] = poll_done ? 1 : 0;
    };
    Record(image::kLeaderboardEnumPollEntry, poll);
    Record(image::kStatsReadTaskPollEntry, poll);
    // The enumeration also reports the size of the whole board through r7; the statistics read
    // below has no such argument.
    Record(image::kLeaderboardEnumCopyRowsEntry, [this](rex::PPCContext& c) {
      copy_max = uint32_t(c.r[6]);
      c.r[3] = LayRows(uint32_t(c.r[5]), copy_max);
      memory().Write<uint32_t>(uint32_t(c.r[7]), total);
    });
    Record(image::kStatsReadTaskCopyRowsEntry, [this](rex::PPCContext& c) {
      copy_max = uint32_t(c.r[6]);
      c.r[3] = LayRows(uint32_t(c.r[5]), copy_max);
    });
    Record(image::kFriendsTaskPollEntry, [this](rex::PPCContext& c) { c.r[3] = friends_ready ? 1 : 0; });
    // Hands over at most as many friends as the caller's limit in r5 and returns the number
    // written.
    Record(image::kFriendsTaskGetXuidsEntry, [this](rex::PPCContext& c) {
      const uint32_t n = std::min<uint32_t>(uint32_t(friends.size()), uint32_t(c.r[5]));
      for (uint32_t i = 0; i < n; ++i) memory().Write<uint64_t>(uint32_t(c.r[4]) + 8 * i, friends[i]);
      c.r[3] = n;
    });
    // Cleared first, so read_xuids holds the latest request alone, even when the screen repeats
    // the step on a later frame.
    Record(image::kStatsReadTaskSetXuidsEntry, [this](rex::PPCContext& c) {
      read_xuids.clear();
      for (uint32_t i = 0; i < uint32_t(c.r[5]); ++i)
        read_xuids.push_back(memory().Read<uint64_t>(uint32_t(c.r[4]) + 8 * i));
    });
    // The aborts need no scripted answer; tests count them by name in the log.
    Record(image::kStatsReadTaskAbortEntry);
    Record(image::kLeaderboardEnumAbortEntry);
  }

  // The sign-in records lie 64 bytes apart, one for each player index. State 2 lets the screen
  // read; state 1, signed in only locally, does not.
  void SignIn(int32_t player, uint64_t xuid, uint32_t state) {
    auto* r = memory().View<script::OnlineUserRecord>(image::Read(image::kPlayerSignInRecords) + 64 * player);
    r->xuid = xuid;
    r->state = state;
  }

  std::vector<uint32_t> Ids(uint32_t list) {
    const auto* l = memory().View<script::LeaderboardColumnList>(list);
    std::vector<uint32_t> out;
    // Limited to the 64 ids a list can hold, so a wrong count cannot lead the test past its end.
    for (uint32_t i = 0; i < std::min<uint32_t>(l->count, 64); ++i) out.push_back(l->ids[i]);
    return out;
  }

  // Writes the scripted rows into the screen's row array, stopping at max or at the end of
  // delivered, and returns how many were laid. With 4 delivered and a max of 10 it returns 4 and
  // leaves the other six rows untouched.
  uint32_t LayRows(uint32_t rows, uint32_t max) {
    uint32_t n = 0;
    for (; n < delivered.size() && n < max; ++n) {
      auto* r = memory().View<script::StatsRow>(rows + n * uint32_t(sizeof(script::StatsRow)));
      const Row& d = delivered[n];
      r->xuid = d.xuid;
      r->rank = d.rank;
      r->rating = d.rating;
      std::strncpy(r->name, d.name.c_str(), 15);
      r->columnCount = int32_t(d.columns.size());
      for (size_t i = 0; i < d.columns.size(); ++i) {
        r->columns[i].id = d.columns[i].id;
        r->columns[i].type = d.columns[i].type;
        // Highest byte first, the guest's byte order: for uint64_t(4) << 32 the shift is 32 at b =
        // 3, so byte 3 becomes 4 and the rest 0.
        for (int b = 0; b < 8; ++b) r->columns[i].value[b] = uint8_t(d.columns[i].value >> (56 - 8 * b));
      }
    }
    return n;
  }

  // A screen made by the script binding; `fields` completes its table.
  uint32_t Make(const std::string& fields) {
    // fields comes last, so a key it repeats, such as rows = 3, replaces the default before it. A
    // script error gives 0, and tests then print last_error.
    if (Run("id = element.CreateElement({type = 7, view = 49, rows = 10, " + fields + "})") != 0) return 0;
    return CallEntry<&ui::FindElementById>(ctx(), image::kFindElementByIdEntry,
                                           image::Read(image::kElementTypeRegistry), int32_t(Number("id")));
  }
  LeaderboardScreen* S(uint32_t e) { return memory().View<LeaderboardScreen>(e); }
  // Update, Draw and Delete go through the element's class table, so they also depend on the
  // type's slots being filled correctly. The step is one frame at 60 frames a second.
  void Update(uint32_t e) { rex::CallVirtual<void>(ctx(), e, ui::kSlotUpdate, 1.0f / 60); }
  void Draw(uint32_t e) { rex::CallVirtual<void>(ctx(), e, ui::kSlotDraw); }
  void Delete(uint32_t e) { rex::CallVirtual<uint32_t>(ctx(), e, ui::kSlotDeletingDestruct, 1u); }
  // The ranks of the sorted rows, in order.
  std::vector<uint32_t> SortedRanks(uint32_t e) {
    std::vector<uint32_t> out;
    for (int32_t i = 0; i < S(e)->sortedRows.count; ++i) {
      // A sort record is 8 bytes: the rank as key, then the row's guest address as value. The
      // check below ties the two together, so a key that no longer matches its row is noticed.
      const auto* rec = memory().View<render::SortKeyRecord>(S(e)->sortedRows.data + 8 * i);
      EXPECT_EQ(memory().View<script::StatsRow>(rec->value)->rank, rec->key);
      out.push_back(rec->key);
    }
    return out;
  }
  std::vector<std::string> EventNames() {
    std::vector<std::string> out;
    for (const Event& e : events) out.push_back(e.name);
    return out;
  }

  uint32_t score_read = 0;
  std::vector<Event> events;
  std::vector<uint32_t> ids;
  uint32_t spec_view = 0, start_from = 0, start_rows = 0, copy_max = 0, total = 0;
  uint64_t start_xuid = 0;
  // By default the tasks accept everything, stay pending and the friends list is ready; a test
  // changes just the answers it is about.
  uint32_t accept_spec = 1, accept_start = 1;
  bool poll_done = false, poll_failed = false, friends_ready = true;
  std::vector<Row> delivered;
  std::vector<uint64_t> friends, read_xuids;
};

const std::string kReading = "BoardReading", kReady = "BoardRowsReady", kFailed = "BoardReadFailed",
                  kSignedOut = "BoardSignedOut";

// Mode 0 pages from a rank and mode 1 pages around the player. Both start while the screen is
// being made, so the first Update is already a poll.
TEST_F(LeaderboardScreenTest, PagesFromARankAndAroundThePlayerReachRowsReadyInDeliveryOrder) {
  const struct { int32_t mode, first_row; } cases[] = {{0, 0}, {0, 9}, {1, 4}};
  for (const auto& c : cases) {
    SCOPED_TRACE("mode " + std::to_string(c.mode) + " first row " + std::to_string(c.first_row));
    events.clear();
    poll_done = false;
    delivered = {
        {77, 12, 900, "twelve", {}}, {kPlayerXuid, 10, 950, "me", {}}, {78, 0, 0, "", {}}, {79, 11, 920, "eleven", {}}};
    total = 250;
    const uint32_t e = Make("mode = " + std::to_string(c.mode) + ", firstRow = " + std::to_string(c.first_row));
    ASSERT_NE(e, 0u) << last_error;
    EXPECT_EQ(S(e)->state, ui::kBoardReading);
    EXPECT_EQ(uint64_t(S(e)->playerXuid), kPlayerXuid);
    EXPECT_EQ(spec_view, kView);
    EXPECT_EQ(start_rows, 10u);
    if (c.mode == 0) {
      // Rows count from 0 and ranks from 1: firstRow = 9 starts at rank 10.
      EXPECT_EQ(start_from, uint32_t(c.first_row + 1));
    } else {
      EXPECT_EQ(start_xuid, kPlayerXuid);
    }

    Update(e);  // pending
    EXPECT_EQ(S(e)->state, ui::kBoardReading);
    poll_done = true;
    Update(e);
    EXPECT_EQ(S(e)->state, ui::kBoardRowsReady);
    EXPECT_EQ(copy_max, 10u);
    // The array is sized for the 10 rows asked for, although four were delivered.
    EXPECT_EQ(console::CountedArrayCount(ctx(), S(e)->rows), 10u);
    EXPECT_EQ(SortedRanks(e), (std::vector<uint32_t>{12, 10, 11}));  // the page's order; rank 0 left out
    EXPECT_EQ(S(e)->highlightedRank, 10u);
    EXPECT_EQ(S(e)->totalRows, 250u);
    ASSERT_EQ(EventNames(), (std::vector<std::string>{kReading, kReady}));
    EXPECT_EQ(events[1].v1, 3.0f);   // the rows shown
    EXPECT_EQ(events[1].v2, 10.0f);  // the player's rank
    Delete(e);
  }
  // The player not among the rows: the rank stays 0.
  events.clear();
  poll_done = true;
  // A single row from somebody else, so nothing matches the player's xuid.
  delivered = {{77, 1, 5, "a", {}}};
  const uint32_t e = Make("mode = 0");
  Update(e);
  EXPECT_EQ(S(e)->highlightedRank, 0u);
  EXPECT_EQ(events.back().v2, 0.0f);
  Delete(e);
}

TEST_F(LeaderboardScreenTest, FriendsModeReadsThePlayerAndAHundredFriendsAndSortsByRank) {
  // Friends 1000 to 1119, twenty more than the screen takes.
  for (uint64_t i = 0; i < 120; ++i) friends.push_back(1000 + i);
  friends_ready = false;
  const uint32_t e = Make("mode = 2, rows = 3");
  ASSERT_NE(e, 0u) << last_error;
  EXPECT_EQ(S(e)->state, ui::kBoardFriends);
  // The reading event waits until the statistics read has started; the friends step queues
  // nothing.
  EXPECT_TRUE(events.empty());
  Update(e);  // the friends list is pending
  EXPECT_EQ(S(e)->state, ui::kBoardFriends);
  EXPECT_TRUE(read_xuids.empty());

  // A refused spec keeps the step for the next frame.
  friends_ready = true;
  accept_spec = 0;
  Update(e);
  EXPECT_EQ(S(e)->state, ui::kBoardFriends);
  // The player and the first 100 friends: index 0 is the player, so index 100 is friend 99, xuid
  // 1000 + 99 = 1099.
  ASSERT_EQ(read_xuids.size(), 101u);
  EXPECT_EQ(read_xuids[0], kPlayerXuid);
  EXPECT_EQ(read_xuids[100], 1099u);

  // Accepted: started and polled in the same frame (still pending).
  accept_spec = 1;
  Update(e);
  EXPECT_EQ(S(e)->state, ui::kBoardReading);
  EXPECT_EQ(log.count("StatsReadTaskPoll"), 1u);
  // Out of rank order and with rank 30 twice, to show that the rows are sorted and that the sort
  // is stable.
  delivered = {{1005, 30, 0, "c", {}}, {kPlayerXuid, 7, 0, "me", {}}, {1001, 30, 0, "d", {}}, {1002, 2, 0, "e", {}}};
  poll_done = true;
  Update(e);
  EXPECT_EQ(S(e)->state, ui::kBoardRowsReady);
  EXPECT_EQ(copy_max, 101u);  // whatever the rows to show
  EXPECT_EQ(console::CountedArrayCount(ctx(), S(e)->rows), 101u);
  EXPECT_EQ(SortedRanks(e), (std::vector<uint32_t>{2, 7, 30, 30}));
  // Equal ranks keep the delivery order.
  const auto* third = memory().View<render::SortKeyRecord>(S(e)->sortedRows.data + 16);
  // Record 2 starts at byte 16. Of the two rows with rank 30, xuid 1005 was delivered before 1001
  // and so comes first.
  EXPECT_EQ(uint64_t(memory().View<script::StatsRow>(third->value)->xuid), 1005u);
  EXPECT_EQ(S(e)->highlightedRank, 7u);
  EXPECT_EQ(EventNames(), (std::vector<std::string>{kReading, kReady}));
  Delete(e);
}

// Covers both tasks, each with a refused start and with a poll that fails. Modes 0 and 2 both
// reach the failed state within one Update.
TEST_F(LeaderboardScreenTest, RefusedStartsAndFailedPollsEndInStateFour) {
  const struct {
    const char* what;
    int32_t mode;
    bool refuse_start;
  } cases[] = {{"refused enumeration", 0, true},
               {"failed enumeration poll", 0, false},
               {"refused friends read", 2, true},
               {"failed friends poll", 2, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    events.clear();
    accept_start = c.refuse_start ? 0 : 1;
    // Done and failed together: the failure byte must win, or the screen would copy rows from a
    // failed read.
    poll_done = true;
    poll_failed = true;
    const uint32_t e = Make("mode = " + std::to_string(c.mode));
    ASSERT_NE(e, 0u) << last_error;
    // One Update is enough even in mode 2, because the friends step, the start and the first poll
    // happen in the same frame.
    Update(e);
    EXPECT_EQ(S(e)->state, ui::kBoardFailed);
    EXPECT_EQ(EventNames().back(), kFailed);
    EXPECT_EQ(events.back().v1, 0.0f);
    EXPECT_EQ(uint32_t(S(e)->rows), 0u);  // nothing was copied
    Delete(e);
  }
}

TEST_F(LeaderboardScreenTest, SignInModesAndTheScoreReadDecideWhetherAReadStarts) {
  // Signed in only locally (no override here), and a player index past the four.
  SignIn(1, 5, 1);
  // Player 1 has a record with xuid 5 but the wrong state; 4 and -1 have no record. All three end
  // signed out with a zero xuid, so the 5 is not taken over.
  for (const char* fields : {"player = 1", "player = 4", "player = -1"}) {
    SCOPED_TRACE(fields);
    events.clear();
    const uint32_t e = Make(fields);
    ASSERT_NE(e, 0u) << last_error;
    EXPECT_EQ(S(e)->state, ui::kBoardSignedOut);
    EXPECT_EQ(EventNames(), (std::vector<std::string>{kSignedOut}));
    EXPECT_EQ(uint64_t(S(e)->playerXuid), 0u);
    Delete(e);
  }
  // Mode 3 starts nothing and stays configured.
  events.clear();
  uint32_t e = Make("mode = 3");
  EXPECT_EQ(S(e)->state, ui::kBoardConfigured);
  EXPECT_TRUE(events.empty());
  // The log has not been cleared since the test began, so this also shows that the three
  // signed-out screens asked for nothing.
  EXPECT_EQ(log.count("LeaderboardEnumAddSpec"), 0u);
  Delete(e);

  // A busy score read: state 1, and the read starts once it is idle.
  memory().View<script::ScoreReadTask>(score_read)->busy = 1;
  e = Make("mode = 0");
  EXPECT_EQ(S(e)->state, ui::kBoardWaiting);
  // The reading event is queued as soon as the screen waits, not when the read itself starts.
  EXPECT_EQ(EventNames(), (std::vector<std::string>{kReading}));
  Update(e);
  EXPECT_EQ(S(e)->state, ui::kBoardWaiting);
  memory().View<script::ScoreReadTask>(score_read)->busy = 0;
  Update(e);
  EXPECT_EQ(S(e)->state, ui::kBoardReading);
  Delete(e);

  // Tasks not made yet: the screen waits, and its end aborts nothing.
  core::Game* g = memory().View<core::Game>(game());
  // Kept so that the tasks can be put back and the same screen seen to start its read.
  const uint32_t stats = g->statsReadTask, enumeration = g->leaderboardEnumTask;
  g->statsReadTask = 0;
  g->leaderboardEnumTask = 0;
  log.Clear();
  e = Make("mode = 0");
  EXPECT_EQ(S(e)->state, ui::kBoardWaiting);
  Update(e);
  EXPECT_EQ(S(e)->state, ui::kBoardWaiting);
  EXPECT_EQ(log.count("LeaderboardEnumAddSpec"), 0u);
  g = memory().View<core::Game>(game());
  g->statsReadTask = stats;
  g->leaderboardEnumTask = enumeration;
  Update(e);
  EXPECT_EQ(S(e)->state, ui::kBoardReading);
  g = memory().View<core::Game>(game());
  // Taken away again during a read, so Delete meets a screen that is reading but has no task to
  // abort.
  g->statsReadTask = 0;
  g->leaderboardEnumTask = 0;
  log.Clear();
  Delete(e);
  EXPECT_EQ(log.count("StatsReadTaskAbort") + log.count("LeaderboardEnumAbort"), 0u);
}

// Compares the number of live heap blocks before and after repeated reads. A reread that kept the
// old rows or the old sort index would raise the count or add the earlier ranks to the list.
TEST_F(LeaderboardScreenTest, ARereadAfterReconfigureReleasesTheEarlierRowsAndIndex) {
  delivered = {{77, 3, 1, "a", {}}, {78, 4, 1, "b", {}}};
  poll_done = true;
  // The script's own objects are on the same heap: counted after a full
  // collection, with the description and the globals made first.
  ASSERT_EQ(Run("id = 0; t = {view = 49, rows = 10, mode = 0, columns = {{type = 6}, {type = 8}, {type = 7}}}"), 0);
  // The full collection removes unreachable script objects first; otherwise garbage left by the
  // script would change the count.
  auto live = [this] {
    lua_gc(L(), LUA_GCCOLLECT, 0);
    return memory().heap().live_blocks();
  };
  const uint64_t before = live();
  const uint32_t e = Make("mode = 0, columns = {{type = 6}, {type = 8}}");
  ASSERT_NE(e, 0u) << last_error;
  Update(e);
  ASSERT_EQ(S(e)->state, ui::kBoardRowsReady);
  const uint64_t after_first = live();

  // Configured again from the description: new columns, a second read.
  lua_getglobal(L(), "t");
  // Called directly with the table on top of the script stack, which skips element creation and
  // configures the existing screen a second time.
  ui::ConfigureLeaderboardScreen(ctx(), e, state());
  lua_settop(L(), 0);
  EXPECT_EQ(S(e)->columnCount, 3u);
  Update(e);
  ASSERT_EQ(S(e)->state, ui::kBoardRowsReady);
  EXPECT_EQ(SortedRanks(e), (std::vector<uint32_t>{3, 4}));  // not the first read's beside them
  // Three columns take the place of two, yet the count is equal: an array is one block whatever
  // its length, and the old one was released.
  EXPECT_EQ(live(), after_first);
  // A read started again without a configure.
  S(e)->state = ui::kBoardReading;
  Update(e);
  EXPECT_EQ(SortedRanks(e), (std::vector<uint32_t>{3, 4}));
  EXPECT_EQ(live(), after_first);
  // Its end frees itself, the columns, the rows and the sorted rows' storage.
  const uint64_t at_end = live();
  Delete(e);
  EXPECT_EQ(live(), at_end - 4);
  EXPECT_GT(live(), before);  // the active list's node of it stays with the list
}

TEST_F(LeaderboardScreenTest, ColumnIdsFollowTheKindsAndStopAtTheListsSixtyFour) {
  uint32_t e = Make("mode = 0, columns = {{type = 8}, {type = 0}, {type = 6}, {type = 1}, {type = 9}, {type = -1}}");
  ASSERT_NE(e, 0u) << last_error;
  EXPECT_EQ(S(e)->columnCount, 6u);
  // Kind 0 asks for id 2 and kind 1 for id 1, in column order. Kinds 6, 8, 9 and -1 add no id,
  // though all six columns are kept.
  EXPECT_EQ(ids, (std::vector<uint32_t>{2, 1}));
  Delete(e);
  e = Make("mode = 0, columns = {{type = 2}, {type = 3}, {type = 4}, {type = 5}}");
  // Kinds 2 to 5 ask for the id one above their number.
  EXPECT_EQ(ids, (std::vector<uint32_t>{3, 4, 5, 6}));
  Delete(e);

  // 70 statistics columns: 64 ids, and nothing written past the list.
  std::string many = "mode = 0, columns = {";
  for (int i = 0; i < 70; ++i) many += "{type = 2},";
  e = Make(many + "}");
  ASSERT_NE(e, 0u) << last_error;
  EXPECT_EQ(S(e)->columnCount, 70u);
  const uint32_t list = Block(sizeof(script::LeaderboardColumnList) + 16);
  // A marker word directly behind the list: if a 65th id were written there, the marker would
  // change.
  memory().Write<uint32_t>(list + sizeof(script::LeaderboardColumnList), 0xA5A5A5A5);
  ui::LeaderboardScreenColumnIds(ctx(), e, list);
  EXPECT_EQ(memory().View<script::LeaderboardColumnList>(list)->count, 64u);
  EXPECT_EQ(memory().Read<uint32_t>(list + sizeof(script::LeaderboardColumnList)), 0xA5A5A5A5u);
  Delete(e);
}

// Mode 3 starts no read, so the test can lay the rows by hand.
TEST_F(LeaderboardScreenTest, FindLeaderboardColumnAnswersTheFirstMatchOrMinusOne) {
  const uint32_t e = Make("mode = 3");
  const uint32_t rows = console::NewCountedArray(ctx(), 3, sizeof(script::StatsRow));
  for (uint32_t i = 0; i < 3; ++i) script::StatsRowConstruct(ctx(), rows + i * sizeof(script::StatsRow));
  // The screen takes over the array here and Delete releases it, so it must come from
  // NewCountedArray and not from Block.
  S(e)->rows = rows;
  auto* r = memory().View<script::StatsRow>(rows + sizeof(script::StatsRow));
  r->columnCount = 3;
  r->columns[0].id = 4;
  r->columns[1].id = 6;
  r->columns[2].id = 6;
  // Columns 1 and 2 both have id 6; the lower index is the answer.
  EXPECT_EQ(ui::FindLeaderboardColumn(ctx(), e, 1, 6), 1);
  EXPECT_EQ(ui::FindLeaderboardColumn(ctx(), e, 1, 5), -1);
  EXPECT_EQ(ui::FindLeaderboardColumn(ctx(), e, 0, 6), -1);  // no columns
  // A negative count must be treated as no columns, not as a large unsigned number.
  memory().View<script::StatsRow>(rows + 2 * sizeof(script::StatsRow))->columnCount = -2;
  EXPECT_EQ(ui::FindLeaderboardColumn(ctx(), e, 2, 0), -1);
  Delete(e);
}

// Adds a recorder at DrawText, so the tests see the prepared text, position and style of each draw
// without any glyphs being laid.
class LeaderboardDrawTest : public LeaderboardScreenTest {
 protected:
  void SetUp() override {
    LeaderboardScreenTest::SetUp();
    Record(image::kDrawTextEntry, [this](rex::PPCContext& c) {
      ui::Font* f = memory().View<ui::Font>(image::Read(image::kFont));
      DrawCall d{};
      // A negative handle names a prepared text slot by its complement: -1 is slot 0 and -2 is
      // slot 1. For other handles the text stays empty.
      const int32_t handle = int32_t(uint32_t(c.r[5]));
      if (handle < 0) {
        const uint32_t slot = image::Read(image::kFont) + uint32_t(~handle) * ui::kPreparedSlotBytes;
        // Stops at the zero unit or at the slot's end, so an unterminated text cannot run into the
        // next slot. Units are cut to one byte, enough for the plain characters these tests draw.
        for (uint32_t i = 0; i < ui::kPreparedSlotUnits; ++i) {
          const uint16_t unit = memory().Read<uint16_t>(slot + 2 * i);
          if (unit == 0) break;
          d.text += char(unit);
        }
      }
      d.alignment = int32_t(uint32_t(c.r[6]));
      d.face = int32_t(uint32_t(c.r[7]));
      d.digit_mode = f->digitMode;
      // The style does not arrive in a register; its address is read from the caller's stack.
      d.style = memory().Read<uint32_t>(uint32_t(c.r[1]) + 0x50 + 4);
      d.x = f->transform.m[3][0];
      d.y = f->transform.m[3][1];
      d.size = float(c.f[1]);
      d.width = float(c.f[2]);
      draws.push_back(d);
      // Cleared after each draw, so a digit mode of 1 in a later draw shows that the screen set it
      // again for that text.
      f->digitMode = 0;
    });
  }

  // A screen in state 5 with `rows` delivered.
  uint32_t Ready(const std::string& fields, const std::vector<Row>& rows) {
    // The answers are set before Make, so a single Update carries the screen from its start to
    // rows ready in modes 0 and 2. A screen that could not be made gives 0.
    delivered = rows;
    poll_done = true;
    const uint32_t e = Make(fields);
    if (e == 0) return 0;
    Update(e);
    EXPECT_EQ(S(e)->state, ui::kBoardRowsReady);
    return e;
  }

  // Formats the expected text with the game's own function, so the tests do not depend on which
  // separator it uses. Duration does the same for times.
  std::string Grouped(uint64_t value) {
    const uint32_t buffer = Block(32);
    ui::FormatNumberGrouped(ctx(), buffer, value, 32);
    return Text(buffer);
  }

  std::string Duration(double seconds) {
    const uint32_t buffer = Block(32);
    ui::FormatDurationText(ctx(), buffer, 0, 32, seconds);
    return Text(buffer);
  }

  std::vector<DrawCall> draws;
};

TEST_F(LeaderboardDrawTest, EachKindIsFormattedAndNumbersDrawInFixedWidthFigures) {
  // The raw bits of 95.0, because a row carries a double as its 8 bytes.
  const uint64_t seconds_bits = [] {
    double d = 95.0;
    uint64_t b;
    std::memcpy(&b, &d, 8);
    return b;
  }();
  const uint64_t half_bits = [] {
    double d = 2.5;
    uint64_t b;
    std::memcpy(&b, &d, 8);
    return b;
  }();
  const uint32_t e = Ready(
      "mode = 0, x = 0, y = 120, width = 0, height = 24, textStyle = 3, lineSpacing = 48,"
      "highlight = {style = {shader = 1}},"
      "columns = {{type = 6, offset = 200, anchor = 2}, {type = 8, offset = 300}, {type = 7, offset = 440},"
      "{type = 5, offset = 500}, {type = 0, offset = 600}, {type = 3, offset = 700}, {type = 4, offset = 800}}",
      {{kPlayerXuid, 1234567, 9876, "me", {{6, 2, seconds_bits}, {2, 0, uint64_t(4) << 32}, {4, 2, half_bits}}},
       {77, 1234568, 5, "other", {{2, 0, uint64_t(9) << 32}, {5, 0, uint64_t(uint32_t(-3)) << 32}}}});
  ASSERT_NE(e, 0u) << last_error;
  Draw(e);
  // The first row draws six of the seven columns, as it has no id 5 for kind 4. The second draws
  // rank, name, rating and kind 4, which makes 6 + 4 = 10.
  ASSERT_EQ(draws.size(), 10u);
  // The first line: rank, name, rating, duration, kind-0 text, value B.
  EXPECT_EQ(draws[0].text, Grouped(1234567));
  // Three groups of digits.
  EXPECT_EQ(draws[0].text.front(), '1');
  EXPECT_NE(draws[0].text.find("234"), std::string::npos);
  EXPECT_EQ(draws[0].text.substr(draws[0].text.size() - 3), "567");
  // The number has 7 digits, so a longer text must contain separators.
  EXPECT_GT(draws[0].text.size(), 7u);
  EXPECT_EQ(draws[0].alignment, 2);
  EXPECT_EQ(draws[0].face, 3);
  EXPECT_EQ(draws[0].digit_mode, 1);
  EXPECT_EQ(draws[0].x, 200.0f);
  EXPECT_EQ(draws[0].y, 120.0f);
  EXPECT_EQ(draws[0].size, 24.0f);
  EXPECT_EQ(draws[1].text, "me");
  EXPECT_EQ(draws[1].digit_mode, 0);
  EXPECT_EQ(draws[2].text, Grouped(9876));
  EXPECT_EQ(draws[2].digit_mode, 1);
  EXPECT_EQ(draws[3].text, Duration(95.0));
  EXPECT_EQ(draws[3].digit_mode, 1);
  EXPECT_EQ(draws[4].text, image::Read(memory(), image::kBoardKindText4));
  EXPECT_EQ(draws[4].digit_mode, 0);
  EXPECT_EQ(draws[5].text, "2.50");
  EXPECT_EQ(draws[5].digit_mode, 1);
  // The player's line in the highlight style, the other in the element's.
  const uint32_t highlight = e + uint32_t(offsetof(LeaderboardScreen, highlightStyle));
  const uint32_t own = e + uint32_t(offsetof(ui::UiElement, textureFlags));
  for (size_t i = 0; i < 6; ++i) EXPECT_EQ(draws[i].style, highlight) << i;
  // The second line, one line spacing down: a kind-0 value of 9 and the
  // missing columns draw nothing.
  EXPECT_EQ(draws[6].text, Grouped(1234568));
  // 120 for the element's y plus a line spacing of 48.
  EXPECT_EQ(draws[6].y, 168.0f);
  EXPECT_EQ(draws[7].text, "other");
  EXPECT_EQ(draws[8].text, Grouped(5));
  EXPECT_EQ(draws[9].x, 800.0f);  // the kind-4 column
  EXPECT_EQ(draws[9].text, "-3");
  for (size_t i = 6; i < draws.size(); ++i) EXPECT_EQ(draws[i].style, own) << i;
  EXPECT_EQ(memory().View<LeaderboardScreen>(e)->highlightedRank, 1234567u);
  Delete(e);
}

TEST_F(LeaderboardDrawTest, TheWindowAndTheFirstRowChooseWhatIsDrawn) {
  std::vector<Row> rows;
  // Delivered with ranks from 10 down to 1, so delivery order and rank order are opposite.
  for (uint32_t i = 0; i < 10; ++i) rows.push_back({100 + i, 10 - i, 0, "r" + std::to_string(i), {}});
  // Friends mode from sorted row 3, five lines at most.
  uint32_t e = Ready("mode = 2, firstRow = 3, rows = 5, columns = {{type = 6}}", rows);
  ASSERT_NE(e, 0u) << last_error;
  Draw(e);
  std::vector<std::string> texts;
  for (const DrawCall& d : draws) texts.push_back(d.text);
  // Sorted, the ranks run from 1 to 10; skipping three leaves 4 as the first, and five lines end
  // at 8.
  EXPECT_EQ(texts, (std::vector<std::string>{"4", "5", "6", "7", "8"}));
  Delete(e);

  // Mode 0 does not skip: the first row chose the starting rank.
  draws.clear();
  e = Ready("mode = 0, firstRow = 3, rows = 2, columns = {{type = 6}}", rows);
  Draw(e);
  ASSERT_EQ(draws.size(), 2u);
  // Delivery order is kept in this mode, so the first row delivered, rank 10, is drawn first.
  EXPECT_EQ(draws[0].text, "10");
  Delete(e);

  // A column shown from 3 up to below 4 of the first animation value (the
  // registry's unset value, which means always, is another).
  ASSERT_NE(image::Read(memory(), image::kBoardUnsetValue), 3.0f);
  e = Ready("mode = 0, rows = 1, columns = {{type = 6}, {type = 8, from = 3, showUntil = 4}}", rows);
  for (float v : {2.5f, 3.0f, 3.5f, 4.0f}) {
    draws.clear();
    S(e)->base.tracks[0].value = v;
    Draw(e);
    // The rank column has no limits and is drawn each time; the name joins it at 3.0 and 3.5 but
    // not at 2.5 or 4.0.
    EXPECT_EQ(draws.size(), v >= 3.0f && v < 4.0f ? 2u : 1u) << v;
  }
  // Other states draw nothing.
  for (int32_t state : {0, 1, 2, 3, 4, 6}) {
    draws.clear();
    // The rows of the finished read are still in place, so it is the state alone that stops the
    // drawing.
    S(e)->state = state;
    Draw(e);
    EXPECT_TRUE(draws.empty()) << state;
  }
  Delete(e);
}

}  // namespace
}  // namespace zt::guest::testing
