#pragma once
// Profile settings (the title's own settings in a signed-in user's
// profile) and the online requests the game completes through an
// overlapped block: reading and writing settings, the achievement write
// and the session statistics write.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <tuple>
#include <vector>

#include "runtime/rex/memory/be.h"
#include "console/sys/online.h"  // the users' context values (SysUserSetContextValue)

namespace rex {
struct PPCContext;
}

namespace zt::console {

inline constexpr uint8_t kSettingTypeBinary = 6;
inline constexpr uint32_t kSettingSourceTitle = 2;
// The most a title setting holds.
inline constexpr uint32_t kMaxSettingSize = 1000;
inline constexpr uint32_t kMaxSettingsPerCall = 32;

// One setting as the game passes and receives it.
struct ProfileSetting {
  rex::be<uint32_t> source;      // +0: 2 when the title wrote it, 0 for none
  uint8_t pad0[4];
  rex::be<uint32_t> user_index;  // +8
  uint8_t pad1[4];
  rex::be<uint32_t> setting_id;  // +16
  uint8_t pad2[4];
  uint8_t data_type;             // +24: 6 binary, 0 no data
  uint8_t pad3[7];
  rex::be<uint32_t> data_size;     // +32
  rex::be<uint32_t> data_address;  // +36: console address of the bytes, 0 for none
};
static_assert(sizeof(ProfileSetting) == 40);
static_assert(offsetof(ProfileSetting, setting_id) == 16);
static_assert(offsetof(ProfileSetting, data_type) == 24);
static_assert(offsetof(ProfileSetting, data_size) == 32);
static_assert(offsetof(ProfileSetting, data_address) == 36);

// The head of a read's result buffer; the settings follow it, then their
// data.
struct ProfileSettingResults {
  rex::be<uint32_t> count;     // +0
  rex::be<uint32_t> settings;  // +4: address of the first ProfileSetting
};
static_assert(sizeof(ProfileSettingResults) == 8);

// The size a read of `count` settings may need: room for every setting at
// its largest, so that an answer to one user fits every other.
constexpr uint32_t ProfileResultsSize(uint32_t count) {
  return uint32_t(sizeof(ProfileSettingResults)) + count * (uint32_t(sizeof(ProfileSetting)) + kMaxSettingSize);
}

// Where settings are kept, by user (xuid), title and setting id.
class ProfileStore {
 public:
  virtual ~ProfileStore() = default;
  // False when nothing is stored.
  virtual bool Read(uint64_t xuid, uint32_t title_id, uint32_t setting_id, std::vector<uint8_t>* data) = 0;
  // False when the store could not keep it.
  virtual bool Write(uint64_t xuid, uint32_t title_id, uint32_t setting_id, const std::vector<uint8_t>& data) = 0;
};

class MemoryProfileStore : public ProfileStore {
 public:
  bool Read(uint64_t xuid, uint32_t title_id, uint32_t setting_id, std::vector<uint8_t>* data) override;
  bool Write(uint64_t xuid, uint32_t title_id, uint32_t setting_id, const std::vector<uint8_t>& data) override;

 private:
  std::mutex mutex_;
  std::map<std::tuple<uint64_t, uint32_t, uint32_t>, std::vector<uint8_t>> settings_;
};

// One file per setting: <folder>/<XUID %016X>/<TITLE %08X>/<SETTING %08X>.bin,
// replaced safely (written to ".tmp", then moved over the old one).
class FolderProfileStore : public ProfileStore {
 public:
  explicit FolderProfileStore(std::filesystem::path folder) : folder_(std::move(folder)) {}
  bool Read(uint64_t xuid, uint32_t title_id, uint32_t setting_id, std::vector<uint8_t>* data) override;
  bool Write(uint64_t xuid, uint32_t title_id, uint32_t setting_id, const std::vector<uint8_t>& data) override;
  std::filesystem::path SettingFile(uint64_t xuid, uint32_t title_id, uint32_t setting_id) const;

 private:
  std::mutex mutex_;
  std::filesystem::path folder_;
};

// Reads `count` settings (ids at `setting_ids`) of user `user` (0..3) for
// `title_id` (0: the running title). Without a result buffer, or with a
// size word below ProfileResultsSize, writes that size and answers 122.
// With an overlapped block the read answers 997 and completes later;
// without one it answers its result. A user who is not signed in gives
// 1245.
uint32_t LiveReadProfileSettings(rex::PPCContext& ctx, uint32_t title_id, uint32_t user, uint32_t count,
                                 uint32_t setting_ids, uint32_t size_in_out, uint32_t results,
                                 uint32_t overlapped);
// Writes `count` binary settings of at most 1000 bytes each; as the read
// for the overlapped block and the user.
uint32_t LiveWriteProfileSettings(rex::PPCContext& ctx, uint32_t user, uint32_t count, uint32_t settings,
                                  uint32_t overlapped);

// Requests with no service behind them: they complete normally (result 0)
// and keep nothing; 997 with an overlapped block, else 0.
uint32_t SysWriteAchievements(rex::PPCContext& ctx, uint32_t count, uint32_t achievements, uint32_t overlapped);
uint32_t LiveSessionWriteStats(rex::PPCContext& ctx, uint32_t session, uint64_t xuid, uint32_t view_count,
                               uint32_t views, uint32_t overlapped);

}  // namespace zt::console
