#pragma once
// Result codes of the platform calls beyond the kernel's own
// (runtime/rex/kernel/status.h).
#include <cstdint>

#include "runtime/rex/kernel/status.h"

namespace zt::console {

using rex::kernel::kErrorInsufficientBuffer;  // 122
using rex::kernel::kErrorInvalidHandle;       // 6
using rex::kernel::kErrorIoPending;           // 997
using rex::kernel::kErrorNoMoreFiles;         // 18
using rex::kernel::kErrorSuccess;             // 0

inline constexpr uint32_t kErrorFileNotFound = 2;
inline constexpr uint32_t kErrorReadFault = 30;
inline constexpr uint32_t kErrorInvalidParameter = 87;
inline constexpr uint32_t kErrorAlreadyExists = 183;
inline constexpr uint32_t kErrorIoIncomplete = 996;  // a pending request's result query
inline constexpr uint32_t kErrorDeviceNotConnected = 1167;
inline constexpr uint32_t kErrorNotLoggedOn = 1245;
inline constexpr uint32_t kErrorFunctionFailed = 1627;

}  // namespace zt::console
