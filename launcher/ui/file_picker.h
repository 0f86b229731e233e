#pragma once
// A small file chooser drawn inside the launcher window, for desktops
// without a dialog program: folders to walk through, files to pick (one or
// several), the dialog's file types as a filter.
#include <filesystem>
#include <string>
#include <vector>

#include "launcher/ui/window.h"

namespace zt::launcher {

class FilePicker {
 public:
  // Opens the chooser in `folder`; `done` gets the answer in a later frame.
  void Open(const FileDialogRequest& request, FileDialogDone done, const std::filesystem::path& folder);
  bool IsOpen() const { return open_; }
  // Draws the chooser while it is open; call once per frame.
  void Draw();

  // True when a file name matches a pattern of the form "*.*", "*.ext" or a
  // plain name (letter case ignored).
  static bool Matches(const std::string& name, const std::string& pattern);

 private:
  void List();
  void Finish(std::vector<std::filesystem::path> paths);

  bool open_ = false;
  bool popupShown_ = false;
  FileDialogRequest request_;
  FileDialogDone done_;
  std::filesystem::path folder_;
  std::vector<std::filesystem::path> folders_, files_;
  std::vector<std::filesystem::path> chosen_;
  int type_ = 0;
};

}  // namespace zt::launcher
