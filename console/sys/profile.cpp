/*
 * Reads and writes users' profile settings through a store, held in memory or in a folder, where a
 * value is found by XUID, title and setting id. Both requests check their arguments and copy their
 * guest inputs on the calling thread, then pack the remaining work into a closure that runs at
 * once or on the completion thread. Achievement and statistics writes store nothing and complete
 * with success.
 */
#include "console/sys/profile.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <system_error>

#include <fmt/format.h>

#include "console/platform.h"
#include "console/sys/completions.h"
#include "console/sys/status.h"
#include "console/sys/system.h"
#include "runtime/rex/filesystem.h"
#include "runtime/rex/logging.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/context.h"
#include "runtime/rex/system/kernel_state.h"

namespace zt::console {
namespace {

// The user a request names: its xuid, or an error code.
struct UserLookup {
  // The XUID is meaningful only while this is kErrorSuccess.
  uint32_t error = kErrorSuccess;
  uint64_t xuid = 0;
};

UserLookup LookUpUser(uint32_t user) {
  // Tested before the cast to int, so a large value cannot become a negative slot.
  if (user >= uint32_t(rex::system::KernelState::kUserSlots)) return {kErrorInvalidParameter};
  rex::system::KernelState::User u = Kernel().user(int(user));
  if (u.state == rex::system::KernelState::kNotSignedIn) return {kErrorNotLoggedOn};
  return {kErrorSuccess, u.xuid};
}

uint32_t TitleOf(uint32_t title_id) { return title_id != 0 ? title_id : Kernel().title_id(); }

// Runs a request's work now (no overlapped block) or on the completion
// thread, the block pending until it is done.
uint32_t Run(uint32_t overlapped, std::function<Completion()> work) {
  // Without a block the caller gets the work's own result; with one it gets the pending code, and
  // the result arrives through the block.
  if (overlapped == 0) return work().result;
  platform().completions().Post(Kernel(), overlapped, std::move(work));
  return kErrorIoPending;
}

}  // namespace

bool MemoryProfileStore::Read(uint64_t xuid, uint32_t title_id, uint32_t setting_id, std::vector<uint8_t>* data) {
  std::lock_guard lock(mutex_);
  auto it = settings_.find({xuid, title_id, setting_id});
  // The output is left untouched when the setting does not exist.
  if (it == settings_.end()) return false;
  *data = it->second;
  return true;
}

bool MemoryProfileStore::Write(uint64_t xuid, uint32_t title_id, uint32_t setting_id,
                               const std::vector<uint8_t>& data) {
  std::lock_guard lock(mutex_);
  settings_[{xuid, title_id, setting_id}] = data;
  return true;
}

std::filesystem::path FolderProfileStore::SettingFile(uint64_t xuid, uint32_t title_id, uint32_t setting_id) const {
  // Fixed-width hex gives each key one path: XUID 1, title 2 and setting 3 become
  // 0000000000000001/00000002/00000003.bin under the folder.
  return folder_ / fmt::format("{:016X}", xuid) / fmt::format("{:08X}", title_id) /
         fmt::format("{:08X}.bin", setting_id);
}

bool FolderProfileStore::Read(uint64_t xuid, uint32_t title_id, uint32_t setting_id, std::vector<uint8_t>* data) {
  std::lock_guard lock(mutex_);
  std::ifstream in(SettingFile(xuid, title_id, setting_id), std::ios::binary);
  if (!in) return false;
  data->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  // A file changed outside the program may exceed the limit that LiveWriteProfileSettings puts on
  // a setting, so it is cut to that limit.
  if (data->size() > kMaxSettingSize) data->resize(kMaxSettingSize);
  // Reaching the end of the file is normal here; only a real read error sets bad.
  return !in.bad();
}

bool FolderProfileStore::Write(uint64_t xuid, uint32_t title_id, uint32_t setting_id,
                               const std::vector<uint8_t>& data) {
  std::lock_guard lock(mutex_);
  std::filesystem::path file = SettingFile(xuid, title_id, setting_id);
  std::error_code ec;
  // The error code is not examined: a folder that could not be made shows up as the failed write
  // below.
  std::filesystem::create_directories(file.parent_path(), ec);
  if (!rex::filesystem::ReplaceFileContents(
          file, std::string_view(reinterpret_cast<const char*>(data.data()), data.size()))) {
    REX_CORE_ERROR("[console] profile setting {:08X} not saved: cannot write {}", setting_id, file.string());
    return false;
  }
  return true;
}

uint32_t LiveReadProfileSettings(rex::PPCContext& ctx, uint32_t title_id, uint32_t user, uint32_t count,
                                 uint32_t setting_ids, uint32_t size_in_out, uint32_t results,
                                 uint32_t overlapped) {
  if (count == 0 || count > kMaxSettingsPerCall || setting_ids == 0 || size_in_out == 0) {
    return kErrorInvalidParameter;
  }
  rex::Memory& memory = *ctx.memory;
  uint32_t needed = ProfileResultsSize(count);
  // Also serves as the size query: a caller passes no buffer, reads the needed size back and calls
  // again. It comes before the user lookup, so a signed-out user can ask too.
  if (results == 0 || memory.Read<uint32_t>(size_in_out) < needed) {
    memory.Write<uint32_t>(size_in_out, needed);
    return kErrorInsufficientBuffer;
  }
  UserLookup who = LookUpUser(user);
  if (who.error != kErrorSuccess) return who.error;
  std::vector<uint32_t> ids(count);
  // Copied now, because the work may run after the caller has reused its id array.
  for (uint32_t i = 0; i < count; ++i) ids[i] = memory.Read<uint32_t>(setting_ids + 4 * i);
  memory.Translate(results, needed);  // the whole buffer must be writable
  uint32_t title = TitleOf(title_id);
  // The closure holds this shared pointer, so the store outlives a request that is still queued.
  std::shared_ptr<ProfileStore> store = platform().profiles();
  return Run(overlapped, [&memory, store, ids, title, user, who, results]() -> Completion {
    uint32_t n = uint32_t(ids.size());
    uint32_t settings = results + uint32_t(sizeof(ProfileSettingResults));
    // The buffer holds the header, then n setting records, then the values packed without gaps.
    // For values of 10 and 6 bytes, the second starts 10 bytes after the first.
    uint32_t data = settings + n * uint32_t(sizeof(ProfileSetting));
    memory.Write<uint32_t>(results + offsetof(ProfileSettingResults, count), n);
    memory.Write<uint32_t>(results + offsetof(ProfileSettingResults, settings), settings);
    for (uint32_t i = 0; i < n; ++i) {
      std::vector<uint8_t> bytes;
      // An empty value counts as missing.
      bool found = store->Read(who.xuid, title, ids[i], &bytes) && !bytes.empty();
      ProfileSetting* s = memory.View<ProfileSetting>(settings + i * uint32_t(sizeof(ProfileSetting)));
      *s = ProfileSetting{};
      s->user_index = user;
      s->setting_id = ids[i];
      // The record keeps just the user index and id set above, and takes no space in the data
      // area.
      if (!found) continue;
      s->source = kSettingSourceTitle;
      s->data_type = kSettingTypeBinary;
      s->data_size = uint32_t(bytes.size());
      s->data_address = data;
      memory.WriteBytes(data, bytes.data(), uint32_t(bytes.size()));
      data += uint32_t(bytes.size());
    }
    // The count includes missing settings, as each id asked for has a record.
    return {kErrorSuccess, kErrorSuccess, n};
  });
}

// Checks and copies each setting before any is stored, so one refused setting leaves the store
// unchanged.
uint32_t LiveWriteProfileSettings(rex::PPCContext& ctx, uint32_t user, uint32_t count, uint32_t settings,
                                  uint32_t overlapped) {
  if (count == 0 || count > kMaxSettingsPerCall || settings == 0) return kErrorInvalidParameter;
  UserLookup who = LookUpUser(user);
  if (who.error != kErrorSuccess) return who.error;
  struct Item {
    uint32_t id;
    std::vector<uint8_t> data;
  };
  std::vector<Item> items;
  rex::Memory& memory = *ctx.memory;
  // The settings are taken now: the caller may reuse its buffers once the
  // request is on its way.
  for (uint32_t i = 0; i < count; ++i) {
    const ProfileSetting* s = memory.View<ProfileSetting>(settings + i * uint32_t(sizeof(ProfileSetting)));
    uint32_t size = s->data_size;
    // Size 0 needs no address; it stores an empty value, which a later read reports as missing.
    if (s->data_type != kSettingTypeBinary || size > kMaxSettingSize || (size != 0 && s->data_address == 0)) {
      REX_CORE_WARN("[console] profile setting {:08X} refused: type {}, {} bytes", uint32_t(s->setting_id),
                    s->data_type, size);
      return kErrorInvalidParameter;
    }
    Item item{s->setting_id, std::vector<uint8_t>(size)};
    if (size != 0) memory.ReadBytes(s->data_address, item.data.data(), size);
    items.push_back(std::move(item));
  }
  // The request carries no title id, so writes go to the running title.
  uint32_t title = Kernel().title_id();
  std::shared_ptr<ProfileStore> store = platform().profiles();
  return Run(overlapped, [store, items = std::move(items), who, title]() -> Completion {
    for (const Item& item : items) {
      // Stops at the first failure. Settings already written stay written, so a failed request may
      // have been applied in part.
      if (!store->Write(who.xuid, title, item.id, item.data)) return {kErrorFunctionFailed, kErrorFunctionFailed, 0};
    }
    return {kErrorSuccess, kErrorSuccess, 0};
  });
}

uint32_t SysWriteAchievements(rex::PPCContext& /*ctx*/, uint32_t count, uint32_t /*achievements*/,
                              uint32_t overlapped) {
  REX_CORE_DEBUG("[console] achievement write of {}: no service, completed", count);
  // The achievement list is never read; only its count is logged.
  return AnswerNow(overlapped, kErrorSuccess);
}

uint32_t LiveSessionWriteStats(rex::PPCContext& /*ctx*/, uint32_t /*session*/, uint64_t /*xuid*/,
                               uint32_t view_count, uint32_t /*views*/, uint32_t overlapped) {
  REX_CORE_DEBUG("[console] statistics write of {} views: no service, completed", view_count);
  return AnswerNow(overlapped, kErrorSuccess);
}

}  // namespace zt::console
