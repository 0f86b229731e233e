#include "console/sys/vfs.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <system_error>
#include <vector>

namespace zt::console {
namespace {

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// Names that Windows takes as devices whatever folder they stand in, with
// or without an extension.
bool IsDeviceName(std::string_view part) {
  static constexpr std::array<std::string_view, 6> kPlain = {"con", "prn", "aux", "nul", "conin$", "conout$"};
  std::string stem = Lower(part.substr(0, part.find('.')));
  if (std::find(kPlain.begin(), kPlain.end(), stem) != kPlain.end()) return true;
  return stem.size() == 4 && (stem.starts_with("com") || stem.starts_with("lpt")) &&
         std::isdigit(static_cast<unsigned char>(stem[3]));
}

// Why a path part is refused, or null when it is fine.
const char* CheckPart(std::string_view part) {
  if (part == "." || part == "..") return "a \".\" or \"..\" part";
  if (part.size() > 255) return "a part longer than 255 characters";
  for (char c : part) {
    auto u = static_cast<unsigned char>(c);
    if (c == ':') return "a drive or stream name";
    if (u < 32 || std::string_view("<>\"|?*").find(c) != std::string_view::npos) {
      return "a character that a file name cannot hold";
    }
  }
  if (part.back() == '.' || part.back() == ' ') return "a part ending in a dot or a blank";
  if (IsDeviceName(part)) return "a device name";
  return nullptr;
}

// The entry of `folder` named `part`: the exact name when it exists, else
// the first entry whose name matches without regard to case, else `part`.
std::filesystem::path Child(const std::filesystem::path& folder, std::string_view part) {
  std::filesystem::path exact = folder / std::string(part);
  std::error_code ec;
  if (std::filesystem::exists(std::filesystem::symlink_status(exact, ec))) return exact;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (EqualNoCase(it->path().filename().string(), part)) return it->path();
  }
  return exact;
}

bool Inside(const std::filesystem::path& path, const std::filesystem::path& root) {
  auto p = path.begin();
  for (auto r = root.begin(); r != root.end(); ++r, ++p) {
    if (r->empty()) continue;  // a trailing separator
    if (p == path.end() || *p != *r) return false;
  }
  return true;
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
  return it->second;
}

void Vfs::Clear() {
  std::lock_guard lock(mutex_);
  roots_.clear();
}

std::optional<std::filesystem::path> Vfs::Resolve(std::string_view console_path, std::string* error) const {
  size_t colon = console_path.find(':');
  if (colon == std::string_view::npos) {
    Fail(error, "the path names no root");
    return std::nullopt;
  }
  std::string_view root = console_path.substr(0, colon);
  std::optional<std::filesystem::path> folder = IsValidRootName(root) ? RootFolder(root) : std::nullopt;
  if (!folder) {
    Fail(error, "the root \"" + std::string(root) + "\" is not mounted");
    return std::nullopt;
  }
  std::vector<std::string_view> parts;
  std::string_view rest = console_path.substr(colon + 1);
  while (!rest.empty()) {
    size_t cut = rest.find_first_of("\\/");
    std::string_view part = rest.substr(0, cut);
    rest = cut == std::string_view::npos ? std::string_view{} : rest.substr(cut + 1);
    if (part.empty()) continue;
    if (const char* why = CheckPart(part)) {
      Fail(error, std::string("the path holds ") + why);
      return std::nullopt;
    }
    parts.push_back(part);
  }
  std::filesystem::path path = *folder;
  for (std::string_view part : parts) path = Child(path, part);

  // A link inside the folder must not lead out of it: compare the real
  // place of the deepest part that exists with the root's.
  std::error_code ec;
  std::filesystem::path real_root = std::filesystem::weakly_canonical(*folder, ec);
  if (ec) {
    Fail(error, "the root's folder cannot be reached");
    return std::nullopt;
  }
  std::filesystem::path real = std::filesystem::weakly_canonical(path, ec);
  if (ec || !Inside(real, real_root)) {
    Fail(error, "the path leads out of its root");
    return std::nullopt;
  }
  return path;
}

}  // namespace zt::console
