#pragma once
// Installs a checked game copy into "Game Files" next to the launcher,
// through the staging folder "Game Files.part" and a swap, and tells what
// the installed folder holds.
#include <filesystem>
#include <string>

#include "launcher/game_check.h"
#include "launcher/task_progress.h"

namespace zt::launcher {

inline constexpr char kGameFilesFolder[] = "Game Files";
inline constexpr char kStagingFolder[] = "Game Files.part";
inline constexpr char kOldGameFilesFolder[] = "Game Files.old";

struct InstallState {
  bool installed = false;  // "Game Files/default.xex" is this game
  bool complete = false;   // every manifest file is present (for a tested program file)
  bool tested = false;     // the installed program file is the manifest's
  std::string message;
};

// Installs the copy the check described. True when "Game Files" holds the
// new copy (or already was the chosen copy); otherwise one sentence in error
// (when given), and "Game Files" as it was. Never throws.
bool InstallGameFiles(const GameCheckResult& check, const std::filesystem::path& launcher_folder,
                      TaskProgress* progress, std::string* error);

// Copies one file in 1 MiB chunks, with progress and cancel when a progress
// record is given. Never throws.
bool CopyFileWithProgress(const std::filesystem::path& from, const std::filesystem::path& to, TaskProgress* progress,
                          std::string* error);

// What "Game Files" next to the launcher holds. Never fails.
InstallState ReadInstallState(const std::filesystem::path& launcher_folder);

}  // namespace zt::launcher
