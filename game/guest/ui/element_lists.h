#pragma once
// The two lists of live elements (the screen's and the overlay's) in the
// element type registry: adding, looking up, the per-frame passes, emptying
// and the exit-time destruction. Which list new elements join and lookups
// search is chosen by the UiRoot's scriptPending byte.
#include <cstdint>

#include "runtime/rex/ppc/context.h"
#include "runtime/rex/ppc/hook.h"

namespace zt::guest::ui {

// Inside DrawElementList, right before each visible element's draw; it
// reads no registers and the draw follows unchanged.
extern rex::HookPoint kElementCountHook;

// The first element of `list` whose id is `id`, or 0.
uint32_t FindElementInList(rex::PPCContext& ctx, uint32_t list, int32_t id);
// Slot 5 (draw) of every visible element, in list order.
void DrawElementList(rex::PPCContext& ctx, uint32_t list);
// DrawElementList on the screen list, then on the overlay list.
void DrawRootElements(rex::PPCContext& ctx, uint32_t registry);
// Per visible element: its tracks, its transform for `phase` (0 entering,
// 1 running, 2 leaving), then slot 3 (update) with the frame step.
void UpdateElementLayer(rex::PPCContext& ctx, uint32_t list, int32_t phase);
// Slot 4 (event) with the event's address on every visible element.
void DispatchEventToElements(rex::PPCContext& ctx, uint32_t list, uint32_t event);
// Restarts the resettable tracks of every element.
void ResetElementTracks(rex::PPCContext& ctx, uint32_t list);
// Slot 6 (leaving) on every element.
void NotifyElementsLeaving(rex::PPCContext& ctx, uint32_t list);
// Removes and deletes every element; the next id stays.
void DeleteListElements(rex::PPCContext& ctx, uint32_t list);
// DeleteListElements, then the next id 0.
void ClearElementList(rex::PPCContext& ctx, uint32_t list);
// Ends the overlay: its elements leave and are deleted, scriptPending 0.
void DiscardPendingElements(rex::PPCContext& ctx, uint32_t registry);

}  // namespace zt::guest::ui
