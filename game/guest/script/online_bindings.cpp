// The online module: the session steps before and after a song, the score
// submission and the pack's score read. A song is played inside a session:
// the scripts start it (SessionStart, then SessionQueueOps until true), and
// after the song arm the submission (SessionRequest) and walk it
// (EndSessionWriteScores every frame until true). The bindings take no
// arguments but ReadScores; every one does nothing with a task the game has
// not made.
#include <cstddef>

#include "game/guest/core/game.h"
#include "game/guest/core/globals.h"
#include "game/guest/core/guest_call.h"
#include "game/guest/core/progress.h"
#include "game/guest/gameplay/play_records.h"
#include "game/guest/gameplay/scores.h"
#include "game/guest/image_data.h"
#include "game/guest/image_data_bindings.h"
#include "game/guest/script/binding_args.h"
#include "game/guest/script/live_session.h"
#include "game/guest/script/online_user_record.h"
#include "game/guest/script/score_read.h"
#include "game/guest/script/script_bindings.h"
#include "game/guest/script/stats_tasks.h"
#include "runtime/rex/memory/memory.h"

namespace zt::guest::script {
namespace {

// The create request the scripts make: the game's flag word, one public
// slot, and two contexts for the owning user.
constexpr uint32_t kSessionCreateFlags = 455;
constexpr uint32_t kSessionPublicSlots = 1;
constexpr uint32_t kSessionContextKind = 0;
constexpr uint32_t kSessionContextA = 0x800B;
constexpr uint32_t kSessionContextB = 0x800A;

// The submission's steps.
enum SubmitStep : uint32_t {
  kSubmitIdle = 0,
  kSubmitWaitStarted = 1,
  kSubmitWrite = 2,
  kSubmitWaitWrite = 3,
  kSubmitEnd = 4,
  kSubmitWaitEnded = 5,
};

core::Game* GameRecord(rex::PPCContext& ctx) { return ctx.memory->View<core::Game>(image::Read(image::kGame)); }
uint32_t Session(rex::PPCContext& ctx) { return GameRecord(ctx)->liveSession; }
uint32_t StateOf(rex::PPCContext& ctx, uint32_t session) { return ctx.memory->View<LiveSession>(session)->state; }

uint32_t Step(rex::PPCContext& ctx) { return ctx.memory->Read<uint32_t>(image::Read(image::kScoreSubmitStep)); }
void SetStep(rex::PPCContext& ctx, uint32_t step) {
  ctx.memory->Write<uint32_t>(image::Read(image::kScoreSubmitStep), step);
}

void ResetSession(rex::PPCContext& ctx, uint32_t session) {
  CallEntry<&LiveSessionRequest>(ctx, image::kLiveSessionRequestEntry, session);
}

bool SignedInOnline(rex::PPCContext& ctx, uint32_t record) {
  return record != 0 && ctx.memory->View<OnlineUserRecord>(record)->state == kSignedInOnline;
}

int ScriptResetOnlineTasks(rex::PPCContext& ctx, lua_State* /*L*/) {
  SetStep(ctx, kSubmitIdle);
  const core::Game* g = GameRecord(ctx);
  const uint32_t session = g->liveSession, write = g->statsWriteTask;
  const uint32_t enumeration = g->leaderboardEnumTask, read = g->statsReadTask;
  if (session != 0) ResetSession(ctx, session);
  if (write != 0) CallEntry<&StatsWriteTaskClear>(ctx, image::kStatsWriteTaskClearEntry, write);
  if (enumeration != 0) CallEntry<&LeaderboardEnumAbort>(ctx, image::kLeaderboardEnumAbortEntry, enumeration);
  if (read != 0) CallEntry<&StatsReadTaskAbort>(ctx, image::kStatsReadTaskAbortEntry, read);
  return 0;
}

int ScriptIsSessionBusy(rex::PPCContext& ctx, lua_State* L) {
  const uint32_t session = Session(ctx);
  lua_pushboolean(L, session != 0 && StateOf(ctx, session) != kSessionNone);
  return 1;
}

// Arms the submission for a created or started session; a failed one is
// reset.
bool SessionRequest(rex::PPCContext& ctx) {
  SetStep(ctx, kSubmitIdle);
  const uint32_t session = Session(ctx);
  if (session == 0) return false;
  switch (StateOf(ctx, session)) {
    case kSessionCreated:
    case kSessionStarted:
      SetStep(ctx, kSubmitWaitStarted);
      return true;
    case kSessionFailed:
      ResetSession(ctx, session);
      return false;
    default:
      return false;
  }
}

int ScriptSessionRequest(rex::PPCContext& ctx, lua_State* L) {
  lua_pushboolean(L, SessionRequest(ctx));
  return 1;
}

// One step of the submission: wait for the started session, write the
// scores, wait for the write, end the session, wait for the end. True when
// the submission is over (finished, or abandoned with the session reset).
bool SubmitStep(rex::PPCContext& ctx) {
  const uint32_t session = Session(ctx);
  if (session == 0) return true;
  switch (Step(ctx)) {
    case kSubmitIdle:
      ResetSession(ctx, session);
      return true;
    case kSubmitWaitStarted:
      if (StateOf(ctx, session) == kSessionStarted) {
        SetStep(ctx, kSubmitWrite);
      } else if (StateOf(ctx, session) == kSessionFailed) {
        ResetSession(ctx, session);
        return true;
      }
      return false;
    case kSubmitWrite: {
      const uint32_t started =
          CallEntry<&gameplay::WriteScores>(ctx, image::kWriteScoresEntry, image::Read(image::kGame));
      SetStep(ctx, started != 0 ? kSubmitWaitWrite : kSubmitEnd);
      return false;
    }
    case kSubmitWaitWrite: {
      // Without a write task there is no write to wait for.
      const uint32_t write = GameRecord(ctx)->statsWriteTask;
      if (write == 0 || ctx.memory->View<StatsWriteTask>(write)->running == 0) SetStep(ctx, kSubmitEnd);
      return false;
    }
    case kSubmitEnd:
      if (CallEntry<&LiveSessionRequestD>(ctx, image::kLiveSessionRequestDEntry, session) != 0) {
        SetStep(ctx, kSubmitWaitEnded);
        return false;
      }
      ResetSession(ctx, session);
      return true;
    case kSubmitWaitEnded:
      if (StateOf(ctx, session) == kSessionCreated) {
        SetStep(ctx, kSubmitIdle);
        const uint32_t write = GameRecord(ctx)->statsWriteTask;
        if (write != 0) CallEntry<&StatsWriteTaskClear>(ctx, image::kStatsWriteTaskClearEntry, write);
        return true;
      }
      if (StateOf(ctx, session) == kSessionFailed) {
        ResetSession(ctx, session);
        return true;
      }
      return false;
    default:
      return true;
  }
}

int ScriptEndSessionWriteScores(rex::PPCContext& ctx, lua_State* L) {
  lua_pushboolean(L, SubmitStep(ctx));
  return 1;
}

int ScriptReadScores(rex::PPCContext& ctx, lua_State* L) {
  if (!IsNumber(L, 1) || !IsNumber(L, 2)) return 0;
  const uint32_t pack = Wrapping(L, 1), level = Wrapping(L, 2);
  const uint32_t task = GameRecord(ctx)->scoreReadTask;
  if (task != 0) CallEntry<&ReadScoresStart>(ctx, image::kReadScoresStartEntry, task, pack, level);
  return 0;
}

int ScriptIsScoreReadBusy(rex::PPCContext& ctx, lua_State* L) {
  const uint32_t task = GameRecord(ctx)->scoreReadTask;
  lua_pushboolean(L, task != 0 && ctx.memory->View<ScoreReadTask>(task)->busy != 0);
  return 1;
}

// Once the create has completed: the owner joins and the session starts,
// or, with its owner no longer online, the session is reset. False only
// while the create is in flight.
bool SessionQueueOps(rex::PPCContext& ctx) {
  const uint32_t session = Session(ctx);
  if (session == 0) return true;
  const uint32_t state = StateOf(ctx, session);
  switch (state) {
    case kSessionCreating:
      return false;
    case kSessionCreated: {
      const uint32_t owner = CapturedUserRecord(ctx.memory->View<LiveSession>(session)->userIndex);
      if (SignedInOnline(ctx, owner)) {
        // The record's XUID (+0), joining a public slot.
        CallEntry<&LiveSessionRequestB>(ctx, image::kLiveSessionRequestBEntry, session, owner, 1);
        CallEntry<&LiveSessionRequestC>(ctx, image::kLiveSessionRequestCEntry, session);
      } else {
        ResetSession(ctx, session);
      }
      return true;
    }
    case kSessionFailed:
      ResetSession(ctx, session);
      return true;
    default:
      core::DebugPrint(ctx, image::kDebugSessionQueueIdle, state);
      return true;
  }
}

int ScriptSessionQueueOps(rex::PPCContext& ctx, lua_State* L) {
  lua_pushboolean(L, SessionQueueOps(ctx));
  return 1;
}

// Resets the session and asks for a new one owned by the console user of
// the current player's record, when that user is signed in online.
bool SessionStart(rex::PPCContext& ctx) {
  const uint32_t session = Session(ctx);
  if (session == 0) return false;
  ResetSession(ctx, session);
  const int32_t user = ctx.memory->View<core::ProgressRecord>(gameplay::CurrentProgressRecord(*ctx.memory))->userIndex;
  const uint32_t record = CapturedUserRecord(user);
  if (!SignedInOnline(ctx, record)) return false;
  core::DebugPrint(ctx, image::kDebugSessionStartUser, record + uint32_t(offsetof(OnlineUserRecord, name)),
                   uint32_t(user));
  // Two contexts of the owning user; the block is given back by the trampoline.
  const uint32_t settings = PushGuestBlock(ctx, 2 * sizeof(SessionUserSetting));
  SessionUserSetting* s = ctx.memory->View<SessionUserSetting>(settings);
  s[0].kind = kSessionContextKind;
  s[0].id = kSessionContextA;
  s[0].value = 0;
  s[1].kind = kSessionContextKind;
  s[1].id = kSessionContextB;
  s[1].value = 1;
  return CallEntry<&LiveSessionRequestA>(ctx, image::kLiveSessionRequestAEntry, session, uint32_t(user) & 0xFF,
                                         kSessionCreateFlags, settings, 2, kSessionPublicSlots, 0) != 0;
}

int ScriptSessionStart(rex::PPCContext& ctx, lua_State* L) {
  lua_pushboolean(L, SessionStart(ctx));
  return 1;
}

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
