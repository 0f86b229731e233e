/*
 * Fetches a player's friends in the background and hands out their XUIDs, with all state held in a
 * task object in guest memory. Init must succeed first, since it obtains the overlapped that the
 * later steps share. Update drops any earlier run, checks the player and starts an enumeration;
 * Poll waits for it and records how many friends arrived; GetXuids then copies from the finished
 * list. Abort ends a run at any point and is also how Update clears the way and Poll cleans up.
 */
#include "game/guest/script/friends_task.h"

#include <algorithm>

#include "console/exports.h"
#include "game/guest/core/guest_call.h"
#include "game/guest/image_data.h"
#include "game/guest/script/online_tasks.h"
#include "game/guest/script/online_user_record.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/function_table.h"
#include "runtime/rex/ppc/stack.h"

namespace zt::guest::script {
namespace {

namespace addr = console::addr;

constexpr uint32_t kFriendsApplication = 0xFC;
constexpr uint32_t kCreateFriendsEnumerator = 0x58020;
constexpr uint32_t kFriendStateOffset = 24;
constexpr uint32_t kSkippedStates = 0xC0000000u;  // bit 31 or bit 30

FriendsTask* T(rex::PPCContext& ctx, uint32_t task) { return ctx.memory->View<FriendsTask>(task); }
// Guest address of the handle field, needed because the enumerator request writes the handle
// through it and CloseEnumerator takes it too.
uint32_t HandleWord(uint32_t task) { return task + uint32_t(offsetof(FriendsTask, handle)); }
uint32_t Results(uint32_t task) { return task + uint32_t(offsetof(FriendsTask, results)); }

// The message block of the create request, read from guest memory, hence big-endian words. The
// last two are guest addresses that receive the buffer size and the enumerator handle.
struct FriendsRequest {
  rex::be<uint32_t> user;
  rex::be<uint32_t> first;
  rex::be<uint32_t> wanted;
  rex::be<uint32_t> sizeOut;
  rex::be<uint32_t> handleOut;
};
static_assert(sizeof(FriendsRequest) == 20);

}  // namespace

// The result area is left as it is, because Init clears it before anything can read it. A zero
// overlapped lets the destructor run on a task that never got through Init.
void FriendsTaskConstruct(rex::PPCContext& ctx, uint32_t task) {
  FriendsTask* t = T(ctx, task);
  t->initialised = 0;
  t->running = 0;
  t->resultCount = 0;
  t->overlapped = 0;
  t->userIndex = -1;
  t->xuid = 0;
  t->handle = 0;
  SetClassTable(ctx, task, image::kFriendsTaskClassTable, image::kFriendsTaskDeletingDtorEntry);
}

uint32_t FriendsTaskInit(rex::PPCContext& ctx, uint32_t task) {
  // A second Init also returns 0, so 0 does not prove that the task is unusable.
  if (T(ctx, task)->initialised != 0) return 0;
  const uint32_t overlapped = NewLiveOverlapped(ctx);
  T(ctx, task)->overlapped = overlapped;
  if (overlapped == 0) return 0;
  ctx.memory->Fill(Results(task), 0, kFriendsAreaBytes);
  T(ctx, task)->resultCount = 0;
  T(ctx, task)->initialised = 1;
  return 1;
}

// Returns 1 only when an enumeration is pending. The abort comes before the player is checked, so
// even a refused player ends the run in progress.
uint32_t FriendsTaskUpdate(rex::PPCContext& ctx, uint32_t task, uint32_t player_record) {
  if (T(ctx, task)->initialised == 0) return 0;
  FriendsTaskAbort(ctx, task);
  const OnlineUserRecord* player = ctx.memory->View<OnlineUserRecord>(player_record);
  const uint32_t user = player->userIndex;
  const uint64_t xuid = player->xuid;
  // The index is unsigned here, so a negative one becomes a huge number and is refused as well.
  if (user >= 4) return 0;
  if (Platform(ctx, addr::kSysUserGetSigninState, user) != kSignedInOnline) return 0;
  // Another profile may have signed in at the same index, so the XUID in the record must still
  // match the platform's.
  rex::StackRecord<rex::be<uint64_t>> current(ctx);
  if (Platform(ctx, addr::kSysUserGetXuid, user, current.address()) != kOnlineSuccess ||
      uint64_t(*current.get()) != xuid) {
    return 0;
  }
  const uint32_t overlapped = T(ctx, task)->overlapped;
  if (LiveOverlappedIsDone(ctx, overlapped) == 0) return 0;
  // From here on the previous list is gone; the returns above leave it readable.
  ctx.memory->Fill(Results(task), 0, kFriendsAreaBytes);
  T(ctx, task)->resultCount = 0;
  LiveOverlappedCancel(ctx, overlapped);
  T(ctx, task)->userIndex = int32_t(user);
  T(ctx, task)->xuid = xuid;
  rex::StackRecord<rex::be<uint32_t>> size(ctx);
  rex::StackRecord<FriendsRequest> request(ctx);
  *request.get() = FriendsRequest{user, 0, kFriendsWanted, size.address(), HandleWord(task)};
  if (Platform(ctx, addr::kLiveXamInProcessRequest, kFriendsApplication, kCreateFriendsEnumerator,
               request.address(), uint32_t(sizeof(FriendsRequest))) != kOnlineSuccess) {
    T(ctx, task)->handle = 0;
    return 0;
  }
  const uint32_t answer = Platform(ctx, addr::kSysEnumerate, uint32_t(T(ctx, task)->handle), Results(task),
                                   kFriendsAreaBytes, 0u, LiveOverlappedPtr(ctx, overlapped));
  // Any answer other than pending counts as not started, so the overlapped and the enumerator are
  // released at once.
  if (answer == kOnlinePending) {
    T(ctx, task)->running = 1;
    return 1;
  }
  LiveOverlappedCancel(ctx, overlapped);
  CloseEnumerator(ctx, HandleWord(task));
  return 0;
}

// Returns 0 while the enumeration runs and 1 when there is nothing to wait for, which includes a
// task that was never started. A 1 therefore says nothing about success: if no count can be taken,
// the count stays at the 0 Update stored.
uint32_t FriendsTaskPoll(rex::PPCContext& ctx, uint32_t task) {
  if (T(ctx, task)->initialised == 0 || T(ctx, task)->running == 0) return 1;
  const uint32_t overlapped = T(ctx, task)->overlapped;
  if (LiveOverlappedIsDone(ctx, overlapped) == 0) return 0;
  rex::StackRecord<rex::be<uint32_t>> count(ctx);
  if (LiveOverlappedTakeCount(ctx, overlapped, count.address()) == 1) {
    // The result area holds 100 records: a larger count is not trusted.
    T(ctx, task)->resultCount = std::min<uint32_t>(*count.get(), kFriendsWanted);
  }
  // Clears the running flag, which GetXuids requires, and keeps the records and their count.
  FriendsTaskAbort(ctx, task);
  return 1;
}

// Returns how many XUIDs were written; the output needs room for max_count entries of 8 bytes.
// Skipped records leave no gap: with five records, record 1 skipped and max_count 3, records 0, 2
// and 3 go to offsets 0, 8 and 16.
uint32_t FriendsTaskGetXuids(rex::PPCContext& ctx, uint32_t task, uint32_t xuids_out, uint32_t max_count) {
  const FriendsTask* t = T(ctx, task);
  if (t->initialised == 0 || xuids_out == 0 || max_count == 0 || t->running != 0) return 0;
  const uint32_t count = std::min<uint32_t>(t->resultCount, kFriendsWanted);
  uint32_t written = 0;
  for (uint32_t i = 0; i < count && written < max_count; ++i) {
    // Each record starts with its XUID and has its state word at +24; record 2 begins 392 bytes
    // into the area.
    const uint32_t record = Results(task) + i * kFriendRecordBytes;
    if ((ctx.memory->Read<uint32_t>(record + kFriendStateOffset) & kSkippedStates) != 0) continue;
    ctx.memory->Write<uint64_t>(xuids_out + written * 8, ctx.memory->Read<uint64_t>(record));
    ++written;
  }
  return written;
}

void FriendsTaskAbort(rex::PPCContext& ctx, uint32_t task) {
  if (T(ctx, task)->initialised == 0) return;
  LiveOverlappedCancel(ctx, T(ctx, task)->overlapped);
  CloseEnumerator(ctx, HandleWord(task));
  T(ctx, task)->running = 0;
}

void FriendsTaskDtor(rex::PPCContext& ctx, uint32_t task) {
  if (T(ctx, task)->initialised != 0) {
    LiveOverlappedCancel(ctx, T(ctx, task)->overlapped);
    CloseEnumerator(ctx, HandleWord(task));
  }
  const uint32_t overlapped = T(ctx, task)->overlapped;
  // Runs after the cancel and the close, which still need the overlapped. Zeroing both fields
  // afterwards turns a second destructor call into a no-op.
  if (overlapped != 0) rex::CallVirtual(ctx, overlapped, 0, 1u);
  T(ctx, task)->overlapped = 0;
  T(ctx, task)->initialised = 0;
}

// Bit 0 of the flags decides whether the memory is freed too. The address is returned either way,
// so after a delete it must not be used.
uint32_t FriendsTaskDeletingDtor(rex::PPCContext& ctx, uint32_t task, uint32_t flags) {
  T(ctx, task)->classTable = image::Read(image::kFriendsTaskClassTable);
  FriendsTaskDtor(ctx, task);
  if (flags & 1) GuestDelete(ctx, task);
  return task;
}

void RegisterFriendsTask(rex::FunctionTable& table) {
  RegisterEntry<&FriendsTaskDeletingDtor>(table, image::kFriendsTaskDeletingDtorEntry);
  RegisterEntry<&FriendsTaskUpdate>(table, image::kFriendsTaskUpdateEntry);
  RegisterEntry<&FriendsTaskPoll>(table, image::kFriendsTaskPollEntry);
  RegisterEntry<&FriendsTaskGetXuids>(table, image::kFriendsTaskGetXuidsEntry);
  RegisterEntry<&FriendsTaskAbort>(table, image::kFriendsTaskAbortEntry);
}

}  // namespace zt::guest::script
