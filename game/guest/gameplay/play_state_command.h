#pragma once
// The scripts' play state command: sets the play state at once and does
// what entering that state does.
#include <cstdint>

#include "runtime/rex/ppc/context.h"

namespace zt::guest::gameplay {

// Any value is stored; 0..4 have their state's effects, others none.
void ApplyPlayStateCommand(rex::PPCContext& ctx, uint32_t game, uint32_t value);

}  // namespace zt::guest::gameplay
