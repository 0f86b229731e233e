#pragma once
// What the game core uses of the script bindings and online services: the
// script start-up, the notification listener, the online task objects and
// their per-frame steps, and the script state holder's inflate stream. The
// bodies here do the least the core relies on; the subsystem's own work
// replaces them in place.
#include <cstdint>

#include "runtime/rex/ppc/context.h"

namespace rex {
class FunctionTable;
}

namespace zt::guest::script {

// The five flags NotifyPoll fills for the frame tick, in order.
enum NotifyResult : uint32_t {
  kNotifySignInChanged = 0,
  kNotifyProfileChanged = 1,
  kNotifyStorageChanged = 2,
  kNotifyContentInstalled = 3,
  kNotifyInputDevicesChanged = 4,
};
inline constexpr uint32_t kNotifyResultCount = 5;

// Sizes of the online task objects.
inline constexpr uint32_t kScoreReadTaskSize = 64;
inline constexpr uint32_t kLiveSessionSize = 128;
inline constexpr uint32_t kStatsWriteTaskSize = 64;
inline constexpr uint32_t kLeaderboardEnumTaskSize = 64;
inline constexpr uint32_t kStatsReadTaskSize = 64;
inline constexpr uint32_t kFriendsTaskSize = 64;

// The script state holder (ScriptStateHolder in script_archive.h): its
// inflate stream, the archive's directory word and its name string.
inline constexpr uint32_t kHolderStream = 32;
inline constexpr uint32_t kHolderStreamSize = 56;
inline constexpr uint32_t kHolderEntries = 88;
inline constexpr uint32_t kHolderName = 4;

void NotifyInit(rex::PPCContext& ctx, uint32_t listener);
void NotifyPoll(rex::PPCContext& ctx, uint32_t listener, uint32_t results);
void OnlineUserFrameCheck(rex::PPCContext& ctx, uint32_t listener, uint32_t record);
void ScoreReadTaskConstruct(rex::PPCContext& ctx, uint32_t task);
void LiveSessionConstruct(rex::PPCContext& ctx, uint32_t session);
void LiveSessionInit(rex::PPCContext& ctx, uint32_t session, uint32_t a, uint32_t b, uint32_t c);
void StatsWriteTaskConstruct(rex::PPCContext& ctx, uint32_t task);
void StatsWriteTaskInit(rex::PPCContext& ctx, uint32_t task, uint32_t a, uint32_t b);
void LeaderboardEnumConstruct(rex::PPCContext& ctx, uint32_t task);
void LeaderboardEnumInit(rex::PPCContext& ctx, uint32_t task);
void StatsReadTaskConstruct(rex::PPCContext& ctx, uint32_t task);
void StatsReadTaskInit(rex::PPCContext& ctx, uint32_t task);
void FriendsTaskConstruct(rex::PPCContext& ctx, uint32_t task);
void FriendsTaskInit(rex::PPCContext& ctx, uint32_t task);
void ReadScoresUpdate(rex::PPCContext& ctx, uint32_t task);
void LiveSessionUpdate(rex::PPCContext& ctx, uint32_t session);
void StatsWriteTaskUpdate(rex::PPCContext& ctx, uint32_t task, uint32_t slot_a, uint32_t slot_b);
void ZStreamConstruct(rex::PPCContext& ctx, uint32_t stream);
void ZStreamDestroy(rex::PPCContext& ctx, uint32_t stream);
void NotifyListenerDestroy(rex::PPCContext& ctx, uint32_t listener);

// The statistics-write task as the score upload drives it: clear (1 when
// set up), stage one view of `count` property records, start the write.
uint32_t StatsWriteTaskClear(rex::PPCContext& ctx, uint32_t task);
void StatsWriteTaskBuild(rex::PPCContext& ctx, uint32_t task, uint32_t view, uint32_t records, uint32_t count);
uint32_t StatsWriteTaskStart(rex::PPCContext& ctx, uint32_t task, uint32_t user_record, uint32_t session);

void RegisterScriptServices(rex::FunctionTable& table);

}  // namespace zt::guest::script
