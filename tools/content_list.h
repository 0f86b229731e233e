#pragma once
// Builds the launcher's content list (release/content_manifest.txt) from a
// reference copy of the game folder: every regular file with its size and
// SHA-256, sorted by path without regard to case.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace zt::tools {

struct ContentListRow {
  std::string path;  // relative, "/"-separated, UTF-8
  uint64_t size = 0;
  std::string digest;
};

// Every regular file under the folder. False with a phrase in error when the
// folder cannot be walked or a file read, or when two paths differ only in
// case or cannot stand in the list.
bool CollectContentList(const std::filesystem::path& folder, std::vector<ContentListRow>& rows, std::string* error);

// The rows as the data file holds them, after its comment lines.
std::string FormatContentList(const std::vector<ContentListRow>& rows);

}  // namespace zt::tools
