#pragma once
// How a song ends and what it leaves behind: the per-frame song state
// (loop passes, the music's end, a player's speed running out, the option
// mode started with the triggers) and the song's results, achievement bits
// and progress once it has finished.
#include <cstdint>

#include "runtime/rex/ppc/context.h"

namespace zt::guest::gameplay {

// Play states of the set-up record's word +4; the host reads 1 and 4 as a
// song being played.
enum PlayState : uint32_t {
  kPlayCountIn = 0,
  kPlaySong = 1,
  kPlayStopped = 2,
  kPlayFinished = 3,
  kPlayOutro = 4,
};

// Offsets of the options block that the end of play uses.
inline constexpr uint32_t kOptionsSpeedOutOffA = 8;
inline constexpr uint32_t kOptionsInputLock = 16;
inline constexpr uint32_t kOptionsSpeedOutOffB = 33;
// The progress record's flag word; 0x200: the first pack is open on every
// level.
inline constexpr uint32_t kProgressFlagWord = 560;
inline constexpr uint32_t kFirstPackOpenFlag = 0x200;

// A slot's speed value: its float +4, or the variant-3 maximum for every
// slot in single-player variant 3.
float SlotSpeedValue(const rex::Memory& m, uint32_t player);
// The controller record of a player, 0 when the player has no controller.
uint32_t PlayerControllerRecord(const rex::Memory& m, uint32_t game, uint32_t player);
// WasControlPressed through its table entry; a record of 0 presses nothing.
bool ControlPressed(rex::PPCContext& ctx, uint32_t record, uint32_t kind);

void UpdateSongState(rex::PPCContext& ctx, uint32_t game);
void UpdateSongProgress(rex::PPCContext& ctx, uint32_t game);
// The finish of a song (state 3): counter stored, pause and loop flags
// cleared, results, both slots reset, the finished event and debug line.
void FinishSong(rex::PPCContext& ctx, uint32_t game);
// The stop of a song (state 2): both slots reset and the stopped event.
void StopSong(rex::PPCContext& ctx);

}  // namespace zt::guest::gameplay
