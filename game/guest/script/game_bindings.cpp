// The game module's opener and its function table, in registration order.
#include "game/guest/script/game_bindings.h"

#include "game/guest/image_data.h"
#include "game/guest/script/script_bindings.h"

namespace zt::guest::script {
namespace {

// Each row pairs the address of an image string, the name scripts call the function by, with a
// trampoline made for one binding. The bindings take the guest context besides the Lua state,
// which an ordinary Lua C function does not, so the trampoline has to stand between them. Only the
// string's address is kept here, so building the table reads no guest memory. A new binding needs
// its declaration in the header and a row here; without the row, this table does not offer it to
// scripts. Swapping the functions of two rows still compiles, as all share one signature.
const ModuleFunction kGameFunctions[] = {
    {&image::kBindStartGameMode, &Trampoline<&ScriptStartGameMode>},
    {&image::kBindStartPlay, &Trampoline<&ScriptStartPlay>},
    {&image::kBindQuitPlay, &Trampoline<&ScriptQuitPlay>},
    {&image::kBindPlayStateCommand, &Trampoline<&ScriptPlayStateCommand>},
    {&image::kBindMusicCue, &Trampoline<&ScriptMusicCue>},
    {&image::kBindPlayMenuSound, &Trampoline<&ScriptPlayMenuSound>},
    {&image::kBindPlayProfileSound, &Trampoline<&ScriptPlayProfileSound>},
    {&image::kBindPlaySound, &Trampoline<&ScriptPlaySound>},
    {&image::kBindGetPlayRecordTable, &Trampoline<&ScriptGetPlayRecordTable>},
    {&image::kBindResetPlayRecordSettings, &Trampoline<&ScriptResetPlayRecordSettings>},
    {&image::kBindClearPlayRecord, &Trampoline<&ScriptClearPlayRecord>},
    {&image::kBindSetPlayRecordTable, &Trampoline<&ScriptSetPlayRecordTable>},
    {&image::kBindGetCurrentSongWord, &Trampoline<&ScriptGetCurrentSongWord>},
    {&image::kBindGetLeaderboardView, &Trampoline<&ScriptGetLeaderboardView>},
    {&image::kBindGetSongLeaderboardView, &Trampoline<&ScriptGetSongLeaderboardView>},
    {&image::kBindShowMarketplace, &Trampoline<&ScriptShowMarketplace>},
    {&image::kBindLaunchTitleImage, &Trampoline<&ScriptLaunchTitleImage>},
    {&image::kBindGetElementNumber, &Trampoline<&ScriptGetElementNumber>},
    {&image::kBindShowAchievements, &Trampoline<&ScriptShowAchievements>},
    {&image::kBindGetPlayerFlags, &Trampoline<&ScriptGetPlayerFlags>},
    {&image::kBindGetPlayerTable, &Trampoline<&ScriptGetPlayerTable>},
    {&image::kBindGetOptionFlagA, &Trampoline<&ScriptGetOptionFlagA>},
    {&image::kBindGetOptionFlagB, &Trampoline<&ScriptGetOptionFlagB>},
    {&image::kBindGameObjectCall, &Trampoline<&ScriptGameObjectCall>},
    {&image::kBindLayeredLoopsStart, &Trampoline<&ScriptLayeredLoopsStart>},
    {&image::kBindLayeredLoopsStop, &Trampoline<&ScriptLayeredLoopsStop>},
    {&image::kBindLayeredLoopsSelect, &Trampoline<&ScriptLayeredLoopsSelect>},
    {&image::kBindGetOptionFlagC, &Trampoline<&ScriptGetOptionFlagC>},
    {&image::kBindSetOptionFlag, &Trampoline<&ScriptSetOptionFlag>},
    {&image::kBindStartContentScan, &Trampoline<&ScriptStartContentScan>},
    {&image::kBindPollWorkerThread, &Trampoline<&ScriptPollWorkerThread>},
    {&image::kBindGetSongInfo, &Trampoline<&ScriptGetSongInfo>},
    {&image::kBindClearPlayFader, &Trampoline<&ScriptClearPlayFader>},
    {&image::kBindAwardAchievements, &Trampoline<&ScriptAwardAchievements>},
    {&image::kBindUpdateSongUnlocks, &Trampoline<&ScriptUpdateSongUnlocks>},
    {&image::kBindGetSongCounts, &Trampoline<&ScriptGetSongCounts>},
    {&image::kBindGetSongList, &Trampoline<&ScriptGetSongList>},
    {&image::kBindShowGamerCard, &Trampoline<&ScriptShowGamerCard>},
};

}  // namespace

// The table has no closing null row, unlike the usual Lua registration lists, so it is passed as
// the array itself and its length comes from the array type. Passing a bare pointer instead would
// lose the count. The result of OpenModule goes back unchanged as the opener's own.
int OpenGameBindings(rex::PPCContext& ctx, lua_State* L) { return OpenModule(ctx, L, kGameFunctions); }

}  // namespace zt::guest::script
