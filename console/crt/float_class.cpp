/*
 * Answers from the value alone through the host's std::isfinite; the context is unused.
 */
#include "console/crt/float_class.h"

#include <cmath>

namespace zt::console {

int32_t CrtIsFinite(rex::PPCContext&, double value) { return std::isfinite(value) ? 1 : 0; }

}  // namespace zt::console
