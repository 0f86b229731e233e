/*
 * Keeps a player's progress record and moves its saved block to and from the profile settings. The
 * load job reads into loadedBlock and marks it in loadedFor; ApplyLoadedProgress, on the main
 * thread, later copies it over the live block, so the job never writes live data. The save job
 * sends saveSnapshot, which has to be filled before the job runs. Each job raises its pending flag
 * in the shared ProfileJobs record and leaves its result there, but does not lower the flag. The
 * other functions reset a record and total its scores and unlocks.
 */
#include "game/guest/core/progress.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <thread>

#include "console/crt/runtime_library.h"
#include "console/sys/profile.h"
#include "console/sys/status.h"
#include "console/sys/system.h"
#include "game/guest/core/catalogue.h"
#include "game/guest/core/globals.h"
#include "game/guest/image_data.h"
#include "runtime/rex/kernel/overlapped.h"
#include "runtime/rex/memory/heap.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/call.h"
#include "runtime/rex/ppc/function_table.h"
#include "runtime/rex/ppc/stack.h"

namespace zt::guest::core {
namespace {

using console::ProfileSetting;
using console::ProfileSettingResults;
using rex::kernel::XOverlapped;

ProgressRecord* RecordAt(const rex::Memory& m, uint32_t record) { return m.View<ProgressRecord>(record); }

// ResetProgressRecord stores -1 for no user, which fails here, so both jobs refuse a record that
// was just reset.
bool HasUser(const ProgressRecord* r) { return r->userIndex >= 0 && r->userIndex <= 3; }

// Waits for an overlapped request without holding the processor: a few
// yields, then short sleeps. A guest thread asked to stop leaves the wait.
void WaitWhilePending(rex::PPCContext& ctx, uint32_t overlapped) {
  // The first word of the overlapped block is its status. It is loaded atomically on each turn
  // because the request completes on another thread.
  for (uint32_t spins = 0; ctx.memory->AtomicLoad32(overlapped) == console::kErrorIoPending; ++spins) {
    rex::CheckStop(ctx);
    if (spins < 64) {
      std::this_thread::yield();
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
}

void StoreJobResult(const rex::Memory& m, uint32_t result) {
  m.AtomicStore32(image::Read(image::kProfileJobs) + uint32_t(offsetof(ProfileJobs, result)), result);
}

}  // namespace

// Both flags are bytes of one 32-bit word, so the change is one atomic update; separate reads and
// writes from two threads could lose a neighbour's flag. Raising kSavePending (shift 16) in
// 0x01000000 clears byte 1 and gives 0x01010000, with the load flag kept.
void SetProfileJobFlag(const rex::Memory& memory, ProfileJobFlag flag, bool value) {
  // Byte 0 (loadPending) is the word's most significant byte.
  uint32_t shift = flag == ProfileJobFlag::kLoadPending ? 24 : 16;
  memory.AtomicUpdate32(image::Read(image::kProfileJobs), [&](uint32_t w) {
    return (w & ~(0xFFu << shift)) | (uint32_t(value ? 1 : 0) << shift);
  });
}

bool ProfileJobFlagSet(const rex::Memory& memory, ProfileJobFlag flag) {
  // Must pick the same shifts as SetProfileJobFlag. Any nonzero byte counts as set.
  uint32_t shift = flag == ProfileJobFlag::kLoadPending ? 24 : 16;
  return ((memory.AtomicLoad32(image::Read(image::kProfileJobs)) >> shift) & 0xFF) != 0;
}

// Puts the live block, the score and flag tables and the user back to their starting state;
// playerNumber, saveSnapshot and loadedBlock are not touched.
void ResetProgressRecord(rex::PPCContext& ctx, uint32_t record) {
  rex::Memory& m = *ctx.memory;
  float volume = image::Read(m, image::kProgressVolumeConstant);
  ProgressRecord* r = RecordAt(m, record);
  r->saved.valid = 1;
  r->saved.version = 1;
  r->saved.optionWord = 0;
  r->saved.volumes[0] = volume;
  r->saved.volumes[1] = volume;
  for (auto& g : r->saved.bestGrades) g = -1;
  for (auto& rating : r->saved.bestRatings) rating = 0.0f;
  for (auto& w : r->saved.unlockedSet) w = 0;
  for (auto& variant : r->bestScores) {
    for (auto& track : variant) {
      for (auto& score : track) score = 0;
    }
  }
  for (auto& variant : r->packFlags) {
    for (auto& pack : variant) {
      for (auto& flag : pack) flag = 0;
    }
  }
  r->newBest = 0;
  // Set before loadedFor is cleared: a load that finishes after the clear is then turned away by
  // ApplyLoadedProgress, because no staged user matches -1.
  r->userIndex = -1;
  // A load the job finished before the reset must not undo it when the
  // frame tick reports the job.
  m.AtomicStore32(record + offsetof(ProgressRecord, loadedFor), 0);
}

uint32_t ReadProgressRecord(rex::PPCContext& ctx, uint32_t record) {
  rex::Memory& m = *ctx.memory;
  // Raised before any check, so the flag is up even when the read fails at once.
  SetProfileJobFlag(m, ProfileJobFlag::kLoadPending, true);
  const ProgressRecord* r = RecordAt(m, record);
  if (!HasUser(r)) return kProgressReadFailed;
  // Copied once, so the request and the mark in loadedFor name the same user even if the record's
  // user changes meanwhile.
  int32_t user = r->userIndex;
  DebugPrint(ctx, image::kDbgProgressRead, r->playerNumber.get());

  // Holds the setting id at +0, the size at +4 and the overlapped block from +8. The frame has to
  // live until the wait is over, since the pending request writes its status there.
  rex::StackScope frame(ctx, 48);
  const uint32_t ids = frame.address(), size_word = ids + 4, overlapped = ids + 8;
  m.Fill(frame.address(), 0, 48);
  m.Write<uint32_t>(ids, kProgressSettingId);
  // The first call passes no buffer and only asks for the size, so "insufficient buffer" with a
  // nonzero size is the one good answer.
  uint32_t answer = console::LiveReadProfileSettings(ctx, 0, 0, 1, ids, size_word, 0, 0);
  uint32_t size = m.Read<uint32_t>(size_word);
  if (answer != console::kErrorInsufficientBuffer || size == 0) {
    DebugPrint(ctx, image::kDbgProgressSizeQuery, answer, size);
    return kProgressReadFailed;
  }
  uint32_t buffer = m.heap().Allocate(size);
  if (buffer == 0) {
    DebugPrint(ctx, image::kDbgProgressNoBuffer, size);
    return kProgressReadFailed;
  }
  answer = console::LiveReadProfileSettings(ctx, 0, uint32_t(user), 1, ids, size_word, buffer, overlapped);
  // Only a pending request is accepted; any other answer, an immediate success included, counts as
  // a failed read.
  if (answer != console::kErrorIoPending) {
    DebugPrint(ctx, image::kDbgProgressNotPending, answer);
    m.heap().Free(buffer);
    return kProgressReadFailed;
  }
  WaitWhilePending(ctx, overlapped);
  uint32_t error = console::SysGetOverlappedExtendedError(ctx, overlapped);
  if (error != 0) {
    DebugPrint(ctx, image::kDbgProgressReadError, error);
    m.heap().Free(buffer);
    return kProgressReadFailed;
  }

  const ProfileSettingResults* results = m.View<ProfileSettingResults>(buffer);
  // These stay 0 when the results hold no setting, which leads to the nothing-stored answer below.
  uint32_t data_size = 0, data = 0;
  if (results->count != 0 && results->settings != 0) {
    const ProfileSetting* setting = m.View<ProfileSetting>(results->settings);
    data_size = setting->data_size;
    data = setting->data_address;
  }
  if (data_size == 0 || data == 0) {
    DebugPrint(ctx, image::kDbgProgressEmpty);
    m.heap().Free(buffer);
    // Kept apart from a failed read, so the caller can tell a user without saved progress from an
    // error.
    return kProgressNothingStored;
  }
  // The copy below has a fixed size, so a block of any other length is refused whole.
  if (data_size != kProgressSavedSize) {
    DebugPrint(ctx, image::kDbgProgressWrongSize, data_size);
    m.heap().Free(buffer);
    return kProgressReadFailed;
  }
  // Staged: the main thread copies it over the live block (ApplyLoadedProgress).
  console::CrtMemcpy(ctx, record + offsetof(ProgressRecord, loadedBlock), data, kProgressSavedSize);
  // The same constant that ResetProgressRecord writes serves as the lowest volume a load may bring
  // in.
  float floor = image::Read(m, image::kProgressVolumeConstant);
  ProgressRecord* staged = RecordAt(m, record);
  for (auto& volume : staged->loadedBlock.volumes) {
    if (volume < floor) volume = floor;  // a stored value that is not a number stays
  }
  // Stored last and atomically: whoever sees a nonzero value finds the block complete and its
  // volumes already raised. The user is stored plus one because 0 means nothing is staged, so
  // users 0 to 3 become 1 to 4.
  m.AtomicStore32(record + offsetof(ProgressRecord, loadedFor), uint32_t(user) + 1);
  m.heap().Free(buffer);
  DebugPrint(ctx, image::kDbgProgressLoaded, staged->playerNumber.get());
  return kProgressLoaded;
}

bool ApplyLoadedProgress(rex::PPCContext& ctx, uint32_t record) {
  rex::Memory& m = *ctx.memory;
  // Takes the mark and clears it in one step, so a staged block is applied at most once. It is
  // also used up when the user check below turns it away.
  const uint32_t staged_for = m.AtomicExchange32(record + offsetof(ProgressRecord, loadedFor), 0);
  if (staged_for == 0) return false;
  // Staged after a reset on this thread: the record has no user, or another.
  if (RecordAt(m, record)->userIndex != int32_t(staged_for - 1)) return false;
  console::CrtMemcpy(ctx, record + offsetof(ProgressRecord, saved), record + offsetof(ProgressRecord, loadedBlock),
                     kProgressSavedSize);
  return true;
}

uint32_t WriteProgressRecord(rex::PPCContext& ctx, uint32_t record) {
  rex::Memory& m = *ctx.memory;
  // As with the load, the flag goes up even if the checks below fail.
  SetProfileJobFlag(m, ProfileJobFlag::kSavePending, true);
  const ProgressRecord* r = RecordAt(m, record);
  if (!HasUser(r)) return kProgressWriteFailed;
  uint32_t user = uint32_t(r->userIndex.get());
  DebugPrint(ctx, image::kDbgProgressWrite, r->playerNumber.get());

  rex::StackScope frame(ctx, sizeof(ProfileSetting) + sizeof(XOverlapped));
  // Clears the setting and the overlapped block, so fields not set below are zero.
  m.Fill(frame.address(), 0, frame.size());
  const uint32_t setting = frame.address(), overlapped = setting + uint32_t(sizeof(ProfileSetting));
  ProfileSetting* s = m.View<ProfileSetting>(setting);
  s->source = console::kSettingSourceTitle;
  s->user_index = user;
  s->setting_id = kProgressSettingId;
  s->data_type = console::kSettingTypeBinary;
  s->data_size = kProgressSavedSize;
  // The snapshot is sent, not `saved`, so the game can go on changing the live block while the
  // request is pending.
  s->data_address = record + uint32_t(offsetof(ProgressRecord, saveSnapshot));
  uint32_t answer = console::LiveWriteProfileSettings(ctx, user, 1, setting, overlapped);
  if (answer != console::kErrorIoPending) {
    DebugPrint(ctx, image::kDbgProgressWriteNotPending, answer);
    return kProgressWriteFailed;
  }
  WaitWhilePending(ctx, overlapped);
  uint32_t error = console::SysGetOverlappedExtendedError(ctx, overlapped);
  if (error != 0) {
    DebugPrint(ctx, image::kDbgProgressWriteError, error);
    return kProgressWriteFailed;
  }
  DebugPrint(ctx, image::kDbgProgressWritten);
  return kProgressWritten;
}

uint32_t ProgressLoadThread(rex::PPCContext& ctx, uint32_t player) {
  uint32_t result = ReadProgressRecord(ctx, ProgressRecordOfPlayer(player));
  // Comes after the staging in ReadProgressRecord, so a reader that sees kProgressLoaded can count
  // on loadedFor being set already.
  StoreJobResult(*ctx.memory, result);
  DebugPrint(ctx, image::kDbgProgressLoadJob, player, result);
  return 1;
}

// The thread's return value is 1 whatever happened; success or failure is told only by the stored
// result.
uint32_t ProgressSaveThread(rex::PPCContext& ctx, uint32_t player) {
  uint32_t result = WriteProgressRecord(ctx, ProgressRecordOfPlayer(player));
  StoreJobResult(*ctx.memory, result);
  DebugPrint(ctx, image::kDbgProgressSaveJob, player, result);
  return 1;
}

// Adds the best scores of a pack's tracks at one level. An unknown pack or a level out of range
// gives 0, the same as a pack without scores.
int64_t SumPackScores(rex::PPCContext& ctx, uint32_t record, int32_t pack_index, int32_t level, int32_t variant) {
  rex::Memory& m = *ctx.memory;
  uint32_t pack = CataloguePackAt(ctx, image::Read(image::kSongCatalogue), pack_index);
  if (pack == 0 || level < 0 || level >= int32_t(kProgressLevelCount)) return 0;
  // Only variant 1 has the second table; every other value reads the first.
  uint32_t table = variant == 1 ? 1 : 0;
  int64_t sum = 0;
  int32_t count = m.View<CataloguePack>(pack)->trackCount;
  for (int32_t i = 0; i < count; ++i) {
    uint32_t track = PackTrackAt(ctx, pack, i);
    // A missing track is passed over: scores of 100 and 250 with a gap between them give 350.
    if (track == 0) continue;
    int32_t id = m.View<CatalogueTrack>(track)->id;
    if (id < 0 || id >= int32_t(kProgressTrackCount)) continue;  // no row of the tables
    int64_t score = RecordAt(m, record)->bestScores[table][id][level];
    sum += score;
    DebugPrint(ctx, image::kDbgSumPackScores, i, score);
  }
  return sum;
}

uint32_t CountProgressUnlocks(rex::PPCContext& ctx, uint32_t record) {
  const ProgressRecord* r = RecordAt(*ctx.memory, record);
  uint32_t count = 0;
  for (uint32_t word = 0; word < 4; ++word) {
    uint32_t first = word * 32;
    // Leaves before the subtraction below could wrap under zero.
    if (first >= kProgressUnlockBits) break;
    uint32_t bits = std::min<uint32_t>(32, kProgressUnlockBits - first);
    // A full word is a case of its own, since shifting a 32-bit value by 32 is undefined. With 100
    // bits, for example, the fourth word would start at 96, keep 4 bits and use the mask 0xF, so
    // stray bits above the last unlock are not counted.
    uint32_t mask = bits == 32 ? 0xFFFFFFFFu : (1u << bits) - 1;
    count += uint32_t(std::popcount(uint32_t(r->saved.unlockedSet[word]) & mask));
  }
  return count;
}

// Binds the reset and the two jobs to their console addresses, so that code holding only an
// address can reach them through the thunks.
void RegisterProgressFunctions(rex::FunctionTable& table) {
  table.Register(image::Read(image::kResetProgressRecordEntry), &rex::Thunk<&ResetProgressRecord>);
  table.Register(image::Read(image::kProgressLoadThreadEntry), &rex::Thunk<&ProgressLoadThread>);
  table.Register(image::Read(image::kProgressSaveThreadEntry), &rex::Thunk<&ProgressSaveThread>);
}

}  // namespace zt::guest::core
