// The online module over the landed session: the session's start before a
// song, the score submission after it, frame by frame (a binding call, then
// the session's per-frame update as the frame tick runs it), and the score
// read's start and busy flag.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "console/exports.h"
#include "console/sys/online.h"
#include "game/guest/core/game.h"
#include "game/guest/core/progress.h"
#include "game/guest/image_data_bindings.h"
#include "game/guest/script/live_session.h"
#include "game/guest/script/online_user_record.h"
#include "game/guest/script/score_read.h"
#include "game/guest/script/stats_tasks.h"
#include "tests/guest/script/script_fixture.h"

namespace zt::guest::testing {
namespace {

using namespace script;
namespace addr = console::addr;

constexpr uint64_t kXuid = 0xE000000000000042ull;
constexpr uint32_t kCreate = 0xB0010, kAdd = 0xB0012, kStart = 0xB0014, kEnd = 0xB0015;

class OnlineBindingsTest : public ScriptTest {
 protected:
  OnlineBindingsTest() { console::ResetOnlineServices(); }
  ~OnlineBindingsTest() override { console::ResetOnlineServices(); }

  void SetUp() override {
    InstallArchive({{"init.lua", ""}});
    CreateState();
    // The session's messages reach the local service, but codes in
    // `pending` stay pending until the test completes them and codes in
    // `failing` complete with an error.
    Record(addr::kLiveSystemMessage, "message", [this](rex::PPCContext& c) {
      const uint32_t code = uint32_t(c.r[4]), block = uint32_t(c.r[7]);
      codes.push_back(code);
      if (pending.count(code) != 0) {
        env().kernel().SetOverlappedPending(block);
        blocks.push_back(block);
        c.r[3] = kOnlinePending;
      } else if (failing.count(code) != 0) {
        env().kernel().CompleteOverlappedImmediateEx(block, 5, 5, 0);
        c.r[3] = kOnlinePending;
      } else {
        c.r[3] = console::LiveSystemMessage(c, uint32_t(c.r[3]), code, uint32_t(c.r[5]), uint32_t(c.r[6]), block);
      }
    });
    Record(addr::kSysCancelOverlapped, "cancel");
  }

  core::Game* G() { return memory().View<core::Game>(game()); }
  uint32_t Captured(uint32_t user) {
    return game() + uint32_t(offsetof(core::Game, onlineUsers)) + user * uint32_t(sizeof(OnlineUserRecord));
  }
  OnlineUserRecord* User(uint32_t user) { return memory().View<OnlineUserRecord>(Captured(user)); }
  core::ProgressRecord* Progress(uint32_t player) {
    return memory().View<core::ProgressRecord>(core::ProgressRecordAddress(player));
  }
  uint32_t Step() { return memory().Read<uint32_t>(image::Read(image::kScoreSubmitStep)); }

  // The game's session, made as its initialisation makes it; console user
  // `user` signed in online, captured, and bound to player 0.
  void MakeSession(uint32_t user = 0) {
    session = Block(sizeof(LiveSession));
    LiveSessionConstruct(ctx(), session);
    ASSERT_EQ(LiveSessionInit(ctx(), session, 4, 10, 5), 1u);
    G()->liveSession = session;
    env().kernel().SignInUser(int(user), kXuid, "Player", kSignedInOnline);
    User(user)->xuid = kXuid;
    User(user)->state = kSignedInOnline;
    User(user)->name[0] = 'P';
    Progress(0)->userIndex = int32_t(user);
  }
  LiveSession* S() { return memory().View<LiveSession>(session); }

