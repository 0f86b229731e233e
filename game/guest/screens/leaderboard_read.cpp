// The leaderboard screen's read: the state changes with their events, and
// the per-frame update that waits for the song score read, runs the
// friends step, polls the read and builds the rows and the sorted rows.
#include <algorithm>
#include <cstddef>

#include "console/crt/runtime_library.h"
#include "game/guest/core/game.h"
#include "game/guest/core/guest_call.h"
#include "game/guest/image_data_leaderboard.h"
#include "game/guest/image_data_online.h"
#include "game/guest/render/sort_keys.h"
#include "game/guest/screens/leaderboard_records.h"
#include "game/guest/screens/leaderboard_screen.h"
#include "game/guest/script/friends_task.h"
#include "game/guest/script/online_user_record.h"
#include "game/guest/script/score_read.h"
#include "game/guest/script/stats_rows.h"
#include "game/guest/script/stats_tasks.h"
#include "game/guest/ui/ui_services.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/stack.h"

namespace zt::guest::ui {
namespace {

// Carries a leaderboard read forward by polling, one step per state. A step that cannot go on
// returns without changing the state, so the next update tries it again; otherwise
// SetLeaderboardScreenState stores the new state and queues its event. The friends step gathers
// the ids and starts the statistics read, and FinishRead replaces the rows and rebuilds the index
// the draw walks. The index holds addresses into the rows array, so the two must be replaced
// together.
constexpr uint32_t kRowSize = sizeof(script::StatsRow);

LeaderboardScreen* View(rex::PPCContext& ctx, uint32_t screen) { return ctx.memory->View<LeaderboardScreen>(screen); }

core::Game* GameObject(rex::PPCContext& ctx) { return ctx.memory->View<core::Game>(image::Read(image::kGame)); }

void QueueEvent(rex::PPCContext& ctx, const image::String& name, float value1, float value2) {
  CallEntry<&QueueUiEvent>(ctx, image::kQueueUiEventEntry, image::Read(image::kScreenManager), name.address, value1,
                           value2);
}

// Step 1: the score read is idle and the tasks exist.
void WaitForScoreRead(rex::PPCContext& ctx, uint32_t screen) {
  // This check must come first, because the next line looks inside the score read task through its
  // address.
  if (!LeaderboardTasksExist(ctx)) return;
  if (ctx.memory->View<script::ScoreReadTask>(GameObject(ctx)->scoreReadTask)->busy != 0) return;
  // Called through its image entry and not directly, so a function registered there in its place
  // is the one that runs. It also chooses the next state.
  CallEntry<&ReadPlayerScores>(ctx, image::kReadPlayerScores, screen);
}

// Step 2: the player and their friends into the statistics read.
void StartFriendsRead(rex::PPCContext& ctx, uint32_t screen) {
  const rex::Memory& m = *ctx.memory;
  const core::Game* g = GameObject(ctx);
  const uint32_t friends = g->friendsTask, stats = g->statsReadTask;
  // Zero means the friends list is not ready yet; the state stays and the poll is repeated on the
  // next update.
  if (CallEntry<&script::FriendsTaskPoll>(ctx, image::kFriendsTaskPollEntry, friends) == 0) return;
  const uint32_t record = LeaderboardSignInRecord(View(ctx, screen)->playerIndex);
  if (record == 0) {
    SetLeaderboardScreenState(ctx, screen, kBoardSignedOut);
    return;
  }
  // Room for 101 ids of 8 bytes, 808 in all: slot 0 for the player and slots 1 to 100 for friends.
  rex::StackScope xuids(ctx, 8 * kBoardFriendsRows);
  m.Write<uint64_t>(xuids.address(), m.View<script::OnlineUserRecord>(record)->xuid);
  const uint32_t got = CallEntry<&script::FriendsTaskGetXuids>(ctx, image::kFriendsTaskGetXuidsEntry, friends,
                                                               xuids.address() + 8, kBoardFriendsWanted);
  // The player always counts, so no friends gives 1 and 100 friends give 101. The cap keeps the
  // count within the buffer whatever the task returns.
  const uint32_t n = 1 + std::min(got, kBoardFriendsWanted);
  CallEntry<&script::StatsReadTaskSetXuids>(ctx, image::kStatsReadTaskSetXuidsEntry, stats, xuids.address(), n);

  rex::StackRecord<script::LeaderboardColumnList> list(ctx);
  LeaderboardScreenColumnIds(ctx, screen, list.address());
  const uint32_t view = View(ctx, screen)->viewId;
  if (CallEntry<&script::StatsReadTaskAddSpec>(ctx, image::kStatsReadTaskAddSpecEntry, stats, view, list.address(),
                                               1u) == 0) {
    return;  // refused: the step runs again next frame
  }
  const uint32_t started = CallEntry<&script::StatsReadTaskStart>(ctx, image::kStatsReadTaskStartEntry, stats, 0u);
  // Unlike a refused spec, a start that fails is not tried again: the screen moves to the failed
  // state.
  SetLeaderboardScreenState(ctx, screen, started != 0 ? kBoardReading : kBoardFailed);
}

// Frees the rows of an earlier read and empties the sorted rows.
void DropRows(rex::PPCContext& ctx, uint32_t screen) {
  const uint32_t rows = View(ctx, screen)->rows;
  // The field is cleared before the array is freed, so the screen does not keep an address to
  // freed rows. The index count goes to 0 for the same reason, while its storage is kept for the
  // next read.
  View(ctx, screen)->rows = 0;
  console::DeleteCountedArray(ctx, rows);
  View(ctx, screen)->sortedRows.count = 0;
}

// Step 3: poll, then the rows and their index.
void FinishRead(rex::PPCContext& ctx, uint32_t screen) {
  const rex::Memory& m = *ctx.memory;
  const core::Game* g = GameObject(ctx);
  const uint32_t stats = g->statsReadTask, enumeration = g->leaderboardEnumTask;
  const int32_t mode = View(ctx, screen)->mode;
  const bool enumerated = mode == kBoardModeFromRank || mode == kBoardModeAroundPlayer;

  rex::StackScope failed(ctx, 16);
  // The flag is cleared beforehand, so a nonzero byte afterwards can only come from the poll. It
  // is looked at only once the read is done.
  m.Write<uint8_t>(failed.address(), 0);
  const uint32_t done =
      enumerated ? CallEntry<&script::LeaderboardEnumPoll>(ctx, image::kLeaderboardEnumPollEntry, enumeration,
                                                           failed.address())
                 : CallEntry<&script::StatsReadTaskPoll>(ctx, image::kStatsReadTaskPollEntry, stats, failed.address());
  if (done == 0) return;
  if (m.Read<uint8_t>(failed.address()) != 0) {
    SetLeaderboardScreenState(ctx, screen, kBoardFailed);
    return;
  }

  DropRows(ctx, screen);
  // A friends read takes 101 rows however many friends there are; places left at rank 0 are
  // dropped when the index is built.
  const uint32_t n = mode == kBoardModeFriends ? kBoardFriendsRows : uint32_t(View(ctx, screen)->rowsToShow);
  const uint32_t rows = console::NewCountedArray(ctx, n, kRowSize);
  for (uint32_t i = 0; i < n; ++i) {
    CallEntry<&script::StatsRowConstruct>(ctx, image::kStatsRowConstructEntry, rows + i * kRowSize);
  }
  // The array is handed to the screen only after each of its rows has been constructed.
  View(ctx, screen)->rows = rows;
  const uint32_t index = screen + uint32_t(offsetof(LeaderboardScreen, sortedRows));
  // Room for n entries is reserved up front, and the loop below pushes at most one per row.
  render::SortKeyArrayReserve(ctx, index, int32_t(n), View(ctx, screen)->sortedRows.count);

  // Only the enumeration copy is given this field to fill, so after a friends read it stays 0.
  View(ctx, screen)->totalRows = 0;
  const uint32_t view = View(ctx, screen)->viewId;
  if (enumerated) {
    CallEntry<&script::LeaderboardEnumCopyRows>(ctx, image::kLeaderboardEnumCopyRowsEntry, enumeration, view, rows, n,
                                                screen + uint32_t(offsetof(LeaderboardScreen, totalRows)));
  } else {
    CallEntry<&script::StatsReadTaskCopyRows>(ctx, image::kStatsReadTaskCopyRowsEntry, stats, view, rows, n);
  }

  rex::StackRecord<render::SortKeyRecord> entry(ctx);
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t row = rows + i * kRowSize;
    const script::StatsRow* r = m.View<script::StatsRow>(row);
    const uint32_t rank = r->rank;
    // Rank 0 marks a place without a result. If 13 of 101 rows have a rank, the index holds 13
    // entries, and that count is what the draw goes by.
    if (rank == 0) continue;
    *entry.get() = {row, rank};
    render::SortKeyArrayPush(ctx, index, entry.address());
    LeaderboardScreen* e = View(ctx, screen);
    // The test for 0 keeps an unset player id from matching a row whose id is also 0.
    if (e->playerXuid != 0 && e->playerXuid == r->xuid) e->highlightedRank = rank;
  }
  if (mode == kBoardModeFriends) {
    // Friends rows are put in order by their rank key here; the enumerated modes keep the order in
    // which their rows were copied.
    render::SortKeyArrayRadixSort(ctx, screen + uint32_t(offsetof(LeaderboardScreen, sortWork)), index);
  }
  // This must come last, because the ready event carries the index count and the highlighted rank.
  SetLeaderboardScreenState(ctx, screen, kBoardRowsReady);
}

}  // namespace

