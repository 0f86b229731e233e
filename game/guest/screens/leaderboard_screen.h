#pragma once
// The leaderboard screen's operations (element type 7): construction and
// destruction (ui_elements.h declares those two), the configure from the
// description table, the start of a read, the state changes with their
// events, the per-frame update that drives a read to its sorted rows, and
// the draw. Records in leaderboard_records.h.
#include <cstdint>

#include "runtime/rex/ppc/context.h"

namespace rex {
class FunctionTable;
}

namespace zt::guest::ui {

// Slot 2: reads the description table at the top of the script stack and
// starts the first read (or waits in state 1 while the song score read is
// busy or the online tasks do not exist yet).
void ConfigureLeaderboardScreen(rex::PPCContext& ctx, uint32_t element, uint32_t state);
// Starts the read of the screen's mode for its player; called through
// kReadPlayerScores, where the shell's override stands.
void ReadPlayerScores(rex::PPCContext& ctx, uint32_t screen);
// Appends the statistics column id of each column entry (kinds 0 to 5) to
// the LeaderboardColumnList at `list`, at most its 64.
void LeaderboardScreenColumnIds(rex::PPCContext& ctx, uint32_t screen, uint32_t list);
// The index of the first column of rows[row] with id `id`; -1 when the
// row has no columns or none with that id.
int32_t FindLeaderboardColumn(rex::PPCContext& ctx, uint32_t screen, uint32_t row, uint32_t id);

// Stores the state; states 1 to 5 queue their event on the screen manager.
void SetLeaderboardScreenState(rex::PPCContext& ctx, uint32_t screen, int32_t state);
// Slot 3: waits for the score read, runs the friends step, polls the read
// and turns its rows into the row array and the sorted rows.
void UpdateLeaderboardScreen(rex::PPCContext& ctx, uint32_t screen);
// Slot 5: in state 5, one line per sorted row, one text per column.
void DrawLeaderboardScreen(rex::PPCContext& ctx, uint32_t screen);

// The captured sign-in record of player `index`; 0 for an index outside
// 0 to 3.
uint32_t LeaderboardSignInRecord(int32_t index);

// Whether the Game's four task words the screen uses are set (the tasks
// are made by the loading thread, after the start-up scripts).
bool LeaderboardTasksExist(rex::PPCContext& ctx);

void RegisterLeaderboardFunctions(rex::FunctionTable& table);

}  // namespace zt::guest::ui
