/*
 * Fixes the byte layout of the friends task in guest memory and declares the functions that work
 * on it. They take the task's guest address instead of a host pointer, so the object can be shared
 * with guest code that knows only the offsets.
 */
#pragma once
// The friends list of one signed-in player through the platform's friends
// enumeration, for the leaderboard of a player and their friends.
#include <cstddef>
#include <cstdint>

#include "runtime/rex/memory/be.h"
#include "runtime/rex/ppc/context.h"

namespace rex {
class FunctionTable;
}

namespace zt::guest::script {

// Serves both as the number of friends requested and as the capacity of the result area, so
// changing it moves the handle: 32 + 100 * 196 = 19632.
inline constexpr uint32_t kFriendsWanted = 100;
inline constexpr uint32_t kFriendRecordBytes = 196;
inline constexpr uint32_t kFriendsAreaBytes = kFriendsWanted * kFriendRecordBytes;  // 19600

struct FriendsTask {
  rex::be<uint32_t> classTable;   // +0
  uint8_t initialised;            // +4
  // Set only while an enumeration is pending; the records may be read once it is 0 again.
  uint8_t running;                // +5
  uint8_t pad6[2];
  // Records received, at most 100, before the skipped states are filtered out.
  rex::be<uint32_t> resultCount;  // +8
  rex::be<uint32_t> overlapped;   // +12
  rex::be<int32_t> userIndex;     // +16: -1 after construction
  uint8_t pad20[4];
  rex::be<uint64_t> xuid;         // +24
  uint8_t results[kFriendsAreaBytes];  // +32: the friend records
  rex::be<uint32_t> handle;       // +19632: 0 or -1 = none
  uint8_t pad19636[4];
};
static_assert(sizeof(FriendsTask) == 19640);
static_assert(offsetof(FriendsTask, results) == 32 && offsetof(FriendsTask, handle) == 19632);

void FriendsTaskConstruct(rex::PPCContext& ctx, uint32_t task);
uint32_t FriendsTaskInit(rex::PPCContext& ctx, uint32_t task);
uint32_t FriendsTaskUpdate(rex::PPCContext& ctx, uint32_t task, uint32_t player_record);
uint32_t FriendsTaskPoll(rex::PPCContext& ctx, uint32_t task);
uint32_t FriendsTaskGetXuids(rex::PPCContext& ctx, uint32_t task, uint32_t xuids_out, uint32_t max_count);
void FriendsTaskAbort(rex::PPCContext& ctx, uint32_t task);
void FriendsTaskDtor(rex::PPCContext& ctx, uint32_t task);
uint32_t FriendsTaskDeletingDtor(rex::PPCContext& ctx, uint32_t task, uint32_t flags);

void RegisterFriendsTask(rex::FunctionTable& table);

}  // namespace zt::guest::script
