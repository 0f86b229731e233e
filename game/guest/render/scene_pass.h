#pragma once
// The main scene pass: one view of the city (1 the reflection, 0 the main
// view), its frustum-culled and depth-sorted static batches, the kind-1
// batches, and in the main view the moving models, the water and the
// point field.
#include <cstdint>

#include "runtime/rex/ppc/context.h"

namespace zt::guest::render {

void DrawScene(rex::PPCContext& ctx, uint32_t view);

}  // namespace zt::guest::render
