#pragma once
// Song start: the session reset, and the turning of a note chart into the
// play list's scheduled rockets.
#include <cstdint>

#include "runtime/rex/ppc/context.h"

namespace zt::guest::gameplay {

void ResetPlaySession(rex::PPCContext& ctx, uint32_t holder);
// Makes a freshly allocated 12-byte list object an empty list.
uint32_t CreatePlayList(rex::PPCContext& ctx, uint32_t list);
// Resets the session, reads the chart at `chart_path`, loads the song's
// three paths and places every note of the chart.
void StartSong(rex::PPCContext& ctx, uint32_t holder, uint32_t chart_path);

}  // namespace zt::guest::gameplay
