#pragma once
// What the game core uses of the menu screens: the exit-time destructor of
// their text-lines holder, and the registration of the screens' functions.
#include <cstdint>

#include "runtime/rex/ppc/context.h"

namespace rex {
class FunctionTable;
}

namespace zt::guest::screens {

// Releases the text-lines holder's lines: each line's text from the last
// record to the first, then the record array; its address is cleared and
// the line count kept.
void ScreensStaticDestroy(rex::PPCContext& ctx, uint32_t holder);

void RegisterScreensServices(rex::FunctionTable& table);

}  // namespace zt::guest::screens
