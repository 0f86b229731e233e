#include "game/guest/render/scene_meshes.h"

namespace zt::guest::render {

void DrawSceneMeshes(rex::PPCContext&) {}
void BeginSceneMeshes(rex::PPCContext&) {}
void DrawSceneMeshInstanceA(rex::PPCContext&, const scene::Mat4&, uint32_t) {}
void DrawSceneMeshInstanceB(rex::PPCContext&, const scene::Mat4&, uint32_t) {}
void DrawSceneMeshInstanceC(rex::PPCContext&, const scene::Mat4&, uint32_t) {}

}  // namespace zt::guest::render
