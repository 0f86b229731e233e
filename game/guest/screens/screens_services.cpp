#include "game/guest/screens/screens_services.h"

#include "console/crt/runtime_library.h"
#include "game/guest/core/guest_call.h"
#include "game/guest/image_data.h"
#include "runtime/rex/memory/memory.h"

namespace zt::guest::screens {

// The holder: two array pointers and the line count.
void ScreensStaticDestroy(rex::PPCContext& ctx, uint32_t holder) {
  for (uint32_t i = 0; i < 2; ++i) {
    console::OperatorDeleteArray(ctx, ctx.memory->Read<uint32_t>(holder + 4 * i));
    ctx.memory->Write<uint32_t>(holder + 4 * i, 0);
  }
  ctx.memory->Write<uint32_t>(holder + 8, 0);
}

void RegisterScreensServices(rex::FunctionTable& table) {
  RegisterEntry<&ScreensStaticDestroy>(table, image::kScreensStaticDestroyEntry);
}

}  // namespace zt::guest::screens
