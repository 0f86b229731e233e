#pragma once
// Each player's progress: a 564-byte saved block kept in the console
// user's profile as one title setting (unlocks, best grades and ratings,
// volumes), followed by working state (the save snapshot, best scores,
// pack flags). Loading and saving run as jobs of the job thread; the load
// leaves the block it read in the record's staging area, and the main
// thread copies it in (ApplyLoadedProgress), so the live record is never
// written while the main thread reads it.
#include <cstddef>
#include <cstdint>

#include "game/guest/image_data.h"
#include "runtime/rex/memory/be.h"
#include "runtime/rex/ppc/context.h"

namespace rex {
class FunctionTable;
class Memory;
}  // namespace rex

namespace zt::guest::core {

using rex::be;

// The players' two records lie in one array (image::kProgressRecords);
// ProfileJobs is image::kProfileJobs.
inline constexpr uint32_t kProgressRecordCount = 2;

inline constexpr uint32_t kProgressTrackCount = 35;  // track ids 0..34
inline constexpr uint32_t kProgressPackCount = 6;    // pack ids 0..5
inline constexpr uint32_t kProgressLevelCount = 3;   // levels 0..2
inline constexpr uint32_t kProgressEntryCount = kProgressTrackCount * kProgressLevelCount;  // 105
inline constexpr uint32_t kProgressUnlockBits = kProgressEntryCount;

// The profile setting that holds the saved block.
inline constexpr uint32_t kProgressSettingId = 0x63E83FFF;
inline constexpr uint32_t kProgressSavedSize = 564;

// Results of the transfers.
enum ProgressReadResult : uint32_t { kProgressLoaded = 0, kProgressNothingStored = 1, kProgressReadFailed = 2 };
enum ProgressWriteResult : uint32_t { kProgressWritten = 0, kProgressWriteFailed = 3 };

// The shared flags and result of the profile jobs.
struct ProfileJobs {
  uint8_t loadPending;         // +0: a load job was started and not yet reported
  uint8_t savePending;         // +1: the same for a save
  uint8_t pad2[2];
  be<uint32_t> result;         // +4: the last job's result
  be<uint32_t> currentPlayer;  // +8: the player the play code and the save binding use
};
static_assert(sizeof(ProfileJobs) == 12);
static_assert(offsetof(ProfileJobs, result) == 4);
static_assert(offsetof(ProfileJobs, currentPlayer) == 8);

// The block stored in the profile, big-endian as it lies in memory.
struct ProgressSavedBlock {
  uint8_t valid;                                 // +0: 1 after every reset
  uint8_t pad1[3];
  be<uint32_t> version;                          // +4: 1 after a reset (the arrow style)
  be<uint32_t> optionWord;                       // +8
  be<float> volumes[2];                          // +12: sound effects, music
  int8_t bestGrades[kProgressEntryCount];        // +20: track id * 3 + level; -1 none
  uint8_t pad125[3];
  be<float> bestRatings[kProgressEntryCount];    // +128: same index
  be<uint32_t> unlockedSet[4];                   // +548: bit level * 35 + track id
};
static_assert(sizeof(ProgressSavedBlock) == kProgressSavedSize);
static_assert(offsetof(ProgressSavedBlock, volumes) == 12);
static_assert(offsetof(ProgressSavedBlock, bestGrades) == 20);
static_assert(offsetof(ProgressSavedBlock, bestRatings) == 128);
static_assert(offsetof(ProgressSavedBlock, unlockedSet) == 548);

struct ProgressRecord {
  ProgressSavedBlock saved;          // +0
  ProgressSavedBlock saveSnapshot;   // +564: what a save writes
  ProgressSavedBlock loadedBlock;    // +1128: a finished load's block, until applied
  be<uint32_t> loadedFor;            // +1692: while loadedBlock waits to be applied, the user it was read for + 1; else 0
  be<int64_t> bestScores[2][kProgressTrackCount][kProgressLevelCount];  // +1696: [variant][track id][level]
  uint8_t packFlags[2][kProgressPackCount][kProgressLevelCount];        // +3376: [variant][pack id][level]
  uint8_t newBest;                   // +3412
  uint8_t pad3413[3];
  be<uint32_t> playerNumber;         // +3416
  be<int32_t> userIndex;             // +3420: console user 0..3, -1 for none
  be<uint32_t> jobs;                 // +3424: address of ProfileJobs
  uint8_t pad3428[4];
};
static_assert(sizeof(ProgressRecord) == 3432);
static_assert(offsetof(ProgressRecord, saveSnapshot) == 564);
static_assert(offsetof(ProgressRecord, bestScores) == 1696);
static_assert(offsetof(ProgressRecord, packFlags) == 3376);
static_assert(offsetof(ProgressRecord, newBest) == 3412);
static_assert(offsetof(ProgressRecord, playerNumber) == 3416);
static_assert(offsetof(ProgressRecord, userIndex) == 3420);
static_assert(offsetof(ProgressRecord, jobs) == 3424);

// The record of player `player` (0 or 1).
constexpr uint32_t ProgressRecordAddress(uint32_t player) {
  return image::Read(image::kProgressRecords) + player * uint32_t(sizeof(ProgressRecord));
}
// The record of a player index as every reader of one takes it: players 0
// and 1 their own, any other value (a negative one too) record 0.
constexpr uint32_t ProgressRecordOfPlayer(uint32_t player) { return ProgressRecordAddress(player <= 1 ? player : 0); }

// The two flag bytes of ProfileJobs, written and read atomically (the
// bindings, the jobs and the frame tick share them).
enum class ProfileJobFlag { kLoadPending, kSavePending };
void SetProfileJobFlag(const rex::Memory& memory, ProfileJobFlag flag, bool value);
bool ProfileJobFlagSet(const rex::Memory& memory, ProfileJobFlag flag);

void ResetProgressRecord(rex::PPCContext& ctx, uint32_t record);
// ProgressReadResult. The block read is staged in the record; see
// ApplyLoadedProgress.
uint32_t ReadProgressRecord(rex::PPCContext& ctx, uint32_t record);
// ProgressWriteResult; writes the record's saveSnapshot.
uint32_t WriteProgressRecord(rex::PPCContext& ctx, uint32_t record);
// Main thread, when the load job is reported: copies a staged block over
// the saved block. False when nothing was staged, or when the record was
// reset since (a reset drops a staged block, and a block staged after it
// was read for a user the record no longer has).
bool ApplyLoadedProgress(rex::PPCContext& ctx, uint32_t record);

// Job entries (the job thread runs them by address); both give 1.
uint32_t ProgressLoadThread(rex::PPCContext& ctx, uint32_t player);
uint32_t ProgressSaveThread(rex::PPCContext& ctx, uint32_t player);

// The sum of bestScores of the tracks of the catalogue's pack at position
// `pack_index`, at `level`, in table 1 when `variant` is 1, else table 0.
// Tracks whose id lies outside 0..34, a level outside 0..2 and a pack
// index past the catalogue's end add nothing.
int64_t SumPackScores(rex::PPCContext& ctx, uint32_t record, int32_t pack_index, int32_t level, int32_t variant);
// The number of set bits among bits 0..104 of unlockedSet.
uint32_t CountProgressUnlocks(rex::PPCContext& ctx, uint32_t record);

void RegisterProgressFunctions(rex::FunctionTable& table);

}  // namespace zt::guest::core
