/*
 * Sets up the visualizer's starting state and keeps its running measures of the music.
 * VisualizerSetup resets the play objects, cameras, launch patterns and statistics.
 * QuietPatternReset and UpdateLoudnessWindow then gather energies in the VisualizerStats inside
 * the game object, each with its own sum and counter, and act when a set number of calls is
 * reached. They rely on the setup having zeroed those counters and sums. FindActiveController
 * keeps no state and only reports which controller was pressed.
 */
#include "game/guest/scene/visualizer.h"

#include "console/exports.h"
#include "game/guest/core/game.h"
#include "game/guest/core/game_setup.h"
#include "game/guest/core/guest_call.h"
#include "game/guest/core/progress.h"
#include "game/guest/fireworks/command_ring.h"
#include "game/guest/fireworks/fireworks_services.h"
#include "game/guest/gameplay/controllers.h"
#include "game/guest/gameplay/enter_play.h"
#include "game/guest/gameplay/gameplay_services.h"
#include "game/guest/gameplay/play_fader.h"
#include "game/guest/gameplay/song_start.h"
#include "game/guest/image_data.h"
#include "game/guest/render/render_services.h"
#include "game/guest/scene/camera.h"
#include "game/guest/scene/math.h"
#include "game/guest/scene/scene_services.h"
#include "game/guest/scene/scene_state.h"
#include "game/guest/scene/visualizer_launcher.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/call.h"
#include "runtime/rex/ppc/stack.h"

