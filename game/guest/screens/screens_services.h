#pragma once
// What the game core uses of the menu screens: the exit-time destructor of
// their text-lines holder. The body here does the least the core relies
// on; the subsystem's own work replaces it in place.
#include <cstdint>

#include "runtime/rex/ppc/context.h"

namespace rex {
class FunctionTable;
}

namespace zt::guest::screens {

// Frees the holder's two arrays and clears its line count.
void ScreensStaticDestroy(rex::PPCContext& ctx, uint32_t holder);

void RegisterScreensServices(rex::FunctionTable& table);

}  // namespace zt::guest::screens
