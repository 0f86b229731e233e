/*
 * Takes content packs from dropped paths into the launcher's pack folder and reports on what lies
 * there. CollectDroppedFiles gathers candidates, InspectDlcPackage judges one with the
 * whole-package check, and InstallDlcPack copies it under a name that may be shortened;
 * ListInstalledDlc judges the folder's files by their headers alone. Both judgements fill a
 * DlcEntry, and DlcRowStateOf turns that entry into row text. Inspecting, installing and walking
 * catch exceptions and answer with a status, an error text or a partial list.
 */
#include "launcher/dlc.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <memory>

#include "formats/console_package.h"
#include "formats/content_pack.h"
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

// Returns false in every case, so that a caller can report and leave in one statement; a null
// error just drops the text.
bool Fail(std::string* error, std::string text) {
  if (error) *error = std::move(text);
  return false;
}

bool IsRealFolder(const fs::path& path) {
  std::error_code ec;
  return fs::is_directory(fs::symlink_status(path, ec));  // a link does not count
}

// Letter case and position do not matter: "My TEST Pack" matches.
bool HasTest(const std::string& name) { return formats::AsciiLower(name).find("test") != std::string::npos; }

// An entry with path, file name and file size, nothing judged yet.
DlcEntry BareEntry(const fs::path& path) {
  DlcEntry entry;
  entry.path = path;
  entry.file_name = formats::FileNameUtf8(path);
  std::error_code ec;
  const uint64_t size = fs::file_size(path, ec);
  // An unknown size becomes -1, which InstallPack never accepts as equal to an installed file's
  // size.
  entry.file_size = ec ? -1 : static_cast<int64_t>(size);
  return entry;
}

bool IsPackageCandidate(const fs::directory_entry& file) {
  std::error_code ec;
  const uint64_t size = file.file_size(ec);
  // A file whose size cannot be read is not ruled out here; its first four bytes decide.
  if (!ec && size < 4096) return false;
  std::vector<uint8_t> magic;
  if (!formats::ReadFileRange(file.path(), magic, nullptr, 4) || magic.size() != 4) return false;
  return formats::IsPackageMagic(std::string_view(reinterpret_cast<const char*>(magic.data()), 4));
}

// True when both files hold the same bytes.
bool SameContent(const fs::path& a, const fs::path& b) {
  // The second file is read in step with the pieces of the first, so neither has to fit in memory.
  std::ifstream other;
  if (!OpenForReading(other, b)) return false;
  const auto buffer = std::make_unique<char[]>(kFileChunk);
  const ChunkResult read = ReadFileInChunks(a, nullptr, [&](const uint8_t* bytes, size_t size) {
    other.read(buffer.get(), static_cast<std::streamsize>(size));
    // When the other file ends first, gcount falls short of size; the false refuses the piece and
    // ends the read early.
    return static_cast<size_t>(other.gcount()) == size && std::memcmp(buffer.get(), bytes, size) == 0;
  });
  // Every piece matched, but the other file must end here as well, or the first would only equal
  // its beginning.
  return read == ChunkResult::kDone && other.peek() == std::char_traits<char>::eof();
}

