#pragma once
// The main scene pass: one view of the city (1 the reflection, 0 the main
// view), its frustum-culled and depth-sorted static batches, the kind-1
// batches, and in the main view the moving models, the water and the
// point field.
#include <cstddef>
#include <cstdint>

#include "game/guest/render/sort_keys.h"
#include "game/guest/render/view_culling.h"
#include "game/guest/scene/math.h"
#include "runtime/rex/ppc/context.h"

namespace rex {
class Memory;
}

namespace zt::guest::render {

struct SceneDraw;

// The records the pass keeps in its own stack frame while it collects and
// sorts: the view's clipping planes, the draw items ({SceneDraw address,
// depth key}) and the sort's scratch.
struct SceneDrawList {
  FrustumPlanes planes;      // +0
  SortKeyArray items;        // +192
  RadixSortScratch scratch;  // +204
  SortKeyRecord pushed;      // +5336: the record being pushed
};
static_assert(offsetof(SceneDrawList, items) == 192);
static_assert(offsetof(SceneDrawList, scratch) == 204);
static_assert(offsetof(SceneDrawList, pushed) == 5336);

// The depth key of clip depth z: the low 32 bits of t truncated toward
// zero, t = fma(z, scale, offset) x range in single precision, saturated
// to the 64-bit range; a NaN t gives key 0.
uint32_t SceneDepthKey(float z, float scale, float offset, float range);

// The texture a batch is drawn with: the fallback mesh texture with the
// wireframe byte set or where the scene's table has none.
uint32_t SceneDrawTexture(const rex::Memory& m, uint32_t textureIndex);

// Builds the planes of `viewProjection` into the list at `list`, starts
// both arrays empty, pushes one item per visible batch of the view's
// sorted kinds (2 to 6; not 2 or 5 in the reflection view) and sorts the
// items by key, equal keys in the scene's order. ReleaseSceneDrawList
// gives the arrays' storage back.
void CollectSceneDraws(rex::PPCContext& ctx, uint32_t view, const scene::Mat4& viewProjection, uint32_t list);
void ReleaseSceneDrawList(rex::PPCContext& ctx, uint32_t list);

void DrawScene(rex::PPCContext& ctx, uint32_t view);

}  // namespace zt::guest::render
