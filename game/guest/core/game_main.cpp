/*
 * Brings the game up on two threads and then runs it. GameMain creates the graphics device, starts
 * the scripts, and starts a worker on LoadingThreadMain; it draws loading frames until that job
 * stops running, then alternates frame tick and render. The worker initialises the renderer and
 * calls GameInit, which fills the Game object with events, worker threads, sprite lists, sounds
 * and online tasks. Both threads work on the same guest-memory globals, so LoadingLock keeps the
 * worker's mode start and slot reset apart from the interface work of a loading frame. Objects are
 * passed as guest addresses and viewed as host pointers only where their fields are touched.
 */
#include "game/guest/core/game_main.h"

#include <chrono>
#include <thread>

#include "console/crt/runtime_library.h"
#include "console/gfx/gfx.h"
#include "console/sys/system.h"
#include "game/guest/core/fatal_error.h"
#include "game/guest/core/frame_tick.h"
#include "game/guest/core/game.h"
#include "game/guest/core/game_setup.h"
#include "game/guest/core/globals.h"
#include "game/guest/core/guest_call.h"
#include "game/guest/core/modes.h"
#include "game/guest/core/progress.h"
#include "game/guest/core/thread_record.h"
#include "game/guest/fireworks/fireworks_services.h"
#include "game/guest/gameplay/gameplay_services.h"
#include "game/guest/image_data.h"
#include "game/guest/render/render_services.h"
#include "game/guest/scene/scene_services.h"
#include "game/guest/script/script_services.h"
#include "game/guest/script/script_startup.h"
#include "game/guest/sound/sound_services.h"
#include "game/guest/ui/ui_services.h"
#include "runtime/rex/kernel/thread.h"
#include "runtime/rex/logging.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/stack.h"
#include "runtime/rex/present_limit.h"

namespace zt::guest::core {
namespace {

constexpr uint32_t kObjectSpriteCapacity = 32768;
constexpr uint32_t kRandomSpriteCapacity = 16384;
constexpr int32_t kSceneSpriteLimit = 4096;
constexpr uint32_t kFlashListCapacity = 8;
constexpr uint32_t kTextureHolderSize = 12;
// Goes only into GameInit's debug line; no allocation or copy here depends on it.
constexpr uint32_t kProgressRecordDebugSize = 564;

// The creation functions below translate the address again after each guest call instead of
// holding a pointer across it.
Game* View(rex::PPCContext& ctx, uint32_t game) { return ctx.memory->View<Game>(game); }

// Reads the handle from the render device record on every call, so it is of use only once
// InitGraphicsDevice has run.
uint32_t Device(rex::PPCContext& ctx) {
  return ctx.memory->View<render::RenderDevice>(image::Read(image::kRenderDeviceGlobal))->device;
}

// Render target 0 is the default colour surface, no depth-stencil surface.
void BindDefaultSurface(rex::PPCContext& ctx) {
  uint32_t surface = ctx.memory->View<render::RenderTargets>(image::Read(image::kRenderTargetsGlobal))->frameSurface;
  console::GfxSetRenderTarget(ctx, Device(ctx), 0, surface);
  console::GfxSetDepthStencilSurface(ctx, Device(ctx), 0);
}

// Callers depend on the noreturn promise: they carry on after their check as if the step had
// succeeded, with no error path of their own.
[[noreturn]] void Fatal(rex::PPCContext& ctx, const image::String& text) {
  GuestText message(ctx, image::Read(*ctx.memory, text));
  CallEntry<&RaiseFatalError>(ctx, image::kRaiseFatalErrorEntry, message.address());
  FatalDiscError(ctx);  // not reached: the handler does not return
}

// The loading thread's writes of the set-up record, and the loading
// frames' interface update, hold the loading lock.
class LoadingLock {
 public:
  explicit LoadingLock(rex::PPCContext& ctx) : ctx_(ctx) {
    console::RtlEnterCriticalSection(ctx_, image::Read(image::kLoadingLockGlobal));
  }
  ~LoadingLock() { console::RtlLeaveCriticalSection(ctx_, image::Read(image::kLoadingLockGlobal)); }
  // A copy would leave the critical section a second time when it is destroyed.
  LoadingLock(const LoadingLock&) = delete;
  LoadingLock& operator=(const LoadingLock&) = delete;

