#pragma once
// The water of the main view: the plane at the water height clipped to the
// view's frustum, drawn with the composed reflection.
#include <cstdint>

#include "game/guest/scene/math.h"
#include "runtime/rex/ppc/context.h"

namespace zt::guest::render {

// `view` and `viewProjection` row-vector matrices of the view drawn;
// `eyePosition` the console address of four floats (the camera and one).
void DrawWaterSurface(rex::PPCContext& ctx, uint32_t viewIndex, const scene::Mat4& view,
                      const scene::Mat4& viewProjection, uint32_t eyePosition);

}  // namespace zt::guest::render
