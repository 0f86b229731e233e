// The system module: the storage device, the sign-in screen, the profile jobs,
// the captured sign-in records and the friends list.
#include "game/guest/image_data.h"
#include "game/guest/script/binding_args.h"
#include "game/guest/script/script_bindings.h"

namespace zt::guest::script {
namespace {

int ScriptShowDeviceSelector(rex::PPCContext& /*ctx*/, lua_State* /*L*/) { return 0; }
int ScriptShowSignin(rex::PPCContext& /*ctx*/, lua_State* /*L*/) { return 0; }
int ScriptStartProfileLoad(rex::PPCContext& /*ctx*/, lua_State* /*L*/) { return 0; }
int ScriptStartProfileSave(rex::PPCContext& /*ctx*/, lua_State* /*L*/) { return 0; }
int ScriptGetProfileFlagA(rex::PPCContext& /*ctx*/, lua_State* /*L*/) { return 0; }
int ScriptGetProfileFlagB(rex::PPCContext& /*ctx*/, lua_State* /*L*/) { return 0; }
int ScriptProfileCommand(rex::PPCContext& /*ctx*/, lua_State* /*L*/) { return 0; }
int ScriptSetProfileValue(rex::PPCContext& /*ctx*/, lua_State* /*L*/) { return 0; }
int ScriptSetProfileWord(rex::PPCContext& /*ctx*/, lua_State* /*L*/) { return 0; }
int ScriptGetProfileWord(rex::PPCContext& /*ctx*/, lua_State* /*L*/) { return 0; }
int ScriptSetOnlineFlagA(rex::PPCContext& /*ctx*/, lua_State* /*L*/) { return 0; }
int ScriptSetOnlineFlagB(rex::PPCContext& /*ctx*/, lua_State* /*L*/) { return 0; }
int ScriptGetNotifyFlag(rex::PPCContext& /*ctx*/, lua_State* /*L*/) { return 0; }
int ScriptAbortFriendsList(rex::PPCContext& /*ctx*/, lua_State* /*L*/) { return 0; }
int ScriptIsPlayerSignedIn(rex::PPCContext& /*ctx*/, lua_State* /*L*/) { return 0; }
int ScriptIsPlayerOnline(rex::PPCContext& /*ctx*/, lua_State* /*L*/) { return 0; }
int ScriptPlayerCheckA(rex::PPCContext& /*ctx*/, lua_State* /*L*/) { return 0; }
int ScriptPlayerCheckB(rex::PPCContext& /*ctx*/, lua_State* /*L*/) { return 0; }
int ScriptUpdateOnlineRecord(rex::PPCContext& /*ctx*/, lua_State* /*L*/) { return 0; }
int ScriptPlayerCheckC(rex::PPCContext& /*ctx*/, lua_State* /*L*/) { return 0; }
int ScriptStartFriendsList(rex::PPCContext& /*ctx*/, lua_State* /*L*/) { return 0; }

const ModuleFunction kSystemFunctions[] = {
    {&image::kBindShowDeviceSelector, &Trampoline<&ScriptShowDeviceSelector>},
    {&image::kBindShowSignin, &Trampoline<&ScriptShowSignin>},
    {&image::kBindStartProfileLoad, &Trampoline<&ScriptStartProfileLoad>},
    {&image::kBindStartProfileSave, &Trampoline<&ScriptStartProfileSave>},
    {&image::kBindGetProfileFlagA, &Trampoline<&ScriptGetProfileFlagA>},
    {&image::kBindGetProfileFlagB, &Trampoline<&ScriptGetProfileFlagB>},
    {&image::kBindProfileCommand, &Trampoline<&ScriptProfileCommand>},
    {&image::kBindSetProfileValue, &Trampoline<&ScriptSetProfileValue>},
    {&image::kBindSetProfileWord, &Trampoline<&ScriptSetProfileWord>},
    {&image::kBindGetProfileWord, &Trampoline<&ScriptGetProfileWord>},
    {&image::kBindSetOnlineFlagA, &Trampoline<&ScriptSetOnlineFlagA>},
    {&image::kBindSetOnlineFlagB, &Trampoline<&ScriptSetOnlineFlagB>},
    {&image::kBindGetNotifyFlag, &Trampoline<&ScriptGetNotifyFlag>},
    {&image::kBindAbortFriendsList, &Trampoline<&ScriptAbortFriendsList>},
    {&image::kBindIsPlayerSignedIn, &Trampoline<&ScriptIsPlayerSignedIn>},
    {&image::kBindIsPlayerOnline, &Trampoline<&ScriptIsPlayerOnline>},
    {&image::kBindPlayerCheckA, &Trampoline<&ScriptPlayerCheckA>},
    {&image::kBindPlayerCheckB, &Trampoline<&ScriptPlayerCheckB>},
    {&image::kBindUpdateOnlineRecord, &Trampoline<&ScriptUpdateOnlineRecord>},
    {&image::kBindPlayerCheckC, &Trampoline<&ScriptPlayerCheckC>},
    {&image::kBindStartFriendsList, &Trampoline<&ScriptStartFriendsList>},
};

}  // namespace

int OpenSystemBindings(rex::PPCContext& ctx, lua_State* L) { return OpenModule(ctx, L, kSystemFunctions); }

}  // namespace zt::guest::script
