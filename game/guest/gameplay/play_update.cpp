// The per-frame step of play: the play state machine from count-in to
// outro, the note buttons into the play holder, the music's volume and
// pitch, the camera along the song's paths with its beat zoom, the
// controllers' rumble, the scene and play objects, the player sounds and
// the timers.
#include <algorithm>
#include <cmath>

#include "console/audio/audio.h"
#include "console/exports.h"
#include "game/guest/core/file_helpers.h"
#include "game/guest/core/guest_call.h"
#include "game/guest/fireworks/rocket_pool.h"
#include "game/guest/fireworks/trail_sprites.h"
#include "game/guest/gameplay/controllers.h"
#include "game/guest/gameplay/gameplay_services.h"
#include "game/guest/gameplay/music_loop.h"
#include "game/guest/gameplay/note_arrows.h"
#include "game/guest/gameplay/play_frame.h"
#include "game/guest/gameplay/play_geometry.h"
#include "game/guest/gameplay/play_records.h"
#include "game/guest/gameplay/player_slots.h"
#include "game/guest/gameplay/song_state.h"
#include "game/guest/render/render_services.h"
#include "game/guest/scene/camera.h"
#include "game/guest/scene/math.h"
#include "game/guest/scene/scene_services.h"
#include "game/guest/sound/music_stream.h"
#include "game/guest/sound/sound_services.h"
#include "runtime/rex/ppc/call.h"
#include "runtime/rex/ppc/stack.h"

