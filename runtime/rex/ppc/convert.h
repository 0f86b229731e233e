#pragma once
// Float-to-integer conversions as the console's processor does them: toward
// zero, saturating at the target's range, NaN giving the most negative
// value (fctiwz / fctidz). Unsigned results take the low word of the 64-bit
// conversion, as the console's compiler emits them.
#include <cmath>
#include <cstdint>
#include <limits>

namespace rex {

constexpr int32_t SaturateToInt32(double v) {
  if (v != v) return std::numeric_limits<int32_t>::min();
  if (v >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (v <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

constexpr int64_t SaturateToInt64(double v) {
  if (v != v) return std::numeric_limits<int64_t>::min();
  if (v >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
  if (v <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(v);
}

constexpr uint32_t SaturateToUint32(double v) {
  return static_cast<uint32_t>(static_cast<uint64_t>(SaturateToInt64(v)));
}

}  // namespace rex
