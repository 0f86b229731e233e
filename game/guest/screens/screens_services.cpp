#include "game/guest/screens/screens_services.h"

#include "console/crt/runtime_library.h"
#include "game/guest/core/guest_call.h"
#include "game/guest/image_data.h"
#include "game/guest/screens/leaderboard_screen.h"
#include "game/guest/screens/panels.h"
#include "game/guest/screens/sweep_text_element.h"
#include "runtime/rex/memory/memory.h"

namespace zt::guest::screens {

// The text-lines holder: +0 the line count, +4 the line array. Until the
// text pages give the lines their own strings, only the array is freed.
void ScreensStaticDestroy(rex::PPCContext& ctx, uint32_t holder) {
  console::OperatorDeleteArray(ctx, ctx.memory->Read<uint32_t>(holder + 4));
  ctx.memory->Write<uint32_t>(holder + 4, 0);
  ctx.memory->Write<uint32_t>(holder + 0, 0);
}

void RegisterScreensServices(rex::FunctionTable& table) {
  RegisterEntry<&ScreensStaticDestroy>(table, image::kScreensStaticDestroyEntry);
  ui::RegisterSweepTextElementEntries(table);
  ui::RegisterPanelFunctions(table);
  ui::RegisterLeaderboardFunctions(table);
}

}  // namespace zt::guest::screens
