#include "game/guest/ui/font_file.h"

#include "game/guest/core/guest_call.h"
#include "game/guest/image_data.h"
#include "game/guest/image_data_text_font.h"
#include "game/guest/image_data_ui.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/function_table.h"

namespace zt::guest::ui {

// Still to come: the loader reads no face yet.
void LoadFontFile(rex::PPCContext &, uint32_t, uint32_t) {}
void InsertFontRecords(rex::PPCContext &, uint32_t) {}
void FontFaceMapsDestroy(rex::PPCContext &, uint32_t) {}
uint32_t FindFontGlyph(const rex::Memory &, uint32_t, uint32_t) { return 0; }
float FindFontKerning(const rex::Memory &, uint32_t, uint32_t) { return 0.0f; }

void RegisterFontFile(rex::FunctionTable &table) {
  RegisterEntry<&LoadFontFile>(table, image::kLoadFontFileEntry);
}

} // namespace zt::guest::ui
