#include "game/guest/render/scene_prepass.h"

namespace zt::guest::render {

void DrawScenePrePass(rex::PPCContext&, uint32_t) {}
void DrawScenePointField(rex::PPCContext&, uint32_t) {}

}  // namespace zt::guest::render
