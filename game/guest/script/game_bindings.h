/*
 * Declares the bindings that the module table in game_bindings.cpp refers to, all with one
 * signature so that the same trampoline template fits each. As is usual for Lua functions, the
 * returned int is the number of results left on the stack. Arguments of the wrong kind raise no
 * script error in the play and record bindings: these return 0, and the script simply gets no
 * value.
 */
#pragma once
// The game module's functions, over three sources: modes and play, sounds
// and play records, songs and the system panels. Each is a binding of the
// module's conventions (binding_args.h).
extern "C" {
#include <lua.h>
}

#include "runtime/rex/ppc/context.h"

namespace zt::guest::script {

int ScriptStartGameMode(rex::PPCContext& ctx, lua_State* L);
int ScriptStartPlay(rex::PPCContext& ctx, lua_State* L);
int ScriptQuitPlay(rex::PPCContext& ctx, lua_State* L);
int ScriptPlayStateCommand(rex::PPCContext& ctx, lua_State* L);
int ScriptMusicCue(rex::PPCContext& ctx, lua_State* L);
int ScriptPlayMenuSound(rex::PPCContext& ctx, lua_State* L);
int ScriptPlayProfileSound(rex::PPCContext& ctx, lua_State* L);
int ScriptPlaySound(rex::PPCContext& ctx, lua_State* L);
// Takes the player as argument 1, whereas ScriptSetPlayRecordTable takes the table first and the
// player second.
int ScriptGetPlayRecordTable(rex::PPCContext& ctx, lua_State* L);
// Resets four settings only; ScriptClearPlayRecord passes the whole record on to be reset.
int ScriptResetPlayRecordSettings(rex::PPCContext& ctx, lua_State* L);
int ScriptClearPlayRecord(rex::PPCContext& ctx, lua_State* L);
int ScriptSetPlayRecordTable(rex::PPCContext& ctx, lua_State* L);
int ScriptGetCurrentSongWord(rex::PPCContext& ctx, lua_State* L);
int ScriptGetLeaderboardView(rex::PPCContext& ctx, lua_State* L);
int ScriptGetSongLeaderboardView(rex::PPCContext& ctx, lua_State* L);
int ScriptShowMarketplace(rex::PPCContext& ctx, lua_State* L);
int ScriptLaunchTitleImage(rex::PPCContext& ctx, lua_State* L);
int ScriptGetElementNumber(rex::PPCContext& ctx, lua_State* L);
int ScriptShowAchievements(rex::PPCContext& ctx, lua_State* L);
int ScriptGetPlayerFlags(rex::PPCContext& ctx, lua_State* L);
// The table it returns holds a single number, the set-up's loop count.
int ScriptGetPlayerTable(rex::PPCContext& ctx, lua_State* L);
int ScriptGetOptionFlagA(rex::PPCContext& ctx, lua_State* L);
int ScriptGetOptionFlagB(rex::PPCContext& ctx, lua_State* L);
int ScriptGameObjectCall(rex::PPCContext& ctx, lua_State* L);
int ScriptLayeredLoopsStart(rex::PPCContext& ctx, lua_State* L);
int ScriptLayeredLoopsStop(rex::PPCContext& ctx, lua_State* L);
int ScriptLayeredLoopsSelect(rex::PPCContext& ctx, lua_State* L);
int ScriptGetOptionFlagC(rex::PPCContext& ctx, lua_State* L);
// Writes the flag that ScriptGetOptionFlagC reads; the A and B flags come from other fields, which
// it leaves alone.
int ScriptSetOptionFlag(rex::PPCContext& ctx, lua_State* L);
int ScriptStartContentScan(rex::PPCContext& ctx, lua_State* L);
int ScriptPollWorkerThread(rex::PPCContext& ctx, lua_State* L);
int ScriptGetSongInfo(rex::PPCContext& ctx, lua_State* L);
int ScriptClearPlayFader(rex::PPCContext& ctx, lua_State* L);
int ScriptAwardAchievements(rex::PPCContext& ctx, lua_State* L);
int ScriptUpdateSongUnlocks(rex::PPCContext& ctx, lua_State* L);
int ScriptGetSongCounts(rex::PPCContext& ctx, lua_State* L);
int ScriptGetSongList(rex::PPCContext& ctx, lua_State* L);
int ScriptShowGamerCard(rex::PPCContext& ctx, lua_State* L);

}  // namespace zt::guest::script
