#include "game/guest/ui/element_config.h"

#include "game/guest/ui/ui_records.h"
#include "game/guest/ui/ui_script_entries.h"
#include "runtime/rex/memory/memory.h"

namespace zt::guest::ui {

// Still to come with the description readers: only the type number is
// stored, and the other readers leave their records as they are.
void ConfigureElementFromTable(rex::PPCContext& ctx, uint32_t element, uint32_t, int32_t type) {
  ctx.memory->View<UiElement>(element)->type = type;
}
void ReadElementParamsFromTable(rex::PPCContext&, uint32_t, uint32_t) {}
void ReadElementStyleFromTable(rex::PPCContext&, uint32_t, uint32_t) {}
void ParseColourWrapper(rex::PPCContext&, uint32_t, uint32_t) {}
void ParseColourText(rex::PPCContext&, uint32_t, uint32_t) {}

void RegisterUiConfigEntries(rex::FunctionTable&) {}

}  // namespace zt::guest::ui
