#pragma once
// The moving models of the main view: instances along the city's closed
// paths, each drawn with its world transform.
#include <cstdint>

#include "game/guest/scene/math.h"
#include "runtime/rex/ppc/context.h"

namespace zt::guest::render {

void DrawSceneMeshes(rex::PPCContext& ctx);
void BeginSceneMeshes(rex::PPCContext& ctx);
// `instance` the model's world transform (row 3 the translation); `slot`
// below the count of the routine's model list.
void DrawSceneMeshInstanceA(rex::PPCContext& ctx, const scene::Mat4& instance, uint32_t slot);
void DrawSceneMeshInstanceB(rex::PPCContext& ctx, const scene::Mat4& instance, uint32_t slot);
void DrawSceneMeshInstanceC(rex::PPCContext& ctx, const scene::Mat4& instance, uint32_t slot);

}  // namespace zt::guest::render
