#pragma once
// The system's OpenGL driver as the sanitizer build sees it. Drivers keep
// allocations for the process's life and unload themselves at exit, which
// leaves the leak checker unknown frames; `KeepGlDriverLoaded`, called once
// a context exists, keeps the driver's libraries mapped so that their
// frames have names, and the build's leak suppressions name them.
namespace rex::graphics {

void KeepGlDriverLoaded();

}  // namespace rex::graphics
