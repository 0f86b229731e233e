// The main function: its order, the loading frames while the loading
// thread runs, and the main loop; and the game's initialisation with every
// step's callee recorded.
#include <atomic>
#include <bit>
#include <chrono>
#include <set>
#include <stdexcept>
#include <thread>

#include "console/exports.h"
#include "console/gfx/recorder.h"
#include "console/platform.h"
#include "console/sys/system.h"
#include "game/guest/core/game.h"
#include "game/guest/core/game_main.h"
#include "game/guest/core/game_setup.h"
#include "game/guest/core/globals.h"
#include "game/guest/core/thread_record.h"
#include "game/guest/render/render_services.h"
#include "runtime/rex/kernel/critical_section.h"
#include "runtime/rex/kernel/status.h"
#include "runtime/rex/kernel/thread.h"
#include "tests/guest/core_fixture.h"

namespace zt::guest::testing {
namespace {

using core::Game;

// Thrown by the recorder on the fatal error entry. It unwinds out of the guest code, so nothing
// after the raise runs, and its own type lets a test tell it from other errors.
struct FatalRaised : std::runtime_error {
  FatalRaised() : std::runtime_error("fatal error raised") {}
};

class GameMainTest : public CoreTest {
 protected:
  GameMainTest() {
    core::GameConstruct(ctx(), game());
    core::GameSetupConstruct(ctx(), setup());
    // The real device set-up runs here, because the script startup check, the render targets and
    // the presents below all need a device to exist.
    Record(image::kInitGraphicsDeviceEntry, [](rex::PPCContext& c) { render::InitGraphicsDevice(c); });
    Record(image::kScriptStartupEntry, [this](rex::PPCContext& c) {
      // Start-up has to follow the device set-up, since it is handed the device in r4.
      EXPECT_EQ(uint32_t(c.r[3]), image::Read(image::kUiFrameFlags));
      EXPECT_EQ(uint32_t(c.r[4]), device());
    });
    RecordAll({&image::kUiFrame, &image::kUiRenderPassEntryEntry, &image::kPrerenderPassAEntry,
               &image::kPrerenderPassBEntry, &image::kFrameTick});
    // The body logs the event's text after the recorder's name, so one queued event makes two
    // entries in the log.
    Record(image::kQueueUiEventEntry, [this](rex::PPCContext& c) { log.Add(Text(uint32_t(c.r[4]))); });
    // The main loop's render chain presents as the loading frames do.
    Record(image::kRenderFrameEntry, [](rex::PPCContext& c) { render::PresentFrontBuffer(c); });
    Record(image::kRaiseFatalErrorEntry, [](rex::PPCContext&) { throw FatalRaised(); });
    // Makes the main loop end after two frames; without a limit GameMain would not return to the
    // test. The setting outlives the fixture's objects, which is why CoreTest's destructor puts it
    // back to 0.
    core::SetFrameLimit(2);
  }
  // Read afresh on each call, because the global is filled in only once GameMain has set up the
  // device.
  uint32_t device() { return memory().View<render::RenderDevice>(image::Read(image::kRenderDeviceGlobal))->device; }
  uint32_t job_state() { return core::ThreadRecordState(ctx(), game() + offsetof(Game, jobThread)); }
  // Turns the recorded presents into front-buffer indices, in the order they were made. The second
  // integer of a present is the buffer's address, which is looked up among the three front
  // buffers; any other address is left out.
  std::vector<uint32_t> Presented() {
    auto* targets = memory().View<render::RenderTargets>(image::Read(image::kRenderTargetsGlobal));
    std::vector<uint32_t> indices;
    for (const console::GfxCall& call : console::platform().gfx().calls()) {
      if (call.name != "GfxPresent") continue;
      for (uint32_t i = 0; i < 3; ++i) {
        if (call.ints[1] == targets->frontBuffers[i]) indices.push_back(i);
      }
    }
    return indices;
  }
  std::vector<std::string> AfterLoading() const {
    // What the log holds once loading is over: the two prerender passes, the start-up event as a
    // name and its text, then two tick and render pairs, one for each frame the limit allows.
    return {"PrerenderPassA", "PrerenderPassB", "QueueUiEvent", image::Read(memory(), image::kStartupEventName),
            "FrameTick",      "RenderFrame",    "FrameTick",    "RenderFrame"};
  }
};

TEST_F(GameMainTest, ALoadingThreadThatFinishesFirstDrawsNoLoadingFrame) {
  Record(image::kLoadingThreadMainEntry, [](rex::PPCContext& c) { c.r[3] = 1; });
  // The thread is resumed and has finished before the first check.
  Record(console::addr::kSysResumeThread, "resume", [this](rex::PPCContext& c) {
    // r3 brings in the thread's handle and takes back the result of the resume, so it has to be
    // read before it is overwritten.
    c.r[3] = console::SysResumeThread(c, uint32_t(c.r[3]));
    EXPECT_TRUE(WaitFor([this] { return job_state() == core::kJobFinished; }));
  });
  core::GameMain(ctx());

  // No UiFrame or UiRenderPassEntry appears, as either would mean that a loading frame had been
  // drawn.
  std::vector<std::string> expected = {"InitGraphicsDevice", "ScriptStartup", "resume", "LoadingThreadMain"};
  for (const std::string& s : AfterLoading()) expected.push_back(s);
  EXPECT_EQ(log.calls(), expected);
  EXPECT_EQ(core::MainThreadId(memory()), console::SysGetCurrentThreadId(ctx()));
  EXPECT_EQ(memory().Read<uint32_t>(image::Read(image::kRenderDeviceRefsGlobal)), device());
  EXPECT_EQ(memory().Read<uint32_t>(image::Read(image::kSecondDeviceWord)), device());
  EXPECT_EQ(job_state(), core::kJobIdle);  // released
  // Releasing the finished job also clears its handle, so the record can be used for another job.
  EXPECT_EQ(memory().View<Game>(game())->jobThread.handle, 0u);
  // The ring starts at buffer 0, and the two main loop frames take 0 and 1.
  EXPECT_EQ(Presented(), (std::vector<uint32_t>{0, 1}));  // only the main loop's frames
  // The default surface is bound before the loading thread starts and again after.
  uint32_t surface = memory().View<render::RenderTargets>(image::Read(image::kRenderTargetsGlobal))->frameSurface;
  size_t binds = 0;
  for (const console::GfxCall& call : console::platform().gfx().calls()) {
    // A bind counts when all three arguments match: the device, target 0 and the frame surface.
    // Binds of other surfaces are passed over.
    if (call.name == "GfxSetRenderTarget" && call.ints == std::vector<uint64_t>{device(), 0, surface}) ++binds;
  }
  EXPECT_EQ(binds, 2u);
}

TEST_F(GameMainTest, LoadingFramesRunWhileTheLoadingThreadRuns) {
  Record(image::kLoadingThreadMainEntry, [this](rex::PPCContext& c) {
    // Keeps loading until three interface passes have been logged. Together with the wait in the
    // render pass recorder this makes the number of loading frames exactly three, whatever the
    // timing of the two threads.
    EXPECT_TRUE(WaitFor([this] { return log.count("UiRenderPassEntry") >= 3; }));
    c.r[3] = 1;
  });
  // The third loading frame ends once the thread has finished, so the next
  // check sees it.
  Record(image::kUiRenderPassEntryEntry, [this](rex::PPCContext&) {
    auto* lock = memory().View<rex::kernel::XRtlCriticalSection>(image::Read(image::kLoadingLockGlobal));
    EXPECT_EQ(lock->owning_thread, rex::kernel::CurrentThreadId());  // the interface runs under the loading lock
    // The recorder logs its name before it runs this body, so the count already includes the
    // current pass and reads 3 during the third frame. That same entry lets the loading thread
    // finish, so the wait here can end.
    if (log.count("UiRenderPassEntry") == 3) {
      EXPECT_TRUE(WaitFor([this] { return job_state() == core::kJobFinished; }));
    }
  });
  core::GameMain(ctx());

  std::vector<std::string> calls = log.calls();
  std::vector<std::string> loading;
  for (const std::string& s : calls) {
    // The loading thread logs its own entry at a moment that is not fixed, so the interface calls
    // are picked out before their order is compared.
    if (s == "UiFrame" || s == "UiRenderPassEntry") loading.push_back(s);
  }
  EXPECT_EQ(loading, (std::vector<std::string>{"UiFrame", "UiRenderPassEntry", "UiFrame", "UiRenderPassEntry",
                                               "UiFrame", "UiRenderPassEntry"}));
  // The end of the log is fixed again, because the loading thread has finished by then.
  // AfterLoading gives eight entries, so the last eight are taken.
  std::vector<std::string> tail(calls.end() - long(AfterLoading().size()), calls.end());
  EXPECT_EQ(tail, AfterLoading());
  // The front-buffer ring runs on from the loading frames into the main loop.
  EXPECT_EQ(Presented(), (std::vector<uint32_t>{0, 1, 2, 0, 1}));
}

TEST_F(GameMainTest, ALoadingThreadThatCannotStartIsFatal) {
  // A thread handle of 0 means that the thread was not created. GameMain has to raise the fatal
  // error then, before it reaches a frame of the main loop.
  Record(console::addr::kSysCreateThread, "create", [](rex::PPCContext& c) { c.r[3] = 0; });
  EXPECT_THROW(core::GameMain(ctx()), FatalRaised);
  EXPECT_EQ(log.count("FrameTick"), 0u);
}

// --- GameInit -----------------------------------------------------------------

class GameInitTest : public CoreTest {
 protected:
  GameInitTest() {
    core::GameConstruct(ctx(), game());
    core::GameSetupConstruct(ctx(), setup());
    console::VideoModeInfo mode;
    // The refresh rate is checked after GameInit, so it has to come from the console's video mode.
    mode.refresh_rate = 50.0f;
    console::platform().set_video_mode(mode);
    // The default path's duration is the image's constant, which the chart
    // song length starts from.
    image::Lay(memory(), image::kInitialChartSongLength, 10.0f);
    // With no body these leave r3 as it was, so a recorded constructor hands back the address it
    // was given and GameInit stores that as the object.
    RecordAll({&image::kNotifyInitEntry,
               &image::kResetProgressRecordEntry,
               &image::kLoadGameTexturesEntry,
               &image::kCreateGameVertexBuffersEntry,
               &image::kLoadGameShadersEntry,
               &image::kRandomSpritesInitEntry,
               &image::kTextureHolderLoadEntry,
               &image::kFlashListInitEntry,
               &image::kInitGameSoundsEntry,
               &image::kResetPlaySessionEntry,
               &image::kInitMusicOutputEntry,
               &image::kInitAudioMixEntry,
               &image::kLayeredLoopsInitEntry,
               &image::kInitPlaySoundsEntry,
               &image::kLoadSongCatalogueEntry,
               &image::kScoreReadTaskConstructEntry,
               &image::kLiveSessionConstructEntry,
               &image::kStatsWriteTaskConstructEntry,
               &image::kLeaderboardEnumConstructEntry,
               &image::kLeaderboardEnumInitEntry,
               &image::kStatsReadTaskConstructEntry,
               &image::kStatsReadTaskInitEntry,
               &image::kFriendsTaskConstructEntry,
               &image::kFriendsTaskInitEntry});
    Record(image::kParticleSystemInitEntry, [](rex::PPCContext&) {});  // gives back r3, the system
    Record(image::kSpriteListInitEntry, [this](rex::PPCContext& c) {
      EXPECT_EQ(uint32_t(c.r[4]), 32768u);
      // The field must still hold its old value while the list is being set up, so that other code
      // cannot pick up a half-made list through it.
      EXPECT_NE(g()->objectSprites, uint32_t(c.r[3]));  // stored after its set-up
    });
    Record(image::kObjectSpriteBuffersCreateEntry, [this](rex::PPCContext& c) {
      EXPECT_EQ(uint32_t(c.r[3]), uint32_t(g()->objectSprites));
      // Widened through a signed 64-bit value, so that -1 fills the whole register and reads as
      // negative at either width.
      c.r[3] = uint64_t(int64_t(buffers_result));
    });
    Record(image::kSceneStateInitEntry, [](rex::PPCContext&) {});  // gives back r3, the scene
    // The set-up record is written under the loading lock that the loading
    // frames hold around the interface.
    Record(image::kStartMode, [this](rex::PPCContext& c) {
      log.Add("mode " + std::to_string(c.r[4]));
      // The recorder runs on the thread that called it, so this checks that GameInit itself holds
      // the lock at this step.
      EXPECT_TRUE(LoadingLockHeld());
    });
    Record(image::kResetPlayerSlotsEntry, [this](rex::PPCContext&) { EXPECT_TRUE(LoadingLockHeld()); });
    Record(image::kLiveSessionInitEntry, [this](rex::PPCContext& c) {
      // Logs the three arguments in one entry; the expected "4 10 5" is r4, r5 and r6.
      log.Add(std::to_string(c.r[4]) + " " + std::to_string(c.r[5]) + " " + std::to_string(c.r[6]));
    });
    Record(image::kStatsWriteTaskInitEntry,
           [this](rex::PPCContext& c) { log.Add(std::to_string(c.r[4]) + " " + std::to_string(c.r[5])); });
    Record(image::kLoadSongPath, [this](rex::PPCContext& c) {
      log.Add(Text(uint32_t(c.r[4])) + " " + std::to_string(c.r[5]) + " " + std::to_string(c.f[1]));
      // The default path goes into entry 3 of songPaths, whose records are 32 bytes each, so it
      // starts 96 bytes in.
      EXPECT_EQ(uint32_t(c.r[3]), game() + offsetof(Game, songPaths) + 3 * 32);
      // A result of 0 in r3 means that the path could not be loaded. The flag is read at the time
      // of the call, so a test can change it after the recorder has been set up.
      c.r[3] = path_loaded ? 1 : 0;
    });
    for (const image::Address* worker :
         {&image::kParticleWorkerEntry, &image::kSparkWorkerThread0Entry, &image::kSparkWorkerThread1Entry,
          &image::kSparkWorkerThread2Entry, &image::kSparkWorkerThread3Entry}) {
      // The workers' real bodies are replaced, so each thread logs one entry and ends. All five
      // share one name, since the order in which the threads come to run is not fixed.
      Record(image::Read(*worker), "worker", {});
    }
    Record(image::kRaiseFatalErrorEntry, [](rex::PPCContext&) { throw FatalRaised(); });
  }
  Game* g() { return memory().View<Game>(game()); }
  bool LoadingLockHeld() {
    auto* lock = memory().View<rex::kernel::XRtlCriticalSection>(image::Read(image::kLoadingLockGlobal));
    // Compares the lock's owner with the calling guest thread, so a lock held by another thread
    // counts as not held.
    return lock->owning_thread == rex::kernel::CurrentThreadId();
  }
  std::vector<std::string> MainThreadCalls() {
    std::vector<std::string> calls;
    for (const std::string& s : log.calls()) {
      // Worker entries come from other threads and may land anywhere in the log, so they are
      // dropped before an order is compared.
      if (s != "worker") calls.push_back(s);
    }
    return calls;
  }

