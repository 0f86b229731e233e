/*
 * Runs one frame of the game on the main thread. FrameTick fades the burst flash, waits until the
 * particle worker is done, queues the camera command and only then wakes the worker. It then
 * updates controllers, scene, sprites, sound, interface, the current mode, online tasks and
 * profile jobs, in that order. The steps pass results through the Game record and a few image
 * globals, so moving one can make another see a value a frame earlier or later. The sprite sort
 * and the camera defaults are also called by address or from the game's constructor.
 */
#include "game/guest/core/frame_tick.h"

#include <cstring>

#include "console/sys/system.h"
#include "game/guest/core/game.h"
#include "game/guest/core/game_setup.h"
#include "game/guest/core/globals.h"
#include "game/guest/core/guest_call.h"
#include "game/guest/core/progress.h"
#include "game/guest/core/thread_record.h"
#include "game/guest/fireworks/command_ring.h"
#include "game/guest/fireworks/fireworks_services.h"
#include "game/guest/gameplay/gameplay_services.h"
#include "game/guest/image_data.h"
#include "game/guest/render/render_services.h"
#include "game/guest/scene/camera.h"
#include "game/guest/scene/scene_services.h"
#include "game/guest/script/script_services.h"
#include "game/guest/sound/sound_services.h"
#include "game/guest/ui/ui_services.h"
#include "runtime/rex/kernel/status.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/stack.h"