 private:
  rex::PPCContext& ctx_;
};

// The events are made and stored before the threads, because a worker may run as soon as it is
// created and must find the handles in place.
void CreateEventsAndWorkers(rex::PPCContext& ctx, uint32_t game) {
  const rex::Memory& m = *ctx.memory;
  for (uint32_t id = 0; id < kGameEventCount; ++id) {
    m.Write<uint32_t>(GameEventAddress(GameEventId(id)), console::SysCreateEvent(ctx, 0, 0, 0, 0));
  }
  // The position in this list is the index in workerThreads: the particle worker gets 0 and spark
  // threads 0 to 3 get 1 to 4.
  const image::Address* entries[] = {&image::kParticleWorkerEntry, &image::kSparkWorkerThread0Entry,
                                     &image::kSparkWorkerThread1Entry, &image::kSparkWorkerThread2Entry,
                                     &image::kSparkWorkerThread3Entry};
  // The bound repeats the length of the list by hand. Another worker needs the list, this bound
  // and the room in workerThreads changed together.
  for (uint32_t i = 0; i < 5; ++i) {
    uint32_t handle = console::SysCreateThread(ctx, 0, 0, image::Read(*entries[i]), 0, 0, 0);
    View(ctx, game)->workerThreads[i] = handle;
  }
  // With the event already set, a first wait for the particle work can pass although none has been
  // handed out yet.
  console::SysSetEvent(ctx, GameEventHandle(m, kParticleDoneEvent));
  // The global receives the address of the ring inside the Game object, not of a separate
  // allocation, so it stays good only as long as that object does.
  m.Write<uint32_t>(image::Read(image::kGameCommandRing), game + uint32_t(offsetof(Game, commandRing)));
}

// Each object is allocated, initialised and then stored in Game. GameInit must have stored
// particleSystem beforehand, since the end of this function copies that field into a global.
void CreateSceneObjects(rex::PPCContext& ctx, uint32_t game) {
  uint32_t sprites = console::OperatorNew(ctx, scene::kObjectSpriteListSize);
  CallEntry<&scene::SpriteListInit>(ctx, image::kSpriteListInitEntry, sprites, kObjectSpriteCapacity);
  View(ctx, game)->objectSprites = sprites;
  // Only a negative result counts as failure; zero and positive values both pass.
  if (CallEntry<&scene::ObjectSpriteBuffersCreate>(ctx, image::kObjectSpriteBuffersCreateEntry, sprites) < 0) {
    Fatal(ctx, image::kFatalSpriteBuffers);
  }
  uint32_t random = console::OperatorNew(ctx, scene::kRandomSpriteListSize);
  CallEntry<&scene::RandomSpritesInit>(ctx, image::kRandomSpritesInitEntry, random, kRandomSpriteCapacity);
  View(ctx, game)->randomSprites = random;
  uint32_t scene_state = console::OperatorNew(ctx, scene::kSceneStateSize);
  // The call on the right is evaluated before the View on the left, so the store goes through a
  // pointer taken after the call. It stores the address the initialiser returns, not the one
  // allocated above.
  View(ctx, game)->sceneState =
      CallEntry<&scene::SceneStateInit>(ctx, image::kSceneStateInitEntry, scene_state, kSceneSpriteLimit);
  uint32_t holder = console::OperatorNew(ctx, kTextureHolderSize);
  rex::Call(ctx, image::Read(image::kTextureHolderLoadEntry), holder);
  View(ctx, game)->textureHolder = holder;
  uint32_t flash = console::OperatorNew(ctx, render::kFlashListSize);
  CallEntry<&render::FlashListInit>(ctx, image::kFlashListInitEntry, flash, kFlashListCapacity);
  View(ctx, game)->flashList = flash;
  const Game* g = View(ctx, game);
  // These globals are copies of the two addresses. Replacing either object later means updating
  // both the field and its global.
  ctx.memory->Write<uint32_t>(image::Read(image::kRocketPoolGlobal), g->objectSprites);
  ctx.memory->Write<uint32_t>(image::Read(image::kParticleSystemGlobal), g->particleSystem);
}

void CreatePlayObjects(rex::PPCContext& ctx, uint32_t game) {
  const rex::Memory& m = *ctx.memory;
  const float cleared = image::Read(m, image::kClearedFieldFloat);
  uint32_t session = console::OperatorNew(ctx, gameplay::kPlaySessionSize);
  // The fill has to precede the float below, or it would wipe it. The float's value is read from
  // the image rather than taken to be zero.
  m.Fill(session, 0, gameplay::kPlaySessionSize);
  m.Write<float>(session + gameplay::kPlaySessionFloat, cleared);
  m.Write<float>(image::Read(image::kNewestSongTimeGlobal), cleared);
  m.Write<uint32_t>(image::Read(image::kRocketConstructionGlobal), 0);
  m.Write<uint32_t>(image::Read(image::kLaunchCounterGlobal), 0);
  View(ctx, game)->playSession = session;
  // Runs last of the session steps, when the record is cleared and Game already points at it.
  CallEntry<&gameplay::ResetPlaySession>(ctx, image::kResetPlaySessionEntry, session);

  uint32_t stream = console::OperatorNew(ctx, sound::kMusicStreamSize);
  rex::Call(ctx, image::Read(image::kInitMusicOutputEntry), stream);
  View(ctx, game)->musicStream = stream;
  // Takes the same stream, so the music output above has to be initialised first.
  CallEntry<&sound::InitAudioMix>(ctx, image::kInitAudioMixEntry, stream);
  uint32_t loops = console::OperatorNew(ctx, sound::kLayeredLoopsSize);
  CallEntry<&sound::LayeredLoopsInit>(ctx, image::kLayeredLoopsInitEntry, loops);
  View(ctx, game)->layeredLoops = loops;
  // Passes the address of the timers field within Game, not that of the object itself.
  CallEntry<&gameplay::InitPlaySounds>(ctx, image::kInitPlaySoundsEntry, game + offsetof(Game, timers));
}

void SetLayoutValues(rex::PPCContext& ctx, uint32_t game) {
  const rex::Memory& m = *ctx.memory;
  bool wide = m.View<render::RenderConfig>(image::Read(image::kRenderConfigGlobal))->wideScreen != 0;
  uint32_t height = m.View<DisplaySize>(image::Read(image::kDisplaySizeGlobal))->height;
  Game* g = View(ctx, game);
  // The wide value of this field is the shared cleared-field constant, so changing that constant
  // would also move the wide layout.
  g->layoutValueA = wide ? image::Read(m, image::kClearedFieldFloat) : image::Read(m, image::kLayoutValueANarrow);
  g->layoutValueB = wide ? image::Read(m, image::kLayoutValueBWide) : image::Read(m, image::kLayoutValueBNarrow);
  // Grows in proportion to the display height: at 720 lines it is 720 times the factor, at 1080
  // lines one and a half times as much.
  g->arrowScale = float(height) * image::Read(m, image::kArrowScaleFactor);
}

// New online task objects, each constructed, stored and then set up.
void CreateOnlineTasks(rex::PPCContext& ctx, uint32_t game) {
  uint32_t task = console::OperatorNew(ctx, script::kScoreReadTaskSize);
  CallEntry<&script::ScoreReadTaskConstruct>(ctx, image::kScoreReadTaskConstructEntry, task);
  // The score read task has no set-up call, unlike the five tasks after it. For those, a filled
  // field in Game means constructed, not yet set up.
  View(ctx, game)->scoreReadTask = task;

  task = console::OperatorNew(ctx, script::kLiveSessionSize);
  CallEntry<&script::LiveSessionConstruct>(ctx, image::kLiveSessionConstructEntry, task);
  View(ctx, game)->liveSession = task;
  CallEntry<&script::LiveSessionInit>(ctx, image::kLiveSessionInitEntry, task, 4u, 10u, 5u);

  task = console::OperatorNew(ctx, script::kStatsWriteTaskSize);
  CallEntry<&script::StatsWriteTaskConstruct>(ctx, image::kStatsWriteTaskConstructEntry, task);
  View(ctx, game)->statsWriteTask = task;
  CallEntry<&script::StatsWriteTaskInit>(ctx, image::kStatsWriteTaskInitEntry, task, 3u, 15u);

  task = console::OperatorNew(ctx, script::kLeaderboardEnumTaskSize);
  CallEntry<&script::LeaderboardEnumConstruct>(ctx, image::kLeaderboardEnumConstructEntry, task);
  View(ctx, game)->leaderboardEnumTask = task;
  CallEntry<&script::LeaderboardEnumInit>(ctx, image::kLeaderboardEnumInitEntry, task);

  task = console::OperatorNew(ctx, script::kStatsReadTaskSize);
  CallEntry<&script::StatsReadTaskConstruct>(ctx, image::kStatsReadTaskConstructEntry, task);
  View(ctx, game)->statsReadTask = task;
  CallEntry<&script::StatsReadTaskInit>(ctx, image::kStatsReadTaskInitEntry, task);

  task = console::OperatorNew(ctx, script::kFriendsTaskSize);
  CallEntry<&script::FriendsTaskConstruct>(ctx, image::kFriendsTaskConstructEntry, task);
  View(ctx, game)->friendsTask = task;
  CallEntry<&script::FriendsTaskInit>(ctx, image::kFriendsTaskInitEntry, task);
}

// Under the frame step clock a frame number must be the same moment in
// every run: before each loading-screen frame the main thread waits for the
// loading thread (host time, up to a limit), so that loading takes as many
// frames on a slow or loaded host as on a fast one. A stop request ends the
// wait; the frame's own calls then end the thread.
void WaitForLoading(rex::PPCContext& ctx, uint32_t job) {
  // The limit holds for each call, not for the whole load. Leaving drawing time aside, a load of
  // 20 seconds gives one frame, and one of 70 seconds gives three: after 30, 60 and 70 seconds.
  constexpr auto kLimit = std::chrono::seconds(30);
  const auto until = std::chrono::steady_clock::now() + kLimit;
  // May be null when the caller is not a guest thread; the loop then simply has no stop request to
  // look at.
  rex::kernel::GuestThread* self = rex::kernel::GuestThread::Current();
  while (ThreadRecordState(ctx, job) == kJobRunning && std::chrono::steady_clock::now() < until &&
         !(self && self->stop_requested())) {
    // Gives the processor up between checks. The delay costs host time only and does not change
    // the number of frames.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

}  // namespace

// The device must come first: the two global words, the default surface and the script start-up
// all take it from Device.
void GameMain(rex::PPCContext& ctx) {
  const rex::Memory& m = *ctx.memory;
  m.Write<uint32_t>(image::Read(image::kMainThreadIdGlobal), console::SysGetCurrentThreadId(ctx));
  CallEntry<&render::InitGraphicsDevice>(ctx, image::kInitGraphicsDeviceEntry);
  // This word and the next receive the same handle by value, so a later change in the render
  // device record would not reach them.
  m.Write<uint32_t>(image::Read(image::kRenderDeviceRefsGlobal), Device(ctx));
  m.Write<uint32_t>(image::Read(image::kSecondDeviceWord), Device(ctx));
  BindDefaultSurface(ctx);
  CallEntry<&script::ScriptStartup>(ctx, image::kScriptStartupEntry, image::Read(image::kUiFrameFlags), Device(ctx));
  DebugPrint(ctx, image::kDebugGameMainStart);

  const uint32_t game = image::Read(image::kGame);
  // The thread record is a field of the Game object, so the worker's state lives in the same
  // memory that GameInit is filling.
  const uint32_t job = game + offsetof(Game, jobThread);
  if (!StartWorkerThread(ctx, job, image::Read(image::kLoadingThreadMainEntry), 0)) {
    Fatal(ctx, image::kFatalJobNotStarted);
  }
  // Script start-up was given the device in the meantime, so the targets are set again before the
  // first loading frame.
  BindDefaultSurface(ctx);
  uint64_t loading_frames = 0;
  // The state is tested before each frame, so a job that has already ended draws none. The count
  // is used only for the log line.
  for (; ThreadRecordState(ctx, job) == kJobRunning; ++loading_frames) {
    // Without the present clock there is no wait, and the number of loading frames depends on how
    // fast the host loads.
    if (rex::PresentClockSet()) WaitForLoading(ctx, job);
    LoadingScreenFrame(ctx);
  }
  REX_CORE_INFO("[core] loading done after {} loading-screen frames", loading_frames);
  // Both passes stand after the loop, when the loading thread no longer runs and can't be changing
  // renderer or game data.
  CallEntry<&render::PrerenderPassA>(ctx, image::kPrerenderPassAEntry);
  CallEntry<&render::PrerenderPassB>(ctx, image::kPrerenderPassBEntry);
  DebugPrint(ctx, image::kDebugGameMainLoaded);
  // Must follow the loop, since the record may be released only when its thread has finished.
  ReleaseFinishedThread(ctx, job);
  {
    float cleared = image::Read(m, image::kClearedFieldFloat);
    GuestText name(ctx, image::Read(m, image::kStartupEventName));
    CallEntry<&ui::QueueUiEvent>(ctx, image::kQueueUiEventEntry, image::Read(image::kScreenManager), name.address(),
                                 cleared, cleared);
  }

  // Read once, so a change made while the loop runs has no effect. Zero means no end; a limit of 3
  // runs frames 0, 1 and 2 and then returns.
  const uint64_t limit = FrameLimit();
  for (uint64_t frame = 0; limit == 0 || frame < limit; ++frame) {
    // Through the table entry, where the edition's visualizer override stands.
    CallEntry<&FrameTick>(ctx, image::kFrameTick, game);
    // Rendering follows the tick, so each picture shows the state that this frame's tick left.
    CallEntry<&render::RenderFrame>(ctx, image::kRenderFrameEntry);
  }
}

// The renderer has to stand before GameInit loads textures, vertex buffers and shaders. GameInit's
// own result is dropped, as its failures end in Fatal.
uint32_t LoadingThreadMain(rex::PPCContext& ctx, uint32_t /*argument*/) {
  CallEntry<&render::InitRenderer>(ctx, image::kInitRendererEntry);
  // Stored before GameInit, so the threads started there already find the seed, and atomically, as
  // they may use the word at the same time.
  ctx.memory->AtomicStore32(image::Read(image::kGameRandomSeed), uint32_t(console::CrtRand(ctx)));
  GameInit(ctx, image::Read(image::kGame));
  return 1;
}

void LoadingScreenFrame(rex::PPCContext& ctx) {
  {
    LoadingLock lock(ctx);
    uint32_t state = image::Read(image::kUiFrameFlags);
    // Through the table entry, where the edition's layout override stands.
    CallEntry<&ui::UiFrame>(ctx, image::kUiFrame, state);
    CallEntry<&ui::UiRenderPassEntry>(ctx, image::kUiRenderPassEntryEntry, state);
  }
  // Presenting is left outside the lock, so the loading thread need not wait for the display
  // before it can take its turn.
  render::PresentFrontBuffer(ctx);
}

// Runs while the main thread is drawing loading frames. Most of the work is unlocked; a step that
// changes what those frames read needs a LoadingLock, as the two below have.
uint32_t GameInit(rex::PPCContext& ctx, uint32_t game) {
  const rex::Memory& m = *ctx.memory;
  {
    // The record lives on the guest stack, where the console call can fill it by address. The
    // refresh rate is copied out before the block gives the record up.
    rex::StackRecord<console::VideoMode> mode(ctx);
    console::XGetVideoMode(ctx, mode.address());
    m.Write<float>(image::Read(image::kRefreshRate), mode->refresh_rate);
  }
  console::LiveStartNetworking(ctx);
  DebugPrint(ctx, image::kDebugNetworking);
  CallEntry<&script::NotifyInit>(ctx, image::kNotifyInitEntry, image::Read(image::kNotifyListenerGlobal));
  DebugPrint(ctx, image::kDebugNotify);
  DebugPrint(ctx, image::kDebugProgressSize, kProgressRecordDebugSize);
  rex::Call(ctx, image::Read(image::kResetProgressRecordEntry), ProgressRecordAddress(0));
  rex::Call(ctx, image::Read(image::kResetProgressRecordEntry), ProgressRecordAddress(1));
  rex::Call(ctx, image::Read(image::kLoadGameTexturesEntry), game);
  DebugPrint(ctx, image::kDebugTextures);
  rex::Call(ctx, image::Read(image::kCreateGameVertexBuffersEntry), game);
  rex::Call(ctx, image::Read(image::kLoadGameShadersEntry), game);
  DebugPrint(ctx, image::kDebugShaders);

  // Comes before the workers are started and before CreateSceneObjects, which publishes this
  // address in a global.
  uint32_t particles = console::OperatorNew(ctx, fireworks::kParticleSystemSize);
  View(ctx, game)->particleSystem =
      CallEntry<&fireworks::ParticleSystemInit>(ctx, image::kParticleSystemInitEntry, particles);
  CreateEventsAndWorkers(ctx, game);
  CreateSceneObjects(ctx, game);
  rex::Call(ctx, image::Read(image::kInitGameSoundsEntry), game);
  DebugPrint(ctx, image::kDebugSounds);
  CreatePlayObjects(ctx, game);
  rex::Call(ctx, image::Read(image::kLoadSongCatalogueEntry), image::Read(image::kSongCatalogue));
  SetLayoutValues(ctx, game);
  {
    // If the main thread is inside a loading frame's interface work, the mode start waits here
    // until that is done.
    LoadingLock lock(ctx);
    // Through the table entry, where the edition's mode override stands.
    CallEntry<&StartMode>(ctx, image::kStartMode, game, uint32_t(kModeFrontEnd));
  }
  // Stands between the two locked steps rather than inside one, so loading frames go on while the
  // tasks are built.
  CreateOnlineTasks(ctx, game);
  {
    LoadingLock lock(ctx);
    CallEntry<&gameplay::ResetPlayerSlots>(ctx, image::kResetPlayerSlotsEntry, image::Read(image::kGameSetup));
  }
  Game* g = View(ctx, game);
  for (auto& w : g->soundWords) w = 0;
  g->scoreWord = 0;
  {
    // The path goes into the entry with index 3, found by adding three record sizes to the start
    // of songPaths. A zero result means it did not load, and the game stops.
    GuestText name(ctx, image::Read(m, image::kDefaultPathName));
    float duration = image::Read(m, image::kDefaultPathDuration);
    // Through the table entry, where the edition's camera-speed override stands.
    bool loaded = CallEntry<&scene::LoadSongPath>(ctx, image::kLoadSongPath,
                                                  game + offsetof(Game, songPaths) + 3 * sizeof(SongPath),
                                                  name.address(), 0u, 0u, duration) != 0;
    if (!loaded) Fatal(ctx, image::kFatalDefaultPath);
  }
  return 0;
}

void PrepareTitleLaunch(rex::PPCContext& ctx) { console::GfxPrepareTitleLaunch(ctx, Device(ctx)); }

}  // namespace zt::guest::core
