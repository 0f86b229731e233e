// The game module: modes and play.
#include "game/guest/script/binding_args.h"
#include "game/guest/script/game_bindings.h"

namespace zt::guest::script {

int ScriptStartGameMode(rex::PPCContext& /*ctx*/, lua_State* /*L*/) { return 0; }
int ScriptStartPlay(rex::PPCContext& /*ctx*/, lua_State* /*L*/) { return 0; }
int ScriptQuitPlay(rex::PPCContext& /*ctx*/, lua_State* /*L*/) { return 0; }
int ScriptPlayStateCommand(rex::PPCContext& /*ctx*/, lua_State* /*L*/) { return 0; }
int ScriptGetPlayerFlags(rex::PPCContext& /*ctx*/, lua_State* /*L*/) { return 0; }
int ScriptGetPlayerTable(rex::PPCContext& /*ctx*/, lua_State* /*L*/) { return 0; }
int ScriptGetOptionFlagA(rex::PPCContext& /*ctx*/, lua_State* /*L*/) { return 0; }
int ScriptGetOptionFlagB(rex::PPCContext& /*ctx*/, lua_State* /*L*/) { return 0; }
int ScriptGameObjectCall(rex::PPCContext& /*ctx*/, lua_State* /*L*/) { return 0; }
int ScriptGetOptionFlagC(rex::PPCContext& /*ctx*/, lua_State* /*L*/) { return 0; }
int ScriptSetOptionFlag(rex::PPCContext& /*ctx*/, lua_State* /*L*/) { return 0; }

}  // namespace zt::guest::script
