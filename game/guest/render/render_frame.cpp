// One frame of the game: drawn and presented.
#include "game/guest/render/render_services.h"

#include "console/sys/system.h"
#include "game/guest/core/globals.h"
#include "runtime/rex/kernel/status.h"
#include "runtime/rex/memory/memory.h"

namespace zt::guest::render {

void RenderFrame(rex::PPCContext& ctx) {
  const rex::Memory& m = *ctx.memory;
  console::SysWaitForSingleObject(ctx, core::GameEventHandle(m, core::kRenderSparksEvent), rex::kernel::kInfinite);
  console::SysSetEvent(ctx, core::GameEventHandle(m, core::kRenderDoneEvent));
  DrawSpriteLists(ctx);
  PresentFrontBuffer(ctx);
}

}  // namespace zt::guest::render
