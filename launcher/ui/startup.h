#pragma once
// The launcher's start-up shared by both systems' windows: filling the App
// from the installed game and the two settings files, the --play option,
// starting the game program and placing the window.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "launcher/ui/app.h"

namespace zt::launcher {

inline constexpr char kWindowTitle[] = "Zantorra Vornax";
#ifdef _WIN32
inline constexpr char kGameProgramName[] = "zantorra.exe";
#else
inline constexpr char kGameProgramName[] = "zantorra";
#endif

// Start-up after the App is constructed: the launcher folder, the install
// state and installed packs, the shown settings with their choices from
// settings.ini (and the older "fullscreen" key), and player 1's gamertag.
void InitApp(App& app, const std::filesystem::path& launcherFolder);

// The game program and the arguments it is given: every launcher argument
// but "--play", unchanged.
struct GameCommand {
  std::filesystem::path program;
  std::vector<std::string> args;
};
GameCommand GameStartCommand(const App& app, const std::vector<std::string>& launcherArgs);

// Starts the game program from the launcher folder with the launcher's own
// arguments. A failure goes into statusText in red; on success the window
// is closed when closeOnStart is set. True when the game started.
bool StartGame(App& app, const std::vector<std::string>& launcherArgs);
bool StartGame(App& app);  // with the launcher's own command line

// True when an argument is exactly "--play".
bool PlayRequested(const std::vector<std::string>& launcherArgs);

// --play with an installed game: starts it without a window and gives the
// exit code (0 when it started; 1 after a message box saying why it did
// not). Without the option or without an installed game: nothing, and the
// window opens.
std::optional<int> RunPlayOption(App& app, const std::vector<std::string>& launcherArgs);

// The window centred in the work area: 980 x 760 times the scale.
struct WindowPlacement {
  int x = 0, y = 0, width = 0, height = 0;
};
WindowPlacement CentredPlacement(int left, int top, int right, int bottom, float scale);
// The smallest window size: 760 x 560 times the scale.
WindowPlacement MinimumWindowSize(float scale);

}  // namespace zt::launcher
