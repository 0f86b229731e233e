#pragma once
// The selector (the buffered panel, type 6): a title and the text of the
// selected entry over a bar of three quads. Its player steps through the
// entries with two events (no wrap, a sound per move); the screen switches
// it between its highlighted and its normal look.
#include <cstdint>

#include "game/guest/scene/math.h"
#include "game/guest/screens/selector_records.h"
#include "runtime/rex/ppc/context.h"

namespace rex {
class FunctionTable;
class Memory;
}  // namespace rex

namespace zt::guest::ui {

// The width of the selected entry's text at the element's text size in face
// 0: its pool text, or its text id formatted into 32 units. 0 when the
// element has no entry at its selected index. (The selector's measuring of
// its selection, SelectorMeasureSelection, is this.)
float MeasurePanelEntry(rex::PPCContext& ctx, uint32_t element);
// Slot 5: rebuilds the bar when the geometry bit is set, appends its three
// quads, then draws the title and the selected entry's text.
void DrawBufferedPanelElement(rex::PPCContext& ctx, uint32_t element);

// Where the bar starts: the element's position, less half its size for
// anchor 1 and its whole size for anchor 2.
scene::Vec3 SelectorBarOrigin(const rex::Memory& memory, const BufferedPanelElement& e);

// Slot 8: selects the first entry numbered `number` (no match keeps the
// selection) and measures the selection again.
void SelectorSelectByNumber(rex::PPCContext& ctx, uint32_t element, int32_t number);
// Slot 4: the previous and next events of the element's player move the
// selection by one within the entries and play the move sound.
void SelectorHandleEvent(rex::PPCContext& ctx, uint32_t element, uint32_t event);
// Slot 7: the low byte of `flag` as the enabled byte; the bar's corners take
// the highlight colours while enabled, the element's own colours otherwise.
void SelectorSetEnabled(rex::PPCContext& ctx, uint32_t element, uint32_t flag);

// Reads the look under `key` of the table at the top of the script stack:
// 1 when that is a table (its colour into all four corners, its texture
// words), else 0 with the look unchanged.
uint32_t ReadTextLook(rex::PPCContext& ctx, uint32_t look, uint32_t state, const char* key);
// Slot 2: the looks, the text settings, the player, the entries, the bar's
// height and quads by the anchor, the highlight colours; then the title's
// and the selection's widths, and slot 7 with 1.
void ConfigureBufferedPanelElement(rex::PPCContext& ctx, uint32_t element, uint32_t state);
// Slot 0: the buffered element's destructor body, then the element's block
// freed when bit 0 of `flags` is set. Gives the element.
uint32_t BufferedPanelElementDeletingDestruct(rex::PPCContext& ctx, uint32_t element, uint32_t flags);

void RegisterSelectorFunctions(rex::FunctionTable& table);

}  // namespace zt::guest::ui
