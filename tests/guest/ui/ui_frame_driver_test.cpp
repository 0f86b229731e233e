// The interface frame driver: the frame timer over a clock at the kernel
// word's read, controller presses as events over fake controller queries,
// the notifications, the overlay's states, and what runs under the
// interface lock.
#include <cstddef>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "console/exports.h"
#include "runtime/rex/clock.h"
#include "console/sys/system.h"
#include "game/guest/core/game.h"
#include "game/guest/core/guest_call.h"
#include "game/guest/image_data_ui.h"
#include "game/guest/ui/screen_manager.h"
#include "game/guest/ui/ui_script_entries.h"
#include "game/guest/ui/ui_services.h"
#include "tests/guest/ui/ui_screen_fixture.h"

namespace zt::guest::testing {
namespace {

using namespace ui;

// Runs UiFrame and the functions it calls against a fake clock and fake controller queries. SetUp
// puts recorders in place of the kernel word's read and the three button queries; they answer from
// now_ms, answering and the button sets, which a test fills before it calls the frame, the timer
// or the input step. What happened is read back from the event queue through Queued, from the
// script's notes through TakeCalls, and from the order of the queries asked. The overlay cases
// make overlay.lua the pending script and then step ScriptFrame by hand.
class UiFrameDriverTest : public UiScreenTest {
 protected:
  // OverlayInit notes itself before it asserts, so a start that fails still leaves an "init" to
  // count. It goes on failing until a test sets the script global `ready`.
  void SetUp() override {
    Start({{"overlay.lua", "function OverlayInit() note('init'); assert(ready, 'not ready') end\n"
                           "function OverlayRun(step) note('run') end\n"
                           "function OverlayEnd() note('end') end\n"}});
    // The read takes its field in r3 and answers in the same register. now_ms is looked up at each
    // call, so a test moves the clock by assigning it.
    Record(console::addr::kSysReadKernelDataField, "clock", [this](rex::PPCContext& c) {
      EXPECT_EQ(uint32_t(c.r[3]), console::kKernelTickCountField);
      c.r[3] = now_ms;
    });
    // The answers are held by reference to the fixture's sets, so a set assigned after SetUp
    // counts at the next query. Passing a temporary set here would leave the recorder with a
    // dangling reference.
    auto query = [this](const char* kind, const std::set<int>& answers) {
      return [this, kind, &answers](rex::PPCContext& c) {
        // Controllers stand 152 bytes apart, so the address the query was given tells the player:
        // controllers() + 304 is player 2.
        const uint32_t player = (uint32_t(c.r[3]) - controllers()) / 152;
        const int button = int(int32_t(c.r[4]));
        // Logged before the answer is worked out, so a refused query shows up as well. "D15" is
        // the down query for button 15.
        queries.push_back(std::string(kind) + std::to_string(button));
        c.r[3] = player == answering && answers.count(button) ? 1 : 0;
      };
    };
    Record(image::kWasControlPressedEntry, query("P", pressed));
    Record(image::kIsControlDownEntry, query("D", down));
    Record(image::kWasControlPressedOrRepeatedEntry, query("R", repeated));
  }
  uint32_t controllers() const { return game() + offsetof(core::Game, controllers); }
  void SignIn(uint32_t player, uint32_t state) {
    // One record is 64 bytes with the state word at 56: player 2's state is at 2 * 64 + 56 = 184
    // from the records' start.
    memory().Write<uint32_t>(image::Read(image::kPlayerSignInRecords) + 64 * player + 56, state);
  }
  void Frame() { CallEntry<&UiFrame>(ctx(), image::kUiFrame, flags()); }
  UiFrameFlags* Flags() { return memory().View<UiFrameFlags>(flags()); }
  // Only makes overlay.lua the running script. OverlayInit is first called by the ScriptFrame that
  // follows.
  void StartOverlay() {
    UiRootSetPendingScript(ctx(), root(), GuestText("overlay.lua"));
    UiRootRunPendingScript(ctx(), root());
  }

