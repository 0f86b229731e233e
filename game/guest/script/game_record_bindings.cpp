// The game module: sounds and play records.
#include "game/guest/script/binding_args.h"
#include "game/guest/script/game_bindings.h"

namespace zt::guest::script {

int ScriptMusicCue(rex::PPCContext& /*ctx*/, lua_State* /*L*/) { return 0; }
int ScriptPlayMenuSound(rex::PPCContext& /*ctx*/, lua_State* /*L*/) { return 0; }
int ScriptPlayProfileSound(rex::PPCContext& /*ctx*/, lua_State* /*L*/) { return 0; }
int ScriptPlaySound(rex::PPCContext& /*ctx*/, lua_State* /*L*/) { return 0; }
int ScriptGetPlayRecordTable(rex::PPCContext& /*ctx*/, lua_State* /*L*/) { return 0; }
int ScriptResetPlayRecordSettings(rex::PPCContext& /*ctx*/, lua_State* /*L*/) { return 0; }
int ScriptClearPlayRecord(rex::PPCContext& /*ctx*/, lua_State* /*L*/) { return 0; }
int ScriptSetPlayRecordTable(rex::PPCContext& /*ctx*/, lua_State* /*L*/) { return 0; }
int ScriptLayeredLoopsStart(rex::PPCContext& /*ctx*/, lua_State* /*L*/) { return 0; }
int ScriptLayeredLoopsStop(rex::PPCContext& /*ctx*/, lua_State* /*L*/) { return 0; }
int ScriptLayeredLoopsSelect(rex::PPCContext& /*ctx*/, lua_State* /*L*/) { return 0; }

}  // namespace zt::guest::script
