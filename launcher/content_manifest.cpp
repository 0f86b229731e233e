/*
 * Holds the expected file rows and hashes files for comparison with them. Readers go through
 * GetContentManifest, which prefers a set override; HashFileSha256 feeds the chunked reader into a
 * running SHA-256 and turns the reader's outcome into a hash result.
 */
#include "launcher/content_manifest.h"

#include <cstddef>
#include <string_view>

#include "formats/utf8.h"
#include "launcher/file_ops.h"
#include "launcher/sha256.h"

namespace zt::launcher {

// The generated table (content_manifest_table.cpp in the build folder).
extern const ManifestEntry* const kBuiltInManifest;
extern const size_t kBuiltInManifestRows;

namespace {

std::optional<std::vector<ManifestEntry>>& Override() {
  static std::optional<std::vector<ManifestEntry>> rows;
  return rows;
}

}  // namespace

const std::vector<ManifestEntry>& GetContentManifest() {
  if (Override()) return *Override();
  static const std::vector<ManifestEntry> rows(kBuiltInManifest, kBuiltInManifest + kBuiltInManifestRows);
  return rows;
}

const ManifestEntry* FindManifestProgram() {
  for (const ManifestEntry& row : GetContentManifest())
    if (formats::EqualsAsciiNoCase(row.path, "default.xex")) return &row;
  return nullptr;
}

// Replacing an override ends the life of its rows, so references and row pointers taken from it
// must not be used afterwards.
void SetContentManifestOverride(std::optional<std::vector<ManifestEntry>> rows) { Override() = std::move(rows); }

FileHashResult HashFileSha256(const std::filesystem::path& path, TaskProgress* progress, std::string& digest) {
  Sha256State state;
  Sha256Init(state);
  const ChunkResult read = ReadFileInChunks(path, progress, [&](const uint8_t* bytes, size_t size) {
    Sha256Update(state, bytes, size);
    return true;
  });
  switch (read) {
    case ChunkResult::kDone:
      // The digest is written only here, so any other outcome leaves the caller's string as it
      // was.
      digest = Sha256FinalHex(state);
      return FileHashResult::kDone;
    case ChunkResult::kOpenFailed:
      return FileHashResult::kOpenFailed;
    case ChunkResult::kCancelled:
      return FileHashResult::kCancelled;
    // The callback above never refuses a piece, so of the remaining results only kReadFailed
    // arrives here.
    default:
      return FileHashResult::kReadFailed;
  }
}

}  // namespace zt::launcher
