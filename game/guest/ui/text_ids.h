#pragma once
// Text records and text ids: the 128 records scripts fill, and the lookup
// that turns a dynamic text id (a player's, the game's, a record's, a
// pack's or a track's) into a 16-bit text made from game data at that
// moment, with the number and duration formatters it uses. Every made text
// goes into the one LookupTextBuffer and stays there until the next lookup.
#include <cstdint>

#include "runtime/rex/ppc/context.h"

namespace rex {
class FunctionTable;
}

namespace zt::guest::ui {

// The text of `id` (console address of 8-bit text): LookupTextBuffer (empty
// for an id of no known kind) or one of the image's constant texts. Runs
// under UiLock (the interface frame's).
uint32_t LookupText(rex::PPCContext& ctx, uint32_t records, uint32_t id);
// Copies the 8-bit string into record `index`; 1, or 0 for an index of 128
// or more (nothing changes).
uint32_t SetTextRecord(rex::PPCContext& ctx, uint32_t records, uint32_t index, uint32_t text);
// The number of at most 8 digits directly after `prefix` in `id`; -1 when
// the id does not start with the prefix and a digit.
int32_t TextIdNumber(rex::PPCContext& ctx, uint32_t records, uint32_t id, uint32_t prefix);
// The player and game kinds, given the id from its fifth character.
uint32_t PlayerTextLookup(rex::PPCContext& ctx, uint32_t records, uint32_t sub, uint32_t player);
uint32_t GameTextLookup(rex::PPCContext& ctx, uint32_t records, uint32_t sub);

// `value` in groups of three digits (one to four groups) into the 8-bit
// buffer; the buffer's address.
uint32_t FormatNumberGrouped(rex::PPCContext& ctx, uint32_t buffer, uint64_t value, uint32_t size);
// A time in seconds as two or three numbers into the 8-bit buffer; the
// second argument is not read. The buffer's address.
uint32_t FormatDurationText(rex::PPCContext& ctx, uint32_t buffer, uint32_t unused, uint32_t size, double seconds);

void RegisterTextIdFunctions(rex::FunctionTable& table);

}  // namespace zt::guest::ui
