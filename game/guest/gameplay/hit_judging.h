#pragma once
// Hit judging: a flying rocket's moment graded against its note's due time
// inside the frame's press window, published per player, then the matching
// windows' actions (bursts, score, hit and miss statistics, the hit
// actions). JudgeHit and UpdatePlayerSpeed are declared with the gameplay's
// services; JudgeHit stands in the table at the game's known address.
#include <cstdint>

#include "runtime/rex/ppc/context.h"

namespace rex {
class FunctionTable;
}

namespace zt::guest::gameplay {

// The player's speed value moved by `amount`, kept between the rest value
// and the full mark (the player's low 16 bits select the slot).
void LowerPlayerSpeed(rex::PPCContext& ctx, uint32_t player, float amount);
void RaisePlayerSpeed(rex::PPCContext& ctx, uint32_t player, float amount);

// The unlock pick that judging reaches through the table.
void RegisterHitJudgingFunctions(rex::FunctionTable& table);

}  // namespace zt::guest::gameplay
