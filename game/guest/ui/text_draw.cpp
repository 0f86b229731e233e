#include "game/guest/ui/text_draw.h"

#include "console/crt/format.h"
#include "game/guest/core/guest_call.h"
#include "game/guest/image_data_script.h"
#include "game/guest/image_data_text_layout.h"
#include "runtime/rex/ppc/call.h"

namespace zt::guest::ui {

// Still to come with the layout: nothing is drawn, the measures answer 0
// and a prepared text has handle 0.
int32_t FontPrepareTextWith(rex::PPCContext&, uint32_t, uint32_t, console::FormatArgs&) { return 0; }
void FontPrepareTextEntry(rex::PPCContext& ctx, uint8_t*) {
  console::ContextArgs args(ctx, 2);
  ctx.r[3] = rex::abi::ToRegister(FontPrepareTextWith(ctx, uint32_t(ctx.r[3]), uint32_t(ctx.r[4]), args));
}
int32_t FontPrepareText(rex::PPCContext& ctx, uint32_t font, uint32_t format, uint32_t value) {
  const console::FormatValue values[] = {{false, value, 0}};
  console::ValueArgs args(values);
  return FontPrepareTextWith(ctx, font, format, args);
}
void FontResetState(rex::PPCContext&, uint32_t) {}
uint32_t FontBreakNeeded(rex::PPCContext&, uint32_t, uint32_t, uint32_t, float, float) { return 0; }
void NodeListPushFront(rex::PPCContext&, uint32_t, uint32_t) {}
void NodeListClear(rex::PPCContext&, uint32_t) {}
void FillCornerColours(rex::PPCContext&, uint32_t, uint32_t) {}
float LayoutTextUtf16(rex::PPCContext&, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, int32_t, float, float,
                      float) {
  return 0.0f;
}
void DrawText(rex::PPCContext&, uint32_t, uint32_t, int32_t, int32_t, int32_t, uint32_t, uint32_t, uint32_t, uint32_t,
              float, float, float) {}
void DrawTextAlignedLines(rex::PPCContext&, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, int32_t, float, float,
                          float) {}
float DrawTextVariantA(rex::PPCContext&, uint32_t, uint32_t, int32_t, float, float) { return 0.0f; }
float DrawTextVariantB(rex::PPCContext&, uint32_t, int32_t, int32_t, float, float) { return 0.0f; }
float DrawTextVariantC(rex::PPCContext&, uint32_t, int32_t, int32_t, float, float, float) { return 0.0f; }
void LoadStyleTable(rex::PPCContext&, uint32_t, uint32_t) {}

void RegisterTextLayoutEntries(rex::FunctionTable& table) {
  table.Register(image::Read(image::kFontPrepareTextEntry), &FontPrepareTextEntry);
  RegisterEntry<&FontResetState>(table, image::kFontResetStateEntry);
  RegisterEntry<&FontBreakNeeded>(table, image::kFontBreakNeededEntry);
  RegisterEntry<&NodeListPushFront>(table, image::kNodeListPushFrontEntry);
  RegisterEntry<&NodeListClear>(table, image::kNodeListClearEntry);
  RegisterEntry<&FillCornerColours>(table, image::kFillCornerColoursEntry);
  RegisterEntry<&LayoutTextUtf16>(table, image::kLayoutTextUtf16Entry);
  RegisterEntry<&DrawText>(table, image::kDrawTextEntry);
  RegisterEntry<&DrawTextAlignedLines>(table, image::kDrawTextAlignedLinesEntry);
  RegisterEntry<&DrawTextVariantA>(table, image::kDrawTextVariantAEntry);
  RegisterEntry<&DrawTextVariantB>(table, image::kDrawTextVariantBEntry);
  RegisterEntry<&DrawTextVariantC>(table, image::kDrawTextVariantCEntry);
  RegisterEntry<&LoadStyleTable>(table, image::kLoadStyleTableEntry);
}

}  // namespace zt::guest::ui
