#pragma once
// Files by console path: SysCreateFile resolves the path through the
// virtual file system and answers a kernel handle, or -1 exactly when the
// file cannot be opened; reads and writes go through that handle.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <mutex>

#include "runtime/rex/kernel/object.h"

namespace rex {
struct PPCContext;
}

namespace zt::console {

inline constexpr uint32_t kGenericRead = 0x80000000;
inline constexpr uint32_t kGenericWrite = 0x40000000;
inline constexpr uint32_t kCreateNew = 1;
inline constexpr uint32_t kCreateAlways = 2;
inline constexpr uint32_t kOpenExisting = 3;
inline constexpr uint32_t kOpenAlways = 4;
inline constexpr uint32_t kTruncateExisting = 5;
inline constexpr uint32_t kInvalidFileHandle = 0xFFFFFFFF;

class GuestFile : public rex::kernel::KernelObject {
 public:
  GuestFile(std::FILE* file, bool readable, bool writable, std::filesystem::path path);
  ~GuestFile() override;

  // Bytes read into `out` (fewer at the end of the file); -1 on failure.
  int64_t Read(void* out, uint32_t size);
  int64_t Write(const void* data, uint32_t size);
  int64_t Size();
  // Moves the position (method 0 from the start, 1 from the current
  // position, 2 from the end); the new position or -1.
  int64_t Seek(int64_t distance, uint32_t method);
  const std::filesystem::path& path() const { return path_; }

 private:
  std::mutex mutex_;
  std::FILE* file_;
  bool readable_;
  bool writable_;
  std::filesystem::path path_;
};

// Access kGenericRead and/or kGenericWrite; disposition kCreateNew ..
// kTruncateExisting. Share mode, attributes and template are not used.
uint32_t SysCreateFile(rex::PPCContext& ctx, uint32_t path, uint32_t access, uint32_t share, uint32_t security,
                       uint32_t disposition, uint32_t attributes, uint32_t template_file);
// 1 on success with the count written to `count_out` (short at the end of
// the file), 0 on failure. A given overlapped block is completed at once.
uint32_t SysReadFile(rex::PPCContext& ctx, uint32_t file, uint32_t buffer, uint32_t size, uint32_t count_out,
                     uint32_t overlapped);
uint32_t SysWriteFile(rex::PPCContext& ctx, uint32_t file, uint32_t buffer, uint32_t size, uint32_t count_out,
                      uint32_t overlapped);
// The size's low word (the high word to `high_out`); 0xFFFFFFFF on failure.
uint32_t SysGetFileSize(rex::PPCContext& ctx, uint32_t file, uint32_t high_out);
// The new position's low word; 0xFFFFFFFF on failure. `high_in_out` holds
// the distance's high word and receives the position's.
uint32_t SysSetFilePointer(rex::PPCContext& ctx, uint32_t file, int32_t distance, uint32_t high_in_out,
                           uint32_t method);

// The calling thread's last error of the file calls above (0 until one
// fails): 2 a file that does not exist or is refused, 6 a handle that names
// no file, 30 a read or write that failed, 87 a position that cannot be
// taken.
uint32_t SysGetLastErrorThunk(rex::PPCContext& ctx);

}  // namespace zt::console