  // One frame: the call's boolean as "true"/"false" ("none" without a
  // result), then the session's update.
  std::string Frame(const std::string& call) {
    std::string answer = Call(call);
    LiveSessionUpdate(ctx(), session);
    return answer;
  }
  std::string Call(const std::string& call) {
    if (Run("local function f(...) n = select('#', ...) r = tostring((...)) end f(" + call + ")") != 0) {
      return "error " + last_error;
    }
    return Number("n") == 0 ? "none" : Global("r");
  }
  // Started as the scripts start it: SessionStart, then SessionQueueOps
  // each frame until true, then frames until the session is started.
  void Started() {
    ASSERT_EQ(Frame("online.SessionStart()"), "true");
    for (int frame = 0; frame < 4 && Frame("online.SessionQueueOps()") == "false"; ++frame) {
    }
    for (int frame = 0; frame < 4 && S()->state != kSessionStarted; ++frame) LiveSessionUpdate(ctx(), session);
    ASSERT_EQ(S()->state, kSessionStarted);
    codes.clear();
  }

  // The scores' write, started (when `write_started` is 1) only in a
  // started session; a started write runs until the test clears the
  // task's running byte.
  void RecordWrite(uint32_t write_started) {
    G()->statsWriteTask = Block(sizeof(StatsWriteTask));
    Record(image::kWriteScoresEntry, [this, write_started](rex::PPCContext& c) {
      const uint32_t started = S()->state == kSessionStarted ? write_started : 0;
      if (G()->statsWriteTask != 0) memory().View<StatsWriteTask>(G()->statsWriteTask)->running = uint8_t(started);
      c.r[3] = started;
    });
    Record(image::kStatsWriteTaskClearEntry);
  }

