#pragma once
// The per-frame scene data update: the option effect levels eased toward
// their targets, and while the game runs the texture swap clock and the
// colour history written into the next of three 128 x 1 textures.
#include <cstdint>

#include "runtime/rex/ppc/context.h"

namespace zt::guest::render {

inline constexpr uint32_t kColourHistoryEntries = 128;
inline constexpr uint32_t kTextureSwapPeriod = 20;
inline constexpr uint32_t kColourHistoryFormat = 0x1A20005A;
inline constexpr uint32_t kColourHistoryKind = 20;

// 1 when player slot 0 or 1 has its option set.
uint32_t AnyPlayerOptionSet(rex::PPCContext& ctx);
void TextureSwapTick(rex::PPCContext& ctx);
void UpdateColourHistoryTexture(rex::PPCContext& ctx);
// Starts a blend from the colour shown last toward the given colour.
void SetRenderColourPair(rex::PPCContext& ctx, float r, float g, float b, float a);

}  // namespace zt::guest::render