  // These two answers stand for success, and the recorders read them through the fixture on each
  // call. A negative buffers_result or a false path_loaded makes the matching step fail.
  int32_t buffers_result = 0;
  bool path_loaded = true;
};

TEST_F(GameInitTest, StepsRunInOrderAndTheirResultsAreKept) {
  // Filled with a value other than zero, so that the checks for 0 at the end show that GameInit
  // cleared these words.
  for (auto& w : g()->soundWords) w = 5;
  g()->scoreWord = 5;
  EXPECT_EQ(core::GameInit(ctx(), game()), 0u);

  // The song path entry ends in 10.000000, the duration the constructor laid in the image. A name
  // followed by numbers comes from a recorder that logs its arguments after its name.
  const std::vector<std::string> expected = {
      "NotifyInit", "ResetProgressRecord", "ResetProgressRecord", "LoadGameTextures", "CreateGameVertexBuffers",
      "LoadGameShaders", "ParticleSystemInit", "SpriteListInit", "ObjectSpriteBuffersCreate", "RandomSpritesInit",
      "SceneStateInit", "TextureHolderLoad", "FlashListInit", "InitGameSounds", "ResetPlaySession",
      "InitMusicOutput", "InitAudioMix", "LayeredLoopsInit", "InitPlaySounds", "LoadSongCatalogue", "StartMode",
      "mode 1", "ScoreReadTaskConstruct", "LiveSessionConstruct", "LiveSessionInit", "4 10 5",
      "StatsWriteTaskConstruct", "StatsWriteTaskInit", "3 15", "LeaderboardEnumConstruct", "LeaderboardEnumInit",
      "StatsReadTaskConstruct", "StatsReadTaskInit", "FriendsTaskConstruct", "FriendsTaskInit", "ResetPlayerSlots",
      "LoadSongPath", "game:\\Content\\Visualiser.spl 0 10.000000"};
  EXPECT_EQ(MainThreadCalls(), expected);
  // The workers run on their own threads and may not have started when GameInit returns, so the
  // count is waited for.
  EXPECT_TRUE(WaitFor([this] { return log.count("worker") == 5; }));

  EXPECT_EQ(memory().Read<float>(image::Read(image::kRefreshRate)), 50.0f);
  // The events, each made once, and TickDoneEvent set once.
  std::set<uint32_t> events;
  for (uint32_t id = 0; id < core::kGameEventCount; ++id) events.insert(core::GameEventHandle(memory(), core::GameEventId(id)));
  // A set drops duplicates, so twelve entries mean that no two ids share a handle, and the check
  // below rules out a handle of 0.
  EXPECT_EQ(events.size(), 12u);
  EXPECT_EQ(events.count(0), 0u);
  uint32_t tick_done = core::GameEventHandle(memory(), core::kParticleDoneEvent);
  EXPECT_EQ(console::SysWaitForSingleObject(ctx(), tick_done, 0), 0u);
  // The first wait uses up the signal and the second times out, so the event was signalled and
  // resets itself after one wait. The frame tick relies on this to pass once before the worker has
  // answered.
  EXPECT_EQ(console::SysWaitForSingleObject(ctx(), tick_done, 0), rex::kernel::kWaitTimeout);
  for (uint32_t handle : g()->workerThreads) EXPECT_NE(uint32_t(handle), 0u);
  EXPECT_EQ(memory().Read<uint32_t>(image::Read(image::kGameCommandRing)), game() + offsetof(Game, commandRing));
  // Every object made, and the copies of two of them.
  for (uint32_t pointer : {uint32_t(g()->particleSystem), uint32_t(g()->objectSprites), uint32_t(g()->randomSprites),
                           uint32_t(g()->sceneState), uint32_t(g()->textureHolder), uint32_t(g()->flashList),
                           uint32_t(g()->playSession), uint32_t(g()->musicStream), uint32_t(g()->layeredLoops),
                           uint32_t(g()->scoreReadTask), uint32_t(g()->liveSession), uint32_t(g()->statsWriteTask),
                           uint32_t(g()->leaderboardEnumTask), uint32_t(g()->statsReadTask),
                           uint32_t(g()->friendsTask)}) {
    EXPECT_NE(pointer, 0u);
  }
  // The globals must hold the same addresses as the fields in the Game record, not objects of
  // their own.
  EXPECT_EQ(memory().Read<uint32_t>(image::Read(image::kRocketPoolGlobal)), g()->objectSprites);
  EXPECT_EQ(memory().Read<uint32_t>(image::Read(image::kParticleSystemGlobal)), g()->particleSystem);
  EXPECT_EQ(memory().Read<float>(g()->playSession + 32), image::Read(memory(), image::kClearedFieldFloat));
  for (auto w : g()->soundWords) EXPECT_EQ(w, 0u);
  EXPECT_EQ(g()->scoreWord, 0u);
}

TEST_F(GameInitTest, LayoutValuesFollowTheDisplayMode) {
  auto* size = memory().View<core::DisplaySize>(image::Read(image::kDisplaySizeGlobal));
  // Gives the arrow scale a known height to work from: 720 times the factor in the image.
  size->height = 720;
  for (uint8_t wide : {uint8_t(0), uint8_t(1)}) {
    SCOPED_TRACE(int(wide));
    // Set before GameInit runs, because the layout values are chosen during the call. The second
    // round initialises the same Game record again and has to replace the values of the first.
    memory().View<render::RenderConfig>(image::Read(image::kRenderConfigGlobal))->wideScreen = wide;
    core::GameInit(ctx(), game());
    const float a = wide ? image::Read(memory(), image::kClearedFieldFloat)
                         : image::Read(memory(), image::kLayoutValueANarrow);
    const float b = wide ? image::Read(memory(), image::kLayoutValueBWide)
                         : image::Read(memory(), image::kLayoutValueBNarrow);
    EXPECT_EQ(float(g()->layoutValueA), a);
    EXPECT_EQ(float(g()->layoutValueB), b);
    // Depends on the height alone, so the expected value is the same in both rounds.
    EXPECT_EQ(float(g()->arrowScale), 720.0f * image::Read(memory(), image::kArrowScaleFactor));
  }
}

TEST_F(GameInitTest, FailuresThatAreFatal) {
  struct Case {
    const char* what;
    int32_t buffers;
    bool path;
  };
  // The two failures lie at opposite ends of GameInit. The sprite buffers fail with a negative
  // result early on, and the default path is the last step, so everything before it has run.
  const Case cases[] = {
      {"sprite buffers", -1, true},
      {"default path", 0, false},
  };
  // Replaces the constructor's recorder to log an entry of its own just before the throw, which
  // lets the test check that nothing was logged after the error.
  Record(image::kRaiseFatalErrorEntry, [this](rex::PPCContext&) {
    log.Add("fatal");
    throw FatalRaised();
  });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Both cases use the same fixture and the same Game record, so the log is emptied to keep the
    // first case's calls out of the second.
    log.Clear();
    buffers_result = c.buffers;
    path_loaded = c.path;
    EXPECT_THROW(core::GameInit(ctx(), game()), FatalRaised);
    std::vector<std::string> calls = MainThreadCalls();
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls.back(), "fatal");
    // RandomSpritesInit is the step right after the sprite buffers: it must be absent when they
    // fail and present once when the later path load fails.
    EXPECT_EQ(log.count("RandomSpritesInit"), c.buffers < 0 ? 0u : 1u);  // nothing after the failed step
  }
}

}  // namespace
}  // namespace zt::guest::testing
