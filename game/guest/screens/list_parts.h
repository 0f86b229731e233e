#pragma once
// What the list's moves, motion, draw and input share.
#include <cstdint>

#include "game/guest/screens/list_records.h"

namespace rex {
class Memory;
}

namespace zt::guest::ui {

// The rows the window shows: its height over the row height, toward zero
// and saturated (a quotient that is not a number gives the lowest).
int32_t ListVisibleRows(const ListElement& list);
// Entry `index` of the list; null for an index that names no entry.
const ListEntry* ListEntryAt(const rex::Memory& memory, const ListElement& list, int32_t index);

}  // namespace zt::guest::ui
