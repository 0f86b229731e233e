#pragma once
// The screen manager with its event queue, and the interface frame driver:
// the frame timer, controller input as events, the overlay script's state
// machine and the per-frame order of the interface's work.
#include <cstdint>

#include "runtime/rex/ppc/context.h"

namespace rex {
class FunctionTable;
}

namespace zt::guest::ui {

// Puts the screen manager's and the frame driver's own entries into the
// table.
void RegisterUiScreenEntries(rex::FunctionTable& table);

}  // namespace zt::guest::ui
