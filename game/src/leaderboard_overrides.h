#pragma once
// The game's online score calls answered from the local leaderboards: seven
// functions in the guest function table in place of the platform's
// statistics write, read, enumerator creation (by rank and by xuid) and
// enumerate, the game's own read of a player's scores, and the platform's
// achievement write. Every record they exchange lies in console memory,
// big-endian; a bad address is refused with a logged error.
#include <cstdint>

namespace rex {
struct PPCContext;
}

namespace ztr::lb {

// Results of the statistics calls.
inline constexpr uint32_t kResultSuccess = 0;
inline constexpr uint32_t kResultNoMoreItems = 18;
inline constexpr uint32_t kResultInvalidParameter = 87;  // a record at a bad address
inline constexpr uint32_t kResultBufferTooSmall = 122;
inline constexpr uint32_t kResultPending = 997;

// Local enumerator handles count up from here, apart from the runtime's.
inline constexpr uint32_t kFirstLocalHandle = 0x4C420000;

void LeaderboardWriteScoreOverride(rex::PPCContext& ctx, uint8_t* base);
void LeaderboardReadStatsOverride(rex::PPCContext& ctx, uint8_t* base);
void CreateEnumeratorByRankOverride(rex::PPCContext& ctx, uint8_t* base);
void CreateEnumeratorByXuidOverride(rex::PPCContext& ctx, uint8_t* base);
void LeaderboardEnumerateOverride(rex::PPCContext& ctx, uint8_t* base);
void LeaderboardReadPlayerOverride(rex::PPCContext& ctx, uint8_t* base);
void AchievementAwardOverride(rex::PPCContext& ctx, uint8_t* base);

namespace internal {
// Forgets the local enumerators and the once-per-run log; for tests.
void ResetOverrides();
}  // namespace internal

}  // namespace ztr::lb
