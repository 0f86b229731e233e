// The leaderboard screen's model: construction, destruction, the configure
// from the description table, the start of a read, the column ids and the
// column look-up.
#include "game/guest/screens/leaderboard_screen.h"

#include <algorithm>
#include <cstddef>

#include "console/crt/runtime_library.h"
#include "game/guest/core/game.h"
#include "game/guest/core/guest_call.h"
#include "game/guest/image_data_leaderboard.h"
#include "game/guest/image_data_online.h"
#include "game/guest/image_data_panels.h"
#include "game/guest/screens/leaderboard_records.h"
#include "game/guest/screens/panel_records.h"
#include "game/guest/screens/panels.h"
#include "game/guest/script/lua_state.h"
#include "game/guest/script/online_user_record.h"
#include "game/guest/script/score_read.h"
#include "game/guest/script/stats_rows.h"
#include "game/guest/script/stats_tasks.h"
#include "game/guest/script/table_glue.h"
#include "game/guest/ui/table_quads.h"
#include "game/guest/ui/ui_elements.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/function_table.h"
#include "runtime/rex/ppc/stack.h"

namespace zt::guest::ui {
namespace {

using script::PushTableField;

// Manages the screen's memory and settings and starts its reads. Configuring clears the last
// result, reads the description table inside a guarded Lua call, then either leaves the screen
// waiting or calls ReadPlayerScores, which picks the task by mode and sets the state the update
// polls on. Column kinds link the parts: LeaderboardScreenColumnIds turns them into the ids a read
// asks for, and FindLeaderboardColumn finds those ids in the returned rows. The screen owns its
// columns, rows, index and sort buffer, which the destructor frees.
constexpr uint32_t kPlayers = 4;
// The column count is a 16-bit field: a longer list is read that far.
constexpr uint32_t kMaxColumnEntries = 0xFFFF;

LeaderboardScreen* View(rex::PPCContext& ctx, uint32_t screen) { return ctx.memory->View<LeaderboardScreen>(screen); }

core::Game* GameObject(rex::PPCContext& ctx) { return ctx.memory->View<core::Game>(image::Read(image::kGame)); }

// The statistics column id of a column kind; 0 for the kinds that read none.
uint32_t ColumnIdOfKind(int32_t kind) {
  // Indexed by kind. Kinds 0 and 1 map crosswise to ids 2 and 1, and kinds 2 to 5 map to the id
  // one higher. CellText has the same pairs written into its cases, so a change here needs the
  // same change there.
  constexpr uint32_t kIds[kBoardStatisticsKinds] = {2, 1, 3, 4, 5, 6};
  // The unsigned comparison rejects negative kinds along with those from 6 up. Rank, rating and
  // name come from the row itself and need no id.
  if (uint32_t(kind) >= uint32_t(kBoardStatisticsKinds)) return 0;
  return kIds[kind];
}

// --- Configure ---------------------------------------------------------------------------

// The description's keys, copied out of the image before Lua is entered.
struct BoardKeys {
  TableKey textStyle, rows, lineSpacing, view, player, firstRow, highlight, mode, columns;
};

BoardKeys LoadKeys(const rex::Memory& m) {
  // The values are assigned by position, so their order must stay that of the members in
  // BoardKeys.
  return {KeyOf(m, image::kBoardKeyTextStyle), KeyOf(m, image::kBoardKeyRows),   KeyOf(m, image::kBoardKeyLineSpacing),
          KeyOf(m, image::kBoardKeyView),      KeyOf(m, image::kBoardKeyPlayer), KeyOf(m, image::kBoardKeyFirstRow),
          KeyOf(m, image::kBoardKeyHighlight), KeyOf(m, image::kBoardKeyMode),   KeyOf(m, image::kBoardKeyColumns)};
}

// The guarded call hands its body a single pointer, so everything the body needs travels in this
// record. It lives on the caller's stack while the body runs.
struct ConfigureCall {
  rex::PPCContext* ctx;
  uint32_t screen;
  uint32_t state;
  BoardKeys keys;
};

// Lua errors can cross this body: it holds only trivially destructible values.
void ConfigureBody(lua_State* L, void* data) {
  auto& c = *static_cast<ConfigureCall*>(data);
  rex::PPCContext& ctx = *c.ctx;
  const rex::Memory& m = *ctx.memory;
  const uint32_t s = c.screen;

  // Each reader is given the guest address of the field to fill, so the reader must suit the
  // field's width: rowsToShow and viewId are 16-bit fields and use the short reader.
  script::GetTableNumberField(ctx, c.state, c.keys.textStyle.text, s + offsetof(LeaderboardScreen, textStyle));
  script::GetTableShortFieldTo(ctx, c.state, c.keys.rows.text, s + offsetof(LeaderboardScreen, rowsToShow));
  script::GetTableFloatField(ctx, c.state, c.keys.lineSpacing.text, s + offsetof(LeaderboardScreen, lineSpacing));
  script::GetTableShortFieldTo(ctx, c.state, c.keys.view.text, s + offsetof(LeaderboardScreen, viewId));
  script::GetTableNumberField(ctx, c.state, c.keys.player.text, s + offsetof(LeaderboardScreen, playerIndex));
  script::GetTableNumberFieldTo(ctx, c.state, c.keys.firstRow.text, s + offsetof(LeaderboardScreen, firstRow));

  const uint32_t highlight = s + offsetof(LeaderboardScreen, highlightStyle);
  if (PushTableField(ctx, c.state, c.keys.highlight.text) == LUA_TTABLE) {
    lua_pushstring(L, c.keys.highlight.text);
    // Index -2 is the table below the key just pushed; Lua replaces the key with the value found.
    lua_gettable(L, -2);
    ReadTableVec3(ctx, highlight, c.state);
    // Setting the top to -2 removes exactly one value, which brings the description table back to
    // the top for the reads that follow.
    lua_settop(L, -2);
  } else {
    // The element's own text style.
    for (uint32_t i = 0; i < sizeof(UiQuadStyle); i += 4) {
      m.Write<uint32_t>(highlight + i, m.Read<uint32_t>(s + offsetof(UiElement, textureFlags) + i));
    }
  }

  script::GetTableNumberField(ctx, c.state, c.keys.mode.text, s + offsetof(LeaderboardScreen, mode));

  // A configure again replaces the columns of the last one.
  const uint32_t previous = View(ctx, s)->columns;
  // Pointer and count are cleared before the old array is freed. If the description has no columns
  // table, the return below therefore leaves a screen with no columns, not one pointing at freed
  // memory.
  View(ctx, s)->columns = 0;
  View(ctx, s)->columnCount = 0;
  console::OperatorDeleteArray(ctx, previous);
  if (PushTableField(ctx, c.state, c.keys.columns.text) != LUA_TTABLE) return;
  lua_pushstring(L, c.keys.columns.text);
  lua_gettable(L, -2);
  const uint32_t n = uint32_t(std::min<size_t>(lua_objlen(L, -1), kMaxColumnEntries));
  const uint32_t columns = console::OperatorNewArray(ctx, n * uint32_t(sizeof(LeaderboardColumn)));
  LeaderboardScreen* e = View(ctx, s);
  // The screen takes the array at once, while columnCount is still 0. If a Lua error ends the loop
  // early, the array can still be freed later, and no half-read column is used, because the count
  // is set only after the loop.
  e->columns = columns;
  for (uint32_t i = 1; i <= n; ++i) {
    // Lua lists count from 1 and the array from 0, so entry 1 goes to offset 0.
    lua_rawgeti(L, -1, int(i));
    CallEntry<&ReadLeaderboardColumn>(ctx, image::kReadLeaderboardColumnEntry,
                                      columns + (i - 1) * uint32_t(sizeof(LeaderboardColumn)), c.state);
    // Removes the entry just read, so that -1 is the columns list again on the next pass.
    lua_settop(L, -2);
  }
  View(ctx, s)->columnCount = uint16_t(n);
  lua_settop(L, -2);
}

// Adds the screen's view spec to the enumeration; false when refused.
bool AddEnumSpec(rex::PPCContext& ctx, uint32_t screen, uint32_t task) {
  rex::StackRecord<script::LeaderboardColumnList> list(ctx);
  LeaderboardScreenColumnIds(ctx, screen, list.address());
  return CallEntry<&script::LeaderboardEnumAddSpec>(ctx, image::kLeaderboardEnumAddSpecEntry, task,
                                                    uint32_t(View(ctx, screen)->viewId), list.address(), 1u) != 0;
}

}  // namespace

uint32_t LeaderboardSignInRecord(int32_t index) {
  // An index outside 0 to 3 gives address 0, which the callers treat as not signed in.
  if (index < 0 || uint32_t(index) >= kPlayers) return 0;
  return image::Read(image::kPlayerSignInRecords) + uint32_t(index) * uint32_t(sizeof(script::OnlineUserRecord));
}

bool LeaderboardTasksExist(rex::PPCContext& ctx) {
  const core::Game* g = GameObject(ctx);
  // All four tasks must exist, whatever the mode, before a read may begin.
  return g->scoreReadTask != 0 && g->statsReadTask != 0 && g->leaderboardEnumTask != 0 && g->friendsTask != 0;
}

uint32_t LeaderboardScreenConstruct(rex::PPCContext& ctx, uint32_t element) {
  ElementBaseConstructor(ctx, element);
  LeaderboardScreen* e = View(ctx, element);
  // The base constructor runs first; the class table is then set to that of this element type.
  e->base.vtable = ElementTypeClassTable(kLeaderboardScreenType);
  // The pointers must start at 0, because a configure frees the previous columns and a finished
  // read frees the previous rows without asking whether there were any.
  e->columns = 0;
  e->rows = 0;
  e->columnCount = 0;
  e->rowsToShow = 0;
  e->highlightedRank = 0;
  e->totalRows = 0;
  e->playerXuid = 0;
  e->mode = 0;
  e->state = kBoardConfigured;
  // Only the buffer record of the sort work area is set here, as the part that owns memory.
  e->sortWork.buffer = {};
  e->sortedRows = {};
  e->highlightStyle.control = 0;
  return element;
}

void LeaderboardScreenDestruct(rex::PPCContext& ctx, uint32_t element) {
  LeaderboardScreen* e = View(ctx, element);
  // The class table is this type's while its own parts are taken down, and becomes the plain
  // element's at the end, the usual order of C++ destruction.
  e->base.vtable = ElementTypeClassTable(kLeaderboardScreenType);
  console::OperatorDeleteArray(ctx, e->columns);
  // The view is taken afresh after each call that frees memory, before the next field is read.
  e = View(ctx, element);
  console::DeleteCountedArray(ctx, e->rows);
  e = View(ctx, element);
  e->columns = 0;
  e->rows = 0;
  e->columnCount = 0;
  // Only tasks that exist: a screen can end before the loading thread made them.
  const core::Game* g = GameObject(ctx);
  const uint32_t stats = g->statsReadTask, enumeration = g->leaderboardEnumTask;
  // Running reads are stopped here, so they do not go on after the screen that asked for them has
  // ended.
  if (stats != 0) CallEntry<&script::StatsReadTaskAbort>(ctx, image::kStatsReadTaskAbortEntry, stats);
  if (enumeration != 0) CallEntry<&script::LeaderboardEnumAbort>(ctx, image::kLeaderboardEnumAbortEntry, enumeration);
  e = View(ctx, element);
  console::OperatorDeleteArray(ctx, e->sortedRows.data);
  e = View(ctx, element);
  e->sortedRows = {};
  console::OperatorDeleteArray(ctx, e->sortWork.buffer.data);
  e = View(ctx, element);
  e->sortWork.buffer = {};
  e->base.vtable = UiElementClassTable();
}

void ConfigureLeaderboardScreen(rex::PPCContext& ctx, uint32_t element, uint32_t state) {
  const rex::Memory& m = *ctx.memory;
  LeaderboardScreen* e = View(ctx, element);
  // Going back to state 0 first stops the draw from showing the old rows and the update from
  // polling the old read while the settings change.
  e->state = kBoardConfigured;
  e->playerXuid = 0;
  e->highlightedRank = 0;

  // Without a script state there is no table to read.
  lua_State* L = script::StateAt(m, state);
  ConfigureCall call{&ctx, element, state, LoadKeys(m)};
  // With no script state the body is skipped, and the code below goes on with the fields as they
  // stand.
  if (L != nullptr) script::RunGuarded(ctx, L, &ConfigureBody, &call, "leaderboard screen configure");

  const core::Game* g = GameObject(ctx);
  // The order of the two tests matters: the score read task is looked at only once it is known to
  // exist.
  if (!LeaderboardTasksExist(ctx) || m.View<script::ScoreReadTask>(g->scoreReadTask)->busy != 0) {
    SetLeaderboardScreenState(ctx, element, kBoardWaiting);
    return;
  }
  CallEntry<&ReadPlayerScores>(ctx, image::kReadPlayerScores, element);
}

void ReadPlayerScores(rex::PPCContext& ctx, uint32_t screen) {
  const rex::Memory& m = *ctx.memory;
  const uint32_t record = LeaderboardSignInRecord(View(ctx, screen)->playerIndex);
  // Only a record in state 2 counts as signed in online; any other ends in the signed-out state
  // and no read is started.
  if (record == 0 || m.View<script::OnlineUserRecord>(record)->state != 2) {
    SetLeaderboardScreenState(ctx, screen, kBoardSignedOut);
    return;
  }
  LeaderboardScreen* e = View(ctx, screen);
  // Kept for FinishRead, which compares it with each row's id to find the player's own rank.
  e->playerXuid = uint64_t(m.View<script::OnlineUserRecord>(record)->xuid);
  const uint32_t mode = uint32_t(int32_t(e->mode));
  const uint32_t task = GameObject(ctx)->leaderboardEnumTask;
  uint32_t started = 0;
  if (mode == kBoardModeFromRank) {
    // A refused spec starts nothing and leaves the state as it was, so a waiting screen tries
    // again on its next update.
    if (!AddEnumSpec(ctx, screen, task)) return;
    e = View(ctx, screen);
    // firstRow counts from 0 and ranks from 1: a first row of 0 starts at rank 1, and 20 starts at
    // rank 21.
    started = CallEntry<&script::LeaderboardEnumStartByRank>(ctx, image::kLeaderboardEnumStartByRankEntry, task, 0u,
                                                             uint32_t(e->firstRow) + 1, uint32_t(e->rowsToShow));
  } else if (mode == kBoardModeAroundPlayer) {
    if (!AddEnumSpec(ctx, screen, task)) return;
    // This start call is given the address of the sign-in record, not the id stored above.
    started = CallEntry<&script::LeaderboardEnumStartByXuid>(ctx, image::kLeaderboardEnumStartByXuidEntry, task, 0u,
                                                             record, uint32_t(View(ctx, screen)->rowsToShow));
  } else if (mode == kBoardModeFriends) {
    // No read starts yet: the ids of the friends are needed first, and the update's friends step
    // starts the read once it has them.
    SetLeaderboardScreenState(ctx, screen, kBoardFriends);
    return;
  } else {
    // An unknown mode, negative ones included, starts nothing and leaves the state unchanged.
    return;
  }
  SetLeaderboardScreenState(ctx, screen, started != 0 ? kBoardReading : kBoardFailed);
}

// Appends after the ids already counted in the list, so the caller must pass one whose count is
// valid, 0 for a new list. Two columns of the same kind add their id twice.
void LeaderboardScreenColumnIds(rex::PPCContext& ctx, uint32_t screen, uint32_t list) {
  const rex::Memory& m = *ctx.memory;
  const LeaderboardScreen* e = View(ctx, screen);
  const uint32_t columns = e->columns;
  const uint32_t n = columns != 0 ? uint32_t(e->columnCount) : 0;
  script::LeaderboardColumnList* ids = m.View<script::LeaderboardColumnList>(list);
  for (uint32_t i = 0; i < n; ++i) {
    const int32_t kind = m.View<LeaderboardColumn>(columns + i * uint32_t(sizeof(LeaderboardColumn)))->columnKind;
    const uint32_t id = ColumnIdOfKind(kind);
    if (id == 0) continue;
    // The list holds 64 ids: further columns ask for nothing.
    const uint32_t count = ids->count;
    if (count >= script::kMaxColumns) break;
    ids->ids[count] = id;
    ids->count = count + 1;
  }
}

// Takes a row's place in the array and returns the place of the first column with the given id, or
// -1 when the row lacks it. The screen must have rows, as the address is worked out from them
// without a check.
int32_t FindLeaderboardColumn(rex::PPCContext& ctx, uint32_t screen, uint32_t row, uint32_t id) {
  const rex::Memory& m = *ctx.memory;
  const uint32_t address = View(ctx, screen)->rows + row * uint32_t(sizeof(script::StatsRow));
  const script::StatsRow* r = m.View<script::StatsRow>(address);
  const int32_t count = r->columnCount;
  if (count <= 0) return -1;
  // The count comes with the row's data, so it is capped to keep the search within the largest
  // number of columns.
  const uint32_t n = std::min(uint32_t(count), script::kMaxColumns);
  for (uint32_t i = 0; i < n; ++i) {
    if (r->columns[i].id == id) return int32_t(i);
  }
  return -1;
}

// Binds each function to its image entry, the address through which guest code and CallEntry reach
// it.
void RegisterLeaderboardFunctions(rex::FunctionTable& table) {
  RegisterEntry<&LeaderboardScreenConstruct>(table, image::kLeaderboardScreenConstructEntry);
  RegisterEntry<&LeaderboardScreenDestruct>(table, image::kLeaderboardScreenDestructEntry);
  RegisterEntry<&ConfigureLeaderboardScreen>(table, image::kConfigureLeaderboardScreenEntry);
  RegisterEntry<&UpdateLeaderboardScreen>(table, image::kUpdateLeaderboardScreenEntry);
  RegisterEntry<&DrawLeaderboardScreen>(table, image::kDrawLeaderboardScreenEntry);
  // The shell's override stands here in the program and calls this through
  // its replaced function.
  RegisterEntry<&ReadPlayerScores>(table, image::kReadPlayerScores);
}

}  // namespace zt::guest::ui
