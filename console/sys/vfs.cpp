/*
 * Maps console paths to host paths through a table of mounted roots. Resolve splits off the root
 * name, fetches its folder and leaves the rest to the runtime's confinement check. One mutex
 * guards the table, and keys are stored and looked up in lower case.
 */
#include "console/sys/vfs.h"

#include <algorithm>
#include <cctype>

#include "runtime/rex/confined_path.h"

namespace zt::console {
namespace {

std::string Lower(std::string_view text) {
  std::string out(text);
  // The cast matters: std::tolower is undefined for negative values, which bytes above 127 can be
  // as plain char.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool Fail(std::string* error, std::string text) {
  if (error != nullptr) *error = std::move(text);
  return false;
}

}  // namespace

bool Vfs::IsValidRootName(std::string_view root) {
  if (root.empty() || root.size() > kMaxRootName) return false;
  return std::all_of(root.begin(), root.end(),
                     [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
}

bool Vfs::Mount(std::string_view root, const std::filesystem::path& folder) {
  if (!IsValidRootName(root) || folder.empty()) return false;
  std::lock_guard lock(mutex_);
  // emplace keeps an existing entry, so mounting "GAME" after "game" returns false and the first
  // folder stays.
  return roots_.emplace(Lower(root), folder).second;
}

bool Vfs::Unmount(std::string_view root) {
  std::lock_guard lock(mutex_);
  return roots_.erase(Lower(root)) != 0;
}

bool Vfs::IsMounted(std::string_view root) const { return RootFolder(root).has_value(); }

std::optional<std::filesystem::path> Vfs::RootFolder(std::string_view root) const {
  std::lock_guard lock(mutex_);
  auto it = roots_.find(Lower(root));
  if (it == roots_.end()) return std::nullopt;
  // Returned as a copy, so it stays valid when another thread unmounts the root after the lock is
  // released.
  return it->second;
}

void Vfs::Clear() {
  std::lock_guard lock(mutex_);
  roots_.clear();
}

std::optional<std::filesystem::path> Vfs::Resolve(std::string_view console_path, std::string* error) const {
  // The first colon ends the root: "game:\maps\a.bin" gives "game" and "\maps\a.bin". A later
  // colon stays in the rest and is judged by the confinement check.
  size_t colon = console_path.find(':');
  if (colon == std::string_view::npos) {
    Fail(error, "the path names no root");
    return std::nullopt;
  }
  std::string_view root = console_path.substr(0, colon);
  // RootFolder takes the mutex itself, and it is not recursive, so Resolve must not hold it here.
  std::optional<std::filesystem::path> folder = IsValidRootName(root) ? RootFolder(root) : std::nullopt;
  if (!folder) {
    Fail(error, "the root \"" + std::string(root) + "\" is not mounted");
    return std::nullopt;
  }
  return rex::ResolveConfinedPath(*folder, console_path.substr(colon + 1), error);
}

}  // namespace zt::console
