#pragma once
// The content store: installed content packages, each unpacked into a
// folder of its own,
//   <user data root>/0000000000000000/<TITLE %08X>/<TYPE %08X>/<file name>/
// All content is shared by every user (xuid 0). The game's content
// enumeration and mounting (console/) list and open the same folders
// through this store.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/rex/memory/be.h"

namespace rex::system::xam {

// The runtime's record of one installed package.
struct XCONTENT_AGGREGATE_DATA {
  be<uint32_t> device_id;          // +0
  be<uint32_t> content_type;       // +4
  be<uint16_t> display_name[128];  // +8: UTF-16, zero-terminated when shorter
  char file_name[42];              // +264: zero-padded when shorter
  uint8_t padding[2];              // +306
  uint8_t reserved[12];            // +308
  be<uint32_t> title_id;           // +320
  uint8_t reserved_end[4];         // +324
};
static_assert(sizeof(XCONTENT_AGGREGATE_DATA) == 328);
static_assert(offsetof(XCONTENT_AGGREGATE_DATA, content_type) == 4);
static_assert(offsetof(XCONTENT_AGGREGATE_DATA, display_name) == 8);
static_assert(offsetof(XCONTENT_AGGREGATE_DATA, file_name) == 264);
static_assert(offsetof(XCONTENT_AGGREGATE_DATA, title_id) == 320);

inline constexpr uint32_t kContentDeviceAny = 0;
inline constexpr uint32_t kContentDeviceHardDrive = 1;  // the store's one device
inline constexpr uint32_t kContentTypeMarketplace = 2;
inline constexpr size_t kMaxContentFileName = 42;

// Results of the store's operations (console error codes).
inline constexpr uint32_t kContentOk = 0;
inline constexpr uint32_t kContentNotFound = 2;         // no such package or pack
inline constexpr uint32_t kContentWriteFault = 29;      // the pack's files could not be written or moved
inline constexpr uint32_t kContentInvalidName = 123;    // a file name the store cannot hold
inline constexpr uint32_t kContentAlreadyExists = 183;  // a pack of that name is installed
inline constexpr uint32_t kContentCorrupt = 1392;       // not a readable content package
inline constexpr uint32_t kContentNoTitle = 1627;       // no title is running

// A record with the given fields, the display name and the rest zero, the
// file name cut to 42 bytes.
XCONTENT_AGGREGATE_DATA MakeContentRecord(uint32_t device_id, uint32_t content_type, uint32_t title_id,
                                          std::string_view file_name);
// The record's file name: its bytes up to the first zero, at most 42.
std::string ContentFileName(const XCONTENT_AGGREGATE_DATA& data);
// The record's display name, up to the first zero unit.
std::u16string ContentDisplayName(const XCONTENT_AGGREGATE_DATA& data);

class ContentManager {
 public:
  using TitleIdSource = std::function<uint32_t()>;

  // `running_title` gives the running title's id (0 when none): packages
  // are installed for it, whatever title their header names.
  ContentManager(std::filesystem::path user_data_root, TitleIdSource running_title);
  ContentManager(const ContentManager&) = delete;
  ContentManager& operator=(const ContentManager&) = delete;

  const std::filesystem::path& root() const { return root_; }
  // The folder of all installed packs of one title and type.
  std::filesystem::path TypeFolder(uint32_t title_id, uint32_t content_type) const;
  // The installed folder of the record's pack (whether or not it exists);
  // empty when the record's file name cannot name a folder.
  std::filesystem::path ContentFolder(const XCONTENT_AGGREGATE_DATA& data) const;

  // True when a pack of the record's device, type, title and file name is
  // installed.
  bool ContentExists(uint64_t xuid, const XCONTENT_AGGREGATE_DATA& data) const;

  // Unpacks a content package ("LIVE" or "PIRS") under its own file name
  // and content type for the running title. The files are written into a
  // staging folder and moved into place whole, so a failed install leaves
  // nothing behind; no entry is ever written outside the pack's folder. A
  // pack of the same name that is installed already is left alone
  // (kContentAlreadyExists). 0 on success, else an error code, with the
  // reason in `error` when given, else in the log.
  uint32_t InstallContent(const std::filesystem::path& package, std::string* error = nullptr);

  // The installed packs of a title and type on the device (1, or 0 for
  // any), in ascending byte order of their file names; each one's display
  // name is its file name.
  std::vector<XCONTENT_AGGREGATE_DATA> ListContent(uint32_t device_id, uint64_t xuid, uint32_t content_type,
                                                   uint32_t title_id) const;

  // Uninstalls one pack: its folder is moved aside whole, then removed.
  // 0 on success, kContentNotFound when it is not installed, else an error.
  uint32_t DeleteContent(uint64_t xuid, const XCONTENT_AGGREGATE_DATA& data);

  // The size and free space of the disk that holds the store.
  bool DeviceSpace(uint64_t* total, uint64_t* free) const;

 private:
  std::filesystem::path TitleFolder(uint32_t title_id) const;

  std::filesystem::path root_;
  TitleIdSource running_title_;
  mutable std::mutex mutex_;
};

}  // namespace rex::system::xam
