/*
 * Gives the game file access through kernel handles backed by C streams. SysCreateFile resolves
 * the console path, opens the host file and registers a GuestFile; the other calls look that
 * object up by handle and work on its stream under its mutex. Reads and writes share one template
 * that checks for a stop, translates the console buffer, runs the transfer and reports the count.
 * Failures are mostly noted in a per-thread error value that SysGetLastErrorThunk returns.
 */
#include "console/sys/files.h"

#include "console/sys/status.h"

#include <string>
#include <system_error>

#include "console/platform.h"
#include "console/sys/status.h"
#include "console/sys/system.h"
#include "console/sys/vfs.h"
#include "runtime/rex/guest_error.h"
#include "runtime/rex/logging.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/call.h"
#include "runtime/rex/ppc/context.h"
#include "runtime/rex/system/kernel_state.h"

namespace zt::console {
namespace {

std::FILE* OpenHost(const std::filesystem::path& path, const char* mode) {
#ifdef _WIN32
  // Windows paths are wide strings, so the mode must be widened to match for _wfopen.
  std::wstring wide_mode(mode, mode + std::char_traits<char>::length(mode));
  return _wfopen(path.c_str(), wide_mode.c_str());
#else
  return std::fopen(path.c_str(), mode);
#endif
}

// Opens as the disposition asks; null when it cannot.
std::FILE* OpenFor(const std::filesystem::path& path, bool write, uint32_t disposition) {
  // A status query that fails does not throw and counts as a file that does not exist.
  std::error_code ec;
  auto status = std::filesystem::status(path, ec);
  bool exists = std::filesystem::exists(status);
  // A directory or other special file is refused whatever the disposition.
  if (exists && !std::filesystem::is_regular_file(status)) return nullptr;
  const char* keep = write ? "r+b" : "rb";  // open, keeping the contents
  // Null without write access, so a disposition that would create or truncate then fails:
  // kOpenAlways for reading opens an existing file but does not create a missing one.
  const char* fresh = write ? "w+b" : nullptr;  // create or truncate
  switch (disposition) {
    case kOpenExisting:
      return exists ? OpenHost(path, keep) : nullptr;
    case kCreateNew:
      return !exists && fresh ? OpenHost(path, fresh) : nullptr;
    case kCreateAlways:
      return fresh ? OpenHost(path, fresh) : nullptr;
    case kOpenAlways:
      return exists ? OpenHost(path, keep) : fresh ? OpenHost(path, fresh) : nullptr;
    case kTruncateExisting:
      return exists && fresh ? OpenHost(path, fresh) : nullptr;
    default:
      return nullptr;
  }
}

// The 64-bit calls keep offsets beyond 2 GB intact where long has 32 bits, as on Windows.
int SeekHost(std::FILE* file, int64_t offset, int origin) {
#ifdef _WIN32
  return _fseeki64(file, offset, origin);
#else
  return fseeko(file, offset, origin);
#endif
}

int64_t TellHost(std::FILE* file) {
#ifdef _WIN32
  return _ftelli64(file);
#else
  return ftello(file);
#endif
}

// One value per thread, so a failure on one thread does not overwrite another's. Success does not
// clear it; it is meaningful only after a call has failed.
thread_local uint32_t t_last_error = 0;

std::shared_ptr<GuestFile> FileOf(uint32_t handle) {
  auto file = Kernel().objects().GetAs<GuestFile>(handle);
  if (!file) t_last_error = kErrorInvalidHandle;
  return file;
}

// A read or write between a file and console memory; 1 or 0 as the
// console's BOOL.
template <typename Transfer>
uint32_t TransferFile(rex::PPCContext& ctx, uint32_t handle, uint32_t buffer, uint32_t size, uint32_t count_out,
                      uint32_t overlapped, const char* what, Transfer transfer) {
  // A thread that loads file by file sees a close at its next read.
  rex::CheckStop(ctx);
  auto file = FileOf(handle);
  if (!file) return 0;
  int64_t done;
  try {
    // A size of 0 skips both translation and transfer, so it succeeds with a count of 0 whatever
    // the buffer address. Otherwise the whole range is translated before the file is touched.
    uint8_t* host = size == 0 ? nullptr : ctx.memory->Translate(buffer, size);
    done = size == 0 ? 0 : transfer(*file, host, size);
  } catch (const rex::GuestAccessError& e) {
    rex::ReportGuestError(what, e);
    t_last_error = kErrorInvalidParameter;
    return 0;
  }
  if (done < 0) {
    t_last_error = kErrorReadFault;
    return 0;
  }
  if (count_out != 0) ctx.memory->Write<uint32_t>(count_out, static_cast<uint32_t>(done));
  // The transfer has already finished, so the block completes with status 0 and the byte count,
  // and the call still answers 1 rather than pending.
  if (overlapped != 0) Kernel().CompleteOverlappedImmediateEx(overlapped, 0, 0, static_cast<uint32_t>(done));
  return 1;
}

}  // namespace

// Takes ownership of the stream, which the destructor closes; it must not be null, and
// SysCreateFile checks that first.
GuestFile::GuestFile(std::FILE* file, bool readable, bool writable, std::filesystem::path path)
    : KernelObject(rex::kernel::ObjectType::kFile),
      file_(file),
      readable_(readable),
      writable_(writable),
      path_(std::move(path)) {}

GuestFile::~GuestFile() { std::fclose(file_); }

int64_t GuestFile::Read(void* out, uint32_t size) {
  std::lock_guard lock(mutex_);
  if (!readable_) return -1;
  std::fseek(file_, 0, SEEK_CUR);  // a write may come before: switch the stream's direction
  size_t n = std::fread(out, 1, size, file_);
  // A short read without an error is the end of the file: asking for 100 bytes with 30 left
  // returns 30, then 0. The flag is cleared so that it does not fail a later short read.
  if (n < size && std::ferror(file_)) {
    std::clearerr(file_);
    return -1;
  }
  return static_cast<int64_t>(n);
}

int64_t GuestFile::Write(const void* data, uint32_t size) {
  std::lock_guard lock(mutex_);
  if (!writable_) return -1;
  std::fseek(file_, 0, SEEK_CUR);  // a read may come before: switch the stream's direction
  size_t n = std::fwrite(data, 1, size, file_);
  // Flushing after each write hands the data to the host at once and lets a failure show up in
  // this call.
  if (n < size || std::fflush(file_) != 0) return -1;
  return static_cast<int64_t>(n);
}

int64_t GuestFile::Size() {
  std::lock_guard lock(mutex_);
  std::error_code ec;
  // The size is asked by path, not from the stream, so buffered bytes must be flushed first to be
  // counted.
  std::fflush(file_);
  auto size = std::filesystem::file_size(path_, ec);
  return ec ? -1 : static_cast<int64_t>(size);
}

int64_t GuestFile::Seek(int64_t distance, uint32_t method) {
  static constexpr int kOrigin[] = {SEEK_SET, SEEK_CUR, SEEK_END};
  std::lock_guard lock(mutex_);
  // Must come before kOrigin is indexed, which has entries for 0 to 2 only.
  if (method > 2) return -1;
  if (SeekHost(file_, distance, kOrigin[method]) != 0) return -1;
  return TellHost(file_);
}

uint32_t SysCreateFile(rex::PPCContext& ctx, uint32_t path, uint32_t access, uint32_t /*share*/,
                       uint32_t /*security*/, uint32_t disposition, uint32_t /*attributes*/,
                       uint32_t /*template_file*/) {
  rex::CheckStop(ctx);
  std::string console_path = ctx.memory->ReadCString(path, 1024);
  std::string error;
  std::optional<std::filesystem::path> host = platform().vfs().Resolve(console_path, &error);
  if (!host) {
    REX_CORE_WARN("[console] file \"{}\" refused: {}", console_path, error);
    t_last_error = kErrorFileNotFound;
    return kInvalidFileHandle;
  }
  // The bits are independent: 0xC0000000 asks for both. OpenFor sees only the write bit, so a
  // write-only file still gets a stream that could read; GuestFile::Read refuses by its own flag.
  bool read = (access & kGenericRead) != 0;
  bool write = (access & kGenericWrite) != 0;
  std::FILE* file = OpenFor(*host, write, disposition);
  if (file == nullptr) {
    REX_CORE_DEBUG("[console] file \"{}\" cannot be opened", console_path);
    t_last_error = kErrorFileNotFound;
    return kInvalidFileHandle;
  }
  return Kernel().objects().Add(std::make_shared<GuestFile>(file, read, write, *host));
}

uint32_t SysReadFile(rex::PPCContext& ctx, uint32_t file, uint32_t buffer, uint32_t size, uint32_t count_out,
                     uint32_t overlapped) {
  return TransferFile(ctx, file, buffer, size, count_out, overlapped, "SysReadFile",
                      [](GuestFile& f, uint8_t* host, uint32_t n) { return f.Read(host, n); });
}

uint32_t SysWriteFile(rex::PPCContext& ctx, uint32_t file, uint32_t buffer, uint32_t size, uint32_t count_out,
                      uint32_t overlapped) {
  return TransferFile(ctx, file, buffer, size, count_out, overlapped, "SysWriteFile",
                      [](GuestFile& f, uint8_t* host, uint32_t n) { return f.Write(host, n); });
}

uint32_t SysGetFileSize(rex::PPCContext& ctx, uint32_t file, uint32_t high_out) {
  auto f = FileOf(file);
  int64_t size = f ? f->Size() : -1;
  if (size < 0) return 0xFFFFFFFFu;
  // A size of 0x123456789 gives 1 here and 0x23456789 as the result.
  if (high_out != 0) ctx.memory->Write<uint32_t>(high_out, static_cast<uint32_t>(uint64_t(size) >> 32));
  return static_cast<uint32_t>(size);
}

uint32_t SysSetFilePointer(rex::PPCContext& ctx, uint32_t file, int32_t distance, uint32_t high_in_out,
                           uint32_t method) {
  auto f = FileOf(file);
  if (!f) return 0xFFFFFFFFu;
  // Without a high word the distance is sign-extended, so -16 moves back 16 bytes.
  int64_t move = distance;
  if (high_in_out != 0) {
    // The low word is made unsigned first, or a negative one would spread ones over the high word.
    // High 1 with low 0x80000000 gives 0x180000000; high 0xFFFFFFFF with low 0xFFFFFFF0 gives -16.
    move = static_cast<int64_t>((uint64_t(ctx.memory->Read<uint32_t>(high_in_out)) << 32) | uint32_t(distance));
  }
  int64_t position = f->Seek(move, method);
  if (position < 0) {
    t_last_error = kErrorInvalidParameter;
    return 0xFFFFFFFFu;
  }
  if (high_in_out != 0) ctx.memory->Write<uint32_t>(high_in_out, static_cast<uint32_t>(uint64_t(position) >> 32));
  return static_cast<uint32_t>(position);
}

uint32_t SysGetLastErrorThunk(rex::PPCContext& /*ctx*/) { return t_last_error; }

}  // namespace zt::console
