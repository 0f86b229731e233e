// The system module: the storage device, the sign-in screen, the profile jobs,
// the captured sign-in records and the friends list.
//
// The profile jobs share ProfileJobs with the job thread and the frame tick:
// a load or save starts only while neither job is pending, and a started
// one marks its own byte at once, so that a second request in the same
// frame is refused; the frame tick reports the finished job and clears both.
#include <string>

#include "game/guest/core/game.h"
#include "game/guest/core/globals.h"
#include "game/guest/core/guest_call.h"
#include "game/guest/core/progress.h"
#include "game/guest/core/thread_record.h"
#include "game/guest/image_data.h"
#include "game/guest/image_data_bindings.h"
#include "game/guest/image_data_ui.h"
#include "game/guest/script/binding_args.h"
#include "game/guest/script/friends_task.h"
#include "game/guest/script/notify_listener.h"
#include "game/guest/script/online_tasks.h"
#include "game/guest/script/script_bindings.h"
#include "game/guest/script/system_ui_request.h"
#include "game/guest/ui/ui_records.h"
#include "game/guest/ui/ui_services.h"
#include "runtime/rex/memory/memory.h"

namespace zt::guest::script {
namespace {

using core::ProfileJobFlag;
using core::ProfileJobs;
using core::ProgressRecord;

// Captured records exist for users 0 to 3; TakeUser refuses higher numbers before a record address
// is formed.
constexpr uint32_t kCapturedUsers = 4;

// This and the next two helpers return guest addresses read from image globals at each call, so no
// binding keeps an address from an earlier call.
uint32_t Request() { return image::Read(image::kSystemUiRequest); }
uint32_t Listener() { return image::Read(image::kNotifyListenerGlobal); }
uint32_t Manager() { return image::Read(image::kScreenManager); }
// The result is a host view of guest memory: a write through it changes the record the job thread
// and the frame tick share.
ProfileJobs* Jobs(rex::PPCContext& ctx) { return ctx.memory->View<ProfileJobs>(image::Read(image::kProfileJobs)); }
core::Game* GameRecord(rex::PPCContext& ctx) { return ctx.memory->View<core::Game>(image::Read(image::kGame)); }
OnlineUserRecord* Captured(rex::PPCContext& ctx, uint32_t user) {
  return ctx.memory->View<OnlineUserRecord>(CapturedUserRecord(user));
}

// The value is read once and fills both float arguments of the event.
void QueueEvent(rex::PPCContext& ctx, const image::String& name, const image::Float& value) {
  const float v = image::Read(*ctx.memory, value);
  CallEntry<&ui::QueueUiEvent>(ctx, image::kQueueUiEventEntry, Manager(), PushImageText(ctx, name), v, v);
}

// Either flag blocks both kinds of job: a load is refused while a save is pending, and the other
// way round.
bool ProfileJobPending(rex::PPCContext& ctx) {
  const rex::Memory& m = *ctx.memory;
  return core::ProfileJobFlagSet(m, ProfileJobFlag::kLoadPending) ||
         core::ProfileJobFlagSet(m, ProfileJobFlag::kSavePending);
}

// The player of a profile job: the argument's low 8 bits, or the current
// player without one.
uint32_t JobPlayer(rex::PPCContext& ctx, lua_State* L) {
  // Only the low byte counts, so an argument of 257 means player 1. The result may still name a
  // player without a record; callers check it with IsRecordPlayer.
  return NoArgument(L) ? uint32_t(Jobs(ctx)->currentPlayer) : LowByte(L, 1);
}

// The job record is embedded in the game record, so its guest address is the game's address plus
// the field's offset. `entry` holds the guest address of the thread's code, and `player` goes
// along as its argument. False means that the job didn't start.
bool StartJob(rex::PPCContext& ctx, const image::Address& entry, uint32_t player) {
  const uint32_t job = image::Read(image::kGame) + uint32_t(offsetof(core::Game, jobThread));
  return CallEntry<&core::StartWorkerThread>(ctx, image::kStartWorkerThreadEntry, job, image::Read(entry), player);
}

void CallHook(rex::PPCContext& ctx, const image::Word& hook) {
  CallEntry<&ui::CallGlobalScriptFunction>(ctx, image::kCallGlobalScriptFunctionEntry, Manager(),
                                           image::Read(*ctx.memory, hook));
}

// --- Storage device and sign-in screen ------------------------------------------

int ScriptShowDeviceSelector(rex::PPCContext& ctx, lua_State* L) {
  if (!IsNumber(L, 1)) return 0;
  // The user has to be stored first: ShowDeviceSelector gets only the request's address and reads
  // the user from the record.
  ctx.memory->View<SystemUiRequest>(Request())->userIndex = LowByte(L, 1);
  ShowDeviceSelector(ctx, Request());
  return 0;
}

int ScriptShowSignin(rex::PPCContext& ctx, lua_State* L) {
  if (!NoArgument(L)) return 0;
  ShowSigninUi(ctx, Request(), kSigninPanes);
  return 0;
}

// --- Profile jobs ------------------------------------------------------------------

int ScriptStartProfileLoad(rex::PPCContext& ctx, lua_State* L) {
  // An argument that is present but no number queues the refusal event and returns nothing, while
  // the save below ignores such an argument silently.
  if (!NoArgument(L) && !IsNumber(L, 1)) {
    QueueEvent(ctx, image::kProfileJobRefusedEventName, image::kProfileJobRefusedEventValue);
    return 0;
  }
  // A pending job gives neither a result nor an event, so a script sees nil here, but false when
  // the start itself is refused.
  if (ProfileJobPending(ctx)) {
    core::DebugPrint(ctx, image::kDebugProfileJobPending);
    return 0;
  }
  const uint32_t player = JobPlayer(ctx, L);
  // Only players 0 and 1 have records: another is refused as a busy job record is.
  if (!IsRecordPlayer(player) || !StartJob(ctx, image::kProgressLoadThreadEntry, player)) {
    core::DebugPrint(ctx, image::kDebugProfileLoadBusy, player);
    lua_pushboolean(L, 0);
    QueueEvent(ctx, image::kProfileJobRefusedEventName, image::kProfileJobRefusedEventValue);
    return 1;
  }
  // The flag is set before the hook runs, so a script function that asks for another job from
  // within the hook is already refused.
  core::SetProfileJobFlag(*ctx.memory, ProfileJobFlag::kLoadPending, true);
  CallHook(ctx, image::kProfileLoadHook);
  lua_pushboolean(L, 1);
  return 1;
}

// Follows the load's order with a snapshot step added. Refusals return false or nothing and queue
// no event, unlike those of the load.
int ScriptStartProfileSave(rex::PPCContext& ctx, lua_State* L) {
  if (!NoArgument(L) && !IsNumber(L, 1)) return 0;
  if (ProfileJobPending(ctx)) {
    core::DebugPrint(ctx, image::kDebugProfileJobPending);
    return 0;
  }
  const uint32_t player = JobPlayer(ctx, L);
  if (!IsRecordPlayer(player)) {
    core::DebugPrint(ctx, image::kDebugProfileSaveBusy, player);
    lua_pushboolean(L, 0);
    return 1;
  }
  // The save writes the snapshot, so that play may go on changing the record.
  const uint32_t record = core::ProgressRecordAddress(player);
  // The copy must be complete before the thread starts, since the thread reads the snapshot. It
  // comes after the player check because the record's address is formed from the player.
  CopyGuestBytes(ctx, record + uint32_t(offsetof(ProgressRecord, saveSnapshot)),
                 record + uint32_t(offsetof(ProgressRecord, saved)), core::kProgressSavedSize);
  if (!StartJob(ctx, image::kProgressSaveThreadEntry, player)) {
    core::DebugPrint(ctx, image::kDebugProfileSaveBusy, player);
    lua_pushboolean(L, 0);
    return 1;
  }
  core::SetProfileJobFlag(*ctx.memory, ProfileJobFlag::kSavePending, true);
  CallHook(ctx, image::kProfileSaveHook);
  // Success returns a number from the image and refusal returns false. Lua treats every number as
  // true, even 0, so a script can test the result directly.
  lua_pushnumber(L, double(image::Read(*ctx.memory, image::kProfileSaveStartedResult)));
  return 1;
}

int ScriptGetProfileFlagA(rex::PPCContext& ctx, lua_State* L) {
  if (!NoArgument(L)) return 0;
  lua_pushboolean(L, core::ProfileJobFlagSet(*ctx.memory, ProfileJobFlag::kLoadPending));
  return 1;
}

int ScriptGetProfileFlagB(rex::PPCContext& ctx, lua_State* L) {
  if (!NoArgument(L)) return 0;
  lua_pushboolean(L, core::ProfileJobFlagSet(*ctx.memory, ProfileJobFlag::kSavePending));
  return 1;
}

int ScriptProfileCommand(rex::PPCContext& ctx, lua_State* L) {
  if (!IsNumber(L, 1)) return 0;
  const uint32_t player = LowByte(L, 1);
  // A player without a record is skipped, yet the same result number is returned, so the script
  // can't tell the two cases apart.
  if (IsRecordPlayer(player)) {
    CallEntry<&core::ResetProgressRecord>(ctx, image::kResetProgressRecordEntry, core::ProgressRecordAddress(player));
  }
  lua_pushnumber(L, double(image::Read(*ctx.memory, image::kProfileCommandResult)));
  return 1;
}

int ScriptSetProfileValue(rex::PPCContext& ctx, lua_State* L) {
  if (!IsNumber(L, 1) || !IsNumber(L, 2)) return 0;
  const uint32_t player = LowByte(L, 1), user = LowByte(L, 2);
  if (IsRecordPlayer(player)) {
    // `user` was cut to its low byte, so the stored index lies between 0 and 255 and this binding
    // can't store a negative one.
    ctx.memory->View<ProgressRecord>(core::ProgressRecordAddress(player))->userIndex = int32_t(user);
  }
  core::DebugPrint(ctx, image::kDebugProfileUser, player, user);
  return 0;
}

int ScriptSetProfileWord(rex::PPCContext& ctx, lua_State* L) {
  if (!IsNumber(L, 1)) return 0;
  const uint32_t player = LowByte(L, 1);
  core::DebugPrint(ctx, image::kDebugProfilePlayer, player);
  // Sets the player that JobPlayer falls back on when a load or save is called without an
  // argument. A number without a record leaves the old player in place.
  if (IsRecordPlayer(player)) Jobs(ctx)->currentPlayer = player;
  return 0;
}

int ScriptGetProfileWord(rex::PPCContext& ctx, lua_State* L) {
  if (!NoArgument(L)) return 0;
  lua_pushnumber(L, double(uint32_t(Jobs(ctx)->currentPlayer)));
  return 1;
}

// --- Interface flags and the listener ---------------------------------------------

int SetFrameFlag(rex::PPCContext& ctx, lua_State* L, uint32_t field) {
  if (!IsBoolean(L, 1)) return 0;
  ctx.memory->Write<uint8_t>(image::Read(image::kUiFrameFlags) + field, lua_toboolean(L, 1) ? 1 : 0);
  return 0;
}

int ScriptSetOnlineFlagA(rex::PPCContext& ctx, lua_State* L) {
  return SetFrameFlag(ctx, L, offsetof(ui::UiFrameFlags, anyController));
}

int ScriptSetOnlineFlagB(rex::PPCContext& ctx, lua_State* L) {
  return SetFrameFlag(ctx, L, offsetof(ui::UiFrameFlags, inputEnabled));
}

// Arguments aren't checked here, so a result is returned whatever the script passes.
int ScriptGetNotifyFlag(rex::PPCContext& ctx, lua_State* L) {
  lua_pushboolean(L, ctx.memory->View<NotifyListener>(Listener())->systemUiShown != 0);
  return 1;
}

int ScriptAbortFriendsList(rex::PPCContext& ctx, lua_State* /*L*/) {
  // The game may run without the task (its allocation failed).
  const uint32_t task = GameRecord(ctx)->friendsTask;
  if (task != 0) CallEntry<&FriendsTaskAbort>(ctx, image::kFriendsTaskAbortEntry, task);
  return 0;
}

// --- Captured sign-in records -------------------------------------------------------

// The user argument. False when it names no captured record: then
// `results` is what the binding returns (none for an argument that is no
// number, false pushed for a user of 4 and above).
bool TakeUser(lua_State* L, uint32_t* user, int* results) {
  *results = 0;
  // The range check sees only the low byte: 258 becomes 2 and is accepted, while 260 becomes 4 and
  // is refused.
  if (!IsNumber(L, 1)) return false;
  *user = LowByte(L, 1);
  if (*user < kCapturedUsers) return true;
  lua_pushboolean(L, 0);
  *results = 1;
  return false;
}

int ScriptIsPlayerSignedIn(rex::PPCContext& ctx, lua_State* L) {
  uint32_t user = 0;
  int results = 0;
  if (!TakeUser(L, &user, &results)) return results;
  // Any nonzero state counts as signed in, including kGuestState.
  lua_pushboolean(L, Captured(ctx, user)->state != 0);
  return 1;
}

int ScriptIsPlayerOnline(rex::PPCContext& ctx, lua_State* L) {
  uint32_t user = 0;
  int results = 0;
  if (!TakeUser(L, &user, &results)) return results;
  lua_pushboolean(L, Captured(ctx, user)->state == kSignedInOnline);
  return 1;
}

constexpr uint32_t kGuestState = 3;

// Tells whether the listener's present record for the user departs from the captured one. It
// changes neither record, so the answer stays true until the capture is renewed or the sign-in
// goes back.
int ScriptPlayerCheckA(rex::PPCContext& ctx, lua_State* L) {
  uint32_t user = 0;
  int results = 0;
  if (!TakeUser(L, &user, &results)) return results;
  // The listener's record is copied into a temporary guest block, because copying it over the
  // captured record would destroy what it is compared with.
  const uint32_t live = PushGuestBlock(ctx, sizeof(OnlineUserRecord));
  CallEntry<&CopyNotifyUserRecord>(ctx, image::kCopyNotifyUserRecordEntry, Listener(), user, live);
  const OnlineUserRecord* now = ctx.memory->View<OnlineUserRecord>(live);
  const OnlineUserRecord* captured = Captured(ctx, user);
  bool changed;
  // The guest case comes first because a guest's captured state is nonzero: with nobody signed in
  // now, the last branch would otherwise report that a sign-in had ended. With captured state 3
  // and present state 0, the result is false.
  if (captured->state == kGuestState) {
    changed = now->state != 0;  // a real sign-in appeared
  } else if (now->state != 0) {
    changed = now->signInSerial != captured->signInSerial;  // another sign-in than the captured one
  } else {
    changed = captured->state != 0;  // the captured sign-in ended
  }
  lua_pushboolean(L, changed);
  return 1;
}

// Takes the listener's present record as the new capture, which later checks compare against.
// Success returns nothing; false is returned only for a user above 3.
int ScriptPlayerCheckB(rex::PPCContext& ctx, lua_State* L) {
  uint32_t user = 0;
  int results = 0;
  if (!TakeUser(L, &user, &results)) return results;
  CallEntry<&CopyNotifyUserRecord>(ctx, image::kCopyNotifyUserRecordEntry, Listener(), user, CapturedUserRecord(user));
  return 0;
}

int ScriptUpdateOnlineRecord(rex::PPCContext& ctx, lua_State* L) {
  uint32_t user = 0;
  int results = 0;
  if (!TakeUser(L, &user, &results)) return results;
  // A true second argument makes the captured record a guest's, using the image's guest name.
  // Otherwise it is captured anew from the listener.
  if (IsTrue(L, 2)) {
    CallEntry<&OnlineRecordUpdate>(ctx, image::kOnlineRecordUpdateEntry, Listener(), user,
                                   PushImageText(ctx, image::kGuestPlayerName), CapturedUserRecord(user));
    return 0;
  }
  // The defaults must go in before the listener's copy; in the reverse order they would overwrite
  // the fresh capture.
  SetDefaultUserRecord(ctx, CapturedUserRecord(user));
  CallEntry<&CopyNotifyUserRecord>(ctx, image::kCopyNotifyUserRecordEntry, Listener(), user, CapturedUserRecord(user));
  return 0;
}

// Resets the captured record to its defaults without asking the listener, unlike
// ScriptUpdateOnlineRecord.
int ScriptPlayerCheckC(rex::PPCContext& ctx, lua_State* L) {
  uint32_t user = 0;
  int results = 0;
  if (!TakeUser(L, &user, &results)) return results;
  SetDefaultUserRecord(ctx, CapturedUserRecord(user));
  return 0;
}

int ScriptStartFriendsList(rex::PPCContext& ctx, lua_State* L) {
  uint32_t user = 0;
  int results = 0;
  if (!TakeUser(L, &user, &results)) return results;
  const bool online = Captured(ctx, user)->state == kSignedInOnline;
  const uint32_t task = GameRecord(ctx)->friendsTask;
  // The result reports only the captured online state: an online user gets true even when there is
  // no friends task and nothing was started.
  if (online && task != 0) {
    CallEntry<&FriendsTaskUpdate>(ctx, image::kFriendsTaskUpdateEntry, task, CapturedUserRecord(user));
  }
  lua_pushboolean(L, online);
  return 1;
}

// Pairs the image's name for a binding with its trampoline. Scripts reach a function above only
// through a row here, so a wrong pairing would run another function under that name.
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

// The rest of the module is in the unnamed namespace, so other code reaches the bindings through
// this function.
int OpenSystemBindings(rex::PPCContext& ctx, lua_State* L) { return OpenModule(ctx, L, kSystemFunctions); }

}  // namespace zt::guest::script
