#pragma once
// The program's window on SDL2: titled, windowed at 1280 x 720 and
// resizable; `fullscreen` as desktop fullscreen and `window_borderless` as
// a frameless window covering the display, applied again when the flags
// change. Its close request goes to the listener's OnCloseRequest (true
// ends the message loop); key events go to the current input system and to
// OnKeyDown / OnKeyUp as virtual-key codes. Its OpenGL surface makes the
// 3.3 core context on the back-end's render thread and presents there.
#include <cstdint>
#include <memory>
#include <string>

#include "runtime/rex/ui/window.h"

namespace rex::ui {

// nullptr with the reason when there is no display or SDL cannot open a
// window (or the build has no SDL2).
std::unique_ptr<Window> CreateSdlWindow(WindowedAppContext& context, WindowListener& listener,
                                        WindowInputListener& input, const WindowOptions& options,
                                        std::string* error);

// The virtual-key code of an SDL key code; 0 for a key without one.
uint32_t SdlKeyToVirtualKey(int32_t sdl_key);

}  // namespace rex::ui
