#pragma once
// What play keeps and sends about the current song: its catalogue
// records, leaderboard views and score upload, the best score, and the
// firework unlocks with the random pick of an unlocked firework.
#include <cstdint>

#include "runtime/rex/ppc/context.h"

namespace zt::guest::gameplay {

uint32_t FindCurrentSongRecord(rex::PPCContext& ctx, uint32_t game);
// The progress tables hold pack ids 0 to 5 and track rows 0 to 34 (an
// unlock bit is indexed by the row alone). False for a track whose pack
// id or row, as `what` asks, lies outside, or without a pack when its pack
// id is asked: such a song keeps no best score or unlock, and its pack is
// warned of once by name.
enum class ProgressIndex { kPack, kRow, kPackAndRow };
bool InProgressTables(rex::PPCContext& ctx, uint32_t track, ProgressIndex what);
uint32_t CurrentSongRecordWord(rex::PPCContext& ctx, uint32_t game);
uint32_t SongLeaderboardView(rex::PPCContext& ctx, uint32_t game, uint32_t name, int32_t level, int32_t variant,
                             int32_t players, uint32_t pack_flag);
uint32_t CurrentLeaderboardView(rex::PPCContext& ctx, uint32_t game);
uint32_t WriteScores(rex::PPCContext& ctx, uint32_t game);
void UpdateBestScore(rex::PPCContext& ctx, uint32_t game);
// Reached through the table at the game's known address.
uint32_t IsFireworkUnlocked(rex::PPCContext& ctx, uint32_t game);
void UnlockSongFirework(rex::PPCContext& ctx, uint32_t game);
uint32_t PickUnlockedFirework(rex::PPCContext& ctx, uint32_t game, int32_t player, uint32_t unlock_flag);

}  // namespace zt::guest::gameplay
