// ZantorraVornax: the launcher program.
#include "launcher/ui/platform.h"

#ifdef _WIN32
#include <windows.h>

// Starts the launcher and exits with its result; only Windows passes an instance handle.
int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) { return zt::launcher::RunLauncher(instance); }
#else
int main() { return zt::launcher::RunLauncher(nullptr); }
#endif
