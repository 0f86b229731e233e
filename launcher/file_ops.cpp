/*
 * Runs the launcher's file steps and asks FileStepFails before or after each whether a test wants
 * it to fail. A step made to fail takes the same way out as a real failure, so callers need no
 * special case. ReadFileInChunks opens a file and leaves the loop to ReadInChunks, which also
 * reports progress and notices a cancel.
 */
#include "launcher/file_ops.h"

#include <fstream>
#include <memory>

namespace zt::launcher {
namespace {

FileFaultHook& Hook() {
  static FileFaultHook hook;
  return hook;
}

}  // namespace

// No lock guards the hook, so it must be set while no other thread is in a file step.
void SetFileFaultHook(FileFaultHook hook) { Hook() = std::move(hook); }

bool FileStepFails(FileStep step, const std::filesystem::path& path) {
  const FileFaultHook& hook = Hook();
  return hook && hook(step, path);
}

bool OpenForReading(std::ifstream& in, const std::filesystem::path& path) {
  // A step made to fail leaves the stream unopened, and is_open then reports it.
  if (!FileStepFails(FileStep::kOpenRead, path)) in.open(path, std::ios::binary);
  return in.is_open();
}

bool OpenForWriting(std::ofstream& out, const std::filesystem::path& path) {
  if (!FileStepFails(FileStep::kOpenWrite, path)) out.open(path, std::ios::binary | std::ios::trunc);
  return out.is_open();
}

bool WriteBytes(std::ofstream& out, const std::filesystem::path& path, const uint8_t* bytes, size_t size) {
  if (FileStepFails(FileStep::kWrite, path)) return false;
  out.write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(size));
  // Bytes may still wait in the stream's buffer, so true does not yet prove that they reached the
  // disk.
  return bool(out);
}

ChunkResult ReadFileInChunks(const std::filesystem::path& path, TaskProgress* progress,
                             const std::function<bool(const uint8_t* bytes, size_t size)>& take) {
  std::ifstream in;
  if (!OpenForReading(in, path)) return ChunkResult::kOpenFailed;
  return ReadInChunks(in, path, progress, take);
}

ChunkResult ReadInChunks(std::ifstream& in, const std::filesystem::path& path, TaskProgress* progress,
                         const std::function<bool(const uint8_t* bytes, size_t size)>& take) {
  const auto buffer = std::make_unique<char[]>(kFileChunk);
  // A file of 1.5 MiB gives a full piece and a half one, whose short read ends the loop; one of
  // exactly 1 MiB needs a second read that gets 0 bytes.
  while (in) {
    in.read(buffer.get(), kFileChunk);
    const auto got = static_cast<size_t>(in.gcount());
    // The end of the file leaves eof and fail set; anything else that stops
    // the stream is a read error.
    if (in.bad() || (in.fail() && !in.eof()) || FileStepFails(FileStep::kRead, path)) return ChunkResult::kReadFailed;
    if (got == 0) break;
    if (!take(reinterpret_cast<const uint8_t*>(buffer.get()), got)) return ChunkResult::kRefused;
    AddProgress(progress, got);
    // A cancel seen after the last piece still gives kCancelled, though every byte was taken.
    if (IsCancelled(progress)) return ChunkResult::kCancelled;
  }
  return ChunkResult::kDone;
}

void RenamePath(const std::filesystem::path& from, const std::filesystem::path& to, std::error_code& error) {
  if (FileStepFails(FileStep::kRename, from)) {
    error = std::make_error_code(std::errc::permission_denied);
    return;
  }
  std::filesystem::rename(from, to, error);
}

}  // namespace zt::launcher
