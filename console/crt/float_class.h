#pragma once
// The console C runtime's classification of a double.
#include <cstdint>

namespace rex {
struct PPCContext;
}

namespace zt::console {

// _finite: 1 for a finite value, 0 for an infinity or a NaN.
int32_t CrtIsFinite(rex::PPCContext& ctx, double value);

}  // namespace zt::console