// The state is stored before its event is queued. Waiting and reading share one event, so a screen
// that waits first queues it twice; the configured and friends states queue none.
void SetLeaderboardScreenState(rex::PPCContext& ctx, uint32_t screen, int32_t state) {
  View(ctx, screen)->state = state;
  const float zero = image::Read(*ctx.memory, image::kBoardZero);
  switch (state) {
    case kBoardWaiting:
    case kBoardReading:
      QueueEvent(ctx, image::kBoardReadingEvent, zero, zero);
      break;
    case kBoardSignedOut:
      QueueEvent(ctx, image::kBoardSignedOutEvent, zero, zero);
      break;
    case kBoardFailed:
      QueueEvent(ctx, image::kBoardReadFailedEvent, zero, zero);
      break;
    case kBoardRowsReady: {
      const LeaderboardScreen* e = View(ctx, screen);
      QueueEvent(ctx, image::kBoardRowsReadyEvent, float(int32_t(e->sortedRows.count)),
                 float(uint32_t(e->highlightedRank)));
      break;
    }
    default:
      break;
  }
}

// The checks stand in the order of the flow, so a friends screen can go from 1 through 6 and 3 to
// 5 in a single call. In the states 0, 2, 4 and 5 nothing happens.
void UpdateLeaderboardScreen(rex::PPCContext& ctx, uint32_t screen) {
  // Each step reads the state again: one frame can pass through several.
  if (View(ctx, screen)->state == kBoardWaiting) WaitForScoreRead(ctx, screen);
  if (View(ctx, screen)->state == kBoardFriends) StartFriendsRead(ctx, screen);
  if (View(ctx, screen)->state == kBoardReading) FinishRead(ctx, screen);
}

}  // namespace zt::guest::ui
