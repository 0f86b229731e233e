// The screen manager: its event queue, its five states over small screen
// scripts, the immediate change, and what the scripts' failures leave.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/guest/core/guest_call.h"
#include "game/guest/image_data_ui.h"
#include "game/guest/ui/element_lists.h"
#include "game/guest/ui/screen_manager.h"
#include "game/guest/ui/ui_script_entries.h"
#include "game/guest/ui/ui_services.h"
#include "tests/guest/ui/ui_screen_fixture.h"

namespace zt::guest::testing {
namespace {

using namespace ui;

// A screen that notes each of its functions, with its name in front.
std::string Screen(const std::string& tag) {
  // The first note runs when the file itself is executed, the others when the manager calls them.
  // The functions are globals, so entering another screen replaces just those its file defines;
  // after bare.lua, which defines none, the earlier ones still answer.
  return "note('" + tag + " file')\n"
         "function ScreenInit() note('" + tag + " init') end\n"
         "function ScreenStart() note('" + tag + " start') end\n"
         "function Update(step) note('" + tag + " update') end\n"
         "function Exit() note('" + tag + " exit') end\n"
         "function OnEvent(name, a, b) note('" + tag + " event ' .. name .. ' ' .. a) end\n"
         "function OverlayEvent(name, a, b) note('overlay event ' .. name) end\n";
}

class UiScreenManagerTest : public UiScreenTest {
 protected:
  // flaky.lua sets tries to 0 on loading and its ScreenStart fails until the third call. self.lua
  // keeps its count with `entered or 0`, so running the file again adds to it instead of starting
  // over.
  void SetUp() override {
    Start({{"a.lua", Screen("a")},
           {"b.lua", Screen("b")},
           {"bare.lua", "note('bare file')"},
           {"flaky.lua", "tries = 0\nfunction ScreenInit() note('init') end\n"
                         "function ScreenStart() tries = tries + 1; note('start'); assert(tries > 2, 'not yet') end\n"},
           {"self.lua", "entered = (entered or 0) + 1\nscreen.SetScreenNow('self.lua')"}});
  }
  // A entered and running (its set-up and entering done).
  void RunA() {
    // One update with a positive step is enough to end entering, as a.lua sets no enter time. The
    // final TakeCalls drops the set-up notes, so a test starts from an empty record. A failed
    // ASSERT returns from this helper alone, and the test would go on.
    SetScreenNow("a.lua");
    SetStep(0.1f);
    Update();
    ASSERT_EQ(state(), kScreenRunning);
    TakeCalls();
  }
};

TEST_F(UiScreenManagerTest, TheQueueHolds64AndADeliveryEmptiesIt) {
  RunA();
  // E0 to E63 fill the 64 places, and E64 finds the queue full and is dropped, so the last entry
  // stays E63.
  for (int i = 0; i < 65; ++i) Queue("E" + std::to_string(i), float(i));
  Queue("a name of thirty-two characters!", 7.0f);  // does not fit: dropped as the 66th anyway
  ASSERT_EQ(Queued().size(), 64u);
  EXPECT_EQ(Queued().back(), "E63@63");
  Update();
  std::string expected;
  for (int i = 0; i < 64; ++i) expected += "a event E" + std::to_string(i) + " " + std::to_string(i) + ";";
  // Delivery comes before the screen's Update in the same frame, and in queue order.
  EXPECT_EQ(TakeCalls(), expected + "a update;");
  EXPECT_TRUE(Queued().empty());
  // A name too long for its 32 bytes is queued empty with its numbers.
  Queue("a name of thirty-two characters!", 7.0f);
  // The 32 characters leave no room for a terminating zero. The record still takes a place, with
  // an empty name and the value 7.
  EXPECT_EQ(Queued(), (std::vector<std::string>{"@7"}));
}

TEST_F(UiScreenManagerTest, EventsQueuedWhileEnteringArriveInOrderOnceRunning) {
  // The later ScreenStart replaces the one from Screen("a") and sets an enter time of 0.15. Since
  // bare.lua defines no functions, these remain in force when it is entered.
  Run(Screen("a") + "function ScreenStart() note('start') screen.SetScreenManagerValue(0.15, 0) end");
  TakeCalls();
  Queue("first", 1.0f);
  SetStep(0.1f);
  SetScreenNow("bare.lua");  // entering: 0.1
  EXPECT_EQ(TakeCalls(), "bare file;a init;start;");
  Update();  // 0.2 > 0.15: running from the next frame
  Queue("second", 2.0f);
  EXPECT_EQ(state(), kScreenRunning);
  // The frame that ends entering just changes the state: neither the waiting event nor Update runs
  // until the next one.
  EXPECT_EQ(TakeCalls(), "");
  Update();
  EXPECT_EQ(TakeCalls(), "a event first 1;a event second 2;a update;");
}

TEST_F(UiScreenManagerTest, WhileAnOverlayRunsEventsGoToItsHandlerAndTheScreenWaits) {
  RunA();
  // Setting the byte by hand is enough to make the manager treat an overlay as running; no overlay
  // script is loaded.
  memory().Write<uint8_t>(root() + kRootScriptPending, 1);
  Queue("press", 0.0f);
  Update();
  EXPECT_EQ(TakeCalls(), "overlay event press;");
  memory().Write<uint8_t>(root() + kRootScriptPending, 0);
  Update();
  // The overlay's handler used up the event, so the screen does not get it afterwards.
  EXPECT_EQ(TakeCalls(), "a update;");
}

TEST_F(UiScreenManagerTest, AFailedDeliveryDropsTheRestAndTheFrame) {
  SetScreenNow("bare.lua");  // no handler: every delivery fails
  // Defined after the change, so set-up is still waiting for them. With a step of 0.1 and no enter
  // time, the next update passes through set-up and entering to running.
  Run("function ScreenInit() end function ScreenStart() end function Update() note('update') end");
  SetStep(0.1f);
  Update();
  ASSERT_EQ(state(), kScreenRunning);
  Queue("one", 0.0f);
  Queue("two", 0.0f);
  Update();
  EXPECT_TRUE(Queued().empty());
  // The one note dates from loading the file. The missing "update" shows that the failed delivery
  // also skipped the screen's Update.
  EXPECT_EQ(TakeCalls(), "bare file;");
  // A missing global is not logged.
  EXPECT_EQ(Logged("failed in"), 0u) << LogText();
}

TEST_F(UiScreenManagerTest, SetScreenNowSkipsTheLeavingAndTheExitFunction) {
  RunA();
  // A zero step holds the new screen in entering; with RunA's 0.1 it would already be running when
  // the state is checked.
  SetStep(0.0f);
  SetScreenNow("b.lua");
  // The new file runs before state 0 calls the set-up functions it defined.
  EXPECT_EQ(TakeCalls(), "b file;b init;b start;");
  EXPECT_EQ(Name(manager() + kScreenCurrentName), "b.lua");
  EXPECT_EQ(state(), kScreenEntering);
  EXPECT_EQ(Logged("[ui] entering screen b.lua"), 1u);
}

TEST_F(UiScreenManagerTest, AChangeLeavesThenRunsTheExitFunctionAndEntersTheNextScreen) {
  RunA();
  // At 0.1 a frame, a leave time of 0.15 takes two updates to pass, which lets the test see the
  // leaving state in between.
  memory().Write<float>(manager() + kScreenLeaveTime, 0.15f);
  RequestScreenChange(ctx(), manager(), GuestText("b.lua"));
  EXPECT_EQ(state(), kScreenLeaving);
  Update();  // 0.1
  EXPECT_EQ(state(), kScreenLeaving);
  Update();  // 0.2 > 0.15
  EXPECT_EQ(state(), kScreenSwitching);
  // Neither Update nor Exit is called while leaving; the switching frame below does the exit, the
  // load and the set-up together.
  EXPECT_EQ(TakeCalls(), "");
  Update();
  EXPECT_EQ(TakeCalls(), "a exit;b file;b init;b start;");
  EXPECT_EQ(Name(manager() + kScreenCurrentName), "b.lua");
}

TEST_F(UiScreenManagerTest, ThePerFrameGlobalRunsFirstInEveryStateWithTheStep) {
  SetStep(0.5f);
  Run("function OnFrame(step) note('frame ' .. step) end");
  SetScreenNow("a.lua");  // state 0, then entering, which ends at once
  // The file runs inside SetScreenNow before the state is stepped, so its note precedes the
  // frame's. OnFrame survives the change because a.lua does not define it.
  EXPECT_EQ(TakeCalls(), "a file;frame 0.5;a init;a start;");
  ASSERT_EQ(state(), kScreenRunning);
  Queue("E", 1.0f);
  Update();
  EXPECT_EQ(TakeCalls(), "frame 0.5;a event E 1;a update;");
  RequestScreenChange(ctx(), manager(), GuestText("b.lua"));
  Update();
  EXPECT_EQ(TakeCalls(), "frame 0.5;");
  // A global of that name that is no function is passed over, unlogged.
  Run("OnFrame = 5");
  Update();
  EXPECT_EQ(Logged("OnFrame"), 0u) << LogText();
}

// An element on the screen list whose class table's leaving slot notes, as
// "leaving", the script calls made before it.
class UiScreenManagerElementTest : public UiScreenManagerTest {
 protected:
  static constexpr uint32_t kLeavingProbe = 0x83F10000;
  void SetUp() override {
    UiScreenManagerTest::SetUp();
    // TakeCalls also empties the record, so notes made before the slot was called end up in
    // `leaving` and later ones stay for the test's own TakeCalls.
    Record(kLeavingProbe, "leaving", [this](rex::PPCContext&) { leaving.push_back(TakeCalls()); });
  }
  // The element's first word points to its class table. The element gets a private copy with one
  // slot replaced, so others of its type keep the real table and its remaining slots behave as
  // before.
  uint32_t Watched() {
    const uint32_t registry = image::Read(image::kElementTypeRegistry);
    const uint32_t e = AddElementToRoot(ctx(), registry, kQuadElementType);
    const uint32_t table = Block(4 * kElementSlotCount);
    const uint32_t real = memory().Read<uint32_t>(e);
    for (uint32_t k = 0; k < kElementSlotCount; ++k) memory().Write<uint32_t>(table + 4 * k, memory().Read<uint32_t>(real + 4 * k));
    memory().Write<uint32_t>(table + 4 * kSlotLeaving, kLeavingProbe);
    memory().Write<uint32_t>(e, table);
    return e;
  }
  std::vector<std::string> leaving;
};

TEST_F(UiScreenManagerElementTest, APhaseChangeRestartsTheTracksAtTheNextUpdate) {
  RunA();
  // The view points into guest memory, so the checks below see what the updates write. The track
  // values are exact binary fractions, which makes plain equality sound.
  UiElement* e = memory().View<UiElement>(Watched());
  e->visible = 1;
  e->trackCount = 1;
  e->tracks[0] = {};
  e->tracks[0].start = 0.0625f;
  e->tracks[0].resettable = 1;
  e->tracks[0].mode = kTrackClamp;
  e->tracks[0].value = 0.75f;
  e->tracks[0].forwards = 0;
  memory().Write<float>(manager() + kScreenLeaveTime, 0.15f);
  RequestScreenChange(ctx(), manager(), GuestText("b.lua"));
  EXPECT_EQ(memory().Read<uint8_t>(manager() + kScreenResetTracks), 1);
  EXPECT_EQ(float(e->tracks[0].value), 0.75f) << "not before the next update";
  // With no time passing, the track cannot move on after its reset, so the value must equal start
  // exactly, and the 0.15 leave time is not reached.
  SetStep(0.0f);
  Update();
  EXPECT_EQ(memory().Read<uint8_t>(manager() + kScreenResetTracks), 0);
  EXPECT_EQ(float(e->tracks[0].value), 0.0625f);
  EXPECT_EQ(e->tracks[0].forwards, 1);
  // Without the byte, a later update leaves the tracks running.
  e->tracks[0].value = 0.5f;
  Update();
  EXPECT_EQ(float(e->tracks[0].value), 0.5f);
  EXPECT_TRUE(leaving.empty());
}

TEST_F(UiScreenManagerElementTest, TheElementsAreToldTheyLeaveOnlyInTheSwitchBeforeTheExitFunction) {
  RunA();
  Watched();
  memory().Write<float>(manager() + kScreenLeaveTime, 0.15f);
  RequestScreenChange(ctx(), manager(), GuestText("b.lua"));
  Update();
  Update();  // 0.2 > 0.15: switching from the next frame
  ASSERT_EQ(state(), kScreenSwitching);
  EXPECT_TRUE(leaving.empty()) << "not while leaving";
  Update();
  // One entry means the element was told once; its empty text means Exit had not yet run.
  EXPECT_EQ(leaving, std::vector<std::string>{""});  // no script call before it
  EXPECT_EQ(TakeCalls(), "a exit;b file;b init;b start;");
  // An immediate change tells no element.
  Watched();
  SetScreenNow("a.lua");
  // The single entry is the one from the switch above.
  EXPECT_EQ(leaving.size(), 1u);
}

TEST_F(UiScreenManagerTest, AnUnsetEnterTimeRunsOnTheFirstFrameWithAStep) {
  // The elapsed time must exceed the enter time, not just equal it: 0 against 0 keeps the screen
  // entering, and the first step of 1/60 ends it.
  SetStep(0.0f);
  SetScreenNow("a.lua");
  EXPECT_EQ(state(), kScreenEntering);
  Update();
  EXPECT_EQ(state(), kScreenEntering);
  SetStep(1.0f / 60.0f);
  Update();
  EXPECT_EQ(state(), kScreenRunning);
}

TEST_F(UiScreenManagerTest, FailingSetUpIsRetriedInOrderEveryFrameAndLoggedOnce) {
  // This call makes the first attempt and the two updates the second and third, when tries reaches
  // 3 and the assert holds. ScreenInit is repeated each time although it succeeded.
  SetScreenNow("flaky.lua");
  EXPECT_EQ(state(), kScreenStart);
  Update();
  EXPECT_EQ(state(), kScreenStart);
  Update();
  EXPECT_EQ(state(), kScreenEntering);
  EXPECT_EQ(TakeCalls(), "init;start;init;start;init;start;");
  EXPECT_EQ(Logged("[ui] ScreenStart failed in flaky.lua: flaky.lua:3: not yet"), 1u) << LogText();
}

TEST_F(UiScreenManagerTest, AChangeDuringAnOverlaySendsTheOverlayOutWithNoScreenOfItsOwn) {
  RunA();
  // These three writes imitate an overlay in state 2 that has its own screen to go to. The change
  // must move it to state 3 and clear that name, leaving b.lua as the one destination.
  AssignPlatformName(ctx(), root() + kUiRootPendingScreen, GuestText("elsewhere.lua"));
  memory().Write<uint8_t>(root() + kRootScriptPending, 1);
  memory().Write<int32_t>(root() + kRootState, 2);
  CallEntry<&RequestScreenChange>(ctx(), image::kRequestScreenChangeEntry, manager(), GuestText("b.lua"));
  EXPECT_EQ(state(), kScreenLeaving);
  EXPECT_EQ(root_state(), 3);
  EXPECT_EQ(memory().Read<uint8_t>(root() + kRootResetTracks), 1);
  EXPECT_EQ(Name(root() + kUiRootPendingScreen), "");
  EXPECT_EQ(Name(manager() + kScreenPendingName), "b.lua");
}

TEST_F(UiScreenManagerTest, ThousandsOfFramesLeaveTheStackAsTheyFoundIt) {
  Run("function ScreenInit() error('broken') end");
  SetScreenNow("bare.lua");
  // Taken after the first failed set-up, so a single slot leaked per frame would show as a
  // difference of 1000.
  const int top = lua_gettop(L());
  SetStep(0.016f);
  for (int i = 0; i < 1000; ++i) Update();
  EXPECT_EQ(lua_gettop(L()), top);
  EXPECT_EQ(state(), kScreenStart);
  // Running: no per-frame function, no update, no event handler.
  Run("function ScreenInit() end function ScreenStart() end OnEvent = 5");
  for (int i = 0; i < 1000; ++i) {
    Queue("tick", 0.0f);
    Update();
  }
  EXPECT_EQ(state(), kScreenRunning);
  EXPECT_EQ(lua_gettop(L()), top);
  // A defined global that cannot be called is logged, once.
  EXPECT_EQ(Logged("[ui] OnEvent failed in bare.lua"), 1u) << LogText();
  EXPECT_EQ(Logged("[ui] ScreenInit failed in bare.lua"), 1u) << LogText();
}

TEST_F(UiScreenManagerTest, ScreensEnteringThemselvesAtOnceStopAtTheNestingLimit) {
  SetScreenNow("self.lua");
  // The file counts itself before asking for the next change, so the total is the number of
  // entries allowed; the refused one does not run the file.
  EXPECT_EQ(Number("entered"), double(kMaxNestedScreenEntries));
  EXPECT_EQ(Logged("[ui] screen change to self.lua refused"), 1u) << LogText();
  // The depth must unwind to 0, or the later change to a.lua would start partway to the limit.
  EXPECT_EQ(ScreenEntryDepth(), 0);
  EXPECT_EQ(lua_gettop(L()), 0);
  // A later change is not refused.
  SetScreenNow("a.lua");
  EXPECT_EQ(Name(manager() + kScreenCurrentName), "a.lua");
}

}  // namespace
}  // namespace zt::guest::testing
