// The system module, each binding called from a script: the sign-in screen
// and the storage device selector with its per-frame poll, the profile jobs
// over ProfileJobs and the job record, the profile words, the interface
// flags, and the captured sign-in records over a listener laid by hand.
#include <cstddef>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "console/exports.h"
#include "console/sys/content.h"
#include "game/guest/core/game.h"
#include "game/guest/core/guest_call.h"
#include "game/guest/core/progress.h"
#include "game/guest/image_data_bindings.h"
#include "game/guest/image_data_ui.h"
#include "game/guest/script/notify_listener.h"
#include "game/guest/script/system_ui_request.h"
#include "game/guest/ui/screen_manager.h"
#include "game/guest/ui/ui_records.h"
#include "tests/guest/script/script_fixture.h"

namespace zt::guest::testing {
namespace {

using core::ProfileJobs;
using core::ProgressRecord;
using script::NotifyListener;
using script::OnlineUserRecord;
using script::SystemUiRequest;
using Calls = std::vector<std::string>;

// Replaces the game functions that the bindings call with recorders that append a line to `seen`,
// so a test can compare the calls and their order. `log` keeps the names of recorded calls, while
// `seen` keeps the arguments a recorder chose to write down.
class SystemBindingsTest : public ScriptTest {
 protected:
  void SetUp() override {
    InstallArchive({{"init.lua", ""}});
    CreateState();
    // Notes the format string without its arguments, which is why the expected texts still contain
    // "%d".
    Record(image::kGameDebugPrint, [this](rex::PPCContext& c) { seen.push_back("debug " + Text(uint32_t(c.r[3]))); });
    Record(image::kQueueUiEventEntry, [this](rex::PPCContext& c) {
      seen.push_back("event " + Text(uint32_t(c.r[4])) + " " + std::to_string(int(c.f[1])) + " " +
              std::to_string(int(c.f[2])));
    });
    Record(image::kCallGlobalScriptFunctionEntry,
           [this](rex::PPCContext& c) { seen.push_back("hook " + std::to_string(uint32_t(c.r[4]))); });
    // Names the job by the thread entry in r4 and the player from r5. The r3 it returns is the
    // answer to the binding: 1 when the worker took the job, 0 when `worker_free` is false.
    Record(image::kStartWorkerThreadEntry, [this](rex::PPCContext& c) {
      EXPECT_EQ(uint32_t(c.r[3]), game() + offsetof(core::Game, jobThread));
      const uint32_t entry = uint32_t(c.r[4]);
      const char* job = entry == image::Read(image::kProgressLoadThreadEntry)   ? "load"
                        : entry == image::Read(image::kProgressSaveThreadEntry) ? "save"
                                                                                : "other";
      seen.push_back(std::string("start ") + job + " " + std::to_string(uint32_t(c.r[5])));
      c.r[3] = worker_free ? 1 : 0;
    });
    Record(image::kResetProgressRecordEntry, [this](rex::PPCContext& c) {
      // Turns the record's address back into the player's number.
      seen.push_back("reset " + std::to_string((uint32_t(c.r[3]) - core::ProgressRecordAddress(0)) / sizeof(ProgressRecord)));
    });
  }

  // Runs `code` and gives the number of results of its last expression.
  int Results(const std::string& call) {
    // Counting with select tells no result from a nil result, which reading a value could not. A
    // failed run gives -1, so it cannot be taken for a call without results.
    if (Run("results = select('#', " + call + ")") != 0) return -1;
    return int(Number("results"));
  }
  // The first result of `call` as text ("true", "false", a number), or
  // "none" without one.
  std::string Answer(const std::string& call) {
    // The inner parentheses in tostring((...)) cut the results to the first. "none" needs zero
    // results; a returned nil would read "nil".
    EXPECT_EQ(Run("answer = (function(...) return select('#', ...) == 0 and 'none' or tostring((...)) end)(" + call +
                  ")"),
              0)
        << last_error;
    return Global("answer");
  }
  // This view and the next two lie directly on console memory: what a test sets is what the
  // binding reads, and what the binding writes shows here without a copy.
  ProfileJobs* Jobs() { return memory().View<ProfileJobs>(image::Read(image::kProfileJobs)); }
  ProgressRecord* Progress(uint32_t player) {
    return memory().View<ProgressRecord>(core::ProgressRecordAddress(player));
  }
  SystemUiRequest* Request() { return memory().View<SystemUiRequest>(image::Read(image::kSystemUiRequest)); }
  // Stands for one frame of the game, calling the poll through its table entry.
  void Poll() { CallEntry<&ui::PollDeviceSelector>(ctx(), image::kPollDeviceSelectorEntry, image::Read(image::kSystemUiRequest)); }