// Does not look at is_dlc: the caller decides which entries may be installed. True means the pack
// is in the folder, whether copied now or found there.
bool InstallPack(const DlcEntry& entry, const fs::path& launcher_folder, std::string* error) {
  const fs::path folder = launcher_folder / kDlcFolder;
  std::error_code ec;
  fs::create_directories(folder, ec);
  // A 50-byte ASCII name keeps its first 42 bytes; an extension beyond them is lost with the rest.
  const std::string name = CutUtf8(entry.file_name, kDlcNameBytes);
  const fs::path target = folder / Utf8ToPath(name);
  if (fs::exists(target, ec)) {
    // The chosen file may be the installed one itself, and then there is nothing to copy.
    if (fs::equivalent(target, entry.path, ec)) return true;
    const uint64_t size = fs::file_size(target, ec);
    const bool same_size = !ec && entry.file_size >= 0 && size == static_cast<uint64_t>(entry.file_size);
    // Equal lengths mean that CutUtf8 removed nothing, so the name is the pack's own. A size that
    // differs then falls through, and the copy below replaces the older file.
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
  // The staged file lies in the target's own folder, so the rename stays within one directory and
  // moves no data.
  RenamePath(staged, target, ec);
  if (ec) {
    fs::remove(staged, ec);
    return Fail(error, "could not write " + name + " (is the disk full?)");
  }
  return true;
}

// The status of a pack of the game that the game will leave out.
std::string SkippedStatus(const formats::PackVerdict& verdict) {
  switch (verdict.problem) {
    case formats::PackProblem::kMagic:
      return "The game takes content packs only as LIVE or PIRS packages; this one is a CON package.";
    case formats::PackProblem::kContents:
      return "Its contents could not be read (" + verdict.reason + "); the game may skip it.";
    case formats::PackProblem::kNoCatalogue:
      return "It holds no contents.txt, so the game will not be able to read its list of songs and leaves it out.";
    default:
      return {};
  }
}

// Fills what the whole verdict says of a pack of the game: is_dlc is set,
// and prototype, readable, status and game_skips follow the verdict.
void JudgeGamePack(DlcEntry& entry, const formats::PackVerdict& verdict) {
  // The callers fill in readable themselves: Inspect from whether the file list was read, Listed
  // from the header.
  entry.is_dlc = true;
  entry.prototype = verdict.prototype_title || HasTest(entry.display_name);
  // Any problem that gets this far makes the game leave the pack out, yet is_dlc stays true: such
  // a pack can still be installed, and its row says that it is skipped.
  entry.game_skips = verdict.problem != formats::PackProblem::kNone;
  entry.status = SkippedStatus(verdict);
}

// Separates problems within a pack of this game from verdicts that the file is something else.
// Listed relies on it to keep is_dlc false for the latter.
bool IsPackOfTheGame(const formats::PackVerdict& verdict) {
  using formats::PackProblem;
  return verdict.problem == PackProblem::kNone || verdict.problem == PackProblem::kMagic ||
         verdict.problem == PackProblem::kContents || verdict.problem == PackProblem::kNoCatalogue;
}

// Each early return leaves is_dlc false and puts the reason in status; only a verdict that passes
// the switch reaches JudgeGamePack.
DlcEntry Inspect(const fs::path& path) {
  DlcEntry entry = BareEntry(path);
  formats::PackageReader package;
  const formats::PackVerdict verdict =
      formats::JudgeContentPack(package, path, GameTitleId(), PrototypeTitleId(), formats::PackCheck::kWhole);
  if (verdict.problem == formats::PackProblem::kNotPackage) {
    entry.status = "Not a DLC package: " + verdict.reason + ".";
    return entry;
  }
  entry.display_name = package.display_name.empty() ? entry.file_name : package.display_name;
  switch (verdict.problem) {
    case formats::PackProblem::kOtherTitle:
      entry.status = "This package is for another game (title " + formats::FormatTitleId(package.title_id) + ").";
      return entry;
    case formats::PackProblem::kGameItself:
      entry.status = "This is the game itself; pick it under Game files.";
      return entry;
    case formats::PackProblem::kNotDlc:
      entry.status = "This package is not DLC (content type " + formats::FormatTitleId(package.content_type) + ").";
      return entry;
    default:
      break;
  }
  JudgeGamePack(entry, verdict);
  entry.readable = verdict.list_read;
  return entry;
}

// Judged by the header block alone: a pack can be gigabytes, and its file
// list and blocks were looked into when it was added.
DlcEntry Listed(const fs::path& path) {
  DlcEntry entry = BareEntry(path);
  formats::PackageReader package;
  const formats::PackVerdict verdict =
      formats::JudgeContentPack(package, path, GameTitleId(), PrototypeTitleId(), formats::PackCheck::kHeader);
  if (verdict.problem == formats::PackProblem::kNotPackage) {
    // The list is sorted by display name, so a file without a package header needs one too.
    entry.display_name = entry.file_name;
    entry.status = "Not a DLC package: the game ignores it.";
    return entry;
  }
  entry.display_name = package.display_name.empty() ? entry.file_name : package.display_name;
  entry.readable = true;
  if (!IsPackOfTheGame(verdict)) {
    entry.prototype = verdict.prototype_title || HasTest(entry.display_name);
    entry.status = "Not a DLC package for this game: the game ignores it.";
    return entry;
  }
  JudgeGamePack(entry, verdict);
  // The length counts bytes, not characters. The test comes last and only for a pack without
  // another problem, so that it does not overwrite an earlier status.
  if (!entry.game_skips && entry.file_name.size() > formats::kMaxContentPackName) {
    // Placed here by hand: the launcher installs under 42 bytes of the name.
    entry.game_skips = true;
    entry.status = "Its file name is longer than 42 characters; the game skips it until it is renamed.";
  }
  return entry;
}

}  // namespace

