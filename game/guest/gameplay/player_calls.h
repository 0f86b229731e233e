#pragma once
// The signatures of the controller and player-slot functions that the end
// of play reaches through the table (their entries are in the registry).
#include <cstdint>

#include "runtime/rex/ppc/context.h"

namespace zt::guest::gameplay {

// 1 when control `kind` of the controller record went down in this frame.
uint32_t WasControlPressed(rex::PPCContext& ctx, uint32_t record, uint32_t kind);
// Ends a slot's option mode with its bonus.
void EndPlayerOption(rex::PPCContext& ctx, uint32_t slot);

// Control kinds of the controller records.
inline constexpr uint32_t kControlLeftTrigger = 18;
inline constexpr uint32_t kControlRightTrigger = 19;

}  // namespace zt::guest::gameplay
