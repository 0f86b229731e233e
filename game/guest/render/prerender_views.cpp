/*
 * Builds the camera matrices of the two pre-render targets and hands them out. A view function
 * reads its constants from the image and returns a view and projection pair; a fill function
 * passes that pair to StoreTable, which writes it into the target record with the product and its
 * transpose. The copy functions then serve that transpose, so a table has to be filled before
 * anyone copies from it. The records live in guest memory and are shared with the passes, which
 * store the surface and texture handles there.
 */
#include "game/guest/render/prerender_views.h"

#include <cstring>

#include "game/guest/image_data.h"
#include "game/guest/render/view_culling.h"
#include "runtime/rex/memory/memory.h"

namespace zt::guest::render {
namespace {

using scene::Mat4;
using scene::Vec3;

float K(const rex::Memory& m, const image::Float& f) { return image::Read(m, f); }
PrerenderTarget* Target(const rex::Memory& m, const image::Address& a) { return m.View<PrerenderTarget>(image::Read(a)); }

uint32_t CopyMatrix(rex::PPCContext& ctx, const image::Address& target, uint32_t destination) {
  const rex::Memory& m = *ctx.memory;
  // Source and destination are both in guest byte order, so a plain copy of the 64 bytes is right
  // and no float is converted.
  std::memcpy(m.Translate(destination, 64), &Target(m, target)->viewProjectionT, 64);
  return destination;
}

// The orthographic projection with a literal one at [3][3].
Mat4 Orthographic(float sx, float sy, float sz, float oz, float zero) {
  Mat4 p{};
  for (auto& row : p.m) {
    for (float& e : row) e = zero;
  }
  p.m[0][0] = sx;
  p.m[1][1] = sy;
  p.m[2][2] = sz;
  // The offset sits in the last row, so points are row vectors: z becomes z * sz + oz, and with sz
  // 0.5 and oz 0.25 a z of 1 gives 0.75. The last column keeps w at 1, so there is no perspective.
  p.m[3][2] = oz;
  p.m[3][3] = 1.0f;
  return p;
}

void StoreTable(PrerenderTarget& t, const Mat4& view, const Mat4& projection) {
  // View comes first because row vectors pass through the left matrix first. All four matrices are
  // written together so that the derived two cannot fall out of step with their sources.
  const Mat4 product = scene::Multiply4x4(view, projection);
  scene::Store(t.view, view);
  scene::Store(t.projection, projection);
  scene::Store(t.viewProjection, product);
  scene::Store(t.viewProjectionT, scene::Transpose(product));
}

}  // namespace

// Gives the handle as recorded, so a caller sees 0 when the texture was not made.
uint32_t GetPrerenderTextureA(rex::PPCContext& ctx) { return Target(*ctx.memory, image::kPrerenderTargetA)->texture; }
uint32_t GetPrerenderTextureB(rex::PPCContext& ctx) { return Target(*ctx.memory, image::kPrerenderTargetB)->texture; }
uint32_t CopyPrerenderMatrixA(rex::PPCContext& ctx, uint32_t destination) {
  return CopyMatrix(ctx, image::kPrerenderTargetA, destination);
}
uint32_t CopyPrerenderMatrixB(rex::PPCContext& ctx, uint32_t destination) {
  return CopyMatrix(ctx, image::kPrerenderTargetB, destination);
}

void SetPrerenderViewTableA(rex::PPCContext& ctx, uint32_t view, uint32_t projection) {
  const rex::Memory& m = *ctx.memory;
  StoreTable(*Target(m, image::kPrerenderTargetA), scene::LoadMatrix(m, view), scene::LoadMatrix(m, projection));
}

PrerenderView PrerenderViewA(const rex::Memory& m) {
  const scene::Unit u = scene::ReadUnit(m);
  const float zero = K(m, image::kMeshConstantB), one = K(m, image::kMeshConstantA);
  const Vec3 anchor{K(m, image::kSceneShadingVectors[4]), K(m, image::kSceneShadingVectors[5]),
                    K(m, image::kSceneShadingVectors[6])};
  const Vec3 eye{anchor.x, anchor.y + K(m, image::kViewAHeight), anchor.z};
  const Vec3 target{K(m, image::kViewATargetX), K(m, image::kViewATargetY), K(m, image::kViewATargetZ)};
  // The difference is passed on at its full length; it is not normalised here.
  const Vec3 direction{target.x - eye.x, target.y - eye.y, target.z - eye.z};
  PrerenderView v;
  v.view = LookAtMatrix(eye, direction, Vec3{zero, one, zero}, u);
  v.projection = Orthographic(K(m, image::kViewAScaleX), K(m, image::kViewAScaleY), K(m, image::kViewAScaleZ),
                              K(m, image::kViewAOffsetZ), zero);
  return v;
}

PrerenderView PrerenderViewB(const rex::Memory& m) {
  const scene::Unit u = scene::ReadUnit(m);
  const float zero = K(m, image::kMeshConstantB), one = K(m, image::kMeshConstantA);
  const Vec3 eye{K(m, image::kViewBEyeX), K(m, image::kViewBEyeY), K(m, image::kViewBEyeZ)};
  // Looks straight along y: an eye at height 100 and a target at 0 give (0, -100, 0). The up
  // vector below is z for that reason, since y would be parallel to the direction and fix no
  // orientation.
  const Vec3 direction{zero, K(m, image::kViewATargetY) - eye.y, zero};
  PrerenderView v;
  v.view = LookAtMatrix(eye, direction, Vec3{zero, zero, one}, u);
  // The y scale is view A's x scale, and the target height above is view A's too, so changing
  // either constant moves both maps.
  v.projection = Orthographic(K(m, image::kViewBScaleX), K(m, image::kViewAScaleX), K(m, image::kViewBScaleZ),
                              K(m, image::kViewBOffsetZ), zero);
  return v;
}

void FillPrerenderViewTableA(rex::PPCContext& ctx) {
  const rex::Memory& m = *ctx.memory;
  const PrerenderView v = PrerenderViewA(m);
  StoreTable(*Target(m, image::kPrerenderTargetA), v.view, v.projection);
}

void FillPrerenderViewTableB(rex::PPCContext& ctx) {
  const rex::Memory& m = *ctx.memory;
  PrerenderTarget* t = Target(m, image::kPrerenderTargetB);
  // With a handle missing, the matrices in the record stay as they were.
  if (t->surface == 0 || t->texture == 0) return;
  const PrerenderView v = PrerenderViewB(m);
  StoreTable(*t, v.view, v.projection);
}

}  // namespace zt::guest::render
