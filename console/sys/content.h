#pragma once
// Content packages as the game sees them: enumeration of the installed
// packages (308-byte records), the device query, and opening a package
// under a root name of the virtual file system. The packages come from a
// ContentSource: the folders of the content store, or whatever the store
// itself provides later.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "runtime/rex/kernel/object.h"
#include "runtime/rex/memory/be.h"

namespace rex {
struct PPCContext;
class Memory;
}  // namespace rex

namespace zt::console {

// The console's record of one content package.
struct ContentData {
  rex::be<uint32_t> device_id;        // +0
  rex::be<uint32_t> content_type;     // +4
  rex::be<uint16_t> display_name[128];  // +8: UTF-16, zero-terminated
  char file_name[42];                 // +264: zero-terminated when shorter
  uint8_t padding[2];                 // +306
};
static_assert(sizeof(ContentData) == 308);
static_assert(offsetof(ContentData, display_name) == 8);
static_assert(offsetof(ContentData, file_name) == 264);

// What the device query writes.
struct DeviceData {
  rex::be<uint32_t> device_id;    // +0
  rex::be<uint32_t> device_type;  // +4
  rex::be<uint64_t> total_bytes;  // +8
  rex::be<uint64_t> free_bytes;   // +16
  rex::be<uint16_t> name[28];     // +24: UTF-16, zero-terminated
};
static_assert(sizeof(DeviceData) == 80);
static_assert(offsetof(DeviceData, name) == 24);

// The one storage device: the content store's hard drive.
inline constexpr uint32_t kContentDevice = 1;
inline constexpr uint32_t kContentDeviceType = 1;
inline constexpr uint32_t kContentTypeMarketplace = 2;
inline constexpr uint32_t kContentOpenExisting = 3;
inline constexpr size_t kMaxContentFileName = 42;

struct ContentPackage {
  uint32_t device_id = kContentDevice;
  uint32_t content_type = kContentTypeMarketplace;
  std::u16string display_name;  // up to 127 characters are shown
  std::string file_name;        // at most 42 characters
  std::filesystem::path folder;  // the package's files
};

class ContentSource {
 public:
  virtual ~ContentSource() = default;
  // The installed packages of `title_id` of one type, in a stable order.
  virtual std::vector<ContentPackage> List(uint32_t title_id, uint32_t content_type) const = 0;
  // The device's size; false when unknown.
  virtual bool DeviceSpace(uint64_t* total, uint64_t* free) const;
};

// The content store's folders: each package is a folder
// <root>/0000000000000000/<TITLE %08X>/<TYPE %08X>/<file name>/, listed in
// name order, its display name its file name.
class ContentFolderSource : public ContentSource {
 public:
  explicit ContentFolderSource(std::filesystem::path user_data_root);
  std::vector<ContentPackage> List(uint32_t title_id, uint32_t content_type) const override;
  bool DeviceSpace(uint64_t* total, uint64_t* free) const override;
  std::filesystem::path TypeFolder(uint32_t title_id, uint32_t content_type) const;

 private:
  std::filesystem::path root_;
};

// A kernel enumerator: fixed-size items handed out a call's worth at a
// time by XamEnumerate.
class Enumerator : public rex::kernel::KernelObject {
 public:
  Enumerator(uint32_t item_size, uint32_t items_per_call, std::vector<std::vector<uint8_t>> items);
  uint32_t item_size() const { return item_size_; }
  // Copies the next items into the buffer: 0 with the count, 18 when none
  // are left, 122 when the buffer holds not even one.
  uint32_t Next(const rex::Memory& memory, uint32_t buffer, uint32_t size, uint32_t* count);

 private:
  std::mutex mutex_;
  uint32_t item_size_;
  uint32_t per_call_;
  std::vector<std::vector<uint8_t>> items_;
  size_t next_ = 0;
};

// The packages under the running title of one type from the platform's
// content source.
std::vector<ContentPackage> ListContent(uint32_t content_type);

// The game's calls. Results are console codes (0 success); a call given an
// overlapped block completes it at once and answers 997.
uint32_t SysContentCreateEnumerator(rex::PPCContext& ctx, uint32_t user, uint32_t device_id, uint32_t content_type,
                                    uint32_t flags, uint32_t items_per_call, uint32_t size_out, uint32_t handle_out);
uint32_t XamEnumerate(rex::PPCContext& ctx, uint32_t handle, uint32_t flags, uint32_t buffer, uint32_t size,
                      uint32_t count_out, uint32_t overlapped);
// The platform's enumerate: XamEnumerate with flags 0.
uint32_t SysEnumerate(rex::PPCContext& ctx, uint32_t handle, uint32_t buffer, uint32_t size, uint32_t count_out,
                      uint32_t overlapped);
uint32_t SysContentGetDeviceData(rex::PPCContext& ctx, uint32_t device_id, uint32_t data_out);
// Opens the package of `content_data` (mode 3, open existing) under the
// root name at `root_name`; disposition and licence outputs are left alone.
uint32_t SysContentCreate(rex::PPCContext& ctx, uint32_t user, uint32_t root_name, uint32_t content_data,
                          uint32_t flags, uint32_t disposition_out, uint32_t license_out, uint32_t overlapped);
uint32_t SysContentClose(rex::PPCContext& ctx, uint32_t root_name, uint32_t overlapped);

}  // namespace zt::console
