#pragma once
// The frame's passes over what the game keeps outside the scene data: the
// point sprites and, in the main view, the sparks; and the overlay with
// the heads-up display and the interface.
#include <cstdint>

#include "runtime/rex/ppc/context.h"

namespace zt::guest::render {

inline constexpr uint32_t kOverlayShaderSet = 26;

// Sprites (and sparks when `reflection` is 0) with the camera matrix of
// the view; answers 0.
uint32_t RenderScenePass(rex::PPCContext& ctx, uint32_t game, uint32_t reflection);
// The heads-up display and the interface; counts the frame. Answers 0.
uint32_t DrawOverlayPass(rex::PPCContext& ctx, uint32_t game);

}  // namespace zt::guest::render
