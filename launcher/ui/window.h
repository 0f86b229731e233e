#pragma once
// What the launcher's record and interface need of the window around them:
// waking the frame loop, closing, the file dialog and opening a folder. Each
// system's window (SDL2 with OpenGL, Win32 with Direct3D 11) provides it, and
// tests put a fake in its place.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace zt::launcher {

// One entry of a file dialog's type list: a name and a pattern ("*.xex").
struct FileType {
  std::string name;
  std::string pattern;
};

struct FileDialogRequest {
  bool several = false;          // more than one file may be chosen
  std::vector<FileType> types;   // the first one is selected
  std::string title;
};

// Receives the chosen paths; empty when the dialog was cancelled or could
// not be shown. Called on the UI thread, at once or in a later frame.
using FileDialogDone = std::function<void(std::vector<std::filesystem::path>)>;

class LauncherWindow {
 public:
  virtual ~LauncherWindow() = default;
  // Ends the frame loop's idle wait at once. Safe from any thread.
  virtual void Wake() = 0;
  // Closes the window; the frame loop ends after the current frame.
  virtual void Close() = 0;
  // Asks the player for files.
  virtual void OpenFileDialog(const FileDialogRequest& request, FileDialogDone done) = 0;
  // Shows a folder in the desktop's file manager; failures are ignored.
  virtual void OpenFolder(const std::filesystem::path& folder) = 0;
};

}  // namespace zt::launcher
