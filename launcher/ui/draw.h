#pragma once
// The launcher interface: one full-window frame drawn with Dear ImGui from
// the App record each frame, with the Setup and Game Settings tabs and the
// Play footer; and the look (style, colours, fonts) both windows set up.
#include <imgui.h>

#include <filesystem>
#include <string>
#include <vector>

#include "launcher/ui/app.h"

namespace zt::launcher {

inline constexpr char kLauncherVersion[] = "1.0.0";
// The clear colour of each frame.
inline constexpr Colour kClearColour{0.055f, 0.06f, 0.10f, 1.0f};

// Draws one frame; called between the library's new frame and render with
// the regular font pushed.
void DrawFrame(App& app);

// One row of the content-pack table. A click on its button sets the request
// to this row's index.
struct RowRequest {
  bool set = false;
  size_t index = 0;
};
void DrawDlcRow(const DlcEntry& entry, bool installed, size_t index, bool busy, RowRequest& removeRequest,
                RowRequest& dropRequest);

// A button in colour `colour` (lighter when hovered, darker when held);
// true when clicked while enabled.
bool AccentButton(const char* label, const Colour& colour, bool enabled, const ImVec2& size);

// Asks the window for files; `done` receives the chosen paths (nothing
// happens for an empty answer or without a window).
void ShowOpenFileDialog(App& app, bool several, std::vector<FileType> types, std::string title,
                        std::function<void(const std::vector<std::filesystem::path>&)> done);

// "first8...last4" for a file name of more than 20 bytes.
std::string ShortFileName(const std::string& name);

// The library's dark style with the launcher's sizes and colours, every
// size then multiplied by `scale`.
void ApplyLauncherStyle(float scale);

// Creates the library's context with the launcher's settings (no ini file,
// keyboard and gamepad navigation), style and fonts.
void SetUpInterfaceLibrary(App& app, float scale, const std::filesystem::path& regularFile,
                           const std::filesystem::path& boldFile);

// Loads the regular and bold fonts at fontSize x scale and the further bold
// sizes the interface uses; a file that is missing or does not load falls
// back to the library's default font (regular) or the regular font (bold).
void LoadLauncherFonts(App& app, float scale, const std::filesystem::path& regularFile,
                       const std::filesystem::path& boldFile);

}  // namespace zt::launcher
