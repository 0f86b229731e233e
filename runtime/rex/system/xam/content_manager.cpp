/*
 * Installs, lists, finds and deletes content packs as plain folders, with no index beside them:
 * what the disk holds is the whole state. Each path is built from title, type and file name by the
 * same few helpers, so a record that a listing returns leads back to its folder. Install and
 * delete do their slow work in sibling folders ending in .part and .old, and a single rename makes
 * a pack appear or disappear. One mutex keeps the disk work of these operations apart within the
 * process.
 */
#include "runtime/rex/system/xam/content_manager.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <system_error>

#include <fmt/format.h>

#include "formats/console_package.h"
#include "formats/utf8.h"
#include "runtime/rex/logging.h"

namespace rex::system::xam {
namespace {
namespace fs = std::filesystem;

constexpr const char* kSharedUser = "0000000000000000";

// The width is fixed at eight upper-case digits, so type 2 becomes "00000002". Installed packs are
// found again only while this form stays the same.
std::string Hex8(uint32_t value) { return fmt::format("{:08X}", value); }

// A file name the store can hold: one folder name of at most 42 bytes that
// stays inside its folder. The names are narrow in the file system's code
// page; the rules of package entry names apply to their UTF-8 form.
bool IsStorableName(std::string_view name) {
  // A 42-byte name passes and a 43-byte one is refused: the record's field would cut the longer
  // name, and the cut name would no longer match the folder.
  if (name.empty() || name.size() > kMaxContentFileName) return false;
  return zt::formats::IsValidEntryName(zt::formats::PathToUtf8(fs::path(std::string(name))));
}

// The file name of a host path as bytes, empty when it has no narrow form.
std::string NarrowFileName(const fs::path& path) {
  // The conversion can throw on Windows for characters outside the code page. The empty result
  // then fails IsStorableName, so such a file is refused or left out of a list.
  try {
    return path.filename().string();
  } catch (const std::exception&) {
    return {};
  }
}

// A name as the record's display name: UTF-16, its bytes widened when it
// has no other form.
std::u16string DisplayName(const std::string& name) {
  try {
    return fs::path(name).u16string();
  } catch (const std::exception&) {
    return std::u16string(name.begin(), name.end());
  }
}

bool WriteWholeFile(const fs::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Flushing before the test brings out errors of data still buffered, such as a full disk, which
  // the destructor would swallow.
  out.flush();
  return static_cast<bool>(out);
}

void RemoveIfEmpty(const fs::path& folder) {
  std::error_code ec;
  if (fs::is_empty(folder, ec) && !ec) fs::remove(folder, ec);
}

bool IsRealFolder(const fs::path& path) {
  std::error_code ec;
  // symlink_status does not follow links, so a link to a folder reads as a link and gives false,
  // as does a missing path.
  return fs::symlink_status(path, ec).type() == fs::file_type::directory;
}

// The folder of an installed pack: a real folder (no link) under exactly
// the record's name. A Windows folder would find it under any case of the
// name, where the store's names, as the console's, are matched exactly.
bool IsPackFolder(const fs::path& folder) {
  if (!IsRealFolder(folder)) return false;
#ifdef _WIN32
  std::error_code ec;
  // With PACK1 on disk and pack1 asked for, the check above succeeds on Windows, but the listing
  // yields only PACK1 and the answer is false.
  for (fs::directory_iterator it(folder.parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().filename().native() == folder.filename().native()) return true;
  }
  return false;
#else
  return true;
#endif
}

}  // namespace

XCONTENT_AGGREGATE_DATA MakeContentRecord(uint32_t device_id, uint32_t content_type, uint32_t title_id,
                                          std::string_view file_name) {
  XCONTENT_AGGREGATE_DATA data;
  std::memset(&data, 0, sizeof(data));
  data.device_id = device_id;
  data.content_type = content_type;
  data.title_id = title_id;
  // A name of exactly 42 bytes fills the field and leaves no terminating zero, so readers must
  // bound their search as ContentFileName does.
  std::memcpy(data.file_name, file_name.data(), std::min(file_name.size(), kMaxContentFileName));
  return data;
}

std::string ContentFileName(const XCONTENT_AGGREGATE_DATA& data) {
  const char* end = static_cast<const char*>(std::memchr(data.file_name, 0, kMaxContentFileName));
  return std::string(data.file_name, end != nullptr ? end : data.file_name + kMaxContentFileName);
}

std::u16string ContentDisplayName(const XCONTENT_AGGREGATE_DATA& data) {
  std::u16string name;
  for (const auto& unit : data.display_name) {
    if (unit == 0) break;
    name.push_back(char16_t(uint16_t(unit)));
  }
  return name;
}

ContentManager::ContentManager(fs::path user_data_root, TitleIdSource running_title)
    : root_(std::move(user_data_root)), running_title_(std::move(running_title)) {}

fs::path ContentManager::TitleFolder(uint32_t title_id) const { return root_ / kSharedUser / Hex8(title_id); }

fs::path ContentManager::TypeFolder(uint32_t title_id, uint32_t content_type) const {
  return TitleFolder(title_id) / Hex8(content_type);
}

fs::path ContentManager::ContentFolder(const XCONTENT_AGGREGATE_DATA& data) const {
  const std::string name = ContentFileName(data);
  // The empty path is the refusal that ContentExists and DeleteContent test for before they look
  // at the disk.
  if (!IsStorableName(name)) return {};
  return TypeFolder(data.title_id, data.content_type) / fs::path(name);
}

bool ContentManager::ContentExists(uint64_t /*xuid*/, const XCONTENT_AGGREGATE_DATA& data) const {
  if (data.device_id != kContentDeviceHardDrive) return false;
  const fs::path folder = ContentFolder(data);
  std::lock_guard lock(mutex_);
  return !folder.empty() && IsPackFolder(folder);
}

uint32_t ContentManager::InstallContent(const fs::path& package, std::string* error) {
  const std::string name = NarrowFileName(package);
  // A caller that takes the reason reports it itself, so that a failure is
  // logged once.
  auto fail = [&](uint32_t code, const std::string& why) {
    if (error != nullptr) {
      *error = why;
    } else {
      REX_CORE_WARN("[rex] content: could not install {}: {}", name, why);
    }
    return code;
  };
  // Read once and before the lock, so the callback never runs under mutex_ and one install uses
  // the same title for its staging and target folders.
  const uint32_t title_id = running_title_ ? running_title_() : 0;
  if (title_id == 0) return fail(kContentNoTitle, "no title is running");
  if (!IsStorableName(name)) return fail(kContentInvalidName, "its file name cannot name a pack (at most 42 bytes)");

  zt::formats::PackageReader reader;
  std::string why;
  if (!zt::formats::OpenConsolePackage(reader, package, &why)) {
    std::error_code ec;
    return fail(fs::exists(package, ec) ? kContentCorrupt : kContentNotFound, why);
  }
  if (reader.magic != "LIVE" && reader.magic != "PIRS") return fail(kContentCorrupt, "not a content package");
  // Every entry is followed to its end before anything is written, which
  // also holds the entries together to the package's size.
  if (!zt::formats::LoadPackageFileList(reader, &why) || !zt::formats::CheckPackageEntries(reader, &why)) {
    return fail(kContentCorrupt, why);
  }

  // Held until the rename is done: two installs of one name would otherwise share a staging
  // folder. The second one waits, then finds the target taken.
  std::lock_guard lock(mutex_);
  const fs::path type_folder = TypeFolder(title_id, reader.content_type);
  const fs::path target = type_folder / fs::path(name);
  std::error_code ec;
  // Any entry of that name counts as taken, even a plain file or a link that leads nowhere.
  if (fs::exists(fs::symlink_status(target, ec))) return fail(kContentAlreadyExists, "a pack of that name is installed");

  // Staging beside the type folder, so that a half-written pack is never
  // listed: <TITLE>/<TYPE>.part/<name>.
  const fs::path staging_parent = TitleFolder(title_id) / (Hex8(reader.content_type) + ".part");
  const fs::path staging = staging_parent / fs::path(name);
  // Files left by an interrupted install would otherwise end up in the new pack.
  fs::remove_all(staging, ec);
  auto abandon = [&](uint32_t code, const std::string& text) {
    std::error_code ignored;
    fs::remove_all(staging, ignored);
    RemoveIfEmpty(staging_parent);
    return fail(code, text);
  };
  // create_directories also returns false when the folder is already there, so only a missing real
  // folder counts as failure.
  if (!fs::create_directories(staging, ec) && !IsRealFolder(staging)) {
    return abandon(kContentWriteFault, "its folder could not be made");
  }

  std::vector<uint8_t> bytes;
  for (const zt::formats::PackageDirEntry& entry : reader.files) {
    const fs::path dest = zt::formats::PackageEntryPath(staging, entry.path);
    if (dest.empty()) return abandon(kContentCorrupt, entry.path + " would lie outside the pack's folder");
    if (entry.folder) {
      if (!fs::create_directories(dest, ec) && !IsRealFolder(dest)) {
        return abandon(kContentWriteFault, "could not make the folder " + entry.path);
      }
      continue;
    }
    if (!zt::formats::ReadPackageEntry(reader, entry, bytes, &why)) return abandon(kContentCorrupt, why);
    // A file's entry may come before its folder's, or have none. An error here needs no check,
    // since the write below then fails.
    fs::create_directories(dest.parent_path(), ec);
    if (!WriteWholeFile(dest, bytes)) return abandon(kContentWriteFault, "could not write " + entry.path);
  }

  fs::create_directories(type_folder, ec);
  // The pack becomes visible at this step, complete. The type folder must exist by now, and ec
  // holds only the rename's own result.
  fs::rename(staging, target, ec);
  if (ec) return abandon(kContentWriteFault, "its folder could not be moved into place");
  RemoveIfEmpty(staging_parent);
  return kContentOk;
}

std::vector<XCONTENT_AGGREGATE_DATA> ContentManager::ListContent(uint32_t device_id, uint64_t /*xuid*/,
                                                                 uint32_t content_type, uint32_t title_id) const {
  std::vector<XCONTENT_AGGREGATE_DATA> records;
  if (device_id != kContentDeviceAny && device_id != kContentDeviceHardDrive) return records;
  std::vector<std::string> names;
  {
    std::lock_guard lock(mutex_);
    std::error_code ec;
    // A missing type folder sets ec at once, so the loop is skipped and the list is empty.
    for (fs::directory_iterator it(TypeFolder(title_id, content_type), ec), end; !ec && it != end;
         it.increment(ec)) {
      const std::string name = NarrowFileName(it->path());
      if (IsStorableName(name) && IsRealFolder(it->path())) names.push_back(name);
    }
  }
  // Directory order is unspecified. The comparison goes by byte value, so "Z" (0x5A) comes before
  // "a" (0x61).
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    XCONTENT_AGGREGATE_DATA data = MakeContentRecord(kContentDeviceHardDrive, content_type, title_id, name);
    const std::u16string display = DisplayName(name);
    // Stopping at 127 of the 128 units keeps the last one zero, as MakeContentRecord left it.
    for (size_t i = 0; i < display.size() && i < 127; ++i) data.display_name[i] = uint16_t(display[i]);
    records.push_back(data);
  }
  return records;
}

