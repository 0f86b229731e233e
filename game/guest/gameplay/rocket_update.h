#pragma once
// The per-frame behaviour of a scheduled rocket (miss report and launch),
// the press catch, and the moves of the whole play list: to a new song
// time, destroyed, restarted.
#include <cstdint>

#include "runtime/rex/ppc/context.h"

namespace rex {
class FunctionTable;
}

namespace zt::guest::gameplay {

// Slot 2; reached through the table at the game's known address.
void UpdateScheduledRocket(rex::PPCContext& ctx, uint32_t rocket, uint32_t music_pass, float song_time);
// Slot 3.
void CatchPress(rex::PPCContext& ctx, uint32_t rocket, uint32_t press_bits, uint32_t flying, float press_time);
void SeekPlaySession(rex::PPCContext& ctx, uint32_t holder, float song_time);
void DestroyScheduledRockets(rex::PPCContext& ctx, uint32_t holder);
void RestartPlaySession(rex::PPCContext& ctx, uint32_t holder, float song_time);

void RegisterRocketUpdateFunctions(rex::FunctionTable& table);

}  // namespace zt::guest::gameplay
