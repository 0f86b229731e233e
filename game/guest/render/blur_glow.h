#pragma once
// The frame's image passes after both scene views: the 4 x 4 box
// downsample of the main view, the Gaussian blur over a diamond of taps,
// the combine of six textures into the frame surface, and the glow
// extraction and composite.
#include <array>
#include <cstdint>

#include "runtime/rex/ppc/context.h"

namespace zt::guest::render {

inline constexpr uint32_t kTapSlots = 16;  // pixel registers c0-c15 offsets, c16-c31 weights
inline constexpr uint32_t kBlurShaderSet = 11;
inline constexpr uint32_t kCombineShaderSet = 12;
inline constexpr uint32_t kGlowExtractShaderSet = 4;
inline constexpr uint32_t kGlowCompositeShaderSet = 5;

// The offsets (x, y, 0, 0) and weights of the tap slots as uploaded.
struct TapTable {
  std::array<std::array<float, 4>, kTapSlots> offsets{};
  std::array<std::array<float, 4>, kTapSlots> weights{};
  uint32_t taps = 0;
};

// The Gaussian weight of the tap at (x, y) for width s with the width and
// normalisation factors a and b.
float BlurWeight(float x, float y, float s, float a, float b);
float ComputeBlurWeights(rex::PPCContext& ctx, float x, float y, float s);
// The diamond |x| + |y| <= a of x, y in -2..2 (x outer), normalised to a
// sum of one, over a source of width x height texels; the slots after the
// last tap stay zero. At most kTapSlots taps are taken.
TapTable BlurTaps(float a, float b, float width, float height, float one, float zero);

void DrawDownsamplePass(rex::PPCContext& ctx);
void DrawBlurPass(rex::PPCContext& ctx);
void DrawFinalCombinePass(rex::PPCContext& ctx);
void DrawGlowExtractPass(rex::PPCContext& ctx);
void DrawGlowCompositePass(rex::PPCContext& ctx);

}  // namespace zt::guest::render