namespace zt::guest::gameplay {
namespace {

using core::Game;
using core::GameSetup;
using core::PlayerSlot;

using core::kGameCountInCue;
using core::kGamePlayerBurstTier;
using core::kGameSmoothedZoom;
using core::kGameSpriteSize;

constexpr uint32_t kSceneOptionsByte = 5684;
constexpr uint32_t kOptionsOneStep = 58;
constexpr uint32_t kControlLeftShoulder = 16;

// The two control kinds of each note button, by press bit 1, 2, 4, 8.
constexpr uint32_t kButtonKinds[4][2] = {{4, 1}, {5, 3}, {6, 2}, {7, 0}};

float K(const rex::Memory& m, const image::Float& value) { return image::Read(m, value); }
uint32_t SlotAddress(uint32_t p) { return SetupAddress() + offsetof(GameSetup, slots) + p * sizeof(PlayerSlot); }
uint32_t PlayersTaken(const GameSetup* s) { return uint32_t(std::clamp<int32_t>(s->playerCount, 0, 2)); }
uint32_t CameraObject(uint32_t game) { return game + offsetof(Game, cameras); }

// The four note buttons of each player into the holder's press words.
void CollectButtons(rex::PPCContext& ctx, uint32_t game) {
  const rex::Memory& m = *ctx.memory;
  const uint32_t players = PlayersTaken(SetupView(m));
  for (uint32_t i = 0; i < players; ++i) {
    const uint32_t record = PlayerControllerRecord(m, game, i);
    for (uint32_t b = 0; b < 4; ++b) {
      if (!ControlPressed(ctx, record, kButtonKinds[b][0]) && !ControlPressed(ctx, record, kButtonKinds[b][1])) {
        continue;
      }
      PlayHolder* h = m.View<PlayHolder>(GameView(m, game)->playSession);
      h->strayPresses[i] = h->strayPresses[i] | (1u << b);
      h->newPresses[i] = h->newPresses[i] | (1u << b);
    }
  }
}

// Single-player variant 2: the left shoulder switches the music between
// its own pitch and the toggle pitch.
void TogglePitch(rex::PPCContext& ctx, uint32_t game) {
  const rex::Memory& m = *ctx.memory;
  if (!ControlPressed(ctx, PlayerControllerRecord(m, game, 0), kControlLeftShoulder)) return;
  const uint32_t stream = MusicStreamOf(m, game);
  const float rest = Rest(m);
  float p;
  if (m.Read<float>(SetupAddress() + kSetupPitch) != rest) {
    m.Write<float>(SetupAddress() + kSetupPitch, rest);
    CallEntry<&sound::MusicStreamSetPitch>(ctx, image::kMusicStreamSetPitchEntry, stream, rest);
    p = K(m, image::kPitchToggleBackParameter);
  } else {
    const float pitch = K(m, image::kPitchToggleValue);
    m.Write<float>(SetupAddress() + kSetupPitch, pitch);
    CallEntry<&sound::MusicStreamSetPitch>(ctx, image::kMusicStreamSetPitchEntry, stream, pitch);
    p = image::Read(m, image::kPlayHalf);
  }
  CallEntry<&sound::MusicStreamSetEffectParameter>(ctx, image::kMusicStreamSetEffectParameterEntry, stream, 0u, 0u, p);
}

void SongFrame(rex::PPCContext& ctx, uint32_t game) {
  const rex::Memory& m = *ctx.memory;
  CallEntry<&sound::MusicStreamSetVolume>(ctx, image::kMusicStreamSetVolumeEntry, MusicStreamOf(m, game),
                                          MusicVolume(m));
  if (m.Read<uint8_t>(image::Read(image::kOptionsBlock) + kOptionsInputLock) == 0) {
    CollectButtons(ctx, game);
    UpdateSongState(ctx, game);
  }
  if (SetupView(m)->singlePlayerVariant == 2) TogglePitch(ctx, game);
}

// The outro: the pitch falls with the timer; at its end the song stops
// (a music-effect game that is not a two-player one) or finishes.
void OutroFrame(rex::PPCContext& ctx, uint32_t game) {
  const rex::Memory& m = *ctx.memory;
  const uint32_t stream = MusicStreamOf(m, game);
  const float timer = m.Read<float>(SetupAddress() + kSetupOutroTimer);
  if (timer > Rest(m)) {
    const float lowered = timer - image::Read(m, image::kPlayFrameStep);
    m.Write<float>(SetupAddress() + kSetupOutroTimer, lowered);
    CallEntry<&sound::MusicStreamSetPitch>(ctx, image::kMusicStreamSetPitchEntry, stream, PitchCurve(ctx, lowered));
    return;
  }
  CallEntry<&sound::MusicStreamPause>(ctx, image::kMusicStreamPauseEntry, stream);
  const GameSetup* s = SetupView(m);
  if (s->musicEffectOn != 0 && s->playerCount != 2) {
    SetupView(m)->playState = kPlayStopped;
    StopSong(ctx);
  } else {
    FinishSong(ctx, game);
  }
}

// The camera along its paths; answers d, the distance from the camera to
// its target, and leaves the target in `target`.
float MoveCamera(rex::PPCContext& ctx, uint32_t game, uint32_t target) {
  const rex::Memory& m = *ctx.memory;
  uint32_t clamp = IsPastLoopPoint(ctx, game);
  if (SetupView(m)->playState == kPlayFinished && m.Read<uint8_t>(game + kGameLoopFlag) != 0) {
    const float loop = MusicLoopLengthSeconds(ctx, MusicStreamOf(m, game));
    Game* g = GameView(m, game);
    g->songPosition = float(std::fmod(double(float(g->songPosition)), double(loop)));
    clamp = 1;
  }
  const float t = TimeSinceLoopStart(ctx, game, GameView(m, game)->songPosition);
  const uint32_t paths = game + offsetof(Game, songPaths);
  const uint32_t position = game + kGameCameraPosition;
  CallEntry<&scene::EvaluatePath>(ctx, image::kEvaluatePath, position, paths, 0u, clamp, 0u, t);
  CallEntry<&scene::EvaluatePath>(ctx, image::kEvaluatePath, target, paths + sizeof(scene::SongPath), 0u, clamp, 0u, t);
  const scene::Vec3 p0 = scene::LoadVector(m, position);
  scene::Vec3 p1 = scene::LoadVector(m, target);
  const float dx = p1.x - p0.x, dy = p1.y - p0.y, dz = p1.z - p0.z;
  const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
  const float fov = m.Read<float>(CameraObject(game));
  const float drop = float(std::sin(double(fov * K(m, image::kCameraTargetDrop))));
  p1.y = p1.y - drop * d;
  scene::StoreVector(m, target, p1);
  CallEntry<&scene::AimAtPoint>(ctx, image::kAimAtPointEntry, CameraObject(game), target);
  return d;
}

// The beat strength of a player whose option mode runs in the song; the
// pulse takes the player's q, so a second player starts from it.
float BeatStrength(rex::PPCContext& ctx, uint32_t game, float& pulse) {
  const rex::Memory& m = *ctx.memory;
  if (SetupView(m)->playerCount == 1) m.Write<float>(game + kGameZoomTarget, K(m, image::kBeatZoomScale) * pulse);
  const float lo = K(m, image::kBeatRumbleLow), hi = K(m, image::kBeatRumbleHigh);
  float q = Rest(m);
  if (lo < pulse && pulse < hi) {
    q = (pulse - lo) / (hi - lo);
  } else if (lo < pulse) {
    q = One(m);
  }
  pulse = q;
  return float(std::pow(double(q), double(K(m, image::kBeatRumbleExponent)))) * K(m, image::kBeatRumbleStrength);
}

// Each player's motors from the beat and the burst tier, which decays.
void Rumble(rex::PPCContext& ctx, uint32_t game, float pulse) {
  const rex::Memory& m = *ctx.memory;
  const float one = One(m), rest = Rest(m);
  const uint32_t players = PlayersTaken(SetupView(m));
  for (uint32_t i = 0; i < players; ++i) {
    const GameSetup* s = SetupView(m);
    const bool playing = s->playState == kPlaySong && s->pauseState == 0;
    const PlayerSlot* slot = m.View<PlayerSlot>(SlotAddress(i));
    const float s_beat = slot->option != 0 && playing ? BeatStrength(ctx, game, pulse) : rest;

    s = SetupView(m);
    float floor = rest;
    const float max = K(m, image::kVariant3SpeedValue);
    const float speed = s->singlePlayerVariant == 3 ? max : float(m.View<PlayerSlot>(SlotAddress(i))->speedValue);
    const float level = speed / max;
    const float reference = m.Read<float>(SetupAddress() + kSetupDangerLine);
    if (reference > level && playing && s->singlePlayerVariant != 2) floor = one - level / reference;

    const uint32_t tier = game + kGamePlayerBurstTier + 4 * i;
    const float burst = m.Read<float>(tier);
    const float w = K(m, image::kRumbleBurstWeight);
    const float a = w * burst + (one - w) * s_beat;
    const float b = w * s_beat + (one - w) * burst;
    if (const uint32_t record = PlayerControllerRecord(m, game, i); record != 0) {
      ControllerRecord* r = m.View<ControllerRecord>(record);
      r->current.leftMotor = a > floor ? a : floor;
      r->current.rightMotor = b;
    }
    float decayed = burst * K(m, image::kBurstTierDecay) - K(m, image::kBurstTierDrop);
    if (decayed < rest) decayed = rest;
    m.Write<float>(tier, decayed);
  }
}

// Zoom, field of view, sprite size, the camera matrices and their product
// for the heads-up display.
void FrameCamera(rex::PPCContext& ctx, uint32_t game, float d) {
  const rex::Memory& m = *ctx.memory;
  const float rest = Rest(m);
  if (SetupView(m)->pauseState == 0) {
    const float u = K(m, image::kZoomSmoothing);
    const float z = (One(m) - u) * m.Read<float>(game + kGameZoomTarget) + u * m.Read<float>(game + kGameSmoothedZoom);
    m.Write<float>(game + kGameSmoothedZoom, z);
  }
  const float zoom = m.Read<float>(game + kGameSmoothedZoom);
  // A camera on its target (d = 0) keeps last frame's field of view and
  // sprite size rather than dividing by zero.
  const bool apart = d > rest;
  if (apart) {
    const float far = zoom + d;
    const float tangent = float(std::tan(ReadDouble(m, image::kCameraHalfAngle)));
    m.Write<float>(CameraObject(game), float(std::atan(double(tangent * d / far))));
  }
  {
    // The camera, placed on its path this frame, moves back along its own
    // forward axis by the zoom.
    rex::StackRecord<scene::Vector3> offset(ctx);
    scene::StoreVector(m, offset.address(), {rest, rest, -zoom});
    CallEntry<&scene::FrameMoveLocal>(ctx, image::kFrameMoveLocalEntry, CameraObject(game), offset.address());
  }
  if (apart) {
    const float dimension = float(image::Read(m, image::kScreenDimension));
    const float size = K(m, image::kSpriteSizeFactor) * dimension * (K(m, image::kSpriteSizeDistance) / d);
    m.Write<float>(game + kGameSpriteSize, K(m, image::kSpriteSizeScale) * size);
  }

  // The shake turns the current camera as aimed and moved above. A camera
  // index outside the table takes record 0.
  const uint32_t index = GameView(m, game)->cameraIndex;
  const uint32_t camera = CameraObject(game) + (index < 2 ? index : 0) * sizeof(core::CameraRecord);
  CallEntry<&scene::CameraShakeUpdate>(ctx, image::kCameraShakeUpdateEntry, camera);
  CallEntry<&scene::CameraUpdate>(ctx, image::kCameraUpdateEntry, game);

  Game* g = GameView(m, game);
  scene::Store(g->hudTransform, scene::Multiply4x4(scene::Load(g->transforms[4]), scene::Load(g->transforms[3])));
}

// Scene and play objects: while the frame clock runs, or one requested
// step while frozen; never once the song has finished.
void StepObjects(rex::PPCContext& ctx, uint32_t game, float step) {
  const rex::Memory& m = *ctx.memory;
  const uint32_t options = image::Read(image::kOptionsBlock);
  const GameSetup* s = SetupView(m);
  const bool one_step = s->pauseState == 2 && m.Read<uint8_t>(options + kOptionsOneStep) != 0;
  if (!(step > Rest(m) || one_step) || s->playState == kPlayFinished) return;

  const bool both = s->slots[0].option != 0 && (s->slots[1].option != 0 || s->twoPlayerVariant == -1);
  m.Write<uint8_t>(GameView(m, game)->sceneState + kSceneOptionsByte, both ? 1 : 0);
  const float time = GameView(m, game)->songTime;
  CallEntry<&fireworks::UpdateFlyingRockets>(ctx, image::kCollectObjectSpritesEntry,
                                             GameView(m, game)->objectSprites, time);
  CallEntry<&fireworks::RandomSpritesUpdate>(ctx, image::kRandomSpritesUpdateEntry,
                                             GameView(m, game)->randomSprites, time);
  CallEntry<&fireworks::RandomSpritesFill>(ctx, image::kRandomSpritesFillEntry, GameView(m, game)->randomSprites);
  core::StoreFloatAt8(ctx, GameView(m, game)->textureHolder, time);
  CallEntry<&render::FlashListUpdate>(ctx, image::kFlashListUpdateEntry, GameView(m, game)->flashList, time);
  const uint32_t holder = GameView(m, game)->playSession;
  // A holder whose arrow list could not be made has no arrows to move.
  if (const uint32_t list = m.View<PlayHolder>(holder)->arrowList; list != 0) UpdateNoteArrows(ctx, list, time);
  CallEntry<&UpdatePlayFrame>(ctx, image::kUpdatePlayFrame, holder, float(GameView(m, game)->songPosition));
  m.Write<uint8_t>(options + kOptionsOneStep, 0);
}

void PlayerSounds(rex::PPCContext& ctx, float step) {
  const rex::Memory& m = *ctx.memory;
  const float first[2] = {Rest(m), One(m)};
  for (uint32_t p = 0; p < 2; ++p) {
    const int32_t r = UpdatePlayerSounds(ctx, SlotAddress(p), step);
    if (r != 0) QueueEvent(ctx, image::kPlayerLevelEvent, first[p], float(r));
  }
}

// The miss signal's countdown, then the pitch ramp, the fader and the
// scene clock.
void Timers(rex::PPCContext& ctx, uint32_t game, float step) {
  const rex::Memory& m = *ctx.memory;
  const float rest = Rest(m);
  Game* g = GameView(m, game);
  if (g->hitFloat > rest) {
    g->hitFloat = g->hitFloat - step;
    if (!(g->hitFloat > rest)) {
      g->hitFloat = rest;
      g->hitFlag = 0;
    }
  }
  UpdatePitchRamp(ctx, game, step);
  CallEntry<&UpdateTimers>(ctx, image::kUpdateTimersEntry, game + offsetof(Game, timers), step);
  // No scene clock until the renderer has made one.
  const uint32_t clock = m.Read<uint32_t>(image::Read(image::kSceneClockPointer));
  if (clock != 0) CallEntry<&render::AdvanceClock>(ctx, image::kAdvanceClockEntry, clock, step);
}

// The count-in: the song clocks follow the count-in sound until its
// threshold, then the music starts.
void CountIn(rex::PPCContext& ctx, uint32_t game) {
  const rex::Memory& m = *ctx.memory;
  m.View<PlayFader>(game + offsetof(Game, timers))->target = One(m);
  const uint32_t cue = m.Read<uint32_t>(game + kGameCountInCue);
  if (cue == 0) return;
  const uint32_t voice = m.Read<uint32_t>(cue);
  if (voice == 0) return;
  float t;
  {
    rex::StackRecord<rex::be<uint32_t>[4]> state(ctx);
    rex::Call<uint32_t>(ctx, console::addr::kAudVoiceQueryLocked, voice, state.address());
    const float samples = float(m.Read<uint32_t>(state.address()));
    t = samples * K(m, image::kCountInSampleSeconds) - K(m, image::kCountInLength);
  }
  Game* g = GameView(m, game);
  g->songPosition = t;
  g->songTime = t;
  const float threshold =
      SetupView(m)->musicEffectOn != 0 ? K(m, image::kCountInThresholdLooped) : K(m, image::kCountInThreshold);
  if (t < threshold) return;
  const float rest = Rest(m);
  SetupView(m)->playState = kPlaySong;
  m.Write<float>(game + kGamePlayClock, rest);
  g = GameView(m, game);
  g->songPosition = rest;
  g->songTime = rest;
  CallEntry<&sound::MusicStreamResume>(ctx, image::kMusicStreamResumeEntry, MusicStreamOf(m, game));
  m.View<PlayHolder>(GameView(m, game)->playSession)->musicRunning = 1;
}

}  // namespace

void PlayUpdate(rex::PPCContext& ctx, uint32_t game) {
  const rex::Memory& m = *ctx.memory;
  const float step = CallEntry<&UpdateSongTiming>(ctx, image::kUpdateSongTiming, game);
  GameView(m, game)->burstLit = 0;
  SetupView(m)->previousPauseState = uint32_t(SetupView(m)->pauseState);

  bool paused_song = false;
  if (SetupView(m)->playState == kPlaySong) {
    paused_song = SetupView(m)->pauseState != 0;
    if (!paused_song) SongFrame(ctx, game);
  }
  if (!paused_song && SetupView(m)->playState == kPlayOutro) OutroFrame(ctx, game);

  rex::StackRecord<scene::Vector3> target(ctx);
  const float d = MoveCamera(ctx, game, target.address());
  const float rest = Rest(m);
  float pulse = BeatPulse(ctx, GameView(m, game)->songPosition, rest, rest, image::Read(m, image::kChartTempo));
  Rumble(ctx, game, pulse);
  FrameCamera(ctx, game, d);
  StepObjects(ctx, game, step);
  const uint32_t state = SetupView(m)->playState;
  if (state == kPlaySong || state == kPlayOutro) PlayerSounds(ctx, step);
  Timers(ctx, game, step);
  if (SetupView(m)->playState == kPlayCountIn) CountIn(ctx, game);
}

}  // namespace zt::guest::gameplay
