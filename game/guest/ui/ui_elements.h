#pragma once
// The interface element types: the base constructor, the thirteen types'
// creators, constructors and deleting destructors, their class tables and
// the type registry.
#include <cstdint>

#include "runtime/rex/ppc/context.h"

namespace rex {
class FunctionTable;
class Memory;
}  // namespace rex

namespace zt::guest::ui {

// The sizes of the thirteen types, by type number.
inline constexpr uint32_t kElementTypeSizes[] = {844, 764, 3228, 2076, 2160, 1476, 1340,
                                                 5912, 808, 808, 1008, 2248, 776};
// The default colour of the types' colour blocks and text looks, in memory
// order (alpha first).
inline constexpr uint8_t kDefaultElementColour[4] = {0xDA, 0xFD, 0xFE, 0xED};

// Our class tables: the base's, the buffered element's, and type t's.
uint32_t UiElementClassTable();
uint32_t BufferedElementClassTable();
uint32_t ElementTypeClassTable(int32_t type);
// Lays the 15 class tables in the chosen region.
void LayElementClassTables(const rex::Memory& memory);

// The base constructor: base table, the block +4..+283 cleared, identity
// matrices, change mask 0xFF, visible and enabled. Gives the element.
uint32_t ElementBaseConstructor(rex::PPCContext& ctx, uint32_t element);
// The 280-byte block's own constructor (at element +4).
uint32_t ElementBlockConstruct(rex::PPCContext& ctx, uint32_t block);

// The constructor and destructor bodies that the menu screens' work
// completes; the types reach them through their entries. The buffered
// element's and the list's, the leaderboard screen's, the text element's
// destructor and the list's embedded effect are the screens'
// (list_entries.h, leaderboard_screen.cpp, sweep_text_element.h,
// text_effects.h).
uint32_t LeaderboardScreenConstruct(rex::PPCContext& ctx, uint32_t element);
void LeaderboardScreenDestruct(rex::PPCContext& ctx, uint32_t element);

// The list element's current entry (array +692, index +700, 116-byte
// entries): its word +4 and its byte +112; 0 while the index names no
// entry.
uint32_t ListElementCurrentEntryValue(rex::PPCContext& ctx, uint32_t element);
uint32_t ListElementCurrentEntryFlag(rex::PPCContext& ctx, uint32_t element);

// Puts the element types' own entries (creators, class-table operations)
// into the table.
void RegisterUiElementEntries(rex::FunctionTable& table);

}  // namespace zt::guest::ui
