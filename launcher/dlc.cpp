#include "launcher/dlc.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <memory>

#include "formats/console_package.h"
#include "formats/file_range.h"
#include "formats/program_header.h"
#include "formats/utf8.h"
#include "launcher/file_ops.h"
#include "launcher/game_check.h"
#include "launcher/install.h"
#include "launcher/title_ids.h"

namespace zt::launcher {
namespace {

namespace fs = std::filesystem;

bool Fail(std::string* error, std::string text) {
  if (error) *error = std::move(text);
  return false;
}

bool IsRealFolder(const fs::path& path) {
  std::error_code ec;
  return fs::is_directory(fs::symlink_status(path, ec));  // a link does not count
}

bool HasTest(const std::string& name) { return formats::AsciiLower(name).find("test") != std::string::npos; }

// An entry with path, file name and file size, nothing judged yet.
DlcEntry BareEntry(const fs::path& path) {
  DlcEntry entry;
  entry.path = path;
  entry.file_name = formats::FileNameUtf8(path);
  std::error_code ec;
  const uint64_t size = fs::file_size(path, ec);
  entry.file_size = ec ? -1 : static_cast<int64_t>(size);
  return entry;
}

bool IsPackageCandidate(const fs::directory_entry& file) {
  std::error_code ec;
  const uint64_t size = file.file_size(ec);
  if (!ec && size < 4096) return false;
  std::vector<uint8_t> magic;
  if (!formats::ReadFileRange(file.path(), magic, nullptr, 4) || magic.size() != 4) return false;
  return formats::IsPackageMagic(std::string_view(reinterpret_cast<const char*>(magic.data()), 4));
}

// True when both files hold the same bytes.
bool SameContent(const fs::path& a, const fs::path& b) {
  std::ifstream other;
  if (!OpenForReading(other, b)) return false;
  const auto buffer = std::make_unique<char[]>(kFileChunk);
  const ChunkResult read = ReadFileInChunks(a, nullptr, [&](const uint8_t* bytes, size_t size) {
    other.read(buffer.get(), static_cast<std::streamsize>(size));
    return static_cast<size_t>(other.gcount()) == size && std::memcmp(buffer.get(), bytes, size) == 0;
  });
  return read == ChunkResult::kDone && other.peek() == std::char_traits<char>::eof();
}

bool InstallPack(const DlcEntry& entry, const fs::path& launcher_folder, std::string* error) {
  const fs::path folder = launcher_folder / kDlcFolder;
  std::error_code ec;
  fs::create_directories(folder, ec);
  const std::string name = CutUtf8(entry.file_name, kDlcNameBytes);
  const fs::path target = folder / Utf8ToPath(name);
  if (fs::exists(target, ec)) {
    if (fs::equivalent(target, entry.path, ec)) return true;
    const uint64_t size = fs::file_size(target, ec);
    const bool same_size = !ec && entry.file_size >= 0 && size == static_cast<uint64_t>(entry.file_size);
    if (name.size() == entry.file_name.size()) {
      if (same_size) return true;
    } else {
      // A cut name may be another pack's: only the very same bytes count as
      // installed, and another pack is never overwritten.
      if (same_size && SameContent(entry.path, target)) return true;
      return Fail(error, "could not install " + entry.file_name + ": another pack is already installed as " + name);
    }
  }
  // Copied beside the target and renamed over it, so that a failed copy
  // leaves an installed pack as it was.
  const fs::path staged = folder / Utf8ToPath(name + ".part");
  if (!CopyFileWithProgress(entry.path, staged, nullptr, error)) {
    fs::remove(staged, ec);
    return false;
  }
  RenamePath(staged, target, ec);
  if (ec) {
    fs::remove(staged, ec);
    return Fail(error, "could not write " + name + " (is the disk full?)");
  }
  return true;
}

DlcEntry Inspect(const fs::path& path) {
  DlcEntry entry = BareEntry(path);
  formats::PackageReader package;
  std::string error;
  if (!formats::OpenConsolePackage(package, path, &error)) {
    entry.status = "Not a DLC package: " + error + ".";
    return entry;
  }
  entry.display_name = package.display_name.empty() ? entry.file_name : package.display_name;
  const bool prototype_title = package.title_id == PrototypeTitleId();
  if (package.title_id != GameTitleId() && !prototype_title) {
    entry.status = "This package is for another game (title " + formats::FormatTitleId(package.title_id) + ").";
    return entry;
  }
  if (package.content_type == formats::kPackageContentDlc) {
    entry.is_dlc = true;
    entry.prototype = prototype_title || HasTest(entry.display_name);
    entry.readable = formats::LoadPackageFileList(package, &error);
    if (!entry.readable) entry.status = "Its contents could not be read (" + error + "); the game may skip it.";
  } else if (package.content_type == formats::kPackageContentGame) {
    entry.status = "This is the game itself; pick it under Game files.";
  } else {
    entry.status = "This package is not DLC (content type " + formats::FormatTitleId(package.content_type) + ").";
  }
  return entry;
}

DlcEntry Listed(const fs::path& path) {
  DlcEntry entry = BareEntry(path);
  formats::PackageReader package;
  if (!formats::OpenConsolePackage(package, path, nullptr)) {
    entry.display_name = entry.file_name;
    entry.status = "Not a DLC package: the game ignores it.";
    return entry;
  }
  entry.display_name = package.display_name.empty() ? entry.file_name : package.display_name;
  entry.readable = true;
  entry.is_dlc = (package.title_id == GameTitleId() || package.title_id == PrototypeTitleId()) &&
                 package.content_type == formats::kPackageContentDlc;
  entry.prototype = package.title_id == PrototypeTitleId() || HasTest(entry.display_name);
  if (!entry.is_dlc) entry.status = "Not a DLC package for this game: the game ignores it.";
  return entry;
}

}  // namespace

std::string CutUtf8(const std::string& name, size_t limit) {
  if (name.size() <= limit) return name;
  size_t length = limit;
  // Back off while the first byte left out continues a character.
  while (length > 0 && (static_cast<unsigned char>(name[length]) & 0xC0) == 0x80) --length;
  return name.substr(0, length);
}

std::vector<fs::path> CollectDroppedFiles(const std::vector<fs::path>& paths, const TaskProgress* progress) {
  std::vector<fs::path> files;
  for (const fs::path& path : paths) {
    if (IsCancelled(progress)) break;
    if (!IsRealFolder(path)) {
      files.push_back(path);
      continue;
    }
    try {
      // A walk that fails part-way keeps what it found so far.
      std::error_code ec;
      for (fs::recursive_directory_iterator it(path, ec), end; !ec && it != end && !IsCancelled(progress);
           it.increment(ec)) {
        std::error_code kind_error;
        if (it->is_regular_file(kind_error) && IsPackageCandidate(*it)) files.push_back(it->path());
      }
    } catch (...) {
    }
  }
  return files;
}

DlcEntry InspectDlcPackage(const fs::path& path) {
  try {
    return Inspect(path);
  } catch (...) {
    DlcEntry entry;
    entry.path = path;
    entry.file_name = formats::FileNameUtf8(path);
    entry.status = "Not a DLC package: could not read " + entry.file_name + ".";
    return entry;
  }
}

bool InstallDlcPack(const DlcEntry& entry, const fs::path& launcher_folder, std::string* error) {
  try {
    return InstallPack(entry, launcher_folder, error);
  } catch (...) {
    return Fail(error, "could not copy " + entry.file_name);
  }
}

bool RemoveDlcPack(const DlcEntry& entry, std::string* error) {
  std::error_code ec;
  const bool removed = fs::remove(entry.path, ec);
  if (removed && !ec) return true;
  return Fail(error, "could not remove " + entry.file_name + (ec ? ": " + ec.message() : ""));
}

std::vector<DlcEntry> ListInstalledDlc(const fs::path& launcher_folder) {
  std::vector<DlcEntry> entries;
  const fs::path folder = launcher_folder / kDlcFolder;
  if (!IsRealFolder(folder)) return entries;
  try {
    // A walk that fails part-way lists what it found so far.
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
      std::error_code kind_error;
      if (it->is_regular_file(kind_error)) entries.push_back(Listed(it->path()));
    }
  } catch (...) {
  }
  SortDlcEntries(entries);
  return entries;
}

void SortDlcEntries(std::span<DlcEntry> entries) {
  std::sort(entries.begin(), entries.end(), [](const DlcEntry& a, const DlcEntry& b) {
    // std::string compares its bytes as unsigned characters.
    return a.display_name < b.display_name;
  });
}

}  // namespace zt::launcher
