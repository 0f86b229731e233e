#pragma once
// The interface sprites: the pool of 256, their update and drawing, and the
// table of nine anchor points.
#include <cstdint>

#include "runtime/rex/ppc/context.h"

namespace zt::guest::ui {

// Builds one UiSprite in place (also the ones elements embed).
void UiSpriteConstruct(rex::PPCContext& ctx, uint32_t sprite);
// The first free sprite of the pool at `holder`, prepared, or 0 when all
// 256 are live.
uint32_t AllocUiSprite(rex::PPCContext& ctx, uint32_t holder);
// Every sprite of the pool at `holder`, one frame on.
void UpdateUiSprites(rex::PPCContext& ctx, uint32_t holder, float frame_step);
// One sprite, one frame on: 1 when it was live.
uint32_t UpdateUiSprite(rex::PPCContext& ctx, uint32_t sprite, float frame_step);
// Every live sprite of the pool at `holder`, as one quad each.
void DrawUiSprites(rex::PPCContext& ctx, uint32_t holder);
void DrawUiSprite(rex::PPCContext& ctx, uint32_t sprite);
// The address of anchor point n (x by n mod 3, y by n div 3, each zero,
// half or one); an n outside 0 to 8 gives point 0.
uint32_t EmitSpriteQuad(rex::PPCContext& ctx, uint32_t unused, int32_t n);

}  // namespace zt::guest::ui
