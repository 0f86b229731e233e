/*
 * Finds the program's and the user's folders on Windows and Linux, replaces files through a
 * temporary one, and tells links and mount points from ordinary folders. The two folder lookups
 * first consult overrides kept under one mutex, then ask the system afresh on each call. Elsewhere
 * failures come back as a false result, with an error code from the file replacement if the caller
 * wants it.
 */
#include "runtime/rex/filesystem.h"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>

#ifdef _WIN32
#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>
#else
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace rex::filesystem {
namespace fs = std::filesystem;
namespace {

// Guards both overrides; it is released before the system is asked.
std::mutex g_mutex;
std::optional<fs::path> g_exe_override;
std::optional<fs::path> g_user_override;

#ifndef _WIN32
// An empty HOME counts as unset. The user database is tried next, then the current folder.
fs::path HomeFolder() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return fs::current_path();
}

// XDG_DOCUMENTS_DIR from the environment or from user-dirs.dirs, with $HOME
// expanded; empty when neither names one.
fs::path XdgDocumentsFolder(const fs::path& home) {
  std::string value;
  if (const char* env = std::getenv("XDG_DOCUMENTS_DIR"); env && *env) {
    value = env;
  } else {
    fs::path config = home / ".config";
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg) config = xdg;
    std::ifstream in(config / "user-dirs.dirs");
    std::string line;
    const std::string key = "XDG_DOCUMENTS_DIR=";
    while (std::getline(in, line)) {
      // The key must start the line, which passes over commented entries; when several lines
      // match, the last one counts.
      if (line.compare(0, key.size(), key) != 0) continue;
      value = line.substr(key.size());
      if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    }
  }
  // With home /h/u, "$HOME/Docs" becomes "/h/u/Docs".
  if (value.compare(0, 5, "$HOME") == 0) value = home.string() + value.substr(5);
  return value;
}
#endif

}  // namespace

fs::path GetExecutableFolder() {
  {
    std::lock_guard lock(g_mutex);
    if (g_exe_override) return *g_exe_override;
  }
#ifdef _WIN32
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return fs::current_path();
    // A path that fits returns its length without the terminator, always below the buffer size. A
    // cut one returns the full size, so the buffer doubles and the call is repeated.
    if (n < buffer.size()) {
      buffer.resize(n);
      break;
    }
    buffer.resize(buffer.size() * 2);
  }
  return fs::path(buffer).parent_path();
#else
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return fs::current_path();
  return exe.parent_path();
#endif
}

fs::path GetUserFolder() {
  {
    std::lock_guard lock(g_mutex);
    if (g_user_override) return *g_user_override;
  }
#ifdef _WIN32
  PWSTR path = nullptr;
  fs::path result;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Documents, 0, nullptr, &path))) result = path;
  // The buffer must be released whether or not the call succeeded; a null pointer is accepted.
  // After a failure the result is an empty path.
  CoTaskMemFree(path);
  return result;
#else
  fs::path home = HomeFolder();
  fs::path docs = XdgDocumentsFolder(home);
  std::error_code ec;
  // A configured documents folder that does not exist is passed over in favour of the home folder.
  if (!docs.empty() && fs::is_directory(docs, ec)) return docs;
  return home;
#endif
}

// Writes to a sibling such as a.cfg.tmp and then renames it over a.cfg, so a failed write leaves
// the old contents in place. The sibling shares the target's folder because a rename cannot cross
// file systems.
bool ReplaceFileContents(const fs::path& path, std::string_view bytes, std::error_code* cause) {
  fs::path tmp = path;
  tmp += ".tmp";
  bool ok = false;
  std::error_code failure;
  // The stream says only that it failed; the C library's error says why.
  auto stream_failure = [] {
    const int code = errno;
    return code != 0 ? std::error_code(code, std::generic_category()) : std::make_error_code(std::errc::io_error);
  };
  {
    // Cleared so that an error left by an earlier call is not reported as this one's cause.
    errno = 0;
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (out) {
      out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
      // Flushing brings buffered write errors out here, while errno still describes them; closing
      // can fail as well and is checked separately, keeping the first cause.
      out.flush();
      if (out.fail()) failure = stream_failure();
      out.close();
      ok = !out.fail();
      if (!ok && !failure) failure = stream_failure();
    } else {
      failure = stream_failure();
    }
  }
  std::error_code ec;
  if (ok) {
    fs::rename(tmp, path, ec);
    ok = !ec;
    // Saved now because the removal below overwrites ec.
    if (!ok) failure = ec;
  }
  // After a failure nothing of the attempt stays; after a move this finds nothing.
  fs::remove(tmp, ec);
  if (!ok && cause) *cause = failure;
  return ok;
}

bool IsLinkOrMountPoint(const fs::path& path) {
#ifdef _WIN32
  // A link and a junction are both reparse points; other reparse tags (a
  // cloud-synced folder's among them) are ordinary folders here.
  WIN32_FIND_DATAW found;
  // The search returns the entry itself instead of what a link points to, and its dwReserved0
  // holds the reparse tag, which is meaningful only when the reparse attribute is set.
  const HANDLE search = FindFirstFileW(path.wstring().c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return false;
  FindClose(search);
  if ((found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return false;
  return found.dwReserved0 == IO_REPARSE_TAG_MOUNT_POINT || found.dwReserved0 == IO_REPARSE_TAG_SYMLINK;
#else
  struct statx entry {};
  // Does not follow a final link, so the link itself is described. A path that cannot be read
  // answers false.
  if (statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_TYPE | STATX_INO, &entry) != 0) return false;
  if (S_ISLNK(entry.stx_mode)) return true;
  // The mask says whether the kernel reports this attribute at all; a clear bit means "no" only
  // when the mask has it.
  if ((entry.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0) {
    return (entry.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
  }
  // Without the kernel's answer: another device than its parent's, or the
  // parent itself (the root).
  struct stat self {}, parent {};
  if (lstat(path.c_str(), &self) != 0 || stat((path / "..").c_str(), &parent) != 0) return false;
  // The parent of "/" is "/" itself, so equal inodes on one device mark the root.
  return self.st_dev != parent.st_dev || self.st_ino == parent.st_ino;
#endif
}

// Passing nullopt removes the override, and the next lookup asks the system again.
void SetExecutableFolderOverride(std::optional<fs::path> folder) {
  std::lock_guard lock(g_mutex);
  g_exe_override = std::move(folder);
}

void SetUserFolderOverride(std::optional<fs::path> folder) {
  std::lock_guard lock(g_mutex);
  g_user_override = std::move(folder);
}

}  // namespace rex::filesystem
