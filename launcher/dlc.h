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
  bool game_skips = false;     // a pack the game will leave out (the status says why)
};

// The state line of a pack's row: what lies in "DLC" and what the game does
// with it. A pack the game leaves out never reads as plainly installed.
enum class DlcRowTone { kInstalled, kReady, kSkipped, kRefused };
struct DlcRowState {
  std::string text;  // empty for a file that is no pack of the game (its status says why)
  DlcRowTone tone = DlcRowTone::kRefused;
};
DlcRowState DlcRowStateOf(const DlcEntry& entry, bool installed);

// The candidate package files among the given paths: folders are walked
// (files under 4096 bytes or without a package magic skipped); any other
// path is taken as it is. A walk stops when the progress's cancel flag is
// set (a dropped folder can be a whole disk), keeping what it found.
std::vector<std::filesystem::path> CollectDroppedFiles(const std::vector<std::filesystem::path>& paths,
                                                       const TaskProgress* progress = nullptr);

// Judges one file as a content pack, as the game will take it.
DlcEntry InspectDlcPackage(const std::filesystem::path& path);

// Copies a pack into the launcher's "DLC" folder. A pack already there (the
// same file, or a same-named file of the same size) counts as installed.
bool InstallDlcPack(const DlcEntry& entry, const std::filesystem::path& launcher_folder, std::string* error);

// Deletes the pack's file.
bool RemoveDlcPack(const DlcEntry& entry, std::string* error);

// The packs in the launcher's "DLC" folder, sorted. Each is judged by its
// header block (the first 4096 bytes) and its file name, as the game's
// start-up step judges it before installing; its file list is not read.
std::vector<DlcEntry> ListInstalledDlc(const std::filesystem::path& launcher_folder);

// Ascending by display name, bytes compared as unsigned; not stable.
void SortDlcEntries(std::span<DlcEntry> entries);

// The first bytes of a UTF-8 name, at most `limit`, cut at a character
// boundary.
std::string CutUtf8(const std::string& name, size_t limit);

}  // namespace zt::launcher
