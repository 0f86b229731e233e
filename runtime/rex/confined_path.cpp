#include "runtime/rex/confined_path.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>
#include <system_error>
#include <vector>

namespace rex {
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
  if (!stem.starts_with("com") && !stem.starts_with("lpt")) return false;
  const std::string number = stem.substr(3);
  if (number.size() == 1 && std::isdigit(static_cast<unsigned char>(number[0]))) return true;
  // Windows takes a superscript one, two or three for a digit too. The
  // character is looked at as the host spells the name (bytes that are no
  // character there name no device).
  try {
    const std::u32string character = std::filesystem::path(number).u32string();
    return character == U"\u00B9" || character == U"\u00B2" || character == U"\u00B3";
  } catch (const std::exception&) {
    return false;
  }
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
// A Windows folder finds a name in any case, so there the entry's own
// spelling is looked up too: one file has one host path however the game
// spells it.
std::filesystem::path Child(const std::filesystem::path& folder, std::string_view part) {
  std::filesystem::path exact = folder / std::string(part);
  std::error_code ec;
#ifndef _WIN32
  if (std::filesystem::exists(std::filesystem::symlink_status(exact, ec))) return exact;
#endif
  std::optional<std::filesystem::path> other_case;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name == part) return it->path();
    if (!other_case && EqualNoCase(name, part)) other_case = it->path();
  }
  return other_case.value_or(exact);
}

bool Inside(const std::filesystem::path& path, const std::filesystem::path& root) {
  auto p = path.begin();
  for (auto r = root.begin(); r != root.end(); ++r, ++p) {
    if (r->empty()) continue;  // a trailing separator
    if (p == path.end() || *p != *r) return false;
  }
  return true;
}

std::optional<std::filesystem::path> Refuse(std::string* error, std::string text) {
  if (error != nullptr) *error = std::move(text);
  return std::nullopt;
}

}  // namespace

std::optional<std::filesystem::path> ResolveConfinedPath(const std::filesystem::path& root_folder,
                                                         std::string_view relative, std::string* error) {
  if (root_folder.empty()) return Refuse(error, "the root has no folder");
  std::vector<std::string_view> parts;
  while (!relative.empty()) {
    size_t cut = relative.find_first_of("\\/");
    std::string_view part = relative.substr(0, cut);
    relative = cut == std::string_view::npos ? std::string_view{} : relative.substr(cut + 1);
    if (part.empty()) continue;
    if (const char* why = CheckPart(part)) return Refuse(error, std::string("the path holds ") + why);
    parts.push_back(part);
  }
  std::filesystem::path path = root_folder;
  for (std::string_view part : parts) path = Child(path, part);

  // A link inside the folder must not lead out of it: compare the real
  // place of the deepest part that exists with the root's.
  std::error_code ec;
  std::filesystem::path real_root = std::filesystem::weakly_canonical(root_folder, ec);
  if (ec) return Refuse(error, "the root's folder cannot be reached");
  std::filesystem::path real = std::filesystem::weakly_canonical(path, ec);
  if (ec || !Inside(real, real_root)) return Refuse(error, "the path leads out of its root");
  return path;
}

}  // namespace rex
