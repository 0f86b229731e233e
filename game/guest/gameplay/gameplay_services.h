#pragma once
// What the game core uses of the rhythm gameplay: the per-frame and
// per-mode updates, the play reset of the set-up record, the timers and
// controller records of the game object, and its exit-time destructor. The
// bodies here do the least the core relies on; the gameplay's own work
// replaces them in place.
#include <cstdint>

#include "game/guest/gameplay/play_fader.h"
#include "game/guest/gameplay/song_start.h"
#include "game/guest/gameplay/song_timing.h"
#include "runtime/rex/ppc/context.h"

namespace rex {
class FunctionTable;
class Memory;
}  // namespace rex

namespace zt::guest::gameplay {

// The play-session holder (40 bytes): a flag byte, seven words, a float
// (+32) and a word.
inline constexpr uint32_t kPlaySessionSize = 40;
inline constexpr uint32_t kPlaySessionFloat = 32;

void UpdateControllers(rex::PPCContext& ctx, uint32_t controllers);
// The per-frame step of play (play_update.cpp).
void PlayUpdate(rex::PPCContext& ctx, uint32_t game);
void SetPlayPresence(rex::PPCContext& ctx, uint32_t game);
void EnterPlay(rex::PPCContext& ctx, uint32_t game, uint32_t from_play);
void PrepareSongMusic(rex::PPCContext& ctx, uint32_t game);
// The play reset of the set-up record (both scores, tallies, slots, music
// rate values).
void ResetPlayerSlots(rex::PPCContext& ctx, uint32_t setup);
// Exchanges the three words (records, capacity, count) of two arrays.
void ReleaseBuffers(rex::PPCContext& ctx, uint32_t first, uint32_t second);
void InitRumbleTuning(rex::PPCContext& ctx, uint32_t timers);
void InitControllerRecords(rex::PPCContext& ctx, uint32_t controllers);
// The game object's exit-time destructor: frees the song paths' point
// arrays and empties the song file names, last first.
void ResetSongPaths(rex::PPCContext& ctx, uint32_t game);

// Entries of the arrows and of hit judging that play reaches by address.
void ClearPlayList(rex::PPCContext& ctx, uint32_t list);
void UpdatePlayerSpeed(rex::PPCContext& ctx, uint32_t slot);
void JudgeHit(rex::PPCContext& ctx, uint32_t rocket, uint32_t flying);

void RegisterGameplayServices(rex::FunctionTable& table);
// Lays what the gameplay keeps in console memory from the start (its
// class tables).
void PrepareGameplayMemory(const rex::Memory& memory);

}  // namespace zt::guest::gameplay
