/*
 * Ends normal running when a needed file or resource fails. The path leads from naming the file,
 * through LogDamagedFile, to FatalDiscError, which starts DirtyDiscThread and then clears and
 * presents the screen in a loop that has no way back to the caller. LogDamagedFile itself does
 * return, so it has to be followed by one of the raising functions.
 */
#include "game/guest/core/fatal_error.h"

#include "console/gfx/gfx.h"
#include "console/platform.h"
#include "console/sys/system.h"
#include "game/guest/core/globals.h"
#include "game/guest/image_data.h"
#include "game/guest/render/render_services.h"
#include "runtime/rex/kernel/thread.h"
#include "runtime/rex/logging.h"
#include "runtime/rex/memory/memory.h"

namespace zt::guest::core {
namespace {

constexpr uint32_t kClearAll = 15;  // colour, depth and stencil

}  // namespace

void RaiseFatalError(rex::PPCContext& ctx, uint32_t /*text*/) { FatalDiscError(ctx); }

void LogDamagedFile(std::string_view path, std::string_view failure) {
  // A name of our own choice: a player's own copy names the file otherwise,
  // and only the release data tells this build how.
  const image::Value* chosen = image::ChosenFileName(path);
  // Null means the path is not a name chosen by this build, so the plain error line is enough and
  // the system message keeps its text.
  if (chosen == nullptr) {
    REX_CORE_ERROR("[file] the game file {} {}; the game cannot go on", path, failure);
    return;
  }
  REX_CORE_ERROR(
      "[file] the game file {} {}; the game cannot go on: that is this build's own name for the {}, since the "
      "release data does not give where the game's image names it, and a player's own copy does not start until a "
      "maintainer supplies that data (release/README.md)",
      path, failure, chosen->role);
  // This only sets the text for the message shown later, so LogDamagedFile must run before
  // FatalDiscError.
  console::platform().set_dirty_disc_message(
      "The game file " + std::string(path) +
      " could not be read. This build has no release data for it: it does not know the name the game itself "
      "gives that file, so a player's own copy of the game does not start with this build until a maintainer "
      "supplies the release data (release/README.md in the source).");
}

void DamagedFileError(rex::PPCContext& ctx, std::string_view path, std::string_view failure) {
  LogDamagedFile(path, failure);
  FatalDiscError(ctx);
}

void FatalDiscError(rex::PPCContext& ctx) {
  const rex::Memory& m = *ctx.memory;
  // Another thread shows the message itself. The main thread skips this and hands the message to
  // DirtyDiscThread, so that it can go on presenting.
  if (console::SysGetCurrentThreadId(ctx) != MainThreadId(m)) console::SysShowDirtyDiscErrorUI(ctx, 0);

  uint32_t thread =
      console::SysCreateThread(ctx, 0, 0, image::Read(image::kDirtyDiscThreadEntry), 0, 0, 0);
  // Closing the handle gives up this reference only; the thread runs on.
  console::SysCloseHandle(ctx, thread);
  const uint64_t limit = FrameLimit();
  for (uint64_t frame = 0;; ++frame) {
    // A limit of 0 means no limit. With a limit of 3, frames 0, 1 and 2 are presented and the
    // thread exits when the counter reaches 3.
    if (limit != 0 && frame == limit) rex::kernel::ExitCurrentThread(0);
    uint32_t device = m.View<render::RenderDevice>(image::Read(image::kRenderDeviceGlobal))->device;
    console::GfxClear(ctx, device, 0, 0, kClearAll, 0, image::Read(m, image::kClearedFieldFloat), 0);
    render::PresentFrontBuffer(ctx);
  }
}

uint32_t DirtyDiscThread(rex::PPCContext& ctx, uint32_t /*parameter*/) {
  console::SysShowDirtyDiscErrorUI(ctx, 0);
}

}  // namespace zt::guest::core
