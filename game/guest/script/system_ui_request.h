#pragma once
// The storage device selector's one request record, shared by the
// selector's binding and the interface frame's poll (which reports the
// finished request as an interface event), and the sign-in screen.
#include <cstddef>
#include <cstdint>

#include "runtime/rex/kernel/overlapped.h"
#include "runtime/rex/memory/be.h"
#include "runtime/rex/ppc/context.h"

namespace zt::guest::script {

struct SystemUiRequest {
  uint8_t userIndex;                // +0: the console user the selector is shown to
  uint8_t open;                     // +1: 1 while the device selector is shown
  uint8_t pad2[2];
  rex::be<uint32_t> deviceId;       // +4: the chosen device, written by the platform; 0 for none
  rex::kernel::XOverlapped block;   // +8: the platform's request; 997 while pending
};
static_assert(sizeof(SystemUiRequest) == 36);
static_assert(offsetof(SystemUiRequest, open) == 1);
static_assert(offsetof(SystemUiRequest, deviceId) == 4);
static_assert(offsetof(SystemUiRequest, block) == 8);

// What the selector asks the platform for: the game's content type, its
// flags and the space the progress needs.
inline constexpr uint32_t kDeviceContentType = 1;
inline constexpr uint32_t kDeviceSelectorFlags = 256;
inline constexpr uint64_t kDeviceBytesRequested = 409600;

// The sign-in screen's panes as the system module shows it.
inline constexpr uint32_t kSigninPanes = 4;

// Clears the request's block and device id, asks the platform for the
// device selector for the request's user and marks the selector open (the
// platform's answer is not checked: the poll reports the block's outcome).
void ShowDeviceSelector(rex::PPCContext& ctx, uint32_t request);
// Shows the platform's sign-in screen with `panes`.
void ShowSigninUi(rex::PPCContext& ctx, uint32_t request, uint32_t panes);

}  // namespace zt::guest::script
