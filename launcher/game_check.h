#pragma once
// Identifies and verifies the player's chosen copy of the game: a program
// file, the unpacked game folder holding "default.xex", or the console
// package the game came in.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "launcher/task_progress.h"

namespace zt::launcher {

inline constexpr int32_t kSourceNothing = 0;
inline constexpr int32_t kSourceProgram = 1;  // a program file, or "default.xex" in the chosen folder
inline constexpr int32_t kSourcePackage = 2;  // a console package

struct GameCheckResult {
  int32_t source_kind = kSourceNothing;
  std::filesystem::path source_path;    // as the player chose it
  std::filesystem::path source_folder;  // for a program file, the folder holding it
  bool installable = false;             // no problem, not cancelled
  bool tested = false;                  // the program file is the manifest's "default.xex"
  uint32_t version = 0;                 // the program's version word, once it is known to be the game
  std::string title;                    // one-line verdict
  std::vector<std::string> warnings;    // things an install can live with
  std::vector<std::string> problems;    // things that prevent the install
  uint64_t total_bytes = 0;             // what an install of this copy copies
};

// Checks the chosen path, reporting through progress (may be null: then
// nothing is reported and nothing cancels). Never throws.
GameCheckResult CheckGameCopy(const std::filesystem::path& chosen, TaskProgress* progress);

// True when the program file's bytes are this game (tested or not); sets
// version and tested and appends the problem or the warning.
bool CheckProgramIdentity(const std::vector<uint8_t>& bytes, GameCheckResult& result);

// "1023 bytes", "1 KB", "1024 KB", "1.0 MB", "77.2 MB", "1.0 GB".
std::string FormatByteSize(uint64_t bytes);
// The first five paths joined with ", ", then " and N more".
std::string JoinFileList(const std::vector<std::string>& paths);
// The path named by UTF-8 text; text that is not UTF-8 throws
// std::system_error.
std::filesystem::path Utf8ToPath(std::string_view text);

}  // namespace zt::launcher