  uint32_t now_ms = 0;
  uint32_t answering = 0;
  std::set<int> pressed, down, repeated;
  std::vector<std::string> queries;
};

TEST_F(UiFrameDriverTest, TheFirstTimerReadMeasuresFromZeroAndTheStepIsCapped) {
  const float factor = image::Read(memory(), image::kUiTickSeconds);
  const float cap = image::Read(memory(), image::kUiFrameStepCap);
  now_ms = 50;
  ReadFrameTimer(ctx(), timer());
  // The previous tick count starts at zero, so the first step is the whole 50 ms.
  EXPECT_EQ(memory().Read<float>(timer() + 8), 50.0f * factor);
  now_ms = 100000;
  ReadFrameTimer(ctx(), timer());
  EXPECT_EQ(memory().Read<float>(timer() + 8), cap);
  // The cap shortens the step alone. Both tick words take the full 100000, so the time cut off is
  // not made up by the next read.
  EXPECT_EQ(memory().Read<uint32_t>(timer() + 0), 100000u);
  EXPECT_EQ(memory().Read<uint32_t>(timer() + 4), 100000u);
  // The tick count wraps at 32 bits.
  memory().Write<uint32_t>(timer() + 4, 0xFFFFFFF0u);
  // In unsigned 32-bit arithmetic 0 - 0xFFFFFFF0 = 16, so the step stays 16 ms over the wrap. A
  // signed or wider difference would be far off.
  now_ms = 0;
  ReadFrameTimer(ctx(), timer());
  EXPECT_EQ(memory().Read<float>(timer() + 8), 16.0f * factor);
  // The frame reads it through the table.
  Record(image::kReadFrameTimer);
  Frame();
  EXPECT_EQ(log.count("ReadFrameTimer"), 1u);
}

TEST_F(UiFrameDriverTest, TheKernelTickCountIsTheRuntimeClocksMilliseconds) {
  // The clock counts nanoseconds: 5,000,000,000 of them are 5000 ms. The export is called directly
  // here, so SetUp's clock recorder does not answer for it.
  rex::ManualClock clock(5'000'000'000ull);
  rex::ScopedClock use(clock);
  EXPECT_EQ(console::SysReadKernelDataField(ctx(), console::kKernelTickCountField), 5000u);
  clock.AdvanceMilliseconds(17);
  EXPECT_EQ(console::SysReadKernelDataField(ctx(), console::kKernelTickCountField), 5017u);
  EXPECT_EQ(console::SysReadKernelDataField(ctx(), 0), 0u);
}

// One row: the buttons each of the three queries says yes to, and the events expected in order,
// written as name@number.
struct ButtonCase {
  std::set<int> pressed, down, repeated;
  std::vector<std::string> events;
};

TEST_F(UiFrameDriverTest, TheButtonTableQueuesItsEvents) {
  memory().Write<int32_t>(manager() + kScreenState, kScreenRunning);
  SignIn(2, 1);
  // Player 2 rather than 0, so that an event carrying the player (@2) can be told from a combo,
  // which carries 0.
  answering = 2;
  // Expected events follow the order of the steps, not of the button numbers. In the first row
  // button 10 would queue UP_PRESSED and UP_STEP by itself; their absence shows that the combo
  // ends the list. Button 22 repeated serves two steps and gives both REPEAT_22 and ACCEPT.
  const ButtonCase cases[] = {
      {{18, 10}, {15}, {}, {"COMBO_A@0"}},      // step 1 stops the rest; both numbers 0
      {{19, 4}, {15}, {}, {"COMBO_B@0"}},       // step 2 likewise
      {{4}, {15}, {}, {"ACCEPT@2"}},              // 15 held alone stops nothing
      {{10}, {}, {}, {"UP_PRESSED@2", "UP_STEP@2"}},   // 10 counts for steps 3 and 5
      {{0}, {}, {}, {"UP_PRESSED@2"}},
      {{}, {}, {0}, {"UP_STEP@2"}},
      {{11}, {}, {}, {"DOWN_PRESSED@2", "DOWN_STEP@2"}},
      {{1}, {}, {}, {"DOWN_PRESSED@2"}},
      {{}, {}, {1}, {"DOWN_STEP@2"}},
      {{8}, {}, {}, {"LEFT_STEP@2"}},
      {{}, {}, {2}, {"LEFT_STEP@2"}},
      {{9}, {}, {}, {"RIGHT_STEP@2"}},
      {{}, {}, {3}, {"RIGHT_STEP@2"}},
      {{4}, {}, {}, {"ACCEPT@2"}},
      {{5}, {}, {}, {"CANCEL@2"}},
      {{7}, {}, {}, {"PRESS_7@2"}},
      {{6}, {}, {}, {"PRESS_6@2"}},
      {{18}, {}, {}, {"PRESS_18@2"}},
      {{19}, {}, {}, {"PRESS_19@2"}},
      {{16}, {}, {}, {"PRESS_16@2"}},
      {{17}, {}, {}, {"PRESS_17@2"}},
      {{}, {7}, {}, {"HOLD_7@2"}},
      {{}, {6}, {}, {"HOLD_6@2"}},
      {{}, {4}, {}, {"HOLD_4@2"}},
      {{}, {5}, {}, {"HOLD_5@2"}},
      {{}, {}, {22}, {"REPEAT_22@2", "ACCEPT@2"}},
      {{23}, {}, {}, {"CANCEL@2"}},
      {{4, 5, 16}, {7}, {}, {"ACCEPT@2", "CANCEL@2", "PRESS_16@2", "HOLD_7@2"}},
  };
  for (const ButtonCase& c : cases) {
    // Copied into the fixture's members because the recorders look there, not at the row.
    pressed = c.pressed;
    down = c.down;
    repeated = c.repeated;
    // The rows share one queue. Without this reset Queued would return the earlier rows' events
    // too.
    memory().Write<uint32_t>(manager() + kScreenEventCount, 0);
    UiInputAndRumble(ctx(), flags());
    EXPECT_EQ(Queued(), c.events) << "pressed " << ::testing::PrintToString(c.pressed) << " down "
                                << ::testing::PrintToString(c.down) << " repeated "
                                << ::testing::PrintToString(c.repeated);
  }
}

TEST_F(UiFrameDriverTest, TheSecondQueryOfAnOrIsAskedOnlyWhenTheFirstSaysNo) {
  memory().Write<int32_t>(manager() + kScreenState, kScreenRunning);
  SignIn(0, 1);
  UiInputAndRumble(ctx(), flags());
  // Guards the iterator range below, which takes the first seven entries.
  ASSERT_GE(queries.size(), 7u);
  // With 15 not held, neither combo asks for its second button: D15 is followed by P10. Then P10
  // and P0 are the two halves of UP_PRESSED, P11 and P1 those of DOWN_PRESSED, and R0 and P10
  // begin UP_STEP.
  EXPECT_EQ(std::vector<std::string>(queries.begin(), queries.begin() + 7),
            (std::vector<std::string>{"D15", "P10", "P0", "P11", "P1", "R0", "P10"}));
  queries.clear();
  pressed = {10};
  UiInputAndRumble(ctx(), flags());
  // P10 now says yes, so P0 is never asked and the list is one entry shorter. UP_STEP asks R0
  // first, gets a no, and still needs P10.
  EXPECT_EQ(std::vector<std::string>(queries.begin(), queries.begin() + 6),
            (std::vector<std::string>{"D15", "P10", "P11", "P1", "R0", "P10"}));
}

TEST_F(UiFrameDriverTest, ButtonsCountOnlyForPlayersWhileTheScreenRuns) {
  pressed = {4};
  SignIn(0, 1);
  for (int32_t s : {kScreenStart, kScreenEntering, kScreenLeaving, kScreenSwitching}) {
    memory().Write<int32_t>(manager() + kScreenState, s);
    UiInputAndRumble(ctx(), flags());
  }
  // Player 0 is signed in and its button 4 is down, so the screen state alone keeps the queries
  // from being made.
  EXPECT_TRUE(queries.empty());
  memory().Write<int32_t>(manager() + kScreenState, kScreenRunning);
  answering = 1;  // not signed in: not read
  UiInputAndRumble(ctx(), flags());
  EXPECT_TRUE(Queued().empty());
  Flags()->anyController = 1;  // every pad is read
  UiInputAndRumble(ctx(), flags());
  EXPECT_EQ(Queued(), (std::vector<std::string>{"ACCEPT@1"}));
  // Without inputEnabled the frame reads no button.
  queries.clear();
  Flags()->inputEnabled = 0;
  Frame();
  EXPECT_TRUE(queries.empty());
}

TEST_F(UiFrameDriverTest, ASignInChangeWaitsForTheBackgroundJob) {
  // Address of the background job's state word, inside the thread record that the game object
  // holds.
  const uint32_t job = game() + offsetof(core::Game, jobThread) + offsetof(core::ThreadRecord, state);
  Run("function OnSignIn() note('sign-in') end function OnUserChange() note('user') end");
  Flags()->signInChanged = 1;
  memory().Write<uint32_t>(job, core::kJobRunning);
  Frame();
  // The flag stays set while the job runs, so the change is put off to a later frame and not lost.
  EXPECT_EQ(Flags()->signInChanged, 1);
  EXPECT_EQ(TakeCalls(), "");
  memory().Write<uint32_t>(job, core::kJobIdle);
  Frame();
  EXPECT_EQ(Flags()->signInChanged, 0);
  EXPECT_EQ(TakeCalls(), "sign-in;");
  EXPECT_TRUE(Queued().empty());
  // With every pad read it is an event instead.
  Flags()->anyController = 1;
  Flags()->signInChanged = 1;
  Frame();
  EXPECT_EQ(Queued(), (std::vector<std::string>{"SIGN_IN_CHANGED@0"}));
  EXPECT_EQ(TakeCalls(), "");
  // A user change calls its function, then queues its event.
  Flags()->userChangeMask = 0x5;
  Frame();
  EXPECT_EQ(TakeCalls(), "user;");
  // Two mask bits (0x5) still make one call and one event, numbered 0. The sign-in event is there
  // because nothing has emptied the queue since.
  EXPECT_EQ(Queued(), (std::vector<std::string>{"SIGN_IN_CHANGED@0", "USER_CHANGED@0"}));
  EXPECT_EQ(uint32_t(Flags()->userChangeMask), 0u);
}

TEST_F(UiFrameDriverTest, TwoMissingPadsQueueTwoEvents) {
  // r3 brings the pad's number in and takes the result out: pads 0 and 1 answer nonzero, 2 and 3
  // answer 0. All four are asked, and each nonzero answer queues an event with its pad number.
  Record(console::addr::kSysInputGetState, "pad", [](rex::PPCContext& c) { c.r[3] = c.r[3] < 2 ? 1167 : 0; });
  Flags()->controllersChanged = 1;
  Frame();
  EXPECT_EQ(log.count("pad"), 4u);
  EXPECT_EQ(Queued(), (std::vector<std::string>{"PAD_REMOVED@0", "PAD_REMOVED@1"}));
  EXPECT_EQ(Flags()->controllersChanged, 0);
}

TEST_F(UiFrameDriverTest, AnOverlayWhoseStartFailsRetriesItAndDoesNothingElse) {
  StartOverlay();
  SetStep(0.1f);
  for (int i = 0; i < 3; ++i) ScriptFrame(ctx(), root());
  EXPECT_EQ(root_state(), 0);
  EXPECT_EQ(TakeCalls(), "init;init;init;");
  // Three failed starts, one log line: the failure is not logged again at each retry.
  EXPECT_EQ(Logged("[ui] OverlayInit failed in overlay.lua"), 1u) << LogText();
  Run("ready = true");
  // 0.15 lies between one step of 0.1 and two, so entering takes exactly two frames.
  memory().Write<float>(root() + kRootEnterTime, 0.15f);
  ScriptFrame(ctx(), root());  // started, then entering: 0.1
  EXPECT_EQ(root_state(), 1);
  ScriptFrame(ctx(), root());  // 0.15 reached: running from the next frame
  EXPECT_EQ(root_state(), 2);
  ScriptFrame(ctx(), root());
  EXPECT_EQ(TakeCalls(), "init;run;");
  // Failed and successful calls alike must leave the Lua stack empty, or it would grow with every
  // frame.
  EXPECT_EQ(lua_gettop(L()), 0);
}

TEST_F(UiFrameDriverTest, AnOverlayEndsWithItsOwnNextScreenOrNone) {
  // Writes the request into the script's own notes, so its order against OverlayEnd can be checked
  // in one string.
  Record(image::kRequestScreenChangeEntry, [this](rex::PPCContext& c) {
    Run("note('change " + Text(uint32_t(c.r[4])) + "')");
  });
  Run("ready = true");
  // The empty name stands for no next screen and is passed on as address 0. The second round also
  // shows that an overlay that has ended can be started again.
  for (const char* next : {"", "menu.lua"}) {
    StartOverlay();
    SetStep(0.1f);
    ScriptFrame(ctx(), root());
    ScriptFrame(ctx(), root());
    ASSERT_EQ(root_state(), 2);
    // Drops the notes of the start, so that only the ending is compared below.
    TakeCalls();
    UiRootSetPendingScreen(ctx(), root(), *next ? GuestText(next) : 0u);
    ScriptFrame(ctx(), root());  // an unset leave time ends at once
    EXPECT_EQ(memory().Read<uint8_t>(root() + kRootScriptPending), 0);
    EXPECT_EQ(TakeCalls(), *next ? "end;change menu.lua;" : "end;");
    ScriptFrame(ctx(), root());
    EXPECT_EQ(TakeCalls(), "");
  }
}

TEST_F(UiFrameDriverTest, TheLockIsHeldOverTheUpdatesAndDrawingAndTheNotificationCalls) {
  std::vector<std::string> seen;
  // Makes a recorder that stands in for the call and writes down its name, with " locked" added if
  // the lock is held at that moment.
  auto note = [&seen, this](const char* what) {
    return [&seen, this, what](rex::PPCContext&) { seen.push_back(std::string(what) + (LockHeld() ? " locked" : "")); };
  };
  Record(image::kPollDeviceSelectorEntry, note("poll"));
  Record(image::kScreenManagerUpdateEntry, note("screen"));
  Record(image::kScriptFrameEntry, note("overlay"));
  // The notification functions ask a host function whether the lock is
  // held while they run.
  static UiFrameDriverTest* self = nullptr;
  // lua_register takes a plain function pointer, so the lambda below can capture nothing and
  // reaches the fixture through this static.
  self = this;
  lua_register(L(), "lock_held", [](lua_State* s) {
    lua_pushboolean(s, self->LockHeld());
    return 1;
  });
  // Each function asserts before it notes, so a call made without the lock leaves its note out of
  // the string compared below.
  Run("function OnSignIn() assert(lock_held()) note('sign-in') end\n"
      "function OnUserChange() assert(lock_held()) note('user') end\n"
      "function OnProfileJobDone() assert(lock_held()) note('job') end");
  Flags()->signInChanged = 1;
  Flags()->userChangeMask = 1;
  Frame();
  EXPECT_EQ(seen, (std::vector<std::string>{"poll", "screen locked", "overlay locked"}));
  EXPECT_FALSE(LockHeld());
  // Called outside the frame with the lock free, so the call has to take the lock itself for
  // OnProfileJobDone's assert to pass.
  CallGlobalScriptFunction(ctx(), manager(), 0);
  EXPECT_EQ(TakeCalls(), "sign-in;user;job;");
  // The frame empties the quad and prepared-text counts under the lock.
  memory().Write<uint32_t>(image::Read(image::kUiQuadListGlobal), 9);
  memory().Write<uint32_t>(image::Read(image::kFontPreparedCount), 9);
  Frame();
  EXPECT_EQ(memory().Read<uint32_t>(image::Read(image::kUiQuadListGlobal)), 0u);
  EXPECT_EQ(memory().Read<uint32_t>(image::Read(image::kFontPreparedCount)), 0u);
}

}  // namespace
}  // namespace zt::guest::testing
