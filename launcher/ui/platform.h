#pragma once
// The launcher program on each system: the process set-up before the App
// exists, the window with its frame loop, and shut-down. Linux: an SDL2
// window drawn with OpenGL 3; Windows: a Win32 window drawn with Direct3D 11.
#include "launcher/ui/app.h"

namespace zt::launcher {

// The whole launcher: start-up, --play, the window and its loop. Returns
// the process exit code. `instance` is the program's module handle on
// Windows, null elsewhere.
int RunLauncher(void* instance);

// COM and DPI awareness for the UI thread (Windows); nothing elsewhere.
void PrepareProcess();
void ReleaseProcess();

// Opens the window, runs the frame loop until it closes and shuts down: the
// cancel flag set, the worker joined, the library and the window released.
// Returns the exit code (1 when the window or its drawing cannot start).
int RunLauncherWindow(App& app, void* instance);

}  // namespace zt::launcher
