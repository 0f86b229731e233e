#pragma once
// Host folders the runtime and the programs use.
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>

namespace rex::filesystem {

// The folder that holds the running program.
std::filesystem::path GetExecutableFolder();
// The user's folder for the programs' files: the Documents folder on
// Windows; on Linux the XDG documents folder when it exists, else home.
std::filesystem::path GetUserFolder();

// Replaces `path` with `bytes` safely: they are written to `path`.tmp,
// flushed and checked, then moved over `path`. A failed write or move
// leaves the old file as it was and no .tmp behind, and puts the system's
// error of the step that failed into `cause` (when given).
bool ReplaceFileContents(const std::filesystem::path& path, std::string_view bytes,
                         std::error_code* cause = nullptr);

// Whether the entry at `path` is itself a symbolic link or the root of a
// mount (a bind mount among them; on Windows a junction or a folder a
// volume is mounted on). False for a missing entry.
bool IsLinkOrMountPoint(const std::filesystem::path& path);

// Tests point these at folders of their own; nullopt restores the real ones.
void SetExecutableFolderOverride(std::optional<std::filesystem::path> folder);
void SetUserFolderOverride(std::optional<std::filesystem::path> folder);

}  // namespace rex::filesystem
