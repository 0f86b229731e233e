// The game module: songs, leaderboard views, the system panels and the content job.
#include "game/guest/script/binding_args.h"
#include "game/guest/script/game_bindings.h"

namespace zt::guest::script {

int ScriptGetCurrentSongWord(rex::PPCContext& /*ctx*/, lua_State* /*L*/) { return 0; }
int ScriptGetLeaderboardView(rex::PPCContext& /*ctx*/, lua_State* /*L*/) { return 0; }
int ScriptGetSongLeaderboardView(rex::PPCContext& /*ctx*/, lua_State* /*L*/) { return 0; }
int ScriptShowMarketplace(rex::PPCContext& /*ctx*/, lua_State* /*L*/) { return 0; }
int ScriptLaunchTitleImage(rex::PPCContext& /*ctx*/, lua_State* /*L*/) { return 0; }
int ScriptGetElementNumber(rex::PPCContext& /*ctx*/, lua_State* /*L*/) { return 0; }
int ScriptShowAchievements(rex::PPCContext& /*ctx*/, lua_State* /*L*/) { return 0; }
int ScriptStartContentScan(rex::PPCContext& /*ctx*/, lua_State* /*L*/) { return 0; }
int ScriptPollWorkerThread(rex::PPCContext& /*ctx*/, lua_State* /*L*/) { return 0; }
int ScriptGetSongInfo(rex::PPCContext& /*ctx*/, lua_State* /*L*/) { return 0; }
int ScriptClearPlayFader(rex::PPCContext& /*ctx*/, lua_State* /*L*/) { return 0; }
int ScriptAwardAchievements(rex::PPCContext& /*ctx*/, lua_State* /*L*/) { return 0; }
int ScriptUpdateSongUnlocks(rex::PPCContext& /*ctx*/, lua_State* /*L*/) { return 0; }
int ScriptGetSongCounts(rex::PPCContext& /*ctx*/, lua_State* /*L*/) { return 0; }
int ScriptGetSongList(rex::PPCContext& /*ctx*/, lua_State* /*L*/) { return 0; }
int ScriptShowGamerCard(rex::PPCContext& /*ctx*/, lua_State* /*L*/) { return 0; }

}  // namespace zt::guest::script
