#pragma once
// File operations of the launcher's tasks that can fail part-way: reading in
// chunks, writing, walking folders and renaming. Each passes through one
// seam where tests make a chosen step fail, because the tests run with
// rights that no permission setting can take away.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <system_error>

#include "launcher/task_progress.h"

namespace zt::launcher {

enum class FileStep {
  kOpenRead,   // opening a file for reading
  kRead,       // one chunk read from a file
  kOpenWrite,  // opening a file for writing
  kWrite,      // one write to a file
  kWalk,       // advancing a folder walk past the named entry
  kRename,     // renaming the named path
};

// Returns true for a step that shall fail. Set by tests only; empty for none.
using FileFaultHook = std::function<bool(FileStep step, const std::filesystem::path& path)>;
void SetFileFaultHook(FileFaultHook hook);
bool FileStepFails(FileStep step, const std::filesystem::path& path);

inline constexpr size_t kFileChunk = 1 << 20;  // 1 MiB

enum class ChunkResult { kDone, kOpenFailed, kReadFailed, kRefused, kCancelled };

// Opens a file for binary reading or for writing (truncated), through the
// seam. False when it cannot be opened.
bool OpenForReading(std::ifstream& in, const std::filesystem::path& path);
bool OpenForWriting(std::ofstream& out, const std::filesystem::path& path);

// Reads an open file through one 1 MiB buffer and hands each piece to
// `take` (a false from it ends the read with kRefused). After each piece,
// adds its size to the progress's done counter and ends with kCancelled when
// the cancel flag is set. A read that fails, rather than reaching the end,
// ends with kReadFailed. `path` names the file for the seam.
ChunkResult ReadInChunks(std::ifstream& in, const std::filesystem::path& path, TaskProgress* progress,
                         const std::function<bool(const uint8_t* bytes, size_t size)>& take);
// The same for a file it opens (kOpenFailed when it cannot).
ChunkResult ReadFileInChunks(const std::filesystem::path& path, TaskProgress* progress,
                             const std::function<bool(const uint8_t* bytes, size_t size)>& take);

// Writes bytes to an open file through the seam; false when the write fails.
bool WriteBytes(std::ofstream& out, const std::filesystem::path& path, const uint8_t* bytes, size_t size);

// std::filesystem::rename through the seam.
void RenamePath(const std::filesystem::path& from, const std::filesystem::path& to, std::error_code& error);

}  // namespace zt::launcher
