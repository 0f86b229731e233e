// The visualizer's frame: the clock along the path, the camera that flies
// it (steered by one controller unless the mode takes no input), the sprite
// lists, the loudness statistics and the launcher fed with the music's
// spectrum, and the hand-over of the spectrum slot to the audio thread.
#include <cmath>

#include "game/guest/core/file_helpers.h"
#include "game/guest/core/game.h"
#include "game/guest/core/game_setup.h"
#include "game/guest/core/guest_call.h"
#include "game/guest/fireworks/rocket_pool.h"
#include "game/guest/fireworks/trail_sprites.h"
#include "game/guest/gameplay/controllers.h"
#include "game/guest/gameplay/play_fader.h"
#include "game/guest/gameplay/song_timing.h"
#include "game/guest/image_data.h"
#include "game/guest/render/render_services.h"
#include "game/guest/scene/camera.h"
#include "game/guest/scene/math.h"
#include "game/guest/scene/scene_services.h"
#include "game/guest/scene/song_paths.h"
#include "game/guest/scene/visualizer.h"
#include "game/guest/scene/visualizer_launcher.h"
#include "runtime/rex/logging.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/call.h"
#include "runtime/rex/ppc/function_table.h"
#include "runtime/rex/ppc/stack.h"

namespace zt::guest::scene {
namespace {

using core::Game;
using core::GameSetup;

// Control kinds the visualizer reads.
constexpr int32_t kRollLeft = 8;
constexpr int32_t kRollRight = 9;
constexpr int32_t kOrbitLeft = 12;
constexpr int32_t kOrbitRight = 13;
constexpr int32_t kOrbitUp = 14;
constexpr int32_t kOrbitDown = 15;
constexpr int32_t kLookBack = 16;
constexpr int32_t kZoom = 17;
constexpr int32_t kSlower = 18;
constexpr int32_t kFaster = 19;

constexpr uint32_t kSpectrumBufferBytes = 512;

// The update's own stack frame: the two path points, the look-at point
// where the eye hook reads it, and the copy of the eye the launcher gets.
constexpr uint32_t kFrameSize = 160;
constexpr uint32_t kEyeAt = 80;
constexpr uint32_t kAheadAt = 96;
constexpr uint32_t kAnchorAt = 128;

float K(const rex::Memory& m, const image::Float& value) { return image::Read(m, value); }
Game* GameView(const rex::Memory& m, uint32_t game) { return m.View<Game>(game); }
const GameSetup* Setup(const rex::Memory& m) { return m.View<GameSetup>(image::Read(image::kGameSetup)); }
uint32_t Camera0(uint32_t game) { return game + uint32_t(offsetof(Game, cameras)); }
uint32_t ControllerRecord(const rex::Memory& m, uint32_t game) {
  const uint32_t active = m.View<VisualizerStats>(game + kGameVisualizerStats)->activeController;
  return game + uint32_t(offsetof(Game, controllers)) + core::kControllerRecordSize * (active & 3u);
}
float Control(rex::PPCContext& ctx, uint32_t record, int32_t kind) {
  return CallEntry<&gameplay::GetPadControlValue>(ctx, image::kGetPadControlValueEntry, record, kind);
}
float Pow(float base, float exponent) { return float(std::pow(double(base), double(exponent))); }
float Sin(float x) { return float(std::sin(double(x))); }
float Cos(float x) { return float(std::cos(double(x))); }

Vec3 Cross(Vec3 a, Vec3 b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// The default eye hook: the eye stays where the update put it.
void VisualizerEyeHookDefault(rex::PPCContext&, uint8_t*) {}

}  // namespace

void AdvancePatternCounter(rex::PPCContext& ctx, uint32_t game, int32_t period) {
  const rex::Memory& m = *ctx.memory;
  VisualizerStats* s = m.View<VisualizerStats>(game + kGameVisualizerStats);
  s->patternFrameCounter = s->patternFrameCounter + 1;
  if (period == 0) {
    // No period: the patterns change only with the quiet check.
    if (s->patternFrameCounter == 1) REX_CORE_WARN("Visualizer: pattern period 0, the launch patterns stay as drawn");
    return;
  }
  if (s->patternFrameCounter % period != 0) return;
  CallEntry<&LaunchPatternsInit>(ctx, image::kLaunchPatternsInitEntry, game);
  m.View<VisualizerStats>(game + kGameVisualizerStats)->patternFrameCounter = 0;
}

void VisualizerUpdate(rex::PPCContext& ctx, uint32_t game) {
  rex::Memory& m = *ctx.memory;
  const float zero = K(m, image::kConstZero);
  const float one = K(m, image::kConstOne);

  // 1-4: the time step and the clock along the path.
  const float dt = CallEntry<&gameplay::UpdateSongTiming>(ctx, image::kUpdateSongTiming, game);
  const bool steered = Setup(m)->visualizerOption == 0;
  if (steered) {
    VisualizerStats* s = m.View<VisualizerStats>(game + kGameVisualizerStats);
    const uint32_t current = s->activeController;
    const uint32_t found = FindActiveController(ctx, game, current);
    m.View<VisualizerStats>(game + kGameVisualizerStats)->activeController = found;
  }
  const bool controls = steered && Setup(m)->pauseState == 0;
  const uint32_t pad = ControllerRecord(m, game);
  float speed = one * one;
  if (controls) {
    const float a = Control(ctx, pad, kFaster);
    const float b = Control(ctx, pad, kSlower);
    const float base = K(m, image::kVisSpeedBase), sensitivity = K(m, image::kSpeedSensitivity);
    speed = Pow(base, sensitivity * a) * Pow(base, sensitivity * b * K(m, image::kMirrorScaleY));
  }
  float time = std::fma(speed, dt, m.Read<float>(game + kGameVisualizerTime));
  const float duration = K(m, image::kVisualizerPathDuration);
  if (time > duration) time = time - duration;
  m.Write<float>(game + kGameVisualizerTime, time);

  rex::StackScope frame(ctx, kFrameSize);
  const uint32_t eye_at = frame.address() + kEyeAt;
  const uint32_t ahead_at = frame.address() + kAheadAt;
  const uint32_t look_at = frame.address() + kVisualizerLookAtOffset;
  const uint32_t anchor_at = frame.address() + kAnchorAt;

  // 5: the path point and the direction of travel.
  const uint32_t path = game + uint32_t(offsetof(Game, songPaths)) + kVisualizerPathIndex * uint32_t(sizeof(SongPath));
  CallEntry<&EvaluatePath>(ctx, image::kEvaluatePath, eye_at, path, 0u, 1u, 0u, time);
  CallEntry<&EvaluatePath>(ctx, image::kEvaluatePath, ahead_at, path, 0u, 1u, 0u, time + K(m, image::kLookAhead));
  const Vec3 eye = LoadVector(m, eye_at);
  const Vec3 ahead = LoadVector(m, ahead_at);
  const Vec3 delta{ahead.x - eye.x, ahead.y - eye.y, ahead.z - eye.z};
  const float length2 = delta.x * delta.x + delta.y * delta.y + delta.z * delta.z;
  // A path that stands still (one point, or none) has no direction: the
  // camera then sits on the point instead of at a NaN place.
  const float inverse = length2 > zero ? one / std::sqrt(length2) : zero;
  const Vec3 d{delta.x * inverse, delta.y * inverse, delta.z * inverse};

  // 6-8: zoom, distance and field of view, roll input.
  float zoom = m.Read<float>(game + kGameVisualizerZoom);
  if (controls) {
    const float rate = K(m, image::kZoomRate);
    if (Control(ctx, pad, kZoom) == zero && zoom > zero) {
      zoom = zoom - rate;
    } else if (Control(ctx, pad, kZoom) != zero && zoom < one) {
      zoom = zoom + rate;
    }
    m.Write<float>(game + kGameVisualizerZoom, zoom);
  }
  const float dist = zoom * K(m, image::kZoomDistanceScale) + K(m, image::kZoomDistanceBase);
  {
    const float kb = K(m, image::kVisFovFactor);
    const float framing = K(m, image::kFramingWidth) * Sin(K(m, image::kFramingAngle)) * kb;
    m.View<core::CameraRecord>(Camera0(game))->fov = kb * float(std::asin(double(framing / (kb * dist))));
  }
  if (controls) {
    const float r = K(m, image::kRollSmoothing);
    const float input = Control(ctx, pad, kRollRight) - Control(ctx, pad, kRollLeft);
    const float roll = m.Read<float>(game + kGameVisualizerRollInput);
    m.Write<float>(game + kGameVisualizerRollInput, (one - r) * roll + r * input);
  }

  // 9: the basis of the path at the eye.
  Mat4 basis{};
  const Vec3 side = Cross(d, {zero, 1.0f, zero});
  basis.set_row(0, side);
  basis.set_row(1, Cross(side, d));
  basis.set_row(2, d);
  basis.set_row(3, {zero, zero, zero});
  for (int r = 0; r < 3; ++r) basis.m[r][3] = zero;
  basis.m[3][3] = one;

  // 10-11: the orbit around the path point.
  float yaw_target = zero, pitch_target = zero;
  if (controls) {
    const float c13 = Control(ctx, pad, kOrbitRight);
    const float c12 = Control(ctx, pad, kOrbitLeft);
    const float c14 = Control(ctx, pad, kOrbitUp);
    const float c15 = Control(ctx, pad, kOrbitDown);
    yaw_target = K(m, image::kOrbitYawScale) * (c13 - c12);
    pitch_target = K(m, image::kOrbitPitchScaleA) * c14 - K(m, image::kOrbitPitchScaleB) * c15;
  }
  Game* g = GameView(m, game);
  if (Setup(m)->pauseState == 0) {
    const float o = K(m, image::kOrbitSmoothing);
    g->visualizerVector[0] = float(g->visualizerVector[0]) * (one - o) + yaw_target * o;
    g->visualizerVector[1] = float(g->visualizerVector[1]) * (one - o) + pitch_target * o;
  }
  const float yaw = g->visualizerVector[0], pitch = g->visualizerVector[1];
  const float s1 = Sin(yaw), c1 = Cos(yaw), s2 = Sin(pitch), c2 = Cos(pitch);
  Vec3 offset{s1 * c2, s2, -c1 * c2};
  if (controls && CallEntry<&gameplay::IsControlDown>(ctx, image::kIsControlDownEntry, pad, kLookBack) != 0) {
    const float mirror = K(m, image::kMirrorScaleY);
    offset = {mirror * s1 * c2, s2, mirror * -c1 * c2};
  }
  const Vec3 p = TransformPoint(basis, offset);

  // 12-13: the eye and the look-at point, then the eye hook.
  core::CameraRecord* camera = m.View<core::CameraRecord>(Camera0(game));
  camera->frame.m[3][0] = eye.x + dist * p.x;
  camera->frame.m[3][1] = eye.y + dist * p.y;
  camera->frame.m[3][2] = eye.z + dist * p.z;
  const float look_height = float(int32_t(image::Read(m, image::kLookHeight)));
  StoreVector(m, look_at, {eye.x, eye.y + look_height, eye.z});
  ctx.r[31] = game;
  ctx.r[3] = Camera0(game);
  ctx.r[4] = look_at;
  rex::Call<void>(ctx, image::Read(image::kVisualizerEyeHookEntry));

  // 14-18: aim, roll, shake and the published camera.
  CallEntry<&AimAtPoint>(ctx, image::kAimAtPointEntry, Camera0(game), look_at);
  CallEntry<&FrameRoll>(ctx, image::kFrameRollEntry, Camera0(game),
                        m.Read<float>(game + kGameVisualizerRollInput) * K(m, image::kRollScale));
  CallEntry<&CameraShakeUpdate>(ctx, image::kCameraShakeUpdateEntry, CurrentCameraAddress(m, game));
  CallEntry<&CameraUpdate>(ctx, image::kCameraUpdateEntry, game);
  g = GameView(m, game);
  Store(g->hudTransform, Multiply4x4(Load(g->transforms[kCameraView]), Load(g->transforms[kProjectionMatrix])));

  // 19: the sprite lists and the clocks.
  const float clock = GameView(m, game)->songPosition;
  CallEntry<&fireworks::UpdateFlyingRockets>(ctx, image::kUpdateFlyingRocketsEntry, GameView(m, game)->objectSprites,
                                             clock);
  CallEntry<&fireworks::RandomSpritesUpdate>(ctx, image::kRandomSpritesUpdateEntry, GameView(m, game)->randomSprites,
                                             clock);
  CallEntry<&fireworks::RandomSpritesFill>(ctx, image::kRandomSpritesFillEntry, GameView(m, game)->randomSprites);
  core::StoreFloatAt8(ctx, GameView(m, game)->textureHolder, clock);
  // No scene clock until the renderer has made one.
  if (const uint32_t scene_clock = m.Read<uint32_t>(image::Read(image::kSceneClockPointer)); scene_clock != 0) {
    CallEntry<&render::AdvanceClock>(ctx, image::kAdvanceClockEntry, scene_clock, dt);
  }

  // 20-24: the spectrum slot of this frame and the statistics.
  const uint32_t slot = GameView(m, game)->spectrum.index != 0 ? 1 : 0;
  const float energy = GameView(m, game)->spectrum.energies[slot];
  const uint32_t buffer = GameView(m, game)->spectrum.buffers[slot];
  QuietPatternReset(ctx, game, energy);
  AdvancePatternCounter(ctx, game, int32_t(image::Read(m, image::kPatternPeriod)));
  UpdateLoudnessWindow(ctx, game, energy);
  VisualizerStats* s = m.View<VisualizerStats>(game + kGameVisualizerStats);
  s->bigBurstThreshold = float(s->bigBurstFactor) * float(s->loudnessLevel);

  // 25: the fireworks, only while the game runs.
  if (Setup(m)->pauseState == 0) {
    StoreVector(m, anchor_at, eye);
    CallEntry<&LaunchBigBurst>(ctx, image::kLaunchBigBurstEntry, energy,
                               float(m.View<VisualizerStats>(game + kGameVisualizerStats)->bigBurstThreshold),
                               anchor_at);
    StoreVector(m, anchor_at, eye);
    CallEntry<&VisualizerLauncher>(ctx, image::kVisualizerLauncherEntry, game, buffer, anchor_at,
                                   float(m.View<VisualizerStats>(game + kGameVisualizerStats)->averageLoudness));
  }

  // 26-28: the consumed buffer starts again from zeros, the timers, and the
  // slot just filled by the audio thread becomes the one read next frame.
  m.Fill(buffer, 0, kSpectrumBufferBytes);
  CallEntry<&gameplay::UpdateTimers>(ctx, image::kUpdateTimersEntry, game + uint32_t(offsetof(Game, timers)),
                                     K(m, image::kVisTimerStep));
  m.AtomicUpdate32(game + uint32_t(offsetof(Game, spectrum)),
                   [](uint32_t index) { return index != 0 ? index - 1 : index + 1; });
}

void RegisterVisualizerFunctions(rex::FunctionTable& table) {
  table.Register(image::Read(image::kVisualizerEyeHookEntry), &VisualizerEyeHookDefault);
  RegisterEntry<&gameplay::GetPadControlValue>(table, image::kGetPadControlValueEntry);
  RegisterEntry<&gameplay::IsControlDown>(table, image::kIsControlDownEntry);
  RegisterEntry<&LaunchPatternsInit>(table, image::kLaunchPatternsInitEntry);
  RegisterEntry<&VisualizerLauncher>(table, image::kVisualizerLauncherEntry);
  RegisterEntry<&LaunchBigBurst>(table, image::kLaunchBigBurstEntry);
  RegisterEntry<&FrameRoll>(table, image::kFrameRollEntry);
  RegisterEntry<&CameraShakeUpdate>(table, image::kCameraShakeUpdateEntry);
}

}  // namespace zt::guest::scene
