/*
 * Frees the menu screens' text lines at exit and enters the screens' functions in the function
 * table. The release works on guest memory and goes from the inside out: the texts first, then the
 * array of records that holds their addresses. Registration adds the destructor itself and then
 * calls each screen module's own register function.
 */
#include "game/guest/screens/screens_services.h"

#include "console/crt/runtime_library.h"
#include "game/guest/core/guest_call.h"
#include "game/guest/image_data.h"
#include "game/guest/screens/leaderboard_screen.h"
#include "game/guest/screens/panels.h"
#include "game/guest/screens/list_element.h"
#include "game/guest/screens/list_entries.h"
#include "game/guest/screens/selector_element.h"
#include "game/guest/screens/sprite_elements.h"
#include "game/guest/screens/sweep_text_element.h"
#include "game/guest/screens/text_list_element.h"
#include "game/guest/screens/text_page.h"
#include "runtime/rex/memory/memory.h"

namespace zt::guest::screens {

void ScreensStaticDestroy(rex::PPCContext& ctx, uint32_t holder) {
  const rex::Memory& m = *ctx.memory;
  ui::TextLinesHolder* h = m.View<ui::TextLinesHolder>(holder);
  const uint32_t lines = h->lines;
  if (lines == 0) return;
  // The count comes from the array, not from the holder. Testing before the decrement visits the
  // last record first and does nothing for a count of 0.
  for (uint32_t i = console::CountedArrayCount(ctx, lines); i-- > 0;) {
    ui::TextLine* line = m.View<ui::TextLine>(lines + uint32_t(sizeof(ui::TextLine)) * i);
    const uint32_t text = line->text;
    if (text == 0) continue;
    console::OperatorDeleteArray(ctx, text);
    m.View<ui::TextLine>(lines + uint32_t(sizeof(ui::TextLine)) * i)->text = 0;
  }
  console::DeleteCountedArray(ctx, lines);
  // With the address cleared, another call returns at the check for zero above instead of freeing
  // the array again.
  m.View<ui::TextLinesHolder>(holder)->lines = 0;
}

void RegisterScreensServices(rex::FunctionTable& table) {
  RegisterEntry<&ScreensStaticDestroy>(table, image::kScreensStaticDestroyEntry);
  ui::RegisterSweepTextElementEntries(table);
  ui::RegisterPanelFunctions(table);
  ui::RegisterListEntriesFunctions(table);
  ui::RegisterSelectorFunctions(table);
  ui::RegisterSpriteElementFunctions(table);
  ui::RegisterTextListFunctions(table);
  ui::RegisterTextPageFunctions(table);
  ui::RegisterListElementFunctions(table);
  ui::RegisterLeaderboardFunctions(table);
}

}  // namespace zt::guest::screens
