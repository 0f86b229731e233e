#pragma once
// The two pre-render targets with their fixed orthographic views: target A
// the depth map of the static city seen from above an anchor point, target
// B the light map seen from straight above. Each record keeps its view,
// projection, their product and the product's transpose, the form the
// scene passes load into four vertex-shader registers.
#include <cstddef>
#include <cstdint>

#include "game/guest/scene/math.h"
#include "runtime/rex/memory/be.h"
#include "runtime/rex/ppc/context.h"

namespace zt::guest::render {

struct PrerenderTarget {
  rex::be<uint32_t> surface;            // +0: 0 when it could not be made
  rex::be<uint32_t> texture;            // +4: 0 when not made
  rex::be<uint32_t> savedRenderTarget;  // +8: held during a pass
  rex::be<uint32_t> savedDepthSurface;  // +12
  scene::Matrix4 view;                  // +16
  scene::Matrix4 projection;            // +80
  scene::Matrix4 viewProjection;        // +144: view x projection
  scene::Matrix4 viewProjectionT;       // +208: its transpose
};
static_assert(offsetof(PrerenderTarget, view) == 16);
static_assert(offsetof(PrerenderTarget, viewProjectionT) == 208);
static_assert(sizeof(PrerenderTarget) == 272);

struct PrerenderView {
  scene::Mat4 view;
  scene::Mat4 projection;
};

uint32_t GetPrerenderTextureA(rex::PPCContext& ctx);
uint32_t GetPrerenderTextureB(rex::PPCContext& ctx);
// Copies the transposed view-projection (64 bytes) to `destination`;
// answers `destination`.
uint32_t CopyPrerenderMatrixA(rex::PPCContext& ctx, uint32_t destination);
uint32_t CopyPrerenderMatrixB(rex::PPCContext& ctx, uint32_t destination);
// Stores the view and projection Matrix4s at the two addresses into target
// A with their product and its transpose.
void SetPrerenderViewTableA(rex::PPCContext& ctx, uint32_t view, uint32_t projection);

// View A: from the anchor raised by its height toward its target point.
PrerenderView PrerenderViewA(const rex::Memory& m);
// View B: from its eye straight along y to the height of view A's target.
PrerenderView PrerenderViewB(const rex::Memory& m);
// The tables as the pre-render passes fill them: A always, B once both of
// its resources exist.
void FillPrerenderViewTableA(rex::PPCContext& ctx);
void FillPrerenderViewTableB(rex::PPCContext& ctx);

}  // namespace zt::guest::render
