// The online module: the session steps before and after a song, the score
// submission and the pack's score read.
#include "game/guest/image_data.h"
#include "game/guest/script/binding_args.h"
#include "game/guest/script/script_bindings.h"

namespace zt::guest::script {
namespace {

int ScriptResetOnlineTasks(rex::PPCContext& /*ctx*/, lua_State* /*L*/) { return 0; }
int ScriptIsSessionBusy(rex::PPCContext& /*ctx*/, lua_State* /*L*/) { return 0; }
int ScriptSessionRequest(rex::PPCContext& /*ctx*/, lua_State* /*L*/) { return 0; }
int ScriptEndSessionWriteScores(rex::PPCContext& /*ctx*/, lua_State* /*L*/) { return 0; }
int ScriptReadScores(rex::PPCContext& /*ctx*/, lua_State* /*L*/) { return 0; }
int ScriptIsScoreReadBusy(rex::PPCContext& /*ctx*/, lua_State* /*L*/) { return 0; }
int ScriptSessionQueueOps(rex::PPCContext& /*ctx*/, lua_State* /*L*/) { return 0; }
int ScriptSessionStart(rex::PPCContext& /*ctx*/, lua_State* /*L*/) { return 0; }

const ModuleFunction kOnlineFunctions[] = {
    {&image::kBindResetOnlineTasks, &Trampoline<&ScriptResetOnlineTasks>},
    {&image::kBindIsSessionBusy, &Trampoline<&ScriptIsSessionBusy>},
    {&image::kBindSessionRequest, &Trampoline<&ScriptSessionRequest>},
    {&image::kBindEndSessionWriteScores, &Trampoline<&ScriptEndSessionWriteScores>},
    {&image::kBindReadScores, &Trampoline<&ScriptReadScores>},
    {&image::kBindIsScoreReadBusy, &Trampoline<&ScriptIsScoreReadBusy>},
    {&image::kBindSessionQueueOps, &Trampoline<&ScriptSessionQueueOps>},
    {&image::kBindSessionStart, &Trampoline<&ScriptSessionStart>},
};

}  // namespace

int OpenOnlineBindings(rex::PPCContext& ctx, lua_State* L) { return OpenModule(ctx, L, kOnlineFunctions); }

}  // namespace zt::guest::script
