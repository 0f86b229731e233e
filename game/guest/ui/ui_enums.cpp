#include "game/guest/ui/ui_script_entries.h"

namespace zt::guest::ui {

// Still to come with the enumeration tables: nothing is published.
void PublishUiEnums(rex::PPCContext&, uint32_t, uint32_t) {}
void PublishUiEnumsB(rex::PPCContext&, uint32_t, uint32_t) {}
void PublishUiEnumsC(rex::PPCContext&, uint32_t, uint32_t) {}

}  // namespace zt::guest::ui