  uint32_t session = 0;
  std::vector<uint32_t> codes, blocks;
  std::set<uint32_t> pending, failing;
};

// Without the game's tasks every binding answers as it does for an idle
// session; arguments are ignored by all but the score read.
TEST_F(OnlineBindingsTest, WithoutTasksEachBindingAnswersItsDefault) {
  RecordAll({&image::kLiveSessionRequestEntry, &image::kStatsWriteTaskClearEntry, &image::kLeaderboardEnumAbortEntry,
             &image::kStatsReadTaskAbortEntry, &image::kReadScoresStartEntry, &image::kWriteScoresEntry});
  const struct {
    const char* call;
    const char* answer;
  } cases[] = {
      {"online.ResetOnlineTasks()", "none"},      {"online.IsSessionBusy()", "false"},
      {"online.SessionRequest()", "false"},       {"online.EndSessionWriteScores()", "true"},
      {"online.ReadScores(0, 0)", "none"},        {"online.IsScoreReadBusy()", "false"},
      {"online.SessionQueueOps()", "true"},       {"online.SessionStart()", "false"},
      {"online.IsSessionBusy('x', {})", "false"}, {"online.EndSessionWriteScores(nil)", "true"},
  };
  for (const auto& c : cases) EXPECT_EQ(Call(c.call), c.answer) << c.call;
  EXPECT_TRUE(log.calls().empty());
}

TEST_F(OnlineBindingsTest, ResetOnlineTasksResetsEveryTaskAndTheStep) {
  RecordAll({&image::kLiveSessionRequestEntry, &image::kStatsWriteTaskClearEntry, &image::kLeaderboardEnumAbortEntry,
             &image::kStatsReadTaskAbortEntry});
  G()->liveSession = Block(sizeof(LiveSession));
  G()->statsWriteTask = Block(sizeof(StatsWriteTask));
  G()->leaderboardEnumTask = Block(16);
  G()->statsReadTask = Block(16);
  memory().Write<uint32_t>(image::Read(image::kScoreSubmitStep), 3);
  EXPECT_EQ(Call("online.ResetOnlineTasks(1)"), "none");
  EXPECT_EQ(log.calls(), (std::vector<std::string>{"LiveSessionRequest", "StatsWriteTaskClear", "LeaderboardEnumAbort",
                                                   "StatsReadTaskAbort"}));
  EXPECT_EQ(Step(), 0u);
}

TEST_F(OnlineBindingsTest, ReadScoresStartsTheReadOnlyWithTwoNumbers) {
  std::vector<std::vector<uint32_t>> starts;
  Record(image::kReadScoresStartEntry, [&starts](rex::PPCContext& c) {
    starts.push_back({uint32_t(c.r[3]), uint32_t(c.r[4]), uint32_t(c.r[5])});
  });
  G()->scoreReadTask = Block(sizeof(ScoreReadTask));
  for (const char* call : {"online.ReadScores()", "online.ReadScores(1)", "online.ReadScores('1', 2)",
                           "online.ReadScores(1, nil)", "online.ReadScores({}, 2)", "online.ReadScores(1, true)"}) {
    EXPECT_EQ(Call(call), "none") << call;
  }
  EXPECT_TRUE(starts.empty());
  // Truncated toward zero, the low 32 bits kept.
  EXPECT_EQ(Call("online.ReadScores(4294967297.9, -1.5)"), "none");
  const uint32_t task = G()->scoreReadTask;
  EXPECT_EQ(starts, (std::vector<std::vector<uint32_t>>{{task, 1, 0xFFFFFFFF}}));

  EXPECT_EQ(Call("online.IsScoreReadBusy()"), "false");
  memory().View<ScoreReadTask>(task)->busy = 1;
  EXPECT_EQ(Call("online.IsScoreReadBusy()"), "true");
}

TEST_F(OnlineBindingsTest, SessionStartAsksForASessionOnlyForABoundOnlineUser) {
  MakeSession(1);
  const struct {
    int32_t bound;
    uint32_t captured_state;
    const char* answer;
  } cases[] = {
      {-1, kSignedInOnline, "false"},  // no bound console user
      {5, kSignedInOnline, "false"},   // no such user
      {1, 1, "false"},                 // signed in only locally
      {1, 0, "false"},
      {1, kSignedInOnline, "true"},
  };
  for (const auto& c : cases) {
    S()->state = kSessionFailed;  // whatever came before is reset first
    Progress(0)->userIndex = c.bound;
    User(1)->state = c.captured_state;
    EXPECT_EQ(Call("online.SessionStart()"), c.answer) << c.bound << " " << c.captured_state;
    EXPECT_EQ(S()->state, std::string(c.answer) == "true" ? kSessionCreating : kSessionNone) << c.bound;
  }
  // The request: user 1, the game's flags, one public slot, the two contexts.
  EXPECT_EQ(S()->userIndex, 1u);
  EXPECT_EQ(S()->createFlags, 455u);
  EXPECT_EQ(S()->publicSlots, 1u);
  EXPECT_EQ(S()->privateSlots, 0u);
  EXPECT_EQ(console::UserContextValue(1, 0x800B).value_or(99), 0u);
  EXPECT_EQ(console::UserContextValue(1, 0x800A).value_or(99), 1u);
}

TEST_F(OnlineBindingsTest, SessionStartWritesTheOwnersNameAndIndex) {
  MakeSession(2);
  memory().View<core::ProfileJobs>(image::Read(image::kProfileJobs))->currentPlayer = 1;
  Progress(0)->userIndex = -1;  // the current player's record counts
  Progress(1)->userIndex = 2;
  std::vector<uint32_t> printed;
  Record(image::kGameDebugPrint, [this, &printed](rex::PPCContext& c) {
    if (Text(uint32_t(c.r[3])).starts_with("SessionStart")) printed = {uint32_t(c.r[4]), uint32_t(c.r[5])};
  });
  EXPECT_EQ(Call("online.SessionStart()"), "true");
  EXPECT_EQ(printed, (std::vector<uint32_t>{Captured(2) + uint32_t(offsetof(OnlineUserRecord, name)), 2}));
  EXPECT_EQ(S()->userIndex, 2u);
}

TEST_F(OnlineBindingsTest, SessionStartTakesRecordZeroForAPlayerOtherThanZeroOrOne) {
  MakeSession(2);
  memory().View<core::ProfileJobs>(image::Read(image::kProfileJobs))->currentPlayer = 3;
  Progress(0)->userIndex = 2;
  Progress(1)->userIndex = -1;
  EXPECT_EQ(Call("online.SessionStart()"), "true");
  EXPECT_EQ(S()->userIndex, 2u);
}

TEST_F(OnlineBindingsTest, QueueOpsWaitsForTheCreateThenJoinsAndStarts) {
  MakeSession();
  pending = {kCreate};
  ASSERT_EQ(Frame("online.SessionStart()"), "true");
  EXPECT_EQ(Frame("online.SessionQueueOps()"), "false");
  EXPECT_EQ(Frame("online.SessionQueueOps()"), "false");
  ASSERT_EQ(blocks.size(), 1u);
  env().kernel().CompleteOverlappedImmediateEx(blocks[0], 0, 0, 0);
  LiveSessionUpdate(ctx(), session);
  ASSERT_EQ(S()->state, kSessionCreated);
  EXPECT_EQ(Frame("online.SessionQueueOps()"), "true");
  for (int frame = 0; frame < 4 && S()->state != kSessionStarted; ++frame) LiveSessionUpdate(ctx(), session);
  EXPECT_EQ(S()->state, kSessionStarted);
  EXPECT_EQ(codes, (std::vector<uint32_t>{kCreate, kAdd, kStart}));
  EXPECT_EQ(Call("online.IsSessionBusy()"), "true");
}

TEST_F(OnlineBindingsTest, QueueOpsByTheSessionsState) {
  MakeSession();
  RecordAll({&image::kLiveSessionRequestEntry, &image::kLiveSessionRequestBEntry, &image::kLiveSessionRequestCEntry});
  const struct {
    uint32_t state;
    uint32_t owner_state;
    std::vector<std::string> calls;
  } cases[] = {
      {kSessionNone, kSignedInOnline, {}},
      {kSessionCreating, kSignedInOnline, {}},
      {kSessionCreated, kSignedInOnline, {"LiveSessionRequestB", "LiveSessionRequestC"}},
      {kSessionCreated, 1, {"LiveSessionRequest"}},  // the owner is no longer online
      {kSessionStarted, kSignedInOnline, {}},
      {kSessionFailed, kSignedInOnline, {"LiveSessionRequest"}},
  };
  for (const auto& c : cases) {
    log.Clear();
    S()->state = c.state;
    User(0)->state = c.owner_state;
    EXPECT_EQ(Call("online.SessionQueueOps()"), c.state == kSessionCreating ? "false" : "true") << c.state;
    EXPECT_EQ(log.calls(), c.calls) << c.state << " " << c.owner_state;
  }
}

TEST_F(OnlineBindingsTest, SessionRequestArmsTheSubmissionForAUsableSession) {
  MakeSession();
  const struct {
    uint32_t state;
    const char* answer;
    uint32_t step;
    uint32_t state_after;
  } cases[] = {
      {kSessionNone, "false", 0, kSessionNone},      {kSessionCreating, "false", 0, kSessionCreating},
      {kSessionCreated, "true", 1, kSessionCreated}, {kSessionStarted, "true", 1, kSessionStarted},
      {kSessionFailed, "false", 0, kSessionNone},  // a failed session is reset
  };
  for (const auto& c : cases) {
    memory().Write<uint32_t>(image::Read(image::kScoreSubmitStep), 4);
    S()->state = c.state;
    EXPECT_EQ(Call("online.SessionRequest()"), c.answer) << c.state;
    EXPECT_EQ(Step(), c.step) << c.state;
    EXPECT_EQ(S()->state, c.state_after) << c.state;
  }
}

// The whole walk, begun while the session is still starting: wait for the
// start, write, wait for the write, end, wait for the end. It answers true
// only once the session's end has completed.
TEST_F(OnlineBindingsTest, TheSubmissionWalksOverFramesUntilTheEndCompletes) {
  MakeSession();
  RecordWrite(1);
  pending = {kEnd};
  ASSERT_EQ(Frame("online.SessionStart()"), "true");
  ASSERT_EQ(Frame("online.SessionQueueOps()"), "false");
  ASSERT_EQ(Frame("online.SessionQueueOps()"), "true");  // the join and the start queued
  ASSERT_EQ(S()->state, kSessionCreated);
  ASSERT_EQ(Call("online.SessionRequest()"), "true");
  std::vector<std::string> answers;
  std::vector<uint32_t> steps;
  auto frame = [&] {
    answers.push_back(Frame("online.EndSessionWriteScores()"));
    steps.push_back(Step());
  };
  frame();  // the join completes, the start goes out
  frame();  // the start completes
  frame();  // started: on to the write
  frame();  // the write starts
  frame();  // the write runs
  memory().View<StatsWriteTask>(G()->statsWriteTask)->running = 0;
  frame();  // the write is done
  frame();  // the end is queued and goes out
  frame();  // the end is pending
  ASSERT_EQ(blocks.size(), 1u);
  env().kernel().CompleteOverlappedImmediateEx(blocks[0], 0, 0, 0);
  LiveSessionUpdate(ctx(), session);
  ASSERT_EQ(S()->state, kSessionCreated);
  frame();  // the end completed
  EXPECT_EQ(answers,
            (std::vector<std::string>{"false", "false", "false", "false", "false", "false", "false", "false", "true"}));
  EXPECT_EQ(steps, (std::vector<uint32_t>{1, 1, 2, 3, 3, 4, 5, 5, 0}));
  EXPECT_EQ(log.count("WriteScores"), 1u);
  EXPECT_EQ(log.count("StatsWriteTaskClear"), 1u);
  EXPECT_EQ(codes, (std::vector<uint32_t>{kCreate, kAdd, kStart, kEnd}));
  // Idle again: the next call resets the session and answers true.
  EXPECT_EQ(Call("online.EndSessionWriteScores()"), "true");
  EXPECT_EQ(S()->state, kSessionNone);
}

// A write that does not start, or no write task at all, goes on to the end.
TEST_F(OnlineBindingsTest, WithoutAWriteTheSubmissionGoesOnToTheEnd) {
  for (const bool task : {true, false}) {
    MakeSession();
    RecordWrite(task ? 0 : 1);
    if (!task) G()->statsWriteTask = 0;
    Started();
    ASSERT_EQ(Call("online.SessionRequest()"), "true");
    std::vector<uint32_t> steps;
    std::string answer = "false";
    for (int frame = 0; frame < 8 && answer == "false"; ++frame) {
      answer = Frame("online.EndSessionWriteScores()");
      steps.push_back(Step());
    }
    EXPECT_EQ(answer, "true") << task;
    EXPECT_EQ(steps, task ? (std::vector<uint32_t>{2, 4, 5, 5, 0}) : (std::vector<uint32_t>{2, 3, 4, 5, 5, 0})) << task;
    EXPECT_EQ(codes, (std::vector<uint32_t>{kEnd})) << task;
    codes.clear();
  }
}

// A session that fails at any step is reset and the submission reports
// finished; the end goes out only when the session was still usable.
TEST_F(OnlineBindingsTest, AFailedSessionEndsTheSubmissionAtEveryStep) {
  for (uint32_t failing_step = 1; failing_step <= 5; ++failing_step) {
    MakeSession();
    RecordWrite(1);
    Started();
    ASSERT_EQ(Call("online.SessionRequest()"), "true");
    if (failing_step == 5) failing = {kEnd};
    std::string answer = "false";
    int frames = 0;
    for (; frames < 10 && answer == "false"; ++frames) {
      if (Step() == failing_step && failing_step != 5) S()->state = kSessionFailed;
      if (Step() == 3) memory().View<StatsWriteTask>(G()->statsWriteTask)->running = 0;
      answer = Frame("online.EndSessionWriteScores()");
    }
    EXPECT_EQ(answer, "true") << failing_step;
    EXPECT_EQ(S()->state, kSessionNone) << failing_step;
    EXPECT_EQ(log.count("WriteScores"), failing_step <= 1 ? 0u : 1u) << failing_step;
    EXPECT_EQ(std::count(codes.begin(), codes.end(), kEnd), failing_step == 5 ? 1 : 0) << failing_step;
    codes.clear();
    failing.clear();
    log.Clear();
  }
}

}  // namespace
}  // namespace zt::guest::testing
