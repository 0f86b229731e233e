#pragma once
// What the game core uses of the script bindings and online services: the
// script start-up, the notification listener, the online task objects and
// their per-frame steps (declared in their own headers, included here),
// and the script state holder's inflate stream.
#include <cstdint>

#include "game/guest/script/friends_task.h"
#include "game/guest/script/live_session.h"
#include "game/guest/script/notify_listener.h"
#include "game/guest/script/score_read.h"
#include "game/guest/script/stats_tasks.h"
#include "runtime/rex/ppc/context.h"

namespace rex {
class FunctionTable;
}

namespace zt::guest::script {

// The NotifyResults record: the five flag bytes NotifyPoll fills for the
// frame tick, in order.
enum NotifyResults : uint32_t {
  kNotifySignInChanged = 0,
  kNotifyProfileChanged = 1,
  kNotifyStorageChanged = 2,
  kNotifyContentInstalled = 3,
  kNotifyInputDevicesChanged = 4,
};
inline constexpr uint32_t kNotifyResultCount = 5;

// Sizes of the online task objects, as GameInit allocates them.
inline constexpr uint32_t kScoreReadTaskSize = sizeof(ScoreReadTask);
inline constexpr uint32_t kLiveSessionSize = sizeof(LiveSession);
inline constexpr uint32_t kStatsWriteTaskSize = sizeof(StatsWriteTask);
inline constexpr uint32_t kLeaderboardEnumTaskSize = sizeof(LeaderboardEnumTask);
inline constexpr uint32_t kStatsReadTaskSize = sizeof(StatsReadTask);
inline constexpr uint32_t kFriendsTaskSize = sizeof(FriendsTask);

// The script state holder (ScriptStateHolder in script_archive.h): its
// inflate stream, the archive's directory word and its name string.
inline constexpr uint32_t kHolderStream = 32;
inline constexpr uint32_t kHolderStreamSize = 56;
inline constexpr uint32_t kHolderEntries = 88;
inline constexpr uint32_t kHolderName = 4;

void ZStreamConstruct(rex::PPCContext& ctx, uint32_t stream);
void ZStreamDestroy(rex::PPCContext& ctx, uint32_t stream);
void RegisterScriptServices(rex::FunctionTable& table);

}  // namespace zt::guest::script
