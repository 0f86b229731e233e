#include "game/guest/render/scene_pass.h"

namespace zt::guest::render {

void DrawScene(rex::PPCContext&, uint32_t) {}

}  // namespace zt::guest::render
