#pragma once
// Result codes of the console's kernel and system calls that the runtime
// returns.
#include <cstdint>

namespace rex::kernel {

inline constexpr uint32_t kErrorSuccess = 0;
inline constexpr uint32_t kErrorNoMoreFiles = 18;
inline constexpr uint32_t kErrorInsufficientBuffer = 122;
inline constexpr uint32_t kStillActive = 259;  // exit code of a running thread
inline constexpr uint32_t kErrorIoPending = 997;
inline constexpr uint32_t kErrorInvalidHandle = 6;

inline constexpr uint32_t kWaitObject0 = 0;
inline constexpr uint32_t kWaitTimeout = 258;
inline constexpr uint32_t kWaitFailed = 0xFFFFFFFF;

inline constexpr uint32_t kInvalidHandle = 0xFFFFFFFF;
inline constexpr uint32_t kInfinite = 0xFFFFFFFF;  // a wait without time-out

}  // namespace rex::kernel