namespace zt::guest::scene {
namespace {

constexpr uint32_t kControllers = 4;
// Control kinds are asked for by number, 0 to 22.
constexpr int32_t kControlKinds = 23;
constexpr int32_t kLoudnessFrames = 23;
constexpr int32_t kQuietFrames = 100;
constexpr uint32_t kPresencePlayMode = 0x8001;
constexpr uint32_t kPresenceVisualizer = 5;
constexpr uint32_t kFaderRestOffset = 12;

VisualizerStats* Stats(const rex::Memory& m, uint32_t game) {
  return m.View<VisualizerStats>(game + kGameVisualizerStats);
}
float K(const rex::Memory& m, const image::Float& value) { return image::Read(m, value); }

}  // namespace

// Asks about all 4 * 23 = 92 controller and control pairs without stopping at a hit, so the
// highest controller wins: presses on 1 and 3 give 3. With no press the current one is returned.
uint32_t FindActiveController(rex::PPCContext& ctx, uint32_t game, uint32_t current) {
  uint32_t found = current;
  for (uint32_t c = 0; c < kControllers; ++c) {
    const uint32_t record = game + uint32_t(offsetof(core::Game, controllers)) + core::kControllerRecordSize * c;
    for (int32_t kind = 0; kind < kControlKinds; ++kind) {
      if (CallEntry<&gameplay::WasControlPressed>(ctx, image::kWasControlPressedEntry, record, kind) != 0) found = c;
    }
  }
  return found;
}

// Every 100th call judges the energy gathered so far and starts the launch patterns anew if it was
// low. The new energy is added after the judgement, so it belongs to the next window: after the
// setup the first window holds 99 energies and later ones 100.
void QuietPatternReset(rex::PPCContext& ctx, uint32_t game, float energy) {
  const rex::Memory& m = *ctx.memory;
  VisualizerStats* s = Stats(m, game);
  s->quietFrameCounter = s->quietFrameCounter + 1;
  if (s->quietFrameCounter % kQuietFrames == 0) {
    // The product is rounded to float before the comparison in double. The test is strict, so a
    // sum exactly at the limit leaves the patterns alone.
    if (double(K(m, image::kQuietLimit)) > double(float(s->quietEnergySum) * K(m, image::kQuietFactor))) {
      CallEntry<&LaunchPatternsInit>(ctx, image::kLaunchPatternsInitEntry, game);
    }
    s = Stats(m, game);
    // The sum and the counter are cleared together whether or not the patterns were restarted.
    s->quietEnergySum = K(m, image::kConstZero);
    s->quietFrameCounter = 0;
  }
  s->quietEnergySum = float(s->quietEnergySum) + energy;
}

// Unlike QuietPatternReset, this adds the energy before testing the counter, so each window holds
// exactly 23 energies, the current one included.
void UpdateLoudnessWindow(rex::PPCContext& ctx, uint32_t game, float energy) {
  const rex::Memory& m = *ctx.memory;
  VisualizerStats* s = Stats(m, game);
  s->loudnessSum = float(s->loudnessSum) + energy;
  s->loudnessFrameCounter = s->loudnessFrameCounter + 1;
  // Between windows the last average and level stay in place, so readers see values that change
  // once in 23 calls.
  if (s->loudnessFrameCounter % kLoudnessFrames != 0) return;
  const float average = K(m, image::kLoudnessScale) * float(s->loudnessSum);
  s->averageLoudness = average;
  s->loudnessLevel = average;
  // Only the level gets the floor value; averageLoudness keeps the measured figure. The limit and
  // the floor are separate constants.
  if (K(m, image::kLoudnessFloorLimit) > average) s->loudnessLevel = K(m, image::kLoudnessFloor);
  s->loudnessSum = K(m, image::kConstZero);
  s->loudnessFrameCounter = 0;
}

// Works through the objects the game record points to, then the record's own cameras, spectrum and
// statistics. Pointers are read from the record as they are needed, so the game object and
// everything it refers to must exist already.
void VisualizerSetup(rex::PPCContext& ctx, uint32_t game) {
  rex::Memory& m = *ctx.memory;
  const float zero = K(m, image::kConstZero);
  const float one = K(m, image::kConstOne);
  {
    // The console call writes through an address, so the counter needs a place in guest memory
    // before it is copied.
    rex::StackRecord<rex::be<uint64_t>> now(ctx);
    rex::Call<uint32_t>(ctx, console::addr::kSysGetTickCount, now.address());
    m.View<core::Game>(game)->lastCounter = uint64_t(*now.get());
  }
  CallEntry<&gameplay::ResetPlayerSlots>(ctx, image::kResetPlayerSlotsEntry, image::Read(image::kGameSetup));
  m.Write<float>(game + uint32_t(offsetof(core::Game, timers)) + kFaderRestOffset, K(m, image::kPlayHalf));
  m.Write<uint8_t>(image::Read(image::kOptionsBlock) + gameplay::kOptionsByte124, 0);

  const uint32_t pool = m.View<core::Game>(game)->objectSprites;
  m.Write<float>(pool + gameplay::kObjectSpritesClock, zero);
  m.Write<uint32_t>(pool + gameplay::kObjectSpritesWordA, 0);
  m.Write<uint32_t>(pool + gameplay::kObjectSpritesWordB, 0);
  CallEntry<&RandomSpritesReset>(ctx, image::kRandomSpritesResetEntry, m.View<core::Game>(game)->randomSprites, zero);
  SceneState* scene = m.View<SceneState>(m.View<core::Game>(game)->sceneState);
  scene->resetClock = zero;
  // Leaves a request and its clock in the scene state instead of resetting the scene here.
  scene->resetRequested = 1;
  CallEntry<&render::FlashListReset>(ctx, image::kFlashListResetEntry, m.View<core::Game>(game)->flashList, zero);
  {
    // The particle reset travels as a command. Its record lives on the guest stack only for this
    // block, so the push must be finished with it when it returns.
    rex::StackRecord<fireworks::ResetParticlesCommand> reset(ctx);
    reset->clock = zero;
    reset->timeScale = one;
    // Two steps: the image gives the address of a variable, and that variable holds the ring's
    // address.
    const uint32_t ring = m.Read<uint32_t>(image::Read(image::kGameCommandRing));
    CallEntry<&fireworks::CommandRingPush>(ctx, image::kCommandRingPushEntry, ring, fireworks::kCommandResetParticles,
                                           reset.address(), uint32_t(sizeof(fireworks::ResetParticlesCommand)));
  }
  CallEntry<&gameplay::ResetPlaySession>(ctx, image::kResetPlaySessionEntry, m.View<core::Game>(game)->playSession);
  m.View<core::Game>(game)->songPosition = zero;

  {
    // AimAtPoint takes the target by address, so the point is stored in guest memory, once for all
    // cameras.
    rex::StackScope target(ctx, 16);
    StoreVector(m, target.address(),
                {K(m, image::kVisStartTargetX), K(m, image::kVisStartTargetY), K(m, image::kVisStartTargetZ)});
    for (uint32_t c = 0; c < kCameraRecordCount; ++c) {
      const uint32_t record = game + uint32_t(offsetof(core::Game, cameras)) + uint32_t(sizeof(core::CameraRecord)) * c;
      core::CameraRecord* r = m.View<core::CameraRecord>(record);
      // Row 3 of the frame is the camera's position. It is set before aiming, because the
      // direction to the target depends on it.
      r->frame.m[3][0] = zero;
      r->frame.m[3][1] = K(m, image::kVisCamHeight);
      r->frame.m[3][2] = zero;
      AimAtPoint(ctx, record, target.address());
    }
  }
  core::Game* g = m.View<core::Game>(game);
  g->spectrum.index = 0;
  g->spectrum.energies[0] = zero;
  g->spectrum.energies[1] = zero;
  LaunchPatternsInit(ctx, game);

  // Zeroed counters begin full windows: the first loudness average comes on the 23rd update, and
  // until then both loudness values hold the start constant.
  VisualizerStats* s = Stats(m, game);
  s->loudnessFrameCounter = 0;
  s->quietFrameCounter = 0;
  s->patternFrameCounter = 0;
  s->unused77544 = zero;
  s->loudnessSum = zero;
  s->bigBurstThreshold = K(m, image::kBigBurstStart);
  s->bigBurstFactor = K(m, image::kBigBurstFactorStart);
  s->loudnessLevel = K(m, image::kLoudnessStart);
  s->unused77564 = zero;
  s->quietEnergySum = zero;
  s->activeController = 0;
  s->averageLoudness = K(m, image::kLoudnessStart);
  m.Write<float>(game + kGameVisualizerZoom, zero);
  m.Write<float>(game + kGameVisualizerRollInput, zero);
  m.Write<float>(game + kGameVisualizerTime, zero);

  if (m.View<core::GameSetup>(image::Read(image::kGameSetup))->visualizerOption == 0) {
    const uint32_t player = m.View<core::ProfileJobs>(image::Read(image::kProfileJobs))->currentPlayer;
    const int32_t user = m.View<core::ProgressRecord>(core::ProgressRecordOfPlayer(player))->userIndex;
    // A player whose user index is -1 has no user to report for, so the presence call is skipped.
    if (user != -1) {
      rex::Call<uint32_t>(ctx, console::addr::kSysUserSetContextValue, uint32_t(user), kPresencePlayMode,
                          kPresenceVisualizer);
    }
  }
}

}  // namespace zt::guest::scene
