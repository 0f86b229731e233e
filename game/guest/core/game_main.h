#pragma once
// The game's main function and its start-up: the graphics device and the
// script start-up on the main thread, the loading thread that builds the
// renderer and runs the game's initialisation while the main thread draws
// loading frames, and then the main loop of frame tick and render chain.
#include <cstdint>

#include "runtime/rex/ppc/context.h"

namespace zt::guest::core {

// Does not return (in test mode, see SetFrameLimit, it returns after the
// given number of main-loop frames).
void GameMain(rex::PPCContext& ctx);
// Entry of the loading thread; gives 1, the thread's exit code.
uint32_t LoadingThreadMain(rex::PPCContext& ctx, uint32_t argument);
void LoadingScreenFrame(rex::PPCContext& ctx);
// Initialises the game for the game object `game`; gives 0.
uint32_t GameInit(rex::PPCContext& ctx, uint32_t game);
void PrepareTitleLaunch(rex::PPCContext& ctx);

}  // namespace zt::guest::core
