#pragma once
// Song start: the session reset, and the turning of a note chart into the
// play list's scheduled rockets.
#include <cstdint>

#include "runtime/rex/ppc/context.h"

namespace zt::guest::gameplay {

void ResetPlaySession(rex::PPCContext& ctx, uint32_t holder);
// Makes a freshly allocated 12-byte list object an empty list.
uint32_t CreatePlayList(rex::PPCContext& ctx, uint32_t list);

}  // namespace zt::guest::gameplay
