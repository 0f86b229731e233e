/*
 * Binds guest entry addresses to the C++ functions that stand behind them for notifications,
 * online tasks and the script state holder's stream. The list pairs each function with its own
 * address constant; the calls after it hand the same table on, so that each part of the script
 * code adds its own entries. Nothing is run or created here: the only effect is on the function
 * table that is passed in.
 */
#include "game/guest/script/script_services.h"

#include "game/guest/core/guest_call.h"
#include "game/guest/image_data.h"
#include "game/guest/script/lua_api.h"
#include "game/guest/script/online_tasks.h"
#include "game/guest/script/script_archive.h"
#include "game/guest/script/script_libraries.h"
#include "game/guest/script/script_startup.h"
#include "runtime/rex/memory/memory.h"

namespace zt::guest::script {

// The guest address of the stream goes on unchanged; the work is done by the holder's own stream
// function.
void ZStreamConstruct(rex::PPCContext& ctx, uint32_t stream) { HolderStreamConstruct(ctx, stream); }
void ZStreamDestroy(rex::PPCContext& ctx, uint32_t stream) { HolderStreamDestroy(ctx, stream); }
// A function and its constant must stay paired: RegisterEntry takes the function as a template
// argument and the address as a value, so a swapped constant of the same type would still compile.
void RegisterScriptServices(rex::FunctionTable& table) {
  RegisterEntry<&StatsWriteTaskClear>(table, image::kStatsWriteTaskClearEntry);
  RegisterEntry<&StatsWriteTaskBuild>(table, image::kStatsWriteTaskBuildEntry);
  RegisterEntry<&StatsWriteTaskStart>(table, image::kStatsWriteTaskStartEntry);
  RegisterEntry<&NotifyInit>(table, image::kNotifyInitEntry);
  RegisterEntry<&NotifyPoll>(table, image::kNotifyPollEntry);
  RegisterEntry<&OnlineUserFrameCheck>(table, image::kOnlineUserFrameCheckEntry);
  RegisterEntry<&ScoreReadTaskConstruct>(table, image::kScoreReadTaskConstructEntry);
  RegisterEntry<&LiveSessionConstruct>(table, image::kLiveSessionConstructEntry);
  RegisterEntry<&LiveSessionInit>(table, image::kLiveSessionInitEntry);
  RegisterEntry<&StatsWriteTaskConstruct>(table, image::kStatsWriteTaskConstructEntry);
  RegisterEntry<&StatsWriteTaskInit>(table, image::kStatsWriteTaskInitEntry);
  RegisterEntry<&LeaderboardEnumConstruct>(table, image::kLeaderboardEnumConstructEntry);
  RegisterEntry<&LeaderboardEnumInit>(table, image::kLeaderboardEnumInitEntry);
  RegisterEntry<&StatsReadTaskConstruct>(table, image::kStatsReadTaskConstructEntry);
  RegisterEntry<&StatsReadTaskInit>(table, image::kStatsReadTaskInitEntry);
  RegisterEntry<&FriendsTaskConstruct>(table, image::kFriendsTaskConstructEntry);
  RegisterEntry<&FriendsTaskInit>(table, image::kFriendsTaskInitEntry);
  RegisterEntry<&ReadScoresUpdate>(table, image::kReadScoresUpdateEntry);
  RegisterEntry<&LiveSessionUpdate>(table, image::kLiveSessionUpdateEntry);
  RegisterEntry<&StatsWriteTaskUpdate>(table, image::kStatsWriteTaskUpdateEntry);
  RegisterEntry<&ZStreamConstruct>(table, image::kZStreamConstructEntry);
  RegisterEntry<&ZStreamDestroy>(table, image::kZStreamDestroyEntry);
  RegisterEntry<&NotifyListenerDestroy>(table, image::kNotifyListenerDestroyEntry);
  // From here the table is passed on. RegisterScriptLibraries, for example, adds the single gcinfo
  // entry, and RegisterScriptStartup adds the start-up steps that ScriptStartup itself calls by
  // address.
  RegisterOnlineTasks(table);
  RegisterStatsTasks(table);
  RegisterLiveSession(table);
  RegisterNotifyListener(table);
  RegisterFriendsTask(table);
  RegisterScoreRead(table);
  RegisterScriptArchive(table);
  RegisterLuaApi(table);
  RegisterScriptLibraries(table);
  RegisterScriptStartup(table);
}

}  // namespace zt::guest::script
