#pragma once
// The whole pad state of an open SDL2 game controller in the console's
// layout; shared by the controller thread and the host pad.
#ifdef ZT_HAVE_SDL2
#include <SDL.h>

#include "runtime/rex/input/input_system.h"

namespace rex::input {
GamepadState SdlPadState(SDL_GameController* gc);
}  // namespace rex::input
#endif