uint32_t ContentManager::DeleteContent(uint64_t /*xuid*/, const XCONTENT_AGGREGATE_DATA& data) {
  if (data.device_id != kContentDeviceHardDrive) return kContentNotFound;
  const fs::path folder = ContentFolder(data);
  std::lock_guard lock(mutex_);
  if (folder.empty() || !IsPackFolder(folder)) return kContentNotFound;
  // Moved aside first, so that a removal failing part-way never leaves a
  // half-removed pack listed.
  const fs::path aside_parent = TitleFolder(data.title_id) / (Hex8(data.content_type) + ".old");
  const fs::path aside = aside_parent / folder.filename();
  std::error_code ec;
  // What an earlier removal of the same name left behind would make the rename fail.
  fs::remove_all(aside, ec);
  fs::create_directories(aside_parent, ec);
  fs::rename(folder, aside, ec);
  if (ec) {
    RemoveIfEmpty(aside_parent);
    REX_CORE_WARN("[rex] content: could not remove {}: {}", ContentFileName(data), ec.message());
    return kContentWriteFault;
  }
  // An error here does not change the result: the pack is already out of the listed folder, and
  // the next delete of that name clears the rest.
  fs::remove_all(aside, ec);
  RemoveIfEmpty(aside_parent);
  return kContentOk;
}

bool ContentManager::DeviceSpace(uint64_t* total, uint64_t* free) const {
  std::error_code ec;
  fs::path probe = root_;
  // The store's folder may not exist before the first install, so the nearest existing ancestor is
  // measured: for /data/a/b with only /data present, that is /data. A root path is its own parent,
  // which ends the climb.
  while (!probe.empty() && !fs::exists(probe, ec)) {
    if (probe.parent_path() == probe) break;
    probe = probe.parent_path();
  }
  // A relative root with no existing part climbs to the empty path, which stands for the current
  // folder.
  if (probe.empty()) probe = fs::current_path(ec);
  const fs::space_info info = fs::space(probe, ec);
  if (ec) return false;
  if (total != nullptr) *total = info.capacity;
  if (free != nullptr) *free = info.available;
  return true;
}

}  // namespace rex::system::xam
