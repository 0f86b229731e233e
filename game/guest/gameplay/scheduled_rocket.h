#pragma once
// The scheduled rocket: one note of the chart with its node tree (the
// catch path, the press window, the miss path), its construction, the
// factory that builds and appends it, and its destruction.
#include <cstdint>

#include "runtime/rex/ppc/context.h"

namespace rex {
class FunctionTable;
class Memory;
}  // namespace rex

namespace zt::guest::gameplay {

// Fills a fresh 100-byte record; answers it. Reached through the table.
uint32_t ScheduledRocketConstruct(rex::PPCContext& ctx, uint32_t record, uint32_t owner, uint32_t setup_word);

// What the factory is given for one rocket.
struct RocketRequest {
  uint32_t owner = 0;   // PlayHolder
  uint32_t start = 0;   // three floats
  uint32_t target = 0;  // three floats
  float flightDuration = 0;
  float hitTime = 0;
  float dueOffset = 0;
  int32_t flags = 0;
  int32_t effectKind = 0;
  int32_t buttonValue = -1;
  int32_t burstValue = -1;
  int32_t player = 0;
  int32_t zoomValue = -1;
  uint8_t musicPass = 0;
};

// The effect kinds the factory makes rockets of.
constexpr bool IsRocketKind(int32_t kind) { return kind >= 2 && kind <= 18; }

// Builds one rocket with its node tree and appends it to the owner's play
// list; refuses effect kinds outside 2..18.
void CreateScheduledRocket(rex::PPCContext& ctx, const RocketRequest& request);
// The factory through the table, with its arguments where the console
// places them: owner, start and target in r3..r5, the three times in
// f1..f3 (r6..r8 are their shadow words), flags and effect kind in r9 and
// r10, button, burst, player and zoom in the first four stack words and
// the music pass byte in the fifth.
void CallCreateScheduledRocket(rex::PPCContext& ctx, const RocketRequest& request);

// The virtual operations of the rocket and its nodes.
void ScheduledRocketDestroy(rex::PPCContext& ctx, uint32_t rocket, uint32_t flags);
void ScheduledRocketReset(rex::PPCContext& ctx, uint32_t rocket);
void PlayNodeDestroy(rex::PPCContext& ctx, uint32_t node, uint32_t flags);
void GroupNodeDestroy(rex::PPCContext& ctx, uint32_t node, uint32_t flags);

void RegisterScheduledRocketFunctions(rex::FunctionTable& table);
// Lays the class tables of the rocket and the node classes.
void LayGameplayClassTables(const rex::Memory& memory);

}  // namespace zt::guest::gameplay
