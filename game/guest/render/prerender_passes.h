#pragma once
// The steps of the two pre-render passes (render_services.h declares the
// passes themselves): A draws the depth of the static city into target A,
// B adds every scene light as a point into the light map of target B.
// Each begin step holds the bound colour target and depth-stencil surface
// with a reference; the matching end step binds them again and drops it.
#include <cstdint>

#include "runtime/rex/ppc/context.h"

namespace zt::guest::render {

inline constexpr uint32_t kPrerenderWidthA = 2048;
inline constexpr uint32_t kPrerenderHeightA = 512;
inline constexpr uint32_t kPrerenderFormatA = 0x2D200196;
inline constexpr uint32_t kPrerenderSizeB = 1536;
inline constexpr uint32_t kPrerenderFormatB = 0x18280186;
// Kinds 0, 7, 8 and 9 stay out of the depth map; kinds of 10 or more are drawn.
inline constexpr uint32_t kPrerenderSkippedKinds = 0x381;

// 1 when target A's surface and texture were both made (the texture is
// only tried after the surface), else 0.
uint32_t CreatePrerenderTargetA(rex::PPCContext& ctx);
void BeginPrerenderPassA(rex::PPCContext& ctx);
void DrawPrerenderMeshesA(rex::PPCContext& ctx);
void EndPrerenderPassA(rex::PPCContext& ctx);
// 1 when target B's surface and texture were made and its view table
// filled; stops at the first failure with 0.
uint32_t SetUpPrerenderTargetB(rex::PPCContext& ctx);
void BeginPrerenderPassB(rex::PPCContext& ctx);
void EndPrerenderPassB(rex::PPCContext& ctx);
// One SceneLight (console address) as one inline point.
void DrawPrerenderPoint(rex::PPCContext& ctx, uint32_t light);

}  // namespace zt::guest::render
