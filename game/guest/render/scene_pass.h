#pragma once
// The main scene pass: one view of the city (1 the reflection, 0 the main
// view), its frustum-culled and depth-sorted static batches, the kind-1
// batches, and in the main view the moving models, the water and the
// point field.
#include <bit>
#include <cmath>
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

// a x b + c rounded once to single precision, without a call where the
// host lacks the instruction: the product is exact in double precision,
// and the double sum rounds to the same single as the exact value unless
// it lies on a midpoint between two singles (or outside the normal range),
// which takes the library's fma.
inline float FusedMultiplyAdd(float a, float b, float c) {
  const double s = double(a) * double(b) + double(c);
  const double magnitude = std::fabs(s);
  if ((std::bit_cast<uint64_t>(s) & 0x1FFFFFFFu) != 0x10000000u && magnitude >= 0x1p-126 && magnitude < 0x1p127) {
    return float(s);
  }
  return std::fma(a, b, c);
}

// The depth key of clip depth z: the low 32 bits of t truncated toward
// zero, t = fma(z, scale, offset) x range in single precision, saturated
// to the 64-bit range; a NaN t gives key 0.
inline uint32_t SceneDepthKey(float z, float scale, float offset, float range) {
  const float t = FusedMultiplyAdd(z, scale, offset) * range;
  int64_t n = INT64_MIN;  // NaN, and below the range
  if (t >= 9223372036854775808.0f) {
    n = INT64_MAX;
  } else if (t >= -9223372036854775808.0f) {
    n = int64_t(t);
  }
  return uint32_t(uint64_t(n));
}

// Builds the planes of `viewProjection` into the list at `list`, starts
// both arrays empty, pushes one item per visible batch of the view's
// sorted kinds (2 to 6; not 2 or 5 in the reflection view) and sorts the
// items by key, equal keys in the scene's order. ReleaseSceneDrawList
// gives the arrays' storage back.
void CollectSceneDraws(rex::PPCContext& ctx, uint32_t view, const scene::Mat4& viewProjection, uint32_t list);
// The collect tests eight batches at a time where the processor has AVX2,
// else four; both give the same items. kFourLanes takes the four-lane
// path everywhere (tests compare the two).
enum class SceneCollectPath { kWidest, kFourLanes };
void SetSceneCollectPath(SceneCollectPath path);
// SceneDepthKey of eight depths, as the collect's path converts them.
void SceneDepthKeys(const float (&z)[8], float scale, float offset, float range, uint32_t (&out)[8]);
void ReleaseSceneDrawList(rex::PPCContext& ctx, uint32_t list);

void DrawScene(rex::PPCContext& ctx, uint32_t view);

}  // namespace zt::guest::render
