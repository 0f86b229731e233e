/*
 * Fills the shared request record and asks the platform for the device selector, or just shows the
 * sign-in screen, which leaves no state to poll.
 */
#include "game/guest/script/system_ui_request.h"

#include "console/exports.h"
#include "game/guest/script/online_tasks.h"
#include "runtime/rex/memory/memory.h"

namespace zt::guest::script {

void ShowDeviceSelector(rex::PPCContext& ctx, uint32_t request) {
  rex::Memory& m = *ctx.memory;
  // Clears 28 bytes, from offset 8 to the end of the 36-byte record, so the user index stored
  // beforehand survives.
  m.Fill(request + uint32_t(offsetof(SystemUiRequest, block)), 0, sizeof(rex::kernel::XOverlapped));
  SystemUiRequest* r = m.View<SystemUiRequest>(request);
  r->deviceId = 0;
  Platform(ctx, console::addr::kSysShowDeviceSelectorUI, uint32_t(r->userIndex), kDeviceContentType,
           kDeviceSelectorFlags, kDeviceBytesRequested, request + uint32_t(offsetof(SystemUiRequest, deviceId)),
           request + uint32_t(offsetof(SystemUiRequest, block)));
  m.View<SystemUiRequest>(request)->open = 1;
}

void ShowSigninUi(rex::PPCContext& ctx, uint32_t /*request*/, uint32_t panes) {
  Platform(ctx, console::addr::kSysShowSigninUI, panes, 0u);
}

}  // namespace zt::guest::script
