#pragma once
// The readers of the framed panels' description tables; here the
// leaderboard screen's column reader.
#include <cstdint>

#include "runtime/rex/ppc/context.h"

namespace rex {
class FunctionTable;
}

namespace zt::guest::ui {

// --- Leaderboard column ---------------------------------------------------------
// One 28-byte column from the table at the top of the script stack; the
// range bounds keep the unset value unless their keys hold numbers.
void ReadLeaderboardColumn(rex::PPCContext& ctx, uint32_t column, uint32_t state);

void RegisterPanelFunctions(rex::FunctionTable& table);

}  // namespace zt::guest::ui
