#include "game/guest/render/water_surface.h"

namespace zt::guest::render {

void DrawWaterSurface(rex::PPCContext&, uint32_t, const scene::Mat4&, const scene::Mat4&, uint32_t) {}

}  // namespace zt::guest::render
