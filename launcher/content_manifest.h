#pragma once
// The built-in list of the game release's files (path, size, SHA-256), and
// hashing of files on disk against it. The rows come from
// release/content_manifest.txt, turned into a table at build time.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "launcher/task_progress.h"

namespace zt::launcher {

struct ManifestEntry {
  const char* path;    // relative to the game folder, "/"-separated, the game's own case
  uint64_t size;       // bytes
  const char* digest;  // SHA-256, 64 lower-case hex digits
};

// The manifest, built once on first use (thread-safe); every call returns
// the same vector.
const std::vector<ManifestEntry>& GetContentManifest();

// The first row whose path, lower-cased, is "default.xex"; null when none.
const ManifestEntry* FindManifestProgram();

// Tests put a manifest of their own in place of the built-in one (its
// strings must outlive its use); nullopt restores the built-in one.
void SetContentManifestOverride(std::optional<std::vector<ManifestEntry>> rows);

enum class FileHashResult { kDone, kOpenFailed, kReadFailed, kCancelled };

// Hashes a file in 1 MiB pieces, adding each piece to the progress's done
// counter; gives up (no digest) when the cancel flag is seen after a piece.
FileHashResult HashFileSha256(const std::filesystem::path& path, TaskProgress* progress, std::string& digest);

}  // namespace zt::launcher
