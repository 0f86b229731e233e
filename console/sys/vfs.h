#pragma once
// The game's file system: console paths "root:\dir\file" resolved to host
// files under the folder mounted for the root ("game:" for the game data,
// content packages under their own root names). Every path stays inside
// its root by the runtime's one confinement rule (rex::ResolveConfinedPath:
// no "." or ".." parts, no drive or stream names, no characters a host file
// name cannot hold, no device names, no link leading out of the folder).
// Root names and path parts are matched without regard to case, as on the
// console.
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace zt::console {

class Vfs {
 public:
  // The longest root name (the game keeps root names in 16-byte buffers).
  static constexpr size_t kMaxRootName = 15;

  // True for 1 to 15 letters, digits and underscores.
  static bool IsValidRootName(std::string_view root);

  // Mounts `folder` under `root`. False when the name is not valid or the
  // root is mounted already.
  bool Mount(std::string_view root, const std::filesystem::path& folder);
  // False when the root was not mounted.
  bool Unmount(std::string_view root);
  bool IsMounted(std::string_view root) const;
  std::optional<std::filesystem::path> RootFolder(std::string_view root) const;
  void Clear();

  // The host path a console path names. The file need not exist, but the
  // folder it would be in must lie inside the root. nullopt, with the
  // reason in `error`, for a path that is refused.
  std::optional<std::filesystem::path> Resolve(std::string_view console_path,
                                               std::string* error = nullptr) const;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::filesystem::path> roots_;  // lower-case name -> folder
};

}  // namespace zt::console
