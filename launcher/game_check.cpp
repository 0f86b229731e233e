/*
 * Decides whether a file or folder the player chose is an installable copy of the game, and words
 * the verdict. Check looks at the first four bytes and hands the file to CheckProgramFile or
 * CheckPackage. Both pass the program through CheckProgramIdentity, which sets tested, before they
 * go through the manifest's rows and note missing and differing files in RowLists. Close then
 * turns the lists into problems, which block the install, and warnings, which do not. A false from
 * either checker means that its verdict is already written, so Close is skipped.
 */
#include "launcher/game_check.h"

#include <cstdio>
#include <system_error>

#include "formats/console_package.h"
#include "formats/file_range.h"
#include "formats/program_header.h"
#include "formats/utf8.h"
#include "launcher/content_manifest.h"
#include "launcher/sha256.h"
#include "launcher/title_ids.h"

namespace zt::launcher {
namespace {

namespace fs = std::filesystem;
using formats::FileNameUtf8;
using formats::FormatTitleId;

// Problems add up, but the title is replaced, so the last call decides the headline.
void Fail(GameCheckResult& r, std::string problem, std::string title) {
  r.problems.push_back(std::move(problem));
  r.title = std::move(title);
}

// Said of a copy of another title while this build lacks the release's
// title identifiers: a player's own copy is refused for that alone.
std::string WithoutReleaseData(std::string problem) {
  if (TitleIdsSupplied()) return problem;
  return problem +
         ". This build has no release data yet: it does not know the game's own title identifier, so it cannot "
         "recognise a player's own copy, and such a copy does not start until a maintainer supplies the release "
         "data (release/README.md in the source)";
}

void StartRows(TaskProgress* progress, uint64_t total) {
  if (!progress) return;
  // The total is in bytes, the unit in which HashFileSha256 adds to the done counter.
  progress->total.exchange(static_cast<int64_t>(total));
  progress->done.exchange(0);
  SetProgressStep(*progress, "Checking the game files");
}

// The sizes of all regular files of a folder tree; a walk error or the
// cancel flag ends the walk.
uint64_t TreeSize(const fs::path& folder, const TaskProgress* progress) {
  uint64_t total = 0;
  std::error_code ec;
  // A program given by its bare file name has an empty parent folder, which stands for the current
  // one.
  fs::recursive_directory_iterator it(folder.empty() ? fs::path(".") : folder, ec), end;
  for (; !ec && it != end && !IsCancelled(progress); it.increment(ec)) {
    // A separate error code: a file whose size cannot be read is left out of the sum without
    // ending the walk.
    std::error_code size_error;
    if (!it->is_regular_file(size_error)) continue;
    const uint64_t size = it->file_size(size_error);
    if (!size_error) total += size;
  }
  return total;
}

// The folders the game's own code reads its files from (game:\Content\...,
// game:\Media\...): an unpacked copy of the game holds at least one of them.
constexpr const char* kGameFolders[] = {"Content", "Fireworks", "Media", "sound", "Strings", "ui"};

// True when the folder holds one of the game's folders, letter case aside
// (the release's folders are spelled as the console's file system kept them).
bool HoldsAGameFolder(const fs::path& folder) {
  std::error_code ec;
  for (fs::directory_iterator it(folder.empty() ? fs::path(".") : folder, ec), end; !ec && it != end;
       it.increment(ec)) {
    std::error_code kind_error;
    if (!it->is_directory(kind_error)) continue;
    const std::string name = FileNameUtf8(it->path());
    for (const char* game_folder : kGameFolders) {
      if (formats::EqualsAsciiNoCase(name, game_folder)) return true;
    }
  }
  return false;
}

struct RowLists {
  std::vector<std::string> missing;    // absent, unreadable, or not in the package
  std::vector<std::string> differing;  // wrong size or digest
};

// For a tested program each row is compared by size and then by digest. For any other version only
// the presence of the files counts, and the total comes from the whole folder tree.
bool CheckProgramFile(const fs::path& file, GameCheckResult& r, TaskProgress* progress, RowLists& rows) {
  r.source_kind = kSourceProgram;
  r.source_folder = file.parent_path();
  std::vector<uint8_t> bytes;
  std::string error;
  if (!formats::ReadFileRange(file, bytes, &error, 0)) {
    Fail(r, "Could not read default.xex: " + error + ".", "Could not read the file");
    return false;
  }
  const std::string name = FileNameUtf8(file);
  if (!formats::EqualsAsciiNoCase(name, "default.xex"))
    r.warnings.push_back("The program is usually called default.xex; this one is " + name +
                         ". It is installed as default.xex.");
  if (!CheckProgramIdentity(bytes, r)) {
    r.title = "Not Zantorra";
    return false;
  }
  // Swapping with an empty vector gives the program's memory back before the long pass over the
  // other files; clear would keep it allocated.
  std::vector<uint8_t>().swap(bytes);

  const std::vector<ManifestEntry>& manifest = GetContentManifest();
  uint64_t manifest_bytes = 0;
  for (const ManifestEntry& row : manifest) manifest_bytes += row.size;
  StartRows(progress, manifest_bytes);
  for (const ManifestEntry& row : manifest) {
    if (IsCancelled(progress)) break;
    const bool program = formats::EqualsAsciiNoCase(row.path, "default.xex");
    // The chosen file stands for the default.xex row, whatever it is called; the other rows are
    // looked up beside it.
    const fs::path path = program ? file : r.source_folder / Utf8ToPath(row.path);
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    const bool present = !ec && fs::exists(status) && !fs::is_directory(status);
    const uint64_t size = present ? fs::file_size(path, ec) : 0;
    if (!present || ec) {
      rows.missing.push_back(row.path);
      // A row that is not read still adds its expected size, so that the done counter can reach
      // the total.
      AddProgress(progress, row.size);
      continue;
    }
    r.total_bytes += size;
    // Another version's files need not match the manifest, so they are not compared. In a tested
    // copy a wrong size already proves a difference, which spares the hashing.
    if (!r.tested || size != row.size) {
      if (r.tested) rows.differing.push_back(row.path);
      AddProgress(progress, row.size);
      continue;
    }
    std::string digest;
    const FileHashResult hashed = HashFileSha256(path, progress, digest);
    // Once the cancel flag is set, a file that fails to open belongs to the cancel and is not
    // listed as missing.
    if (hashed == FileHashResult::kCancelled || (hashed == FileHashResult::kOpenFailed && IsCancelled(progress))) break;
    if (hashed != FileHashResult::kDone) {
      // Listed with the missing files, it blocks the install; a wrong digest below leads only to a
      // warning.
      rows.missing.push_back(row.path);  // not readable as a file
    } else if (digest != row.digest) {
      rows.differing.push_back(row.path);
    }
  }
  // An untested copy is installed folder and all: never a folder that is
  // plainly no game folder (a downloads folder, a desktop).
  if (!r.tested) {
    if (!IsCancelled(progress) && !HoldsAGameFolder(r.source_folder)) {
      std::error_code ec;
      // An empty path has no name to show in the message, so the current folder's is used.
      const fs::path folder = r.source_folder.empty() ? fs::current_path(ec) : r.source_folder;
      r.problems.push_back("The folder " + FileNameUtf8(folder) +
                           " holds none of the game's folders (Content, Fireworks, Media, sound, Strings, ui), so it "
                           "is not an unpacked copy of the game. A copy that cannot be checked file by file is "
                           "installed with everything in its folder, so the launcher does not install this one: "
                           "pick the default.xex inside the unpacked game folder.");
      // True lets Close run, which sets the title from this problem and adds any missing files.
      return true;
    }
    // Replaces the sum over the manifest's rows, because everything in the folder is installed.
    r.total_bytes = TreeSize(r.source_folder, progress);
  }
  return true;
}

// The tests go from cheap to costly: header fields, file list, program, then the contents of each
// manifest row. A package that fails one is not read further.
bool CheckPackage(const fs::path& file, GameCheckResult& r, TaskProgress* progress, RowLists& rows) {
  r.source_kind = kSourcePackage;
  formats::PackageReader package;
  std::string error;
  if (!formats::OpenConsolePackage(package, file, &error)) {
    Fail(r, "Could not read the package: " + error + ".", "Could not read the package");
    return false;
  }
  const std::string quoted = "\"" + package.display_name + "\"";
  // The title comes before the content type, so another game's DLC is reported as another game,
  // not as DLC to add below.
  if (package.title_id != GameTitleId()) {
    Fail(r,
         WithoutReleaseData("This isn't Zantorra: the package belongs to title " + FormatTitleId(package.title_id) +
                            (package.display_name.empty() ? "" : " (" + quoted + ")")) +
             ".",
         "Not Zantorra");
    return false;
  }
  if (package.content_type == formats::kPackageContentDlc) {
    Fail(r, "This is a DLC pack (" + quoted + "), not the game. Add it under DLC below, and pick the game itself here.",
         "This is DLC, not the game");
    return false;
  }
  if (package.content_type != formats::kPackageContentGame) {
    Fail(r, "This package is not the downloadable game (content type " + FormatTitleId(package.content_type) + ").",
         "Not the game package");
    return false;
  }
  if (progress) SetProgressStep(*progress, "Reading the package");
  if (!formats::LoadPackageFileList(package, &error)) {
    Fail(r, "Could not read the package: " + error + ".", "Could not read the package");
    return false;
  }
  std::vector<uint8_t> bytes;
  const formats::PackageDirEntry* program = formats::FindPackageEntry(package, "default.xex");
  if (!program || !formats::ReadPackageEntry(package, *program, bytes, nullptr)) {
    Fail(r, "The package has no readable default.xex.", "Damaged package");
    return false;
  }
  // CheckProgramIdentity has added the problem itself; only the headline is left to set.
  if (!CheckProgramIdentity(bytes, r)) {
    r.title = "Not Zantorra";
    return false;
  }

  // Counts every file in the package, including those that no manifest row names.
  uint64_t package_bytes = 0;
  for (const formats::PackageDirEntry& entry : package.files)
    if (!entry.folder) package_bytes += entry.size;
  StartRows(progress, package_bytes);
  r.total_bytes += package_bytes;
  for (const ManifestEntry& row : GetContentManifest()) {
    if (IsCancelled(progress)) break;
    const formats::PackageDirEntry* entry = formats::FindPackageEntry(package, row.path);
    if (!entry) {
      rows.missing.push_back(row.path);
      continue;
    }
    if (!formats::ReadPackageEntry(package, *entry, bytes, &error)) {
      // An entry that is listed but cannot be read becomes a problem of its own, with the reader's
      // message, and is not counted as missing.
      r.problems.push_back(error + ".");
      continue;
    }
    AddProgress(progress, entry->size);
    // The entry is already in memory, and the digest shows a wrong size as well, so sizes are not
    // compared first.
    if (r.tested && Sha256Hex(bytes.data(), bytes.size()) != row.digest) rows.differing.push_back(row.path);
  }
  // Files outside the manifest and rows that were skipped added nothing above, so the counter is
  // brought up to the total here.
  if (progress) progress->done.exchange(progress->total.load());
  return true;
}

void Close(GameCheckResult& r, TaskProgress* progress, const RowLists& rows) {
  // Comes first because a cancelled pass leaves the lists incomplete, and counts drawn from them
  // would mislead.
  if (IsCancelled(progress)) {
    Fail(r, "The check was cancelled.", "Cancelled");
    return;
  }
  if (!rows.missing.empty())
    r.problems.push_back(std::to_string(rows.missing.size()) + " of the game's files are missing: " +
                         JoinFileList(rows.missing) + ". Pick the default.xex inside the complete game folder.");
  if (!rows.differing.empty())
    r.warnings.push_back(
        std::to_string(rows.differing.size()) +
        " file(s) differ from the tested copy (modified or damaged?): " + JoinFileList(rows.differing));
  // Must follow the block for missing files, which may add a problem.
  r.installable = r.problems.empty();
  if (!r.installable) {
    r.title = "Can't be installed";
  } else if (r.tested && r.warnings.empty()) {
    r.title = "Zantorra, verified (" + std::to_string(GetContentManifest().size()) + " files, " +
              FormatByteSize(r.total_bytes) + ")";
  } else {
    r.title = "Zantorra (" + FormatByteSize(r.total_bytes) + "), with warnings";
  }
}

void Check(const fs::path& chosen, GameCheckResult& r, TaskProgress* progress) {
  std::error_code ec;
  // A chosen folder stands for the default.xex directly inside it; deeper folders are not
  // searched.
  const fs::path file = fs::is_directory(chosen, ec) ? chosen / "default.xex" : chosen;
  const fs::file_status status = fs::status(file, ec);
  if (ec || !fs::exists(status) || fs::is_directory(status)) {
    Fail(r, "Nothing to read at " + formats::PathToUtf8(chosen) + ".", "Not found");
    return;
  }
  std::vector<uint8_t> magic;
  std::string error;
  if (!formats::ReadFileRange(file, magic, &error, 4)) {
    Fail(r, "Could not read the file: " + error + ".", "Could not read the file");
    return;
  }
  // Called only for its effect: the list is built before the checks need it, and later calls
  // return the same one.
  GetContentManifest();
  const std::string_view first(reinterpret_cast<const char*>(magic.data()), magic.size());
  if (first != "XEX2" && !formats::IsPackageMagic(first)) {
    Fail(r,
         "This file is neither default.xex nor a console game package. Pick default.xex in the unpacked game "
         "folder, or the game's package file as it came from the console.",
         "Not a game file");
    return;
  }
  RowLists rows;
  const bool go_on =
      first == "XEX2" ? CheckProgramFile(file, r, progress, rows) : CheckPackage(file, r, progress, rows);
  if (go_on) Close(r, progress, rows);
}

}  // namespace

GameCheckResult CheckGameCopy(const fs::path& chosen, TaskProgress* progress) {
  GameCheckResult result;
  // Set before the check, so that a failed result names its source too.
  result.source_path = chosen;
  try {
    Check(chosen, result, progress);
  } catch (...) {
    // Memory exhaustion or a name the system cannot convert: the check ends
    // with a verdict all the same.
    result.installable = false;
    // Problems found before the exception stay in the list; this one is added after them.
    Fail(result, "Could not read the file: could not read " + FileNameUtf8(chosen) + ".", "Could not read the file");
  }
  return result;
}

// A wrong header or title ends the check with a problem. A digest that does not match only clears
// tested and adds a warning, so another version of the game still passes.
bool CheckProgramIdentity(const std::vector<uint8_t>& bytes, GameCheckResult& result) {
  const formats::XexHeaderInfo header = formats::ReadXexHeader(bytes.data(), bytes.size());
  if (!header.valid) {
    result.problems.push_back("default.xex: " + header.message);
    return false;
  }
  if (header.title_id != GameTitleId()) {
    result.problems.push_back(WithoutReleaseData("This isn't Zantorra: default.xex belongs to title " +
                                                 FormatTitleId(header.title_id) + " (Zantorra is " +
                                                 FormatTitleId(GameTitleId()) + ")"));
    return false;
  }
  result.version = header.version;
  const ManifestEntry* program = FindManifestProgram();
  // Without a default.xex row in the manifest no program counts as tested.
  result.tested = program && Sha256Hex(bytes.data(), bytes.size()) == program->digest;
  if (!result.tested)
    result.warnings.push_back("This default.xex (version " + formats::FormatXexVersion(header.version) +
                              ") is not the one the port was made from. It may not work: the port is tested with the "
                              "retail downloadable release.");
  return true;
}

std::string FormatByteSize(uint64_t bytes) {
  char text[48];
  if (bytes < 1024) {
    std::snprintf(text, sizeof text, "%llu bytes", static_cast<unsigned long long>(bytes));
  } else if (bytes < 1048576) {
    std::snprintf(text, sizeof text, "%.0f KB", bytes / 1024.0);
  } else if (bytes < 1073741824) {
    std::snprintf(text, sizeof text, "%.1f MB", bytes / 1048576.0);
  } else {
    std::snprintf(text, sizeof text, "%.1f GB", bytes / 1073741824.0);
  }
  return text;
}

// Names at most five paths: seven files a to g give "a, b, c, d, e and 2 more", and an empty list
// gives an empty text.
std::string JoinFileList(const std::vector<std::string>& paths) {
  std::string out;
  for (size_t i = 0; i < paths.size() && i < 5; ++i) out += (i ? ", " : "") + paths[i];
  if (paths.size() > 5) out += " and " + std::to_string(paths.size() - 5) + " more";
  return out;
}

fs::path Utf8ToPath(std::string_view text) {
  if (!formats::IsValidUtf8(text))
    throw std::system_error(std::make_error_code(std::errc::illegal_byte_sequence), "not UTF-8");
  // The u8string tells path that the bytes are UTF-8; from a plain string they would be taken in
  // the system's narrow encoding, which on Windows need not be UTF-8. CheckGameCopy and
  // InstallDlcPack catch the exception thrown above for text that is not UTF-8.
  return fs::path(std::u8string(text.begin(), text.end()));
}

}  // namespace zt::launcher
