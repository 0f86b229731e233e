#include "game/guest/ui/ui_services.h"

#include "game/guest/core/guest_call.h"
#include "game/guest/image_data.h"
#include "game/guest/ui/element_config.h"
#include "game/guest/ui/screen_manager.h"
#include "game/guest/ui/ui_elements.h"
#include "game/guest/ui/ui_quads.h"
#include "game/guest/ui/ui_script_entries.h"

namespace zt::guest::ui {

// Still to come with the frame driver and the screen manager: no frame is
// run, no event kept and no global called.
void UiFrame(rex::PPCContext&, uint32_t) {}
void QueueUiEvent(rex::PPCContext&, uint32_t, uint32_t, float, float) {}
void CallGlobalScriptFunction(rex::PPCContext&, uint32_t, uint32_t) {}
// Still to come with the text: no font or text table is made.
void TextObjectsStaticInit(rex::PPCContext&, uint32_t) {}
void TextTablesDestroy(rex::PPCContext&, uint32_t) {}

void RegisterUiServices(rex::FunctionTable& table) {
  RegisterEntry<&UiFrame>(table, image::kUiFrame);
  RegisterEntry<&UiRenderPassEntry>(table, image::kUiRenderPassEntryEntry);
  RegisterEntry<&QueueUiEvent>(table, image::kQueueUiEventEntry);
  RegisterEntry<&CallGlobalScriptFunction>(table, image::kCallGlobalScriptFunctionEntry);
  RegisterEntry<&RegisterElementTypes>(table, image::kRegisterElementTypesEntry);
  RegisterEntry<&ElementListsDestroy>(table, image::kElementListsDestroyEntry);
  RegisterEntry<&TextObjectsStaticInit>(table, image::kTextObjectsStaticInitEntry);
  RegisterEntry<&TextTablesDestroy>(table, image::kTextTablesDestroyEntry);
  RegisterEntry<&UiSpritePoolInit>(table, image::kUiSpritePoolInitEntry);
  RegisterEntry<&UiQuadListInit>(table, image::kUiQuadListInitEntry);
  RegisterUiScriptEntries(table);
  RegisterUiConfigEntries(table);
  RegisterUiElementEntries(table);
  RegisterUiRenderEntries(table);
  RegisterUiScreenEntries(table);
}

}  // namespace zt::guest::ui
