#include "game/guest/render/scene_shading.h"

namespace zt::guest::render {

void SetUpSceneShading(rex::PPCContext&, uint32_t) {}
void SetScenePixelConstants(rex::PPCContext&) {}

}  // namespace zt::guest::render
