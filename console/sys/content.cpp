/*
 * Lists the content packages of the running title, hands them to the game as fixed-size records,
 * and opens or closes a package's folder under a root name. A ContentSource supplies the packages;
 * SysContentCreateEnumerator turns them into records that an Enumerator keeps behind a kernel
 * handle, and XamEnumerate copies them out batch by batch. SysContentCreate does not use the
 * enumerator: it lists the packages afresh, finds one by file name and mounts its folder in the
 * virtual file system, and SysContentClose unmounts it.
 */
#include "console/sys/content.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <system_error>

#include <fmt/format.h>

#include "console/platform.h"
#include "console/sys/completions.h"
#include "console/sys/status.h"
#include "console/sys/system.h"
#include "console/sys/vfs.h"
#include "runtime/rex/logging.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/context.h"
#include "runtime/rex/system/kernel_state.h"

namespace zt::console {
namespace {

constexpr std::string_view kGameRoot = "game";

// Widens byte by byte without decoding, so ASCII text keeps its characters.
std::u16string Widen(std::string_view text) { return std::u16string(text.begin(), text.end()); }

template <size_t N>
void PutText16(rex::be<uint16_t> (&out)[N], std::u16string_view text) {
  // One unit is held back for the terminator: a name of 200 characters is cut to 127 in an array
  // of 128. The loop covers the whole array, so the tail is zeroed as well.
  size_t n = std::min(text.size(), N - 1);
  for (size_t i = 0; i < N; ++i) out[i] = i < n ? uint16_t(text[i]) : uint16_t(0);
}

std::vector<uint8_t> RecordOf(const ContentPackage& package) {
  ContentData data{};
  data.device_id = package.device_id;
  data.content_type = package.content_type;
  PutText16(data.display_name, package.display_name);
  // A name of 42 bytes fills the field and leaves no terminator; shorter ones end in the zeros of
  // data{}. Readers must bound the length, as SysContentCreate does.
  std::memcpy(data.file_name, package.file_name.data(), std::min(package.file_name.size(), kMaxContentFileName));
  std::vector<uint8_t> bytes(sizeof(data));
  std::memcpy(bytes.data(), &data, sizeof(data));
  return bytes;
}

// A root name argument: the text when it is a root that content may take.
std::optional<std::string> ContentRoot(const rex::Memory& memory, uint32_t address) {
  if (address == 0) return std::nullopt;
  // The bound is one above kMaxRootName, so an overlong name is not cut down to one of permitted
  // length.
  std::string root = memory.ReadCString(address, Vfs::kMaxRootName + 1);
  if (!Vfs::IsValidRootName(root)) return std::nullopt;
  // The comparison ignores case, so "GAME" is refused too, while the caller's spelling is what
  // gets returned.
  std::string lower = root;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  if (lower == kGameRoot) return std::nullopt;
  return root;
}

}  // namespace

// Leaves both outputs untouched, so the zeros that SysContentGetDeviceData starts with stand.
bool ContentSource::DeviceSpace(uint64_t* /*total*/, uint64_t* /*free*/) const { return false; }

ContentFolderSource::ContentFolderSource(std::filesystem::path user_data_root) : root_(std::move(user_data_root)) {}

std::filesystem::path ContentFolderSource::TypeFolder(uint32_t title_id, uint32_t content_type) const {
  // Title 0x1234 and type 2 give <root>/0000000000000000/00001234/00000002.
  return root_ / "0000000000000000" / fmt::format("{:08X}", title_id) / fmt::format("{:08X}", content_type);
}

std::vector<ContentPackage> ContentFolderSource::List(uint32_t title_id, uint32_t content_type) const {
  std::vector<ContentPackage> packages;
  std::error_code ec;
  // With the error_code forms a missing or unreadable folder ends the loop instead of throwing,
  // and the list holds what was found until then.
  for (std::filesystem::directory_iterator it(TypeFolder(title_id, content_type), ec), end; !ec && it != end;
       it.increment(ec)) {
    std::string name = it->path().filename().string();
    // An overlong name is skipped rather than cut, because a cut name would no longer match the
    // package in SysContentCreate.
    if (name.empty() || name.size() > kMaxContentFileName || !it->is_directory(ec) || it->is_symlink(ec)) continue;
    ContentPackage package;
    package.content_type = content_type;
    package.display_name = Widen(name);
    package.file_name = name;
    package.folder = it->path();
    packages.push_back(std::move(package));
  }
  // Directory iteration has no specified order; sorting gives the game the same sequence each
  // time.
  std::sort(packages.begin(), packages.end(),
            [](const ContentPackage& a, const ContentPackage& b) { return a.file_name < b.file_name; });
  return packages;
}

bool ContentFolderSource::DeviceSpace(uint64_t* total, uint64_t* free) const {
  std::error_code ec;
  std::filesystem::space_info space = std::filesystem::space(root_, ec);
  // On failure space() reports the largest possible values, so the outputs are written only after
  // this check.
  if (ec) return false;
  *total = space.capacity;
  *free = space.available;
  return true;
}

// Each item must hold at least item_size bytes, since Next copies that many without checking.
// items_per_call must not be 0, or Next would succeed with a count of 0 and never advance.
Enumerator::Enumerator(uint32_t item_size, uint32_t items_per_call, std::vector<std::vector<uint8_t>> items)
    : KernelObject(rex::kernel::ObjectType::kEnumerator),
      item_size_(item_size),
      per_call_(items_per_call),
      items_(std::move(items)) {}

uint32_t Enumerator::Next(const rex::Memory& memory, uint32_t buffer, uint32_t size, uint32_t* count) {
  // Choosing, copying and advancing happen under one lock, so two threads on the same handle do
  // not receive the same item.
  std::lock_guard lock(mutex_);
  *count = 0;
  if (next_ >= items_.size()) return kErrorNoMoreFiles;
  // The position does not move here, so the caller can try again with a larger buffer.
  if (size < item_size_) return kErrorInsufficientBuffer;
  // The smallest limit wins: with 10 items left, 4 per call and 1000 bytes for 308-byte items,
  // 1000 / 308 = 3 are copied.
  uint32_t n = std::min<uint32_t>({uint32_t(items_.size() - next_), per_call_, size / item_size_});
  for (uint32_t i = 0; i < n; ++i) memory.WriteBytes(buffer + i * item_size_, items_[next_ + i].data(), item_size_);
  next_ += n;
  *count = n;
  return kErrorSuccess;
}

std::vector<ContentPackage> ListContent(uint32_t content_type) {
  // Without a kernel state the title id falls back to 0.
  rex::system::KernelState* kernel = rex::system::kernel_state();
  return platform().content()->List(kernel ? kernel->title_id() : 0, content_type);
}

uint32_t SysContentCreateEnumerator(rex::PPCContext& ctx, uint32_t /*user*/, uint32_t device_id,
                                    uint32_t content_type, uint32_t /*flags*/, uint32_t items_per_call,
                                    uint32_t size_out, uint32_t handle_out) {
  if (items_per_call == 0 || handle_out == 0) return kErrorInvalidParameter;
  std::vector<std::vector<uint8_t>> items;
  for (const ContentPackage& package : ListContent(content_type)) {
    // Device 0 accepts packages of any device.
    if (device_id == 0 || device_id == package.device_id) items.push_back(RecordOf(package));
  }
  // The buffer size for a full batch: 4 items per call need 4 * 308 = 1232 bytes.
  if (size_out != 0) ctx.memory->Write<uint32_t>(size_out, items_per_call * uint32_t(sizeof(ContentData)));
  // The records are a snapshot; packages added to the source later do not show up in this
  // enumerator.
  auto enumerator = std::make_shared<Enumerator>(uint32_t(sizeof(ContentData)), items_per_call, std::move(items));
  ctx.memory->Write<uint32_t>(handle_out, Kernel().objects().Add(std::move(enumerator)));
  return kErrorSuccess;
}

uint32_t XamEnumerate(rex::PPCContext& ctx, uint32_t handle, uint32_t /*flags*/, uint32_t buffer, uint32_t size,
                      uint32_t count_out, uint32_t overlapped) {
  auto enumerator = Kernel().objects().GetAs<Enumerator>(handle);
  if (!enumerator) return kErrorInvalidHandle;
  uint32_t count = 0;
  uint32_t result = enumerator->Next(*ctx.memory, buffer, size, &count);
  // Written on failure too: Next has then set the count to 0.
  if (count_out != 0) ctx.memory->Write<uint32_t>(count_out, count);
  return AnswerNow(overlapped, result, count);
}

uint32_t SysEnumerate(rex::PPCContext& ctx, uint32_t handle, uint32_t buffer, uint32_t size, uint32_t count_out,
                      uint32_t overlapped) {
  return XamEnumerate(ctx, handle, 0, buffer, size, count_out, overlapped);
}

uint32_t SysContentGetDeviceData(rex::PPCContext& ctx, uint32_t device_id, uint32_t data_out) {
  if (device_id != kContentDevice) return kErrorDeviceNotConnected;
  DeviceData* data = ctx.memory->View<DeviceData>(data_out);
  *data = DeviceData{};
  data->device_id = kContentDevice;
  data->device_type = kContentDeviceType;
  uint64_t total = 0, free = 0;
  if (platform().content()->DeviceSpace(&total, &free)) {
    data->total_bytes = total;
    data->free_bytes = free;
  }
  PutText16(data->name, u"Hard Drive");
  return kErrorSuccess;
}

uint32_t SysContentCreate(rex::PPCContext& ctx, uint32_t /*user*/, uint32_t root_name, uint32_t content_data,
                          uint32_t flags, uint32_t /*disposition_out*/, uint32_t /*license_out*/,
                          uint32_t overlapped) {
  std::optional<std::string> root = ContentRoot(*ctx.memory, root_name);
  if (!root || flags != kContentOpenExisting || content_data == 0) {
    return AnswerNow(overlapped, kErrorInvalidParameter);
  }
  const ContentData* data = ctx.memory->View<ContentData>(content_data);
  // The field may lack a terminator, so the length is bounded by its 42 bytes.
  std::string file_name(data->file_name, strnlen(data->file_name, kMaxContentFileName));
  uint32_t device = data->device_id;
  for (const ContentPackage& package : ListContent(data->content_type)) {
    // As in the enumeration, device 0 matches any device; the first match is the one opened.
    if (package.file_name != file_name || (device != 0 && device != package.device_id)) continue;
    if (!platform().vfs().Mount(*root, package.folder)) {
      REX_CORE_WARN("[console] content \"{}\" not opened: the root \"{}\" is in use", file_name, *root);
      return AnswerNow(overlapped, kErrorAlreadyExists);
    }
    REX_CORE_DEBUG("[console] content \"{}\" opened as \"{}:\"", file_name, *root);
    return AnswerNow(overlapped, kErrorSuccess);
  }
  REX_CORE_WARN("[console] content \"{}\" not opened: no such package is installed", file_name);
  return AnswerNow(overlapped, kErrorFileNotFound);
}

uint32_t SysContentClose(rex::PPCContext& ctx, uint32_t root_name, uint32_t overlapped) {
  // The same check as on opening, so the game cannot unmount its own "game" root through this
  // call.
  std::optional<std::string> root = ContentRoot(*ctx.memory, root_name);
  if (!root) return AnswerNow(overlapped, kErrorInvalidParameter);
  if (!platform().vfs().Unmount(*root)) return AnswerNow(overlapped, kErrorFileNotFound);
  return AnswerNow(overlapped, kErrorSuccess);
}

}  // namespace zt::console