namespace zt::guest::core {
namespace {

constexpr uint32_t kCameraCommandSize = sizeof(fireworks::SetFrameCommand);
// One bucket for each value a byte can have, as the sort takes the 32-bit key a byte at a time.
constexpr uint32_t kBuckets = 256;

// The frame's camera command: the current camera's frame and the frame time.
void PushCameraCommand(rex::PPCContext& ctx, uint32_t game) {
  rex::StackScope payload(ctx, kCameraCommandSize);
  const Game* g = ctx.memory->View<Game>(game);
  // With cameraIndex 1 this is game + 66556 + 180 = game + 66736, and the frame copied below
  // starts 32 bytes later.
  uint32_t camera = game + offsetof(Game, cameras) + uint32_t(g->cameraIndex) * sizeof(CameraRecord);
  float frame_time = g->songTime;
  // The 64 bytes of the matrix are copied raw, so its floats stay in guest byte order without a
  // conversion. The clock goes through Write, which stores a host float in that order.
  std::memcpy(ctx.memory->Translate(payload.address(), 64),
              ctx.memory->Translate(camera + offsetof(CameraRecord, frame), 64), 64);
  ctx.memory->Write<float>(payload.address() + offsetof(fireworks::SetFrameCommand, clock), frame_time);
  // Two reads: the image constant gives the address of a global, and that global holds the address
  // of the ring.
  uint32_t ring = ctx.memory->Read<uint32_t>(image::Read(image::kGameCommandRing));
  CallEntry<&fireworks::CommandRingPush>(ctx, image::kCommandRingPushEntry, ring, fireworks::kCommandFrameView,
                                         payload.address(), kCameraCommandSize);
}

// Steps 10 and 11: the system notifications and the per-player online
// checks, reported in the interface driver's state block.
void PollNotifications(rex::PPCContext& ctx, uint32_t game) {
  const rex::Memory& m = *ctx.memory;
  uint32_t listener = image::Read(image::kNotifyListenerGlobal);
  ui::UiFrameFlags* flags = m.View<ui::UiFrameFlags>(image::Read(image::kUiFrameFlags));
  rex::StackRecord<uint8_t[8]> results(ctx);
  CallEntry<&script::NotifyPoll>(ctx, image::kNotifyPollEntry, listener, results.address());
  bool sign_in = m.Read<uint8_t>(results.address() + script::kNotifySignInChanged) != 0;
  if (sign_in) flags->signInChanged = 1;
  if (m.Read<uint8_t>(results.address() + script::kNotifyInputDevicesChanged) != 0) flags->controllersChanged = 1;
  // A sign-in change skips the checks of the single players for this frame; userChangeMask is then
  // left as it was.
  if (sign_in) return;
  for (uint32_t n = 0; n < 4; ++n) {
    uint32_t record = game + offsetof(Game, onlineUsers) + n * kOnlineUserRecordSize;
    uint32_t before = m.Read<uint32_t>(record + kOnlineUserStateOffset);
    // A state of 0 is passed over without a check, so a record that goes from 0 to another state
    // is not reported by this loop.
    if (before == 0) continue;
    CallEntry<&script::OnlineUserFrameCheck>(ctx, image::kOnlineUserFrameCheckEntry, listener, record);
    if (m.Read<uint32_t>(record + kOnlineUserStateOffset) != before) {
      // Player n owns bit n: a change for player 2 adds 4. The bit is ORed in, so changes already
      // noted for other players stay in the mask.
      flags->userChangeMask |= 1u << n;
    }
  }
}

void RunModeUpdate(rex::PPCContext& ctx, uint32_t game) {
  const GameSetup* setup = ctx.memory->View<GameSetup>(image::Read(image::kGameSetup));
  switch (uint32_t(setup->mode)) {
    case kModePlay:
      CallEntry<&gameplay::PlayUpdate>(ctx, image::kPlayUpdateEntry, game);
      break;
    case kModeVisualizer:
      CallEntry<&scene::VisualizerUpdate>(ctx, image::kVisualizerUpdate, game);
      // The setup is read again after VisualizerUpdate, so an option that the update changed
      // already counts in this frame.
      if (ctx.memory->View<GameSetup>(image::Read(image::kGameSetup))->visualizerOption != 0) {
        CallEntry<&gameplay::SetPlayPresence>(ctx, image::kSetPlayPresenceEntry, game);
      }
      break;
    default:
      break;
  }
}

void RunOnlineTasks(rex::PPCContext& ctx, uint32_t game) {
  const Game* g = ctx.memory->View<Game>(game);
  // All three addresses are taken before the first update runs. If one update changes these
  // fields, the calls below still use the old values and the change counts from the next frame.
  uint32_t score_read = g->scoreReadTask;
  uint32_t session = g->liveSession;
  uint32_t stats_write = g->statsWriteTask;
  if (score_read != 0) CallEntry<&script::ReadScoresUpdate>(ctx, image::kReadScoresUpdateEntry, score_read);
  if (session != 0) CallEntry<&script::LiveSessionUpdate>(ctx, image::kLiveSessionUpdateEntry, session);
  if (stats_write != 0) {
    // The failed byte at +0 and the update's 64-bit word at +8.
    rex::StackRecord<rex::be<uint32_t>[4]> slots(ctx);
    CallEntry<&script::StatsWriteTaskUpdate>(ctx, image::kStatsWriteTaskUpdateEntry, stats_write, slots.address(),
                                             slots.address() + 8);
  }
}

void QueueEvent(rex::PPCContext& ctx, const image::String& name, float value1, float value2) {
  GuestText text(ctx, image::Read(*ctx.memory, name));
  CallEntry<&ui::QueueUiEvent>(ctx, image::kQueueUiEventEntry, image::Read(image::kScreenManager), text.address(),
                               value1, value2);
}

// Step 17: a finished profile job is reported to the scripts and released.
void ReportProfileJobs(rex::PPCContext& ctx, uint32_t game) {
  const rex::Memory& m = *ctx.memory;
  bool load = ProfileJobFlagSet(m, ProfileJobFlag::kLoadPending);
  bool save = ProfileJobFlagSet(m, ProfileJobFlag::kSavePending);
  uint32_t job = game + offsetof(Game, jobThread);
  // The state is asked for only while a load or save is pending. An unfinished job leaves the
  // flags set, so the next frame asks again and no report is lost.
  if (!(load || save) || ThreadRecordState(ctx, job) != kJobFinished) return;
  float cleared = image::Read(m, image::kClearedFieldFloat);
  // The result word is read as signed: 0xFFFFFFFF reaches the event as -1.0, not as 4294967295.
  int32_t result = int32_t(uint32_t(m.View<ProfileJobs>(image::Read(image::kProfileJobs))->result));
  if (load) {
    // The block the job read goes into the live record here, on the main thread.
    for (uint32_t player = 0; player < kProgressRecordCount; ++player) {
      ApplyLoadedProgress(ctx, ProgressRecordAddress(player));
    }
    QueueEvent(ctx, image::kLoadFinishedEventName, float(result), cleared);
    DebugPrint(ctx, image::kDebugProfileLoaded, uint32_t(result));
  }
  if (save) {
    QueueEvent(ctx, image::kSaveFinishedEventName, float(result), cleared);
    DebugPrint(ctx, image::kDebugProfileSaved, uint32_t(result));
  }
  // The flags are cleared only after both reports are queued. If they stayed set, the next frame
  // could pass the test at the top and report the same job again.
  SetProfileJobFlag(m, ProfileJobFlag::kLoadPending, false);
  SetProfileJobFlag(m, ProfileJobFlag::kSavePending, false);
  CallEntry<&ui::CallGlobalScriptFunction>(ctx, image::kCallGlobalScriptFunctionEntry,
                                           image::Read(image::kScreenManager), 0u);
  CallEntry<&ReleaseFinishedThread>(ctx, image::kReleaseFinishedThreadEntry, job);
}

}  // namespace

uint32_t FrameTick(rex::PPCContext& ctx, uint32_t game) {
  const rex::Memory& m = *ctx.memory;
  uint32_t flash = image::Read(image::kBurstFlash);  // the level at +0
  // The level shrinks by a constant factor per call, not per second: left alone for n frames, it
  // is the starting level times the factor to the power n.
  m.Write<float>(flash, m.Read<float>(flash) * image::Read(m, image::kFlashDecayFactor));

  // The wait has no time limit, so the frame stands still until the event is set. The camera
  // command is pushed between this wait and the start event, so it is already in the ring when the
  // worker is woken.
  console::SysWaitForSingleObject(ctx, GameEventHandle(m, kParticleDoneEvent), rex::kernel::kInfinite);
  PushCameraCommand(ctx, game);
  console::SysSetEvent(ctx, GameEventHandle(m, kParticleStartEvent));

  CallEntry<&gameplay::UpdateControllers>(ctx, image::kUpdateControllersEntry, game + offsetof(Game, controllers));
  uint32_t scene = m.View<Game>(game)->sceneState;
  CallEntry<&scene::UpdateScene>(ctx, image::kUpdateSceneEntry, scene, float(m.View<Game>(game)->songTime));
  // Sorted after UpdateScene, so the order fits the sprites as that update left them.
  CallEntry<&SortSceneSprites>(ctx, image::kSortSceneSpritesEntry, scene, scene + scene::kSceneSprites);
  CallEntry<&sound::UpdateSoundCues>(ctx, image::kUpdateSoundCuesEntry);
  CallEntry<&ui::UiFrame>(ctx, image::kUiFrame, image::Read(image::kUiFrameFlags));
  // These flags are raised after this frame's UiFrame call, so the next frame's call is the first
  // that can find them.
  PollNotifications(ctx, game);

  // Any option byte other than 0 gives 1, which keeps the index inside the two camera records. The
  // camera command has already gone out, so a new choice reaches the worker one frame later.
  m.View<Game>(game)->cameraIndex = m.Read<uint8_t>(image::Read(image::kCameraOptionByte)) != 0 ? 1 : 0;
  CallEntry<&sound::LayeredLoopsUpdate>(ctx, image::kLayeredLoopsUpdateEntry, m.View<Game>(game)->layeredLoops);
  RunModeUpdate(ctx, game);
  CallEntry<&render::UpdateSceneData>(ctx, image::kUpdateSceneDataEntry);
  RunOnlineTasks(ctx, game);
  ReportProfileJobs(ctx, game);
  return 0;
}

// A radix sort that goes from the lowest key byte to the highest, with up to four passes between
// the sprite array and the scratch array. The work tables live in the scene record, so only a
// scratch array that is too small needs an allocation.
void SortSceneSprites(rex::PPCContext& ctx, uint32_t scene, uint32_t sprites) {
  const rex::Memory& m = *ctx.memory;
  using scene::RecordArray;
  const uint32_t n = uint32_t(m.View<RecordArray>(sprites)->count);
  constexpr uint32_t kSize = scene::kSceneSpriteSize;
  // A count whose records would not fit in the address space is no array.
  if (n == 0 || int32_t(n) < 0 || uint64_t(n) * kSize > UINT32_MAX) return;
  constexpr uint32_t kKey = kSize - 4;

  uint32_t counts = scene + scene::kSceneSortCounts;
  auto* hist = m.View<rex::be<uint32_t>[4][kBuckets]>(counts);
  // The tables still hold the counts of the last sort, and the loop below only adds to them.
  m.Fill(counts, 0, sizeof(*hist));
  {
    const uint8_t* records = m.Translate(m.View<RecordArray>(sprites)->data, n * kSize);
    for (uint32_t i = 0; i < n; ++i) {
      uint32_t key = rex::load_be<uint32_t>(records + i * kSize + kKey);
      // One read of the records fills the counts for all four passes, as moving records does not
      // change how often a byte value occurs. The key 0x01020304 adds one to bucket 4 of table 0,
      // bucket 3 of table 1, bucket 2 of table 2 and bucket 1 of table 3.
      for (int k = 0; k < 4; ++k) (*hist)[k][(key >> (8 * k)) & 0xFF] += 1;
    }
  }

  uint32_t scratch = scene + scene::kSceneSortScratch;
  if (uint32_t(int32_t(m.View<RecordArray>(scratch)->count)) < n) {
    int32_t keep = m.View<RecordArray>(scratch)->count;
    // Without room for the records the sprites stay as they are.
    if (CallEntry<&render::ResizeArray64>(ctx, image::kResizeArray64Entry, scratch, int32_t(n), keep) == 0) return;
  }
  m.View<RecordArray>(scratch)->count = int32_t(n);

  auto* positions = m.View<rex::be<uint32_t>[kBuckets]>(scene + scene::kSceneSortPositions);
  for (int k = 0; k < 4; ++k) {
    const uint32_t shift = 8 * k;
    const uint8_t* source = m.Translate(m.View<RecordArray>(sprites)->data, n * kSize);
    uint32_t first = (rex::load_be<uint32_t>(source + kKey) >> shift) & 0xFF;
    // If the first record's bucket holds all n records, this byte is the same everywhere and the
    // pass would change nothing. Keys below 65536, for instance, skip the last two passes, and a
    // single record skips all four.
    if ((*hist)[k][first] == n) continue;
    uint32_t position = m.View<RecordArray>(scratch)->data;
    // Turns counts into the guest address where each bucket begins. Counts of 2, 0 and 3 place
    // buckets 0 to 3 at 0, 128, 128 and 320 bytes from the start of scratch.
    for (uint32_t b = 0; b < kBuckets; ++b) {
      (*positions)[b] = position;
      position += (*hist)[k][b] * kSize;
    }
    // Records are taken in order and each goes behind the last one in its bucket, so equal bytes
    // keep their order. The later passes depend on this: without it they would undo the order made
    // by the lower bytes.
    for (uint32_t i = 0; i < n; ++i) {
      const uint8_t* record = source + i * kSize;
      uint32_t bucket = (rex::load_be<uint32_t>(record + kKey) >> shift) & 0xFF;
      uint32_t to = (*positions)[bucket];
      std::memcpy(m.Translate(to, kSize), record, kSize);
      (*positions)[bucket] = to + kSize;
    }
    // The loop relies on this call, whatever its name, to hand the sorted records over to the
    // sprite array: the next pass takes its source from there and reads the scratch address anew.
    CallEntry<&gameplay::ReleaseBuffers>(ctx, image::kReleaseBuffersEntry, sprites, scratch);
  }
}

void CameraRecordInit(rex::PPCContext& ctx, uint32_t record) {
  const rex::Memory& m = *ctx.memory;
  const float cleared = image::Read(m, image::kClearedFieldFloat);
  const float unit = image::Read(m, image::kUnitFloat);
  CameraRecord* c = m.View<CameraRecord>(record);
  // The two directions equal the first three values of rows 2 and 1 of the frame set below, so
  // vectors and matrix start in agreement.
  c->lookDir = {cleared, cleared, unit};
  c->up = {cleared, unit, cleared};
  for (int r = 0; r < 4; ++r) {
    for (int col = 0; col < 4; ++col) {
      float v = r == col ? unit : cleared;
      c->frame.m[r][col] = v;
      c->view.m[r][col] = v;
    }
  }
  // GameConstruct replaces the field of view and the aspect ratio of both its cameras later; the
  // shake rate is not changed there.
  c->fov = image::Read(m, image::kCameraDefaultFov);
  c->aspectRatio = image::Read(m, image::kCameraDefaultAspect);
  c->shakeRate = image::Read(m, image::kCameraDefaultShakeRate);
  c->shakePhase = 0;
  c->shakeLevel = cleared;
  c->shakeStrength = cleared;
  c->shakeTimer = cleared;
  // One shake update on the new record: with the shake at rest it only
  // rebuilds the view from the frame (the game's frame rate is not known
  // yet: the update then takes no time).
  CallEntry<&scene::CameraShakeUpdate>(ctx, image::kCameraShakeUpdateEntry, record);
}

}  // namespace zt::guest::core
