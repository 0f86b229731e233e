#include "game/guest/ui/element_lists.h"

#include "game/guest/ui/ui_script_entries.h"
#include "game/guest/ui/ui_services.h"

namespace zt::guest::ui {

// Still to come with the element lists: no element is made or found, and
// the passes have nothing to visit.
uint32_t FindElementById(rex::PPCContext&, uint32_t, int32_t) { return 0; }
uint32_t AddElementToRoot(rex::PPCContext&, uint32_t, int32_t) { return 0; }
void ElementListsDestroy(rex::PPCContext&, uint32_t) {}
uint32_t FindElementInList(rex::PPCContext&, uint32_t, int32_t) { return 0; }
void DrawElementList(rex::PPCContext&, uint32_t) {}
void DrawRootElements(rex::PPCContext&, uint32_t) {}
void UpdateElementLayer(rex::PPCContext&, uint32_t, int32_t) {}
void DispatchEventToElements(rex::PPCContext&, uint32_t, uint32_t) {}
void ResetElementTracks(rex::PPCContext&, uint32_t) {}
void NotifyElementsLeaving(rex::PPCContext&, uint32_t) {}
void DeleteListElements(rex::PPCContext&, uint32_t) {}
void ClearElementList(rex::PPCContext&, uint32_t) {}
void DiscardPendingElements(rex::PPCContext&, uint32_t) {}

}  // namespace zt::guest::ui
