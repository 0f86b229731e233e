/*
 * Walks up from the start folder and returns the first candidate folder that holds default.xex; a
 * nearer folder wins over one higher up.
 */
#include "game/src/game_data_folder.h"

#include <system_error>

namespace ztr {
namespace fs = std::filesystem;

fs::path FindGameDataFolder(const fs::path& start) {
  fs::path folder = start;
  while (!folder.empty()) {
    for (const char* name : {"assets", "Game Files"}) {
      std::error_code ec;
      fs::path candidate = folder / name;
      if (fs::exists(fs::status(candidate / "default.xex", ec)) && !ec) return candidate;
    }
    fs::path parent = folder.parent_path();
    // A root folder is its own parent, so without this the loop would not end.
    if (parent == folder) break;
    folder = parent;
  }
  return {};
}

}  // namespace ztr
