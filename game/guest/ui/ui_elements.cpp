#include "game/guest/ui/ui_elements.h"

#include "game/guest/ui/ui_services.h"

namespace zt::guest::ui {

// Still to come with the element types: no type is registered.
void RegisterElementTypes(rex::PPCContext&, uint32_t) {}

void RegisterUiElementEntries(rex::FunctionTable&) {}

}  // namespace zt::guest::ui
