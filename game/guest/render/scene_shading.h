#pragma once
// The state the city's batches are drawn with: samplers, textures, the
// stream and the pixel constants of the scene programs.
#include <cstdint>

#include "runtime/rex/ppc/context.h"

namespace zt::guest::render {

void SetUpSceneShading(rex::PPCContext& ctx, uint32_t view);
// The pixel-constant step of the set-up, shared with the mesh pass.
void SetScenePixelConstants(rex::PPCContext& ctx);

}  // namespace zt::guest::render
