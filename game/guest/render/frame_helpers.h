#pragma once
// The frame's small routines: the three blend words of render target 0,
// the overlay entry, the clock of the generated textures, and the in-place
// composite of a drawn scene view.
#include <array>
#include <cstdint>

#include "runtime/rex/ppc/context.h"

namespace zt::guest::render {

inline constexpr uint32_t kBlendOpaque = 0x00010001;
inline constexpr uint32_t kBlendAdditive = 0x01010101;
inline constexpr uint32_t kBlendAlpha = 0x07060706;
inline constexpr uint32_t kBlendSpriteLayer = 0x01010706;
inline constexpr uint32_t kCompositeShaderSet = 14;

void SetBlendOpaque(rex::PPCContext& ctx);
void SetBlendAdditive(rex::PPCContext& ctx);
void SetBlendAlpha(rex::PPCContext& ctx);
// The overlay pass on the game object.
void DrawOverlayPassEntry(rex::PPCContext& ctx);
// Adds `step` to the clock of the generated textures record and answers
// the sum.
float AdvanceClock(rex::PPCContext& ctx, uint32_t textures, float step);

// The (a, b) lanes of the composite's c4: which half of the picture takes
// the option effect in a two-player game.
std::array<float, 2> CompositePlayerSplit(rex::PPCContext& ctx);
// The post-pass of scene view 1 (reflection) or 0 (main), in place over
// the view's colour texture.
void DrawViewComposite(rex::PPCContext& ctx, uint32_t view);

}  // namespace zt::guest::render
