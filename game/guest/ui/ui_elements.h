#pragma once
// The interface element types: the base constructor, the thirteen types'
// creators, constructors and deleting destructors, their class tables and
// the type registry.
#include <cstdint>

#include "runtime/rex/ppc/context.h"

namespace rex {
class FunctionTable;
}

namespace zt::guest::ui {

// Puts the element types' own entries (creators, class-table operations)
// into the table.
void RegisterUiElementEntries(rex::FunctionTable& table);

}  // namespace zt::guest::ui