  bool worker_free = true;
  Calls seen;  // what the recorders' bodies saw
};

TEST_F(SystemBindingsTest, TheSignInScreenOpensOnlyWithoutAnyArgument) {
  Record(console::addr::kSysShowSigninUI, "signin", [this](rex::PPCContext& c) {
    seen.push_back("panes " + std::to_string(uint32_t(c.r[3])) + " flags " + std::to_string(uint32_t(c.r[4])));
  });
  // Each of these passes one argument, and an explicit nil counts as one too. The binding goes by
  // the number of arguments, not by their values.
  for (const char* call : {"system.ShowSignin(nil)", "system.ShowSignin(0)", "system.ShowSignin(false)",
                           "system.ShowSignin({})", "system.ShowSignin('x')"}) {
    EXPECT_EQ(Results(call), 0) << call;
  }
  EXPECT_TRUE(log.calls().empty());
  EXPECT_EQ(Results("system.ShowSignin()"), 0);
  EXPECT_EQ(log.calls(), (Calls{"signin"}));
  EXPECT_EQ(seen, (Calls{"panes 4 flags 0"}));
}

TEST_F(SystemBindingsTest, TheDeviceSelectorsEventComesOnTheNextFrameThenNoMore) {
  // The platform's selector completes at once with its one device.
  EXPECT_EQ(Results("system.ShowDeviceSelector('1')"), 0);
  // A string is refused even though Lua could convert '1' to a number.
  EXPECT_EQ(Request()->open, 0);
  EXPECT_EQ(Results("system.ShowDeviceSelector(257)"), 0);
  // The argument is cut to its low byte: 257 is 0x101, so the user is 1.
  EXPECT_EQ(Request()->userIndex, 1);
  EXPECT_EQ(Request()->open, 1);
  EXPECT_EQ(uint32_t(Request()->deviceId), console::kContentDevice);
  // The selector has already finished and left its device, but the script hears of it from the
  // poll, not from inside its own call.
  EXPECT_TRUE(seen.empty());
  Poll();
  EXPECT_EQ(seen, (Calls{"event StorageDeviceChosen 0 0"}));
  // The poll closes the request when it sends the event; that is what keeps the second poll
  // silent.
  EXPECT_EQ(Request()->open, 0);
  Poll();
  EXPECT_EQ(seen.size(), 1u);
}

TEST_F(SystemBindingsTest, ThePollWaitsForThePendingSelectorAndReportsNoDevice) {
  // A selector the player is still using, then cancels.
  Record(console::addr::kSysShowDeviceSelectorUI, "selector", [this](rex::PPCContext& c) {
    EXPECT_EQ(uint32_t(c.r[3]), 2u);
    EXPECT_EQ(uint32_t(c.r[4]), script::kDeviceContentType);
    EXPECT_EQ(uint32_t(c.r[5]), script::kDeviceSelectorFlags);
    EXPECT_EQ(c.r[6], script::kDeviceBytesRequested);
    const uint32_t request = image::Read(image::kSystemUiRequest);
    EXPECT_EQ(uint32_t(c.r[7]), request + offsetof(SystemUiRequest, deviceId));
    EXPECT_EQ(uint32_t(c.r[8]), request + offsetof(SystemUiRequest, block));
    // The status goes into the request's block and is also returned. As long as the block holds
    // 997, the poll treats the selector as pending.
    memory().Write<uint32_t>(uint32_t(c.r[8]), 997);
    c.r[3] = 997;
  });
  Request()->deviceId = 9;  // a device of an earlier selector is cleared
  EXPECT_EQ(Results("system.ShowDeviceSelector(2)"), 0);
  // Clearing the old device matters for the cancelled case: the poll would otherwise find device 9
  // and could report a choice that was not made.
  EXPECT_EQ(uint32_t(Request()->deviceId), 0u);
  const struct {
    uint32_t status;
    // Two pending frames give nothing. The first frame with 1223 finds no device and sends
    // NoStorageDevice; the second has the same status but a closed request, so it sends nothing.
    Calls events;
  } frames[] = {{997, {}}, {997, {}}, {1223, {"event NoStorageDevice 0 0"}}, {1223, {}}};
  for (const auto& frame : frames) {
    seen.clear();
    Request()->block.result = frame.status;
    Poll();
    EXPECT_EQ(seen, frame.events) << frame.status;
  }
  EXPECT_EQ(Request()->open, 0);
}

TEST_F(SystemBindingsTest, ProfileJobsStartOnlyWhileNoneIsPending) {
  // A call without an argument takes the current player, so "start load 1" can be told from the
  // explicit player 0.
  const uint32_t current = 1;
  const struct {
    const char* call;
    // The state before the call: which job is pending, and whether the worker accepts a new one.
    bool load_pending, save_pending, free;
    const char* answer;
    // Load and save differ. A started load calls hook 1 and answers true, a started save calls
    // hook 2 and answers 1. A refused load also sends ProfileJobRefused, even for an argument of
    // the wrong type, while a refused save sends no event. Player 256 is cut to its low byte, 0.
    Calls calls;
    // The flag is left set after a successful start. When the worker refuses, it must be clear
    // again, or no later job could start.
    bool load_after, save_after;
  } cases[] = {
      {"system.StartProfileLoad(0)", false, false, true, "true", {"start load 0", "hook 1"}, true, false},
      {"system.StartProfileLoad()", false, false, true, "true", {"start load 1", "hook 1"}, true, false},
      {"system.StartProfileLoad(256)", false, false, true, "true", {"start load 0", "hook 1"}, true, false},
      {"system.StartProfileLoad(0)", false, true, true, "none", {"debug System: a profile job is pending\n"}, false,
       true},
      {"system.StartProfileLoad(0)", true, false, true, "none", {"debug System: a profile job is pending\n"}, true,
       false},
      {"system.StartProfileLoad(0)",
       false,
       false,
       false,
       "false",
       {"start load 0", "debug System: profile load for player %d not started\n", "event ProfileJobRefused 0 0"},
       false,
       false},
      // Player 2 has no record: refused as a busy record is.
      {"system.StartProfileLoad(2)",
       false,
       false,
       true,
       "false",
       {"debug System: profile load for player %d not started\n", "event ProfileJobRefused 0 0"},
       false,
       false},
      {"system.StartProfileLoad('0')", false, false, true, "none", {"event ProfileJobRefused 0 0"}, false, false},
      {"system.StartProfileSave(0)", false, false, true, "1", {"start save 0", "hook 2"}, false, true},
      {"system.StartProfileSave()", false, false, true, "1", {"start save 1", "hook 2"}, false, true},
      {"system.StartProfileSave(1)", true, false, true, "none", {"debug System: a profile job is pending\n"}, true,
       false},
      {"system.StartProfileSave(1)",
       false,
       false,
       false,
       "false",
       {"start save 1", "debug System: profile save for player %d not started\n"},
       false,
       false},
      {"system.StartProfileSave(2)",
       false,
       false,
       true,
       "false",
       {"debug System: profile save for player %d not started\n"},
       false,
       false},
      {"system.StartProfileSave({})", false, false, true, "none", {}, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.call);
    seen.clear();
    // All four inputs are set in each round because the calls change the pending flags and the
    // cases must not depend on their order.
    Jobs()->currentPlayer = current;
    core::SetProfileJobFlag(memory(), core::ProfileJobFlag::kLoadPending, c.load_pending);
    core::SetProfileJobFlag(memory(), core::ProfileJobFlag::kSavePending, c.save_pending);
    worker_free = c.free;
    EXPECT_EQ(Answer(c.call), c.answer);
    EXPECT_EQ(seen, c.calls);
    EXPECT_EQ(core::ProfileJobFlagSet(memory(), core::ProfileJobFlag::kLoadPending), c.load_after);
    EXPECT_EQ(core::ProfileJobFlagSet(memory(), core::ProfileJobFlag::kSavePending), c.save_after);
    // The script's view has to agree with the flags in memory: A is the pending load and B the
    // pending save.
    EXPECT_EQ(Answer("system.GetProfileFlagA()"), c.load_after ? "true" : "false");
    EXPECT_EQ(Answer("system.GetProfileFlagB()"), c.save_after ? "true" : "false");
  }
  // The getters answer only without arguments; even a nil gives no result.
  EXPECT_EQ(Results("system.GetProfileFlagA(nil)"), 0);
  EXPECT_EQ(Results("system.GetProfileFlagB(1)"), 0);
}

TEST_F(SystemBindingsTest, ASecondRequestInTheSameFrameIsRefused) {
  // The recorded worker does not run the job, so the save stays pending. That one job blocks a
  // load and a save for another player as well, because the pending state is shared by the
  // players.
  EXPECT_EQ(Run("assert(system.StartProfileSave(1) == 1)\n"
                "assert(select('#', system.StartProfileLoad(0)) == 0)\n"
                "assert(select('#', system.StartProfileSave(0)) == 0)"),
            0)
      << last_error;
  EXPECT_EQ(seen, (Calls{"start save 1", "hook 2", "debug System: a profile job is pending\n",
                         "debug System: a profile job is pending\n"}));
}

TEST_F(SystemBindingsTest, ASaveWritesTheRecordsSnapshotFirst) {
  Progress(1)->saved.valid = 1;
  Progress(1)->saved.optionWord = 77;
  Progress(1)->saved.unlockedSet[3] = 0x55;
  // An old value in the snapshot, so the 77 found later must have been copied by this save.
  Progress(1)->saveSnapshot.optionWord = 5;
  Progress(0)->saved.optionWord = 12;
  // Takes the place of the recorder from SetUp, so the snapshot is examined at the very moment the
  // job would start.
  Record(image::kStartWorkerThreadEntry, [this](rex::PPCContext& c) {
    // The job reads the snapshot: it is complete before the job starts.
    EXPECT_EQ(uint32_t(Progress(1)->saveSnapshot.optionWord), 77u);
    c.r[3] = 1;
  });
  EXPECT_EQ(Answer("system.StartProfileSave(1)"), "1");
  EXPECT_EQ(Progress(1)->saveSnapshot.valid, 1);
  EXPECT_EQ(uint32_t(Progress(1)->saveSnapshot.unlockedSet[3]), 0x55u);
  // Player 0's record has 12 saved, but its snapshot stays 0: the save copies the requested player
  // alone.
  EXPECT_EQ(uint32_t(Progress(0)->saveSnapshot.optionWord), 0u);
}

TEST_F(SystemBindingsTest, TheProfileWordsAndCommand) {
  Jobs()->currentPlayer = 0;
  // Both players begin without a user, so a 3 in the table can only come from SetProfileValue.
  Progress(0)->userIndex = -1;
  Progress(1)->userIndex = -1;
  const struct {
    const char* call;
    const char* answer;
    Calls calls;
    // The state expected after the call. It carries over from row to row, so the rows depend on
    // their order: the user 3 bound in one stays in those below it.
    uint32_t current;
    int32_t user0, user1;
  } cases[] = {
      {"system.SetProfileWord(5)", "none", {"debug System: current player %d\n"}, 0, -1, -1},
      {"system.SetProfileWord(1)", "none", {"debug System: current player %d\n"}, 1, -1, -1},
      {"system.SetProfileWord(256)", "none", {"debug System: current player %d\n"}, 0, -1, -1},
      {"system.SetProfileWord('1')", "none", {}, 0, -1, -1},
      {"system.GetProfileWord()", "0", {}, 0, -1, -1},
      {"system.GetProfileWord(0)", "none", {}, 0, -1, -1},
      {"system.SetProfileValue(1, 259)", "none", {"debug System: player %d bound to user %d\n"}, 0, -1, 3},
      {"system.SetProfileValue(2, 1)", "none", {"debug System: player %d bound to user %d\n"}, 0, -1, 3},
      {"system.SetProfileValue(0)", "none", {}, 0, -1, 3},
      {"system.SetProfileValue(0, true)", "none", {}, 0, -1, 3},
      {"system.ProfileCommand(1)", "1", {"reset 1"}, 0, -1, 3},
      {"system.ProfileCommand(2)", "1", {}, 0, -1, 3},
      {"system.ProfileCommand()", "none", {}, 0, -1, 3},
  };
  // Numbers are cut to their low byte: player 256 becomes 0 and user 259 becomes 3 (259 - 256).
  // Player 2 has no record, so binding it prints the message and changes nothing, and
  // ProfileCommand(2) answers 1 without a reset. The string '1' is ignored.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.call);
    seen.clear();
    EXPECT_EQ(Answer(c.call), c.answer);
    EXPECT_EQ(seen, c.calls);
    EXPECT_EQ(uint32_t(Jobs()->currentPlayer), c.current);
    EXPECT_EQ(int32_t(Progress(0)->userIndex), c.user0);
    EXPECT_EQ(int32_t(Progress(1)->userIndex), c.user1);
  }
  // The table saw the getter answer 0; another value shows that it reads the word.
  Jobs()->currentPlayer = 1;
  EXPECT_EQ(Answer("system.GetProfileWord()"), "1");
}

TEST_F(SystemBindingsTest, TheInterfaceFlagsTakeOnlyBooleans) {
  const uint32_t flags = image::Read(image::kUiFrameFlags);
  auto* f = memory().View<ui::UiFrameFlags>(flags);
  // Each flag starts opposite to what the boolean call sets later, so both the ignored calls and
  // the effective ones can be seen.
  f->anyController = 0;
  f->inputEnabled = 1;
  EXPECT_EQ(Results("system.SetOnlineFlagA(1)"), 0);
  EXPECT_EQ(Results("system.SetOnlineFlagB(nil)"), 0);
  EXPECT_EQ(f->anyController, 0);
  EXPECT_EQ(f->inputEnabled, 1);
  EXPECT_EQ(Results("system.SetOnlineFlagA(true)"), 0);
  EXPECT_EQ(Results("system.SetOnlineFlagB(false)"), 0);
  EXPECT_EQ(f->anyController, 1);
  EXPECT_EQ(f->inputEnabled, 0);
  // A neighbouring flag in the same record must stay as it was.
  EXPECT_EQ(f->signInChanged, 0);

  auto* listener = memory().View<NotifyListener>(image::Read(image::kNotifyListenerGlobal));
  listener->systemUiShown = 1;
  EXPECT_EQ(Answer("system.GetNotifyFlag()"), "true");
  listener->systemUiShown = 0;
  // Unlike the profile getters, this one answers with an argument too.
  EXPECT_EQ(Answer("system.GetNotifyFlag(1)"), "false");
}

// The captured records over a listener whose live records the test sets.
class SystemBindingsSignInTest : public SystemBindingsTest {
 protected:
  // Lays a listener with four default user records, on top of the state and recorders of the base
  // class. The friends task needs an address other than 0, because the bindings skip a game that
  // has none.
  void SetUp() override {
    SystemBindingsTest::SetUp();
    auto* l = memory().View<NotifyListener>(listener());
    l->initialised = 1;
    l->userCount = 4;
    // A guest's sign-in takes the next serial, so the first one made in a test gets 41.
    l->serial = 40;
    l->records = Block(4 * sizeof(OnlineUserRecord));
    for (uint32_t user = 0; user < 4; ++user) script::SetDefaultUserRecord(ctx(), live(user));
    memory().View<core::Game>(game())->friendsTask = Block(64);
    Record(image::kFriendsTaskUpdateEntry, [this](rex::PPCContext& c) {
      EXPECT_EQ(uint32_t(c.r[3]), uint32_t(memory().View<core::Game>(game())->friendsTask));
      // r4 is the address of a captured record, and dividing its distance from the first by the 64
      // bytes of a record gives the user.
      seen.push_back("friends " + std::to_string((uint32_t(c.r[4]) - captured(0)) / 64));
    });
    Record(image::kFriendsTaskAbortEntry);
  }
  uint32_t listener() const { return image::Read(image::kNotifyListenerGlobal); }
  // The listener's own record, which says who is signed in now. The bindings compare it with the
  // captured copy in the game object, found through captured().
  uint32_t live(uint32_t user) {
    return memory().View<NotifyListener>(listener())->records + user * uint32_t(sizeof(OnlineUserRecord));
  }
  uint32_t captured(uint32_t user) const { return game() + offsetof(core::Game, onlineUsers) + 64 * user; }
  OnlineUserRecord* Live(uint32_t user) { return memory().View<OnlineUserRecord>(live(user)); }
  OnlineUserRecord* Captured(uint32_t user) { return memory().View<OnlineUserRecord>(captured(user)); }
  // Changes the live record alone, as a sign-in on the console would; the captured copy stays old
  // until a binding refreshes it. The tests use state 0 for signed out, 1 for signed in and 2 for
  // online. The serial tells one sign-in from the next.
  void SignIn(uint32_t user, uint32_t state, uint64_t serial) {
    Live(user)->state = state;
    Live(user)->signInSerial = serial;
    Live(user)->xuid = 0xE000000000000100ull + user;
    Live(user)->userIndex = uint8_t(user);
  }
};

TEST_F(SystemBindingsSignInTest, TheUserArgument) {
  const struct {
    const char* call;
    // A number is cut to its low byte and must then be below 4: 260 becomes 4 and -1 becomes 255,
    // so both give "false", while 256 becomes user 0. An argument that is no number gives "none".
    // PlayerCheckB and PlayerCheckC return nothing on success, so "none" in the last two calls
    // means that they ran.
    const char* answer;
  } cases[] = {
      {"system.IsPlayerSignedIn('0')", "none"}, {"system.IsPlayerSignedIn(4)", "false"},
      {"system.IsPlayerOnline(260)", "false"},  {"system.PlayerCheckA()", "none"},
      {"system.PlayerCheckB(4)", "false"},      {"system.PlayerCheckC(-1)", "false"},
      {"system.UpdateOnlineRecord(7, true)", "false"}, {"system.StartFriendsList(nil)", "none"},
      {"system.PlayerCheckB(256)", "none"},     {"system.PlayerCheckC(3)", "none"},
  };
  for (const auto& c : cases) EXPECT_EQ(Answer(c.call), c.answer) << c.call;
  // Neither the nil nor any other call here may have reached the friends task.
  EXPECT_EQ(log.count("FriendsTaskUpdate"), 0u);
}

TEST_F(SystemBindingsSignInTest, AGuestIsReplacedByARealSignIn) {
  EXPECT_EQ(Results("system.UpdateOnlineRecord(1, true)"), 0);
  // State 3 is the guest. It counts as signed in but not as online.
  EXPECT_EQ(uint32_t(Captured(1)->state), 3u);
  EXPECT_EQ(uint64_t(Captured(1)->signInSerial), 41u);
  EXPECT_EQ(uint16_t(Captured(1)->name[0]), uint16_t('2'));  // "2 Guest": the user from 1, then the text
  EXPECT_EQ(uint16_t(Captured(1)->name[2]), uint16_t('G'));
  EXPECT_EQ(Answer("system.IsPlayerSignedIn(1)"), "true");
  EXPECT_EQ(Answer("system.IsPlayerOnline(1)"), "false");
  // A guest over a live record without a sign-in is no change; the real sign-in with serial 50
  // below is one.
  EXPECT_EQ(Answer("system.PlayerCheckA(1)"), "false");
  SignIn(1, 1, 50);
  EXPECT_EQ(Answer("system.PlayerCheckA(1)"), "true");
  // A second argument other than true keeps the live sign-in.
  EXPECT_EQ(Results("system.UpdateOnlineRecord(1, 1)"), 0);
  EXPECT_EQ(uint32_t(Captured(1)->state), 1u);
  EXPECT_EQ(uint64_t(Captured(1)->signInSerial), 50u);
  // The captured record now has the live serial, so the two agree again.
  EXPECT_EQ(Answer("system.PlayerCheckA(1)"), "false");
}

TEST_F(SystemBindingsSignInTest, GoingOnlineInTheSameSignInIsNoChange) {
  SignIn(0, 1, 7);
  // Copies the live record into the captured one, which gives the steps below their starting
  // point: state 1 with serial 7.
  EXPECT_EQ(Results("system.PlayerCheckB(0)"), 0);
  EXPECT_EQ(uint64_t(Captured(0)->xuid), 0xE000000000000100ull);
  EXPECT_EQ(Answer("system.IsPlayerSignedIn(0)"), "true");
  EXPECT_EQ(Answer("system.IsPlayerOnline(0)"), "false");
  const struct {
    uint32_t state;
    uint64_t serial;
    const char* changed;
  } steps[] = {{2, 7, "false"}, {1, 7, "false"}, {2, 8, "true"}, {0, 0, "true"}};
  for (const auto& step : steps) {
    SignIn(0, step.state, step.serial);
    EXPECT_EQ(Answer("system.PlayerCheckA(0)"), step.changed) << step.state << " " << step.serial;
  }
  // Nobody captured and nobody signed in: no change.
  EXPECT_EQ(Results("system.PlayerCheckC(0)"), 0);
  // PlayerCheckC emptied the captured record. The live one is signed out since the last step, so
  // the comparison finds no change.
  EXPECT_EQ(uint32_t(Captured(0)->state), 0u);
  EXPECT_EQ(uint64_t(Captured(0)->xuid), 0u);
  EXPECT_EQ(Answer("system.PlayerCheckA(0)"), "false");
  EXPECT_EQ(Answer("system.IsPlayerSignedIn(0)"), "false");
}

TEST_F(SystemBindingsSignInTest, TheFriendsListNeedsAnOnlineSignIn) {
  SignIn(2, 1, 3);
  EXPECT_EQ(Results("system.PlayerCheckB(2)"), 0);
  // Signed in but not online: the answer is false and the task is not called.
  EXPECT_EQ(Answer("system.StartFriendsList(2)"), "false");
  EXPECT_EQ(log.count("FriendsTaskUpdate"), 0u);
  SignIn(2, 2, 3);
  // The live record alone is not enough. The task is handed the captured record, so the online
  // state has to be copied there first.
  EXPECT_EQ(Results("system.PlayerCheckB(2)"), 0);
  // Compared inside Lua because Answer gives text, which could not tell the boolean true from the
  // string 'true'.
  EXPECT_EQ(Run("assert(system.StartFriendsList(2) == true)"), 0) << last_error;
  EXPECT_EQ(seen, (Calls{"friends 2"}));
  EXPECT_EQ(Results("system.AbortFriendsList()"), 0);
  EXPECT_EQ(log.count("FriendsTaskAbort"), 1u);
  // A game without the task starts and aborts nothing.
  memory().View<core::Game>(game())->friendsTask = 0;
  // `log` is cleared but `seen` is not, so the one "friends 2" at the end is still that of the
  // first start.
  log.Clear();
  EXPECT_EQ(Run("assert(system.StartFriendsList(2) == true)\nsystem.AbortFriendsList()"), 0) << last_error;
  EXPECT_TRUE(log.calls().empty());
  EXPECT_EQ(seen, (Calls{"friends 2"}));
}

}  // namespace
}  // namespace zt::guest::testing
