#pragma once
// The buffered element and its list entries: the owned entry array read
// from the scripts' description tables, selection and enabling of entries
// by number, and the song and menu list's configure and destructor (the
// list's other operations are in their own files).
#include <cstdint>

#include "game/guest/screens/list_records.h"
#include "runtime/rex/ppc/context.h"

namespace rex {
class FunctionTable;
}

namespace zt::guest::ui {

// The constructor body: the base constructor, the buffered element's class
// table, no entries, count and selected index 0. Gives the element.
uint32_t BufferedElementConstruct(rex::PPCContext& ctx, uint32_t element);
// The destructor body: frees the entry array and takes the base's table.
void BufferedElementDestruct(rex::PPCContext& ctx, uint32_t element);

// Reads the entries from the description table at the top of the script
// stack of `state` (the stack as found on return): count and selected index
// 0, then, when the table holds an entries table, one ListEntry per element
// of it. An array an earlier read made is freed first.
void ReadListEntries(rex::PPCContext& ctx, uint32_t element, uint32_t state);
// Selects the first entry whose number is `number`; no match keeps the
// selection.
void BufferedElementSelectByNumber(rex::PPCContext& ctx, uint32_t element, int32_t number);
// Stores the low byte of `flag` as the enabled byte of the first entry whose
// number is `number`.
void BufferedElementSetEntryEnabled(rex::PPCContext& ctx, uint32_t element, int32_t number, uint32_t flag);
// The entry at `index`, or 0 when the element has no entry there.
uint32_t BufferedElementEntryAt(rex::PPCContext& ctx, uint32_t element, int32_t index);

// The list's configure (slot 2): colours, heights, player filter, the text
// sub-table's styles, the second text offset, the entries and their slide
// states, the bar's three quads by the anchor, the saved corners and the
// embedded effect, from the description table at the top of the stack.
void ConfigureListElement(rex::PPCContext& ctx, uint32_t list, uint32_t state);
// The list's destructor body: frees the slide states, then runs the
// buffered element's part.
void ListElementDestruct(rex::PPCContext& ctx, uint32_t element);

// Puts the buffered element's and the list's configure entries into the
// table.
void RegisterListEntriesFunctions(rex::FunctionTable& table);

}  // namespace zt::guest::ui
