#pragma once
// The signatures of the controller and player-slot functions that the end
// of play reaches through the table (their entries are in the registry).
#include <cstdint>

#include "runtime/rex/ppc/context.h"

namespace zt::guest::gameplay {

// Ends a slot's option mode with its bonus.
void EndPlayerOption(rex::PPCContext& ctx, uint32_t slot);

// Control kinds of the controller records; WasControlPressed (record,
// kind) -> 1 when the control went down in this frame, reached by its
// table entry.
inline constexpr uint32_t kControlLeftTrigger = 18;
inline constexpr uint32_t kControlRightTrigger = 19;

}  // namespace zt::guest::gameplay
