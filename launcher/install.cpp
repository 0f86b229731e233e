/*
 * Installs a checked game copy in two phases: the files are gathered in a staging folder, which is
 * then renamed into place, so a copy that fails or is cancelled part-way leaves the installed
 * folder alone. The check result picks the way of staging: a package is unpacked entry by entry, a
 * tested program brings just the manifest's files, and another version brings its whole folder. A
 * separate read-only path identifies the installed program file by title and digest and looks for
 * the manifest's files.
 */
#include "launcher/install.h"

#include <algorithm>
#include <fstream>
#include <vector>

#include "formats/console_package.h"
#include "formats/file_range.h"
#include "formats/program_header.h"
#include "formats/utf8.h"
#include "launcher/content_manifest.h"
#include "launcher/file_ops.h"
#include "launcher/sha256.h"
#include "launcher/title_ids.h"

namespace zt::launcher {
namespace {

namespace fs = std::filesystem;
using formats::FileNameUtf8;

// Compares the whole text without regard to case: "Default.XEX" matches, "media/default.xex" does
// not.
bool IsProgramName(const std::string& name) { return formats::EqualsAsciiNoCase(name, "default.xex"); }

bool Fail(std::string* error, std::string text) {
  if (error) *error = std::move(text);
  return false;
}

std::string CouldNotWrite(const fs::path& path) {
  return "could not write " + FileNameUtf8(path) + " (is the disk full?)";
}

// The error_code overload turns a missing or unreadable path into false instead of an exception.
bool IsRegularFile(const fs::path& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

// Writes a package entry's bytes in one write.
bool WritePackageFile(const fs::path& path, const std::vector<uint8_t>& bytes, std::string* error) {
  // A folder that could not be made shows up as a failed open below, so its own error is dropped.
  std::error_code ignored;
  fs::create_directories(path.parent_path(), ignored);
  std::ofstream out;
  if (!OpenForWriting(out, path) || !WriteBytes(out, path, bytes.data(), bytes.size()))
    return Fail(error, CouldNotWrite(path));
  // Closing flushes what the stream still buffers, so a full disk may show only here; the stream
  // is tested after it.
  out.close();
  return out ? true : Fail(error, CouldNotWrite(path));
}

// Each entry is read whole into one reused buffer, so cancelling takes effect between entries and
// progress moves a file at a time. On failure the files already written stay behind for Install to
// remove.
bool StagePackage(const GameCheckResult& check, const fs::path& staging, TaskProgress* progress, std::string* error) {
  formats::PackageReader package;
  if (!formats::OpenConsolePackage(package, check.source_path, error) || !formats::LoadPackageFileList(package, error))
    return false;
  std::vector<uint8_t> bytes;
  for (const formats::PackageDirEntry& entry : package.files) {
    if (IsCancelled(progress)) return Fail(error, "cancelled");
    // The reader refuses names that could leave the folder; this holds the
    // line whatever the name.
    const fs::path destination = formats::PackageEntryPath(staging, entry.path);
    if (destination.empty()) return Fail(error, "its file list is damaged");
    if (entry.folder) {
      std::error_code ignored;
      fs::create_directories(destination, ignored);
      continue;
    }
    if (!formats::ReadPackageEntry(package, entry, bytes, error)) return false;
    if (!WritePackageFile(destination, bytes, error)) return false;
    AddProgress(progress, entry.size);
  }
  return true;
}

// Copies the manifest's rows and nothing else, so extra files in the player's folder stay out and
// a missing one fails the install.
bool StageTestedCopy(const GameCheckResult& check, const fs::path& staging, TaskProgress* progress,
                     std::string* error) {
  for (const ManifestEntry& row : GetContentManifest()) {
    // The chosen program file may have another name: "game.xex" is staged as the manifest's
    // "default.xex". When a folder was chosen, source_path is no regular file and this row comes
    // from source_folder like the rest.
    const bool program = IsProgramName(row.path) && IsRegularFile(check.source_path);
    const fs::path relative = Utf8ToPath(row.path);
    const fs::path source = program ? check.source_path : check.source_folder / relative;
    if (!CopyFileWithProgress(source, staging / relative, progress, error)) return false;
  }
  return true;
}

// The launcher's own game-file folders, which a walk of a folder that holds
// the launcher must not copy into the staging folder.
bool IsLauncherGameFolder(const fs::path& path, const fs::path& launcher_folder) {
  // equivalent compares the folders themselves, not their spelling, so a link or a relative path
  // still matches. A folder that does not exist gives an error and counts as no match.
  for (const char* name : {kGameFilesFolder, kStagingFolder, kOldGameFilesFolder}) {
    std::error_code ec;
    if (fs::equivalent(path, launcher_folder / name, ec) && !ec) return true;
  }
  return false;
}

bool StageWholeFolder(const GameCheckResult& check, const fs::path& launcher_folder, const fs::path& staging,
                      TaskProgress* progress, std::string* error) {
  // The iterator cannot open an empty path, which is what the parent of a bare file name is.
  const fs::path folder = check.source_folder.empty() ? fs::path(".") : check.source_folder;
  std::error_code ec;
  fs::recursive_directory_iterator it(folder, ec), end;
  if (ec) return Fail(error, "could not read " + FileNameUtf8(folder));
  while (it != end) {
    // Held as a copy because the increment changes the entry, and the error text below still needs
    // this path.
    const fs::path path = it->path();
    std::error_code kind_error;
    if (it->is_directory(kind_error) && IsLauncherGameFolder(path, launcher_folder)) {
      it.disable_recursion_pending();
    } else if (it->is_regular_file(kind_error)) {
      // Keeps the layout below the chosen folder: "game/media/a.bin" under "game" is staged as
      // "media/a.bin".
      const fs::path relative = path.lexically_relative(folder);
      if (!relative.empty() && *relative.begin() != ".." &&
          !CopyFileWithProgress(path, staging / relative, progress, error))
        return false;
    }
    if (FileStepFails(FileStep::kWalk, path)) {
      ec = std::make_error_code(std::errc::io_error);
    } else {
      it.increment(ec);
    }
    // A walk that stops part-way would stage part of the copy.
    if (ec) return Fail(error, "could not read " + FileNameUtf8(path));
  }
  // The walk copies a program under its own name, but ReadInstallState looks for "default.xex", so
  // the chosen file is staged under that name too. With null progress this extra copy adds nothing
  // to the count and cannot be cancelled.
  if (IsRegularFile(check.source_path) && !IsProgramName(FileNameUtf8(check.source_path)))
    return CopyFileWithProgress(check.source_path, staging / "default.xex", nullptr, error);
  return true;
}

// The staging, current and old folders all sit in launcher_folder, so the swap is made of renames,
// and the current folder is not touched until staging has succeeded.
bool Install(const GameCheckResult& check, const fs::path& launcher_folder, TaskProgress* progress,
             std::string* error) {
  const fs::path target = launcher_folder / kGameFilesFolder;
  if (!check.installable) return Fail(error, "the game files have not been checked");
  std::error_code ec;
  // Choosing the installed folder itself, or its program file, is a success with nothing to copy.
  if (check.source_kind == kSourceProgram && fs::exists(target, ec) && fs::equivalent(target, check.source_folder, ec))
    return true;

  const fs::path staging = launcher_folder / kStagingFolder;
  // The error goes unread: what counts is whether something still stands at that path, and
  // symlink_status also sees a link whose target is gone.
  fs::remove_all(staging, ec);
  // Leftovers of an earlier install that cannot be removed would mix with
  // this copy.
  if (fs::exists(fs::symlink_status(staging, ec)))
    return Fail(error, "could not clear the " + std::string(kStagingFolder) + " folder");
  if (progress) {
    progress->done.exchange(0);
    progress->total.exchange(static_cast<int64_t>(check.total_bytes));
    SetProgressStep(*progress, "Installing the game files");
  }

  bool staged = false;
  if (check.source_kind == kSourcePackage) {
    staged = StagePackage(check, staging, progress, error);
  } else if (check.source_kind == kSourceProgram && check.tested) {
    staged = StageTestedCopy(check, staging, progress, error);
  } else if (check.source_kind == kSourceProgram) {
    staged = StageWholeFolder(check, launcher_folder, staging, progress, error);
  } else {
    return Fail(error, "nothing to install");
  }
  if (!staged) {
    // The staging function has already set the error; its partial copy is all that is left to
    // drop.
    fs::remove_all(staging, ec);
    return false;
  }

  const fs::path old = launcher_folder / kOldGameFilesFolder;
  // Must come before the rename below, which fails when the old folder still has files in it.
  fs::remove_all(old, ec);
  bool moved_old = false;
  if (fs::exists(target, ec)) {
    RenamePath(target, old, ec);
    if (ec) {
      fs::remove_all(staging, ec);
      return Fail(error,
                  "could not replace the old " + std::string(kGameFilesFolder) + " folder (is the game running?)");
    }
    moved_old = true;
  }
  RenamePath(staging, target, ec);
  if (ec) {
    // Built before the next rename overwrites ec.
    Fail(error, "could not finish the install: " + ec.message());
    // Only the copy this install moved away is put back.
    if (moved_old) RenamePath(old, target, ec);
    return false;
  }
  // The new copy is already in place, so a failed removal does not fail the install; the next
  // install tries again.
  fs::remove_all(old, ec);
  return true;
}

}  // namespace

bool InstallGameFiles(const GameCheckResult& check, const fs::path& launcher_folder, TaskProgress* progress,
                      std::string* error) {
  try {
    return Install(check, launcher_folder, progress, error);
  } catch (...) {
    std::error_code ignored;
    fs::remove_all(launcher_folder / kStagingFolder, ignored);
    return Fail(error, "could not read " + FileNameUtf8(check.source_path));
  }
}

bool CopyFileWithProgress(const fs::path& from, const fs::path& to, TaskProgress* progress, std::string* error) {
  try {
    std::error_code ignored;
    fs::create_directories(to.parent_path(), ignored);
    std::ifstream in;
    std::ofstream out;
    if (!OpenForReading(in, from) || !OpenForWriting(out, to))
      return Fail(error, "could not copy " + FileNameUtf8(from));
    // Reading and writing fail separately: a chunk the lambda could not write is reported against
    // the destination, a failed read against the source. A partly written destination is left for
    // the caller to remove.
    const ChunkResult copied = ReadInChunks(
        in, from, progress, [&](const uint8_t* bytes, size_t size) { return WriteBytes(out, to, bytes, size); });
    switch (copied) {
      case ChunkResult::kDone:
        out.close();
        return out ? true : Fail(error, CouldNotWrite(to));
      case ChunkResult::kRefused:
        return Fail(error, CouldNotWrite(to));
      case ChunkResult::kCancelled:
        return Fail(error, "cancelled");
      default:
        return Fail(error, "could not read " + FileNameUtf8(from));
    }
  } catch (...) {
    return Fail(error, "could not copy " + FileNameUtf8(from));
  }
}

// The title id decides installed and the digest decides tested; a program file that cannot be read
// counts as not installed.
InstallState ReadInstallState(const fs::path& launcher_folder) {
  InstallState state;
  try {
    const fs::path folder = launcher_folder / kGameFilesFolder;
    std::vector<uint8_t> bytes;
    if (!formats::ReadFileRange(folder / "default.xex", bytes, nullptr, 0)) {
      state.message = "Not installed yet";
      return state;
    }
    const formats::XexHeaderInfo header = formats::ReadXexHeader(bytes.data(), bytes.size());
    if (!header.valid || header.title_id != GameTitleId()) {
      state.message = "The " + std::string(kGameFilesFolder) + " folder holds another game";
      return state;
    }
    state.installed = true;
    // Stays true for an untested version, which has no file list to compare with. For the tested
    // one the first missing row clears it; only presence is looked at, not content.
    state.complete = true;
    const ManifestEntry* program = FindManifestProgram();
    // A comparison of text, so the manifest's digest must be in lower-case hex as Sha256Hex writes
    // it.
    state.tested = program && Sha256Hex(bytes.data(), bytes.size()) == program->digest;
    if (state.tested) {
      for (const ManifestEntry& row : GetContentManifest()) {
        if (!IsRegularFile(folder / Utf8ToPath(row.path))) {
          state.complete = false;
          break;
        }
      }
    }
    state.message = !state.tested    ? "Installed (a version the port was not tested with)"
                    : state.complete ? "Installed"
                                     : "Installed, but files are missing: install again";
  } catch (...) {
    // Drops flags that were set before the exception.
    state = InstallState{};
    state.message = "Not installed yet";
  }
  return state;
}

}  // namespace zt::launcher