std::string CutUtf8(const std::string& name, size_t limit) {
  if (name.size() <= limit) return name;
  // With the limit 2, "aé" (bytes 61 C3 A9) starts at name[2], which is A9 and continues a
  // character; length drops to 1, where C3 begins one, and "a" is returned. The name is longer
  // than the limit here, so name[length] is in range.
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
      // A path named directly skips the size and magic test; InspectDlcPackage can then give a
      // reason for refusing it.
      files.push_back(path);
      continue;
    }
    try {
      // A walk that fails part-way keeps what it found so far.
      std::error_code ec;
      // The iterator does not enter linked folders by default, so links that form a circle cannot
      // keep the walk going.
      for (fs::recursive_directory_iterator it(path, ec), end; !ec && it != end && !IsCancelled(progress);
           it.increment(ec)) {
        // A separate error code keeps one unreadable entry from ending the whole walk.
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
    // Starts a fresh entry, so nothing half filled by Inspect survives, and is_dlc keeps its
    // default of false.
    DlcEntry entry;
    entry.path = path;
    entry.file_name = formats::FileNameUtf8(path);
    entry.status = "Not a DLC package: could not read " + entry.file_name + ".";
    return entry;
  }
}

bool InstallDlcPack(const DlcEntry& entry, const fs::path& launcher_folder, std::string* error) {
  try {
    // Utf8ToPath, for one, throws when the name is not valid UTF-8.
    return InstallPack(entry, launcher_folder, error);
  } catch (...) {
    return Fail(error, "could not copy " + entry.file_name);
  }
}

bool RemoveDlcPack(const DlcEntry& entry, std::string* error) {
  std::error_code ec;
  // remove returns false without an error when nothing lies at the path. That counts as a failure
  // too, only without a system message at the end.
  const bool removed = fs::remove(entry.path, ec);
  if (removed && !ec) return true;
  return Fail(error, "could not remove " + entry.file_name + (ec ? ": " + ec.message() : ""));
}

std::vector<DlcEntry> ListInstalledDlc(const fs::path& launcher_folder) {
  std::vector<DlcEntry> entries;
  const fs::path folder = launcher_folder / kDlcFolder;
  // A folder that does not exist yet gives an empty list, and so does a link in its place.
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

DlcRowState DlcRowStateOf(const DlcEntry& entry, bool installed) {
  // The default row has no text and the tone kRefused.
  if (!entry.is_dlc) return {};
  DlcRowState row;
  if (entry.game_skips) {
    row.text = installed ? "Installed, but the game skips it" : "Ready to install, but the game will skip it";
    row.tone = DlcRowTone::kSkipped;
  } else {
    row.text = installed ? "Installed" : "Ready to install";
    row.tone = installed ? DlcRowTone::kInstalled : DlcRowTone::kReady;
  }
  // The suffix joins either wording: an installed prototype pack that the game takes reads
  // "Installed - prototype pack".
  if (entry.prototype) row.text += " - prototype pack";
  return row;
}

void SortDlcEntries(std::span<DlcEntry> entries) {
  std::sort(entries.begin(), entries.end(), [](const DlcEntry& a, const DlcEntry& b) {
    // std::string compares its bytes as unsigned characters.
    return a.display_name < b.display_name;
  });
}

}  // namespace zt::launcher
