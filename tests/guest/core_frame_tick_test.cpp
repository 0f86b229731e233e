// The frame tick: its steps in order, the handshake with the particle
// worker, the notifications, the mode dispatch and the profile jobs; and
// the sort of the scene's sprites.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "console/platform.h"
#include "console/sys/profile.h"
#include "console/sys/system.h"
#include "game/guest/core/frame_tick.h"
#include "game/guest/core/game.h"
#include "game/guest/core/game_setup.h"
#include "game/guest/core/globals.h"
#include "game/guest/core/progress.h"
#include "game/guest/gameplay/gameplay_services.h"
#include "game/guest/render/render_services.h"
#include "game/guest/scene/scene_services.h"
#include "game/guest/script/script_services.h"
#include "game/guest/ui/ui_services.h"
#include "runtime/rex/kernel/status.h"
#include "runtime/rex/kernel/thread.h"
#include "tests/guest/core_fixture.h"

namespace zt::guest::testing {
namespace {

using core::Game;
using core::GameSetup;
using namespace std::chrono_literals;

// Sets up by hand the parts of GameInit's work that a tick depends on, so that the tick can run
// with no worker threads. A test plays the particle worker itself by setting kParticleDoneEvent
// before each tick after the first.
class FrameTickTest : public CoreTest {
 protected:
  FrameTickTest() {
    core::GameConstruct(ctx(), game());
    core::GameSetupConstruct(ctx(), setup());
    for (uint32_t id = 0; id < core::kGameEventCount; ++id) {
      memory().Write<uint32_t>(core::GameEventAddress(core::GameEventId(id)),
                               console::SysCreateEvent(ctx(), 0, 0, 0, 0));
    }
    // A tick waits for this event before it does its work. Setting it once lets the first tick
    // through; that tick uses the signal up, so a second tick would block until the event is set
    // again.
    console::SysSetEvent(ctx(), Event(core::kParticleDoneEvent));
    // The global holds the address of the ring embedded in the Game record, not a separate
    // allocation.
    memory().Write<uint32_t>(image::Read(image::kGameCommandRing), game() + offsetof(Game, commandRing));
    g()->sceneState = Block(scene::kSceneStateSize);  // the sprite textures are not needed here
    g()->layeredLoops = Block(16);
  }
  Game* g() { return memory().View<Game>(game()); }
  GameSetup* s() { return memory().View<GameSetup>(setup()); }
  uint32_t Event(core::GameEventId id) { return core::GameEventHandle(memory(), id); }
  // A timeout of 0 makes this a poll, and status 0 means the wait succeeded. A successful poll
  // also consumes the signal, so asking twice in a row about one signal gives true and then false.
  bool Signalled(core::GameEventId id) { return console::SysWaitForSingleObject(ctx(), Event(id), 0) == 0; }
  uint32_t Tick() { return core::FrameTick(ctx(), game()); }
  uint32_t OnlineState(uint32_t n) {
    // The user records lie 64 bytes apart, so user 2's state is at onlineUsers + 128 plus the
    // state's offset.
    return memory().Read<uint32_t>(game() + offsetof(Game, onlineUsers) + n * 64 + core::kOnlineUserStateOffset);
  }
  void SetOnlineState(uint32_t n, uint32_t state) {
    memory().Write<uint32_t>(game() + offsetof(Game, onlineUsers) + n * 64 + core::kOnlineUserStateOffset, state);
  }
  // Records every step's callee.
  void RecordSteps() {
    // These recorders have no body, so r3 keeps the value it came in with. A test that needs an
    // answer or a check records the same entry again afterwards, and the later registration takes
    // over. The command ring push is not in the list, so each test that calls this records it too.
    RecordAll({&image::kUpdateControllersEntry, &image::kUpdateSceneEntry, &image::kSortSceneSpritesEntry,
               &image::kUpdateSoundCuesEntry, &image::kUiFrame, &image::kNotifyPollEntry,
               &image::kLayeredLoopsUpdateEntry, &image::kPlayUpdateEntry, &image::kVisualizerUpdate,
               &image::kSetPlayPresenceEntry, &image::kUpdateSceneDataEntry, &image::kReadScoresUpdateEntry,
               &image::kLiveSessionUpdateEntry, &image::kStatsWriteTaskUpdateEntry, &image::kQueueUiEventEntry,
               &image::kCallGlobalScriptFunctionEntry, &image::kReleaseFinishedThreadEntry,
               &image::kOnlineUserFrameCheckEntry});
  }
};

TEST_F(FrameTickTest, StepsRunInOrderAndTheCameraCommandIsSent) {
  RecordSteps();
  std::vector<uint8_t> payload;
  // The push receives the ring in r3, the tag in r4, the payload's address in r5 and its size in
  // r6. The bytes are copied during the call because the test looks at them after the tick has
  // returned.
  Record(image::kCommandRingPushEntry, [&](rex::PPCContext& c) {
    EXPECT_EQ(uint32_t(c.r[3]), game() + offsetof(Game, commandRing));
    log.Add("tag " + std::to_string(c.r[4]) + " size " + std::to_string(c.r[6]));
    payload.resize(uint32_t(c.r[6]));
    memory().ReadBytes(uint32_t(c.r[5]), payload.data(), uint32_t(payload.size()));
  });
  Record(image::kUpdateSceneEntry, [&](rex::PPCContext& c) {
    EXPECT_EQ(uint32_t(c.r[3]), uint32_t(g()->sceneState));
    // std::to_string prints six decimals, so a song time of 0.5 is logged as "clock 0.500000".
    log.Add("clock " + std::to_string(c.f[1]));
  });
  uint32_t flash = image::Read(image::kBurstFlash);  // the level at +0
  memory().Write<float>(flash, 2.0f);
  // The value 42 marks camera 1 apart, so sending another camera's frame would fail the comparison
  // below.
  g()->cameraIndex = 1;
  g()->cameras[1].frame.m[3][0] = 42.0f;
  g()->songTime = 0.5f;
  // The three task updates are made when their pointers are set. The profile job test leaves the
  // pointers alone and sees no call from them after UpdateSceneData.
  g()->scoreReadTask = Block(16);
  g()->liveSession = Block(16);
  g()->statsWriteTask = Block(16);
  s()->mode = 0;

  EXPECT_EQ(Tick(), 0u);  // the first tick does not wait: TickDoneEvent was set once
  // A recorder logs its name before it runs its body, so each body's own entry follows the name.
  // The 68 bytes are a 64-byte camera frame and a 4-byte song time.
  const std::vector<std::string> expected = {
      "CommandRingPush", "tag 3 size 68", "UpdateControllers", "UpdateScene", "clock 0.500000", "SortSceneSprites",
      "UpdateSoundCues", "UiFrame", "NotifyPoll", "LayeredLoopsUpdate", "PlayUpdate", "UpdateSceneData",
      "ReadScoresUpdate", "LiveSessionUpdate", "StatsWriteTaskUpdate"};
  EXPECT_EQ(log.calls(), expected);
  ASSERT_EQ(payload.size(), 68u);
  EXPECT_EQ(std::memcmp(payload.data(), &g()->cameras[1].frame, 64), 0);  // the camera the index named then
  // The song time follows the matrix in guest byte order, hence the big-endian load.
  EXPECT_EQ(rex::load_be<float>(payload.data() + 64), 0.5f);
  EXPECT_TRUE(Signalled(core::kParticleStartEvent));
  // One tick multiplies the flash level by the decay factor once, starting from the 2.0 written
  // above.
  EXPECT_EQ(memory().Read<float>(flash), 2.0f * image::Read(memory(), image::kFlashDecayFactor));
  EXPECT_EQ(g()->cameraIndex, 0u);  // from the options' camera byte, for the next frame
  memory().Write<uint8_t>(image::Read(image::kCameraOptionByte), 1);
  // The first tick used up the worker's answer, so without this the second one would wait for
  // good.
  console::SysSetEvent(ctx(), Event(core::kParticleDoneEvent));
  Tick();
  EXPECT_EQ(g()->cameraIndex, 1u);
}

TEST_F(FrameTickTest, EachTickWaitsForTheWorkerToAnswer) {
  RecordSteps();
  Record(image::kCommandRingPushEntry);
  Tick();
  // This check also consumes the start signal, so the same check at the end of the test can pass
  // only if the second tick signals the worker again.
  ASSERT_TRUE(Signalled(core::kParticleStartEvent));

  // The next tick, on a thread of its own, waits until the worker answers.
  std::atomic<bool> done{false};
  rex::kernel::ThreadParams params;
  // The body captures locals of the test by reference, so the thread has to be joined before they
  // go out of scope.
  params.host_entry = [&](rex::PPCContext& c) -> uint32_t {
    core::FrameTick(c, game());
    done = true;
    return 0;
  };
  std::shared_ptr<rex::kernel::GuestThread> thread;
  std::string error;
  ASSERT_NE(env().kernel().CreateThread(std::move(params), &error, &thread), 0u) << error;
  // Gives a tick that fails to wait the time to finish and set the flag. A slow machine cannot
  // make this check fail wrongly, because a correct tick stays blocked however long the sleep
  // lasts.
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(done.load());
  console::SysSetEvent(ctx(), Event(core::kParticleDoneEvent));  // the worker's answer
  ASSERT_TRUE(thread->Join(5s));
  EXPECT_TRUE(done.load());
  EXPECT_TRUE(Signalled(core::kParticleStartEvent));
}

TEST_F(FrameTickTest, NotificationsAndOnlineChecks) {
  RecordSteps();
  Record(image::kCommandRingPushEntry);
  uint8_t results[5] = {};
  Record(image::kNotifyPollEntry, [&](rex::PPCContext& c) {
    // The tick passes a five-byte result buffer in r4 and must clear it first, since a poll that
    // reports nothing may leave the bytes untouched.
    for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(memory().Read<uint8_t>(uint32_t(c.r[4]) + i), 0);  // cleared
    memory().WriteBytes(uint32_t(c.r[4]), results, 5);
  });
  Record(image::kOnlineUserFrameCheckEntry, [&](rex::PPCContext& c) {
    uint32_t record = uint32_t(c.r[4]);
    // Turns the record's address back into a user number: a record 128 bytes past the start of
    // onlineUsers is user 2.
    uint32_t n = (record - (game() + offsetof(Game, onlineUsers))) / 64;
    log.Add("check " + std::to_string(n));
    // Changes user 0's state from 2 to 1 in the middle of the check, which the tick has to notice
    // by comparing the state before and after.
    if (n == 0) memory().Write<uint32_t>(record + core::kOnlineUserStateOffset, 1);
  });
  auto* state = memory().View<ui::UiFrameFlags>(image::Read(image::kUiFrameFlags));

  SetOnlineState(0, 2);  // changes during its check
  SetOnlineState(2, 1);  // checked, unchanged
  results[script::kNotifyInputDevicesChanged] = 1;
  Tick();
  EXPECT_EQ(log.count("check 0"), 1u);
  EXPECT_EQ(log.count("check 1"), 0u);  // nobody to check
  EXPECT_EQ(log.count("check 2"), 1u);
  // Bit n stands for user n. User 0 changed, which gives 1 << 0 = 1; user 2 was checked as well
  // but kept its state, so bit 2 stays clear.
  EXPECT_EQ(state->userChangeMask, 1u);
  EXPECT_EQ(state->controllersChanged, 1);
  EXPECT_EQ(state->signInChanged, 0);

  // A sign-in change suppresses the checks; the earlier bits stay.
  log.Clear();
  console::SysSetEvent(ctx(), Event(core::kParticleDoneEvent));
  results[script::kNotifyInputDevicesChanged] = 0;
  results[script::kNotifySignInChanged] = 1;
  // Users 0, 1 and 2 now all have a state that would be checked, so a count of zero below shows
  // that the sign-in change held the checks back.
  SetOnlineState(1, 2);
  Tick();
  // Counts the recorder's own name, which is logged for whichever user is checked, rather than the
  // "check n" entries.
  EXPECT_EQ(log.count("OnlineUserFrameCheck"), 0u);
  EXPECT_EQ(state->signInChanged, 1);
  EXPECT_EQ(state->userChangeMask, 1u);
}

TEST_F(FrameTickTest, ModeUpdateByTheSetUpRecord) {
  RecordSteps();
  Record(image::kCommandRingPushEntry);
  struct Case {
    uint32_t mode;
    uint8_t visualizer_option;
    std::vector<std::string> updates;
  };
  // The mode picks the update and the option matters in mode 2 alone, where it adds
  // SetPlayPresence. Modes 1 and 3 have the option set to show that it does nothing there.
  const Case cases[] = {
      {0, 0, {"PlayUpdate"}},
      {1, 1, {}},
      {2, 0, {"VisualizerUpdate"}},
      {2, 1, {"VisualizerUpdate", "SetPlayPresence"}},
      {3, 1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.mode << " " << int(c.visualizer_option));
    log.Clear();
    console::SysSetEvent(ctx(), Event(core::kParticleDoneEvent));
    s()->mode = c.mode;
    s()->visualizerOption = c.visualizer_option;
    Tick();
    std::vector<std::string> updates;
    for (const std::string& call : log.calls()) {
      // The other steps are logged as well, so the log is cut down to the three calls that depend
      // on the mode before it is compared.
      if (call == "PlayUpdate" || call == "VisualizerUpdate" || call == "SetPlayPresence") updates.push_back(call);
    }
    EXPECT_EQ(updates, c.updates);
    EXPECT_EQ(log.count("UpdateSceneData"), 1u);  // every mode
  }
}

TEST_F(FrameTickTest, FinishedProfileJobsAreReportedAndReleased) {
  RecordSteps();
  Record(image::kCommandRingPushEntry);
  Record(image::kQueueUiEventEntry, [&](rex::PPCContext& c) {
    EXPECT_EQ(uint32_t(c.r[3]), image::Read(image::kScreenManager));
    // The event's name arrives in r4 and the job's result as a float in f1, so a result of -2 is
    // logged as the name followed by " -2".
    log.Add(Text(uint32_t(c.r[4])) + " " + std::to_string(int(c.f[1])));
  });
  Record(image::kCallGlobalScriptFunctionEntry, [&](rex::PPCContext& c) { log.Add("global " + std::to_string(c.r[4])); });
  const std::string load = image::Read(memory(), image::kLoadFinishedEventName) + " -2";
  const std::string save = image::Read(memory(), image::kSaveFinishedEventName) + " -2";
  // Closes a report once, however many events were queued: with load and save both pending, two
  // events are followed by a single script call and a single release.
  const std::vector<std::string> report_end = {"CallGlobalScriptFunction", "global 0", "ReleaseFinishedThread"};
  struct Case {
    uint8_t load, save;
    uint32_t job_state;
    std::vector<std::string> reported;
    bool cleared;
  };
  // A report needs both a finished job and a pending flag. While the job is running or idle the
  // flag has to survive for a later tick, and a finished job with nothing pending is not even
  // released.
  const Case cases[] = {
      {1, 0, core::kJobFinished, {"QueueUiEvent", load}, true},
      {0, 1, core::kJobFinished, {"QueueUiEvent", save}, true},
      {1, 1, core::kJobFinished, {"QueueUiEvent", load, "QueueUiEvent", save}, true},
      {1, 0, core::kJobRunning, {}, false},
      {0, 1, core::kJobIdle, {}, false},
      {0, 0, core::kJobFinished, {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << int(c.load) << int(c.save) << c.job_state);
    log.Clear();
    console::SysSetEvent(ctx(), Event(core::kParticleDoneEvent));
    auto* jobs = memory().View<core::ProfileJobs>(image::Read(image::kProfileJobs));
    jobs->loadPending = c.load;
    jobs->savePending = c.save;
    // Stored as 0xFFFFFFFE. The tick must read it as signed, or the event would carry 4294967294
    // instead of -2.
    jobs->result = uint32_t(-2);
    // Sets the thread record's state directly, so no real job thread is needed to bring about each
    // case.
    memory().AtomicStore32(game() + offsetof(Game, jobThread) + offsetof(core::ThreadRecord, state), c.job_state);
    s()->mode = 1;
    Tick();
    std::vector<std::string> reported;
    auto calls = log.calls();
    // Takes what was logged after UpdateSceneData, which is where the job report comes. The task
    // pointers are unset here, so their updates add nothing to this stretch.
    reported.assign(std::find(calls.begin(), calls.end(), "UpdateSceneData") + 1, calls.end());
    std::vector<std::string> expected = c.reported;
    if (!c.reported.empty()) expected.insert(expected.end(), report_end.begin(), report_end.end());
    EXPECT_EQ(reported, expected);
    jobs = memory().View<core::ProfileJobs>(image::Read(image::kProfileJobs));
    EXPECT_EQ(jobs->loadPending, c.cleared ? 0 : c.load);
    EXPECT_EQ(jobs->savePending, c.cleared ? 0 : c.save);
  }
}

TEST_F(FrameTickTest, AReportedLoadCopiesTheStagedBlockInUnlessTheScriptsResetTheRecordInTheTick) {
  RecordSteps();
  Record(image::kCommandRingPushEntry);
  // Player 1 is console user 2, whose profile holds a block of version 2.
  constexpr uint64_t kXuid = 0xE000000012345678;
  env().kernel().SignInUser(2, kXuid, "Player");
  // Version 2 and grade 3 both differ from what a reset leaves, version 1 and grade -1, so the
  // checks at the end can tell which of the two blocks is live.
  core::ProgressSavedBlock stored{};
  stored.valid = 1;
  stored.version = 2;
  stored.bestGrades[4] = 3;
  std::vector<uint8_t> bytes(sizeof stored);
  std::memcpy(bytes.data(), &stored, sizeof stored);
  ASSERT_TRUE(console::platform().profiles()->Write(kXuid, env().kernel().title_id(), core::kProgressSettingId, bytes));
  const uint32_t record = core::ProgressRecordAddress(1);
  auto* r = memory().View<core::ProgressRecord>(record);
  for (bool reset_in_tick : {false, true}) {
    SCOPED_TRACE(reset_in_tick);
    console::SysSetEvent(ctx(), Event(core::kParticleDoneEvent));
    // Starts each round from the reset values; otherwise the second round would begin with the
    // block that the first one loaded.
    core::ResetProgressRecord(ctx(), record);
    r->userIndex = 2;
    // The job has read the block and finished; the tick reports it.
    ASSERT_EQ(core::ReadProgressRecord(ctx(), record), core::kProgressLoaded);
    memory().View<core::ProfileJobs>(image::Read(image::kProfileJobs))->result = core::kProgressLoaded;
    memory().AtomicStore32(game() + offsetof(Game, jobThread) + offsetof(core::ThreadRecord, state), core::kJobFinished);
    EXPECT_EQ(r->saved.version, 1u);  // staged, not yet live
    // The interface frame runs the scripts, which may clear the record.
    Record(image::kUiFrame, [&](rex::PPCContext& c) {
      if (reset_in_tick) core::ResetProgressRecord(c, record);
    });
    s()->mode = 1;
    Tick();
    EXPECT_FALSE(core::ProfileJobFlagSet(memory(), core::ProfileJobFlag::kLoadPending));
    // Without the reset the staged version 2 and grade 3 go live. With it the record keeps 1 and
    // -1, because the reset has to drop the staged block too.
    EXPECT_EQ(r->saved.version, reset_in_tick ? 1u : 2u);
    EXPECT_EQ(r->saved.bestGrades[4], reset_in_tick ? -1 : 3);
    EXPECT_FALSE(core::ApplyLoadedProgress(ctx(), record));  // nothing left staged
  }
}

// --- Sprite sort ------------------------------------------------------------

class SpriteSortTest : public CoreTest {
 protected:
  // The block is zeroed, so the sprite array and the scratch array both start empty, with a null
  // data address.
  SpriteSortTest() : scene_(Block(scene::kSceneStateSize)) {
    // Both recorders pass the call on to the real function, so the sort does its real work while
    // its calls are logged. The tests read the number of ReleaseBuffers calls as the number of
    // passes.
    Record(image::kResizeArray64Entry, [](rex::PPCContext& c) {
      c.r[3] = render::ResizeArray64(c, uint32_t(c.r[3]), int32_t(c.r[4]), int32_t(c.r[5]));
    });
    Record(image::kReleaseBuffersEntry,
           [](rex::PPCContext& c) { gameplay::ReleaseBuffers(c, uint32_t(c.r[3]), uint32_t(c.r[4])); });
  }
  uint32_t sprites() const { return scene_ + scene::kSceneSprites; }
  uint32_t scratch() const { return scene_ + scene::kSceneSortScratch; }
  // Records whose word 0 is their first position and whose last word is the key.
  void Fill(const std::vector<uint32_t>& keys) {
    // An empty list gives a null data address, not a block of size zero.
    uint32_t data = keys.empty() ? 0 : Block(uint32_t(keys.size()) * 64);
    for (uint32_t i = 0; i < keys.size(); ++i) {
      memory().Write<uint32_t>(data + 64 * i, i);
      memory().Write<uint32_t>(data + 64 * i + 60, keys[i]);
    }
    auto* a = memory().View<scene::RecordArray>(sprites());
    a->data = data;
    // The capacity equals the count, so the array is exactly full.
    a->capacity = int32_t(keys.size());
    a->count = int32_t(keys.size());
  }
  std::vector<std::pair<uint32_t, uint32_t>> Records() {
    auto* a = memory().View<scene::RecordArray>(sprites());
    std::vector<std::pair<uint32_t, uint32_t>> out;
    for (int32_t i = 0; i < a->count; ++i) {
      // Pairs the key with the record's first position. Comparing pairs therefore checks stability
      // too, since records with equal keys must keep their positions in rising order.
      out.push_back({memory().Read<uint32_t>(a->data + 64 * i + 60), memory().Read<uint32_t>(a->data + 64 * i)});
    }
    return out;
  }
  void Sort() { core::SortSceneSprites(ctx(), scene_, sprites()); }

  uint32_t scene_;
};

TEST_F(SpriteSortTest, SortsByKeyStablySkippingPassesThatChangeNothing) {
  // The fixed seed gives the same keys on every run.
  std::mt19937 random(7);
  std::vector<uint32_t> mixed(300);
  // A factor of 2 gives 0x02060A0E and the largest, 39, gives 0x2775C411, so nothing overflows.
  // With 300 records and 40 possible values, repeats are certain.
  for (uint32_t& k : mixed) k = random() % 40 * 0x01030507u;  // many equal keys, all four bytes in play
  std::vector<uint32_t> one_byte(50);
  // 37 % 5 is 2, so byte 2 runs through 0, 2, 4, 1, 3 and repeats; i = 1 gives 0xAB02CD12.
  for (uint32_t i = 0; i < one_byte.size(); ++i) one_byte[i] = 0xAB00CD12u | ((i * 37u % 5u) << 16);
  struct Case {
    const char* what;
    std::vector<uint32_t> keys;
    size_t passes;
  };
  // There is one pass for each key byte in which the records differ: four for the mixed keys, one
  // when byte 2 alone varies, none for equal keys or a single record.
  const Case cases[] = {
      {"mixed", mixed, 4},
      {"keys that differ in byte 2 only", one_byte, 1},
      {"equal keys", std::vector<uint32_t>(20, 0x55555555u), 0},
      {"one record", {0x12345678u}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    log.Clear();
    Fill(c.keys);
    std::vector<std::pair<uint32_t, uint32_t>> expected = Records();
    std::stable_sort(expected.begin(), expected.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    Sort();
    // Records reads the sprite array, so the sorted data must end up there after an odd number of
    // passes as well, as in the one-pass case.
    EXPECT_EQ(Records(), expected);
    EXPECT_EQ(log.count("ReleaseBuffers"), c.passes);
  }
}

TEST_F(SpriteSortTest, EmptyArrayTouchesNothing) {
  Fill({});
  // This value and the word below are marks: a sort that prepared its scratch or its counts before
  // looking for an empty array would overwrite them.
  memory().View<scene::RecordArray>(scratch())->count = 5;
  memory().Write<uint32_t>(scene_, 0xDEADBEEF);  // the first count word
  Sort();
  EXPECT_TRUE(log.calls().empty());
  EXPECT_EQ(memory().View<scene::RecordArray>(scratch())->count, 5);
  EXPECT_EQ(memory().Read<uint32_t>(scene_), 0xDEADBEEFu);
}

TEST_F(SpriteSortTest, ACountBeyondTheAddressSpaceTouchesNothing) {
  Fill({3, 1, 2});
  auto* a = memory().View<scene::RecordArray>(sprites());
  // The true size is 0x100000040 bytes. A size worked out in 32 bits would ask for room for a
  // single record and then sort 67,108,865 of them, so the count has to be refused before anything
  // is written.
  a->count = 0x04000001;  // 64-byte records: the size wraps to 64 in 32 bits
  memory().Write<uint32_t>(scene_, 0xDEADBEEF);
  Sort();
  EXPECT_TRUE(log.calls().empty());
  EXPECT_EQ(memory().Read<uint32_t>(scene_), 0xDEADBEEFu);
  EXPECT_EQ(memory().View<scene::RecordArray>(scratch())->count, 0);
}

TEST_F(SpriteSortTest, WithoutRoomForTheScratchTheSpritesStayAsTheyAre) {
  // Takes over from the constructor's recorder; 0 in r3 tells the sort that the scratch could not
  // be grown.
  Record(image::kResizeArray64Entry, [](rex::PPCContext& c) { c.r[3] = 0; });
  Fill({3, 1, 2});
  auto before = Records();
  Sort();
  // The scratch has to be secured before the first pass, so a failure leaves order and contents as
  // they were.
  EXPECT_EQ(Records(), before);
  EXPECT_EQ(log.count("ReleaseBuffers"), 0u);
  EXPECT_EQ(memory().View<scene::RecordArray>(scratch())->count, 0);
}

}  // namespace
}  // namespace zt::guest::testing
