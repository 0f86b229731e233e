#pragma once
// The interface sprites: the pool of 256, their update and drawing, and the
// table of nine anchor points.
#include <cstdint>

#include "runtime/rex/ppc/context.h"

namespace zt::guest::ui {

// Builds one UiSprite in place (also the ones elements embed).
void UiSpriteConstruct(rex::PPCContext& ctx, uint32_t sprite);
// Every sprite of the pool at `holder`, one frame on.
void UpdateUiSprites(rex::PPCContext& ctx, uint32_t holder, float frame_step);
// Every live sprite of the pool at `holder`, as one quad each.
void DrawUiSprites(rex::PPCContext& ctx, uint32_t holder);

}  // namespace zt::guest::ui
