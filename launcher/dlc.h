#pragma once
// Downloadable content packs in the launcher: judging dropped or chosen
// files, copying accepted packs into "DLC" next to the launcher, listing and
// removing what that folder holds.
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "launcher/task_progress.h"

namespace zt::launcher {

inline constexpr char kDlcFolder[] = "DLC";
// Packs are installed under at most this many bytes of their file name.
inline constexpr size_t kDlcNameBytes = 42;

struct DlcEntry {
  std::filesystem::path path;  // the package file
  std::string file_name;       // last component of the path, UTF-8
  std::string display_name;    // the package's, or the file name
  bool is_dlc = false;         // content of type 2 for the game or its prototype; only these are installed
  bool prototype = false;      // a pack for the prototype build
  bool readable = false;       // inspected: the file list could be read; listed: the header could
  int64_t file_size = -1;      // -1 when unknown
  std::string status;          // empty when the pack is fine, else one sentence
};

// The candidate package files among the given paths: folders are walked
// (files under 4096 bytes or without a package magic skipped); any other
// path is taken as it is. A walk stops when the progress's cancel flag is
// set (a dropped folder can be a whole disk), keeping what it found.
std::vector<std::filesystem::path> CollectDroppedFiles(const std::vector<std::filesystem::path>& paths,
                                                       const TaskProgress* progress = nullptr);

// Judges one file as a content pack.
DlcEntry InspectDlcPackage(const std::filesystem::path& path);

// Copies a pack into the launcher's "DLC" folder. A pack already there (the
// same file, or a same-named file of the same size) counts as installed.
bool InstallDlcPack(const DlcEntry& entry, const std::filesystem::path& launcher_folder, std::string* error);

// Deletes the pack's file.
bool RemoveDlcPack(const DlcEntry& entry, std::string* error);

// The packs in the launcher's "DLC" folder, sorted (headers only are read).
std::vector<DlcEntry> ListInstalledDlc(const std::filesystem::path& launcher_folder);

// Ascending by display name, bytes compared as unsigned; not stable.
void SortDlcEntries(std::span<DlcEntry> entries);

// The first bytes of a UTF-8 name, at most `limit`, cut at a character
// boundary.
std::string CutUtf8(const std::string& name, size_t limit);

}  // namespace zt::launcher
