#pragma once
// The song and menu list (type 2): a window of rows over its entries with
// a highlighted row. The moves keep two rows between the highlight and the
// window's edges while entries lie beyond them, scrolling through a pixel
// scroll that the update runs back to 0 so the rows slide into place; rows
// fade out over one row height beyond the edges; the update lets entries
// trail the selected one; the draw queues each row's bar and texts, the
// selected title lit by the embedded effect; the input steps and wraps.
#include <cstdint>

#include "runtime/rex/ppc/context.h"

namespace rex {
class FunctionTable;
}

namespace zt::guest::ui {

// One entry up; the caller makes sure the selected index is above 0.
void ListSelectPrevious(rex::PPCContext& ctx, uint32_t list);
// One entry down; the caller makes sure the selected index is below the
// last.
void ListSelectNext(rex::PPCContext& ctx, uint32_t list);
// Walks the selection to the first entry with `number` and shows it at
// once; a number no entry has changes nothing.
void ListSelectByNumber(rex::PPCContext& ctx, uint32_t list, int32_t number);
// The opacity 0..255 of a row drawn at `y`.
uint32_t ListFadeValue(rex::PPCContext& ctx, uint32_t list, float y);

// Slot 3: runs the effect, decays the pixel scroll, clears the busy byte
// and slides the entries after their neighbours.
void UpdateListElement(rex::PPCContext& ctx, uint32_t list, float step);
// Moves one slide state (`entry`) toward its neighbour's x by `mode`:
// 1 after its delay at `step` per frame, 2 at once, else not at all.
void FollowNeighbourOffset(rex::PPCContext& ctx, uint32_t entry, uint32_t neighbour, int32_t mode, float frame,
                           float step);

// Slot 5: the bars and texts of every entry in the fade range.
void DrawListElement(rex::PPCContext& ctx, uint32_t list);

// Slot 4: the steps, the wraps and the snap events.
void HandleListEvent(rex::PPCContext& ctx, uint32_t list, uint32_t event);

void RegisterListElementFunctions(rex::FunctionTable& table);

}  // namespace zt::guest::ui
