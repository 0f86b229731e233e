#include "game/guest/ui/text_ids.h"

#include "game/guest/core/guest_call.h"
#include "game/guest/image_data_text_ids.h"
#include "game/guest/ui/ui_script_entries.h"
#include "runtime/rex/memory/memory.h"

namespace zt::guest::ui {

// Least bodies until the lookup's own: an id is its own text.
uint32_t LookupText(rex::PPCContext&, uint32_t, uint32_t key) { return key; }
uint32_t SetTextRecord(rex::PPCContext&, uint32_t, uint32_t, uint32_t) { return 0; }
int32_t TextIdNumber(rex::PPCContext&, uint32_t, uint32_t, uint32_t) { return -1; }
uint32_t PlayerTextLookup(rex::PPCContext&, uint32_t, uint32_t, uint32_t) { return 0; }
uint32_t GameTextLookup(rex::PPCContext&, uint32_t, uint32_t) { return 0; }
uint32_t FormatNumberGrouped(rex::PPCContext&, uint32_t buffer, uint64_t, uint32_t) { return buffer; }
uint32_t FormatDurationText(rex::PPCContext&, uint32_t buffer, uint32_t, uint32_t, double) { return buffer; }

void RegisterTextIdFunctions(rex::FunctionTable& table) {
  RegisterEntry<&LookupText>(table, image::kLookupTextEntry);
  RegisterEntry<&SetTextRecord>(table, image::kSetTextRecordEntry);
  RegisterEntry<&TextIdNumber>(table, image::kTextIdNumberEntry);
  RegisterEntry<&FormatNumberGrouped>(table, image::kFormatNumberGroupedEntry);
  RegisterEntry<&FormatDurationText>(table, image::kFormatDurationTextEntry);
}

}  // namespace zt::guest::ui
