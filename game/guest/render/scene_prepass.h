#pragma once
// Before a view's batches: the backdrop that follows the camera and, in the
// main view, the point field.
#include <cstdint>

#include "runtime/rex/ppc/context.h"

namespace zt::guest::render {

void DrawScenePrePass(rex::PPCContext& ctx, uint32_t view);
void DrawScenePointField(rex::PPCContext& ctx, uint32_t view);

}  // namespace zt::guest::render
