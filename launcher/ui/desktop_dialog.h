#pragma once
// The file dialog of a Linux desktop: zenity or kdialog, started with an
// argument list (never through a shell), its answer read from its output.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "launcher/ui/window.h"

namespace zt::launcher {

// The dialog program to use: zenity, else kdialog, found on PATH; none
// without a display (DISPLAY or WAYLAND_DISPLAY) or without either program.
std::filesystem::path FindDesktopDialog();

// The arguments that ask `program` (zenity or kdialog, by file name) for
// the request's files, starting in `folder`.
std::vector<std::string> DesktopDialogArguments(const std::filesystem::path& program, const FileDialogRequest& request,
                                                const std::filesystem::path& folder);

// Runs the dialog and returns the chosen paths (empty when cancelled);
// nullopt when the program could not be run.
std::optional<std::vector<std::filesystem::path>> RunDesktopDialog(const std::filesystem::path& program,
                                                                   const FileDialogRequest& request,
                                                                   const std::filesystem::path& folder);

// True when the environment names a display.
bool HasDisplay();

}  // namespace zt::launcher
