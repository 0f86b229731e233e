// The per-frame play update: the play states with their timers, the note
// buttons, pause and input lock, the pitch toggle, the rumble, the camera
// and display matrix, the scene and play objects and the countdowns.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "game/guest/core/frame_tick.h"
#include "game/guest/core/guest_call.h"
#include "game/guest/gameplay/gameplay_services.h"
#include "game/guest/gameplay/hit_actions.h"
#include "game/guest/gameplay/play_geometry.h"
#include "game/guest/gameplay/song_state.h"
#include "game/guest/scene/camera.h"
#include "game/guest/scene/math.h"
#include "tests/guest/play_update/play_update_fixture.h"

namespace zt::guest::testing {
namespace {

using namespace gameplay;

using core::kGamePlayerBurstTier;
using core::kGameSmoothedZoom;

class PlayUpdateStateTest : public PlayUpdateTest {
 protected:
  // The block must reach past offset 5684, the byte that the object test seeds and reads back.
  PlayUpdateStateTest() { G()->sceneState = Block(5712); }
  void Update() { PlayUpdate(ctx(), game()); }
  size_t Count(const std::string& call) const { return log.count(call); }
};

// The position is samples / 48000 - 2: 48000 samples give -1 s, 96000 give 0, and 91300 give
// -0.0979. That last value is past the -0.1 threshold but short of 0, so the same sample count
// starts the music with the effect on and keeps counting in with it off. On a start the position
// snaps to 0 instead of keeping -0.0979.
TEST_F(PlayUpdateStateTest, CountInFollowsTheCueUntilItsThresholdThenStartsTheMusic) {
  struct Case {
    uint8_t music_effect;
    uint32_t samples;
    uint32_t state;
    float position;
  };
  // 1/48000 s a sample, 2 s of count-in; thresholds 0 and, with the music
  // effect, -0.1.
  for (const Case& c : {Case{0, 48000, 0, -1.0f}, Case{0, 96000, 1, 0.0f}, Case{1, 91300, 1, 0.0f},
                        Case{0, 91300, 0, -0.0979167f}}) {
    SCOPED_TRACE(c.samples);
    log.Clear();
    Setup()->playState = 0;
    Setup()->musicEffectOn = c.music_effect;
    Holder()->musicRunning = 0;
    // Seeded away from 0 so that the reset of the play clock at the music's start can be seen.
    memory().Write<float>(game() + kGamePlayClock, 3.0f);
    GiveCountInCue();
    count_in_samples = c.samples;
    Update();
    EXPECT_EQ(Setup()->playState, c.state);
    EXPECT_NEAR(float(G()->songPosition), c.position, 1e-5f);
    EXPECT_NEAR(float(G()->songTime), c.position, 1e-5f);
    EXPECT_EQ(memory().Read<float>(game() + 76284), 1.0f);
    // The expected state doubles as the expected count: 0 while counting in, 1 once the music has
    // been started.
    EXPECT_EQ(Count("MusicStreamResume"), c.state);
    EXPECT_EQ(Holder()->musicRunning, c.state);
    if (c.state == 1) {
      EXPECT_EQ(memory().Read<float>(game() + kGamePlayClock), 0.0f);
    }
  }
}

// Neither update may query a voice or move the position from 4, and the state has to stay 0, so a
// missing cue never starts the music by itself.
TEST_F(PlayUpdateStateTest, CountInWithoutACueOrVoiceLeavesTheClocks) {
  Setup()->playState = 0;
  G()->songPosition = 4.0f;
  Update();
  G()->soundWords[0] = Block(236);  // a cue without a voice
  Update();
  EXPECT_EQ(Setup()->playState, 0u);
  EXPECT_EQ(float(G()->songPosition), 4.0f);
  EXPECT_EQ(Count("AudVoiceQueryLocked"), 0u);
}

TEST_F(PlayUpdateStateTest, OutroLowersItsTimerByTheFrameScaleAndBendsThePitch) {
  Setup()->playState = 4;
  SetSetupAt<float>(kSetupOutroTimer, 0.5f);
  Update();
  // The frame scale here is 0.01, not the 1/60 s of `step`. The timer is lowered before the pitch
  // is worked out, so the curve is read at 0.49 rather than at 0.5.
  const float lowered = 0.5f - 0.01f;
  EXPECT_EQ(SetupAt<float>(kSetupOutroTimer), lowered);
  ASSERT_EQ(pitches.size(), 1u);
  EXPECT_EQ(pitches[0], PitchCurve(ctx(), lowered));
  EXPECT_EQ(Setup()->playState, 4u);
  EXPECT_EQ(Count("MusicStreamPause"), 0u);
}

TEST_F(PlayUpdateStateTest, OutroEndStopsOnlyAMusicEffectGameThatIsNotForTwo) {
  struct Case {
    uint8_t music_effect;
    int32_t players;
    uint32_t state;
    const char* event;
  };
  // With the timer already at 0 the outro ends within this one update. Only the effect together
  // with a single player leads to state 2; two players, or no effect, finish the song in state 3.
  for (const Case& c : {Case{1, 1, 2, "SongStop"}, Case{1, 2, 3, "SongEnd"}, Case{0, 1, 3, "SongEnd"}}) {
    SCOPED_TRACE(c.state);
    log.Clear();
    events.clear();
    Setup()->playState = 4;
    Setup()->playerCount = c.players;
    Setup()->twoPlayerVariant = c.players == 2 ? 0 : -1;
    Setup()->musicEffectOn = c.music_effect;
    Setup()->pauseState = 0;
    SetSetupAt<float>(kSetupOutroTimer, 0.0f);
    // These three values tell the two endings apart: finishing stamps the counter with 0xABCD and
    // clears the loop flag and `musicRunning`, while a stop leaves all three as seeded.
    G()->lastCounter = 0;
    memory().Write<uint8_t>(game() + kGameLoopFlag, 1);
    Holder()->musicRunning = 1;
    Update();
    EXPECT_EQ(Setup()->playState, c.state);
    EXPECT_EQ(Count("MusicStreamPause"), 1u);
    // Both slots are reset in each case, also when one player is in the song.
    EXPECT_EQ(Count("ResetPlayerSlot"), 2u);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front(), c.event);
    const bool finished = c.state == 3;
    EXPECT_EQ(uint64_t(G()->lastCounter), finished ? 0xABCDu : 0u);
    EXPECT_EQ(memory().Read<uint8_t>(game() + kGameLoopFlag), finished ? 0 : 1);
    EXPECT_EQ(Holder()->musicRunning, finished ? 0 : 1);
  }
}

TEST_F(PlayUpdateStateTest, EitherKindOfANoteButtonSetsItsBitOnceForItsPlayer) {
  Setup()->playerCount = 2;
  Setup()->twoPlayerVariant = 0;
  Setup()->singlePlayerVariant = -1;
  // Three presses on the first controller yield just two bits, since a repeated note is merged by
  // the mask. Controls 0 and 6 on the second give 4 and 8, so a control's number is not its bit
  // number.
  pressed = {{Controller(0), 4}, {Controller(0), 1}, {Controller(0), 3}, {Controller(1), 0}, {Controller(1), 6}};
  Update();
  EXPECT_EQ(uint32_t(Holder()->newPresses[0]), 1u | 2u);
  EXPECT_EQ(uint32_t(Holder()->strayPresses[0]), 1u | 2u);
  EXPECT_EQ(uint32_t(Holder()->newPresses[1]), 4u | 8u);
  EXPECT_EQ(uint32_t(Holder()->strayPresses[1]), 4u | 8u);
  EXPECT_EQ(Count("MusicStreamSetVolume"), 1u);
}

TEST_F(PlayUpdateStateTest, InputLockAndPauseKeepPressesAndTheSongStateOut) {
  at_end = 1;  // the song state would finish the song
  pressed = {{Controller(0), 4}};
  const uint32_t lock = image::Read(image::kOptionsBlock) + kOptionsInputLock;
  memory().Write<uint8_t>(lock, 1);
  Update();
  EXPECT_EQ(uint32_t(Holder()->newPresses[0]), 0u);
  EXPECT_EQ(Setup()->playState, 1u);
  // The lock and the pause differ here: under the lock the stream's volume is still set once,
  // while under either pause value it is not set at all.
  EXPECT_EQ(Count("MusicStreamSetVolume"), 1u);

  memory().Write<uint8_t>(lock, 0);
  for (uint32_t pause : {1u, 2u}) {
    log.Clear();
    Setup()->pauseState = pause;
    Update();
    EXPECT_EQ(uint32_t(Holder()->newPresses[0]), 0u);
    EXPECT_EQ(Setup()->playState, 1u);
    EXPECT_EQ(Count("MusicStreamSetVolume"), 0u);
    EXPECT_EQ(SetupAt<uint32_t>(184), pause);
    // The camera and the timers still run.
    EXPECT_EQ(Count("CameraUpdate"), 1u);
    EXPECT_EQ(Count("UpdateTimers"), 1u);
  }
  // `at_end` has been 1 all along, so finishing now shows that the lock and the pause were what
  // held the song in state 1.
  Setup()->pauseState = 0;
  Update();
  EXPECT_EQ(Setup()->playState, 3u);
}

TEST_F(PlayUpdateStateTest, LeftShoulderTogglesThePitchInVariantTwoEvenUnderInputLock) {
  Setup()->singlePlayerVariant = 2;
  memory().Write<uint8_t>(image::Read(image::kOptionsBlock) + kOptionsInputLock, 1);
  pressed = {{Controller(0), 16}};
  Update();
  EXPECT_EQ(SetupAt<float>(kSetupPitch), 1.0f);
  // The press is still in the fake's list, so this update sees it again and toggles back. Pitch 1
  // goes with effect value 0.5 and pitch 0 with 0; the third update, without a press, sends
  // nothing.
  Update();
  EXPECT_EQ(SetupAt<float>(kSetupPitch), 0.0f);
  EXPECT_EQ(pitches, (std::vector<float>{1.0f, 0.0f}));
  EXPECT_EQ(effect_values, (std::vector<float>{0.5f, 0.0f}));
  pressed.clear();
  Update();
  EXPECT_EQ(pitches.size(), 2u);
}

// Beat pulse at 120 beats per minute: at 0.125 s the pulse is 0.5, at
// 0.1 s it is 0.6 (low 0.2, high 0.8; strength 0.5, exponent 2; burst
// weight 0.75; tier decay x0.9 - 0.01).
TEST_F(PlayUpdateStateTest, RumbleMixesTheBeatWithTheBurstTierOverItsFloor) {
  Setup()->slots[0].option = 1;
  G()->songPosition = 0.125f;
  memory().Write<float>(game() + kGamePlayerBurstTier, 0.4f);
  Update();
  // The pulse 0.5 is mapped over 0.2 to 0.8 as (0.5 - 0.2) / 0.6 = 0.5, squared to 0.25 and halved
  // by the strength to 0.125. The left motor leans on the burst, 0.3 + 0.03125 = 0.33125, and the
  // right one on the beat, 0.09375 + 0.1 = 0.19375.
  const float s = 0.5f * 0.5f * 0.5f;
  EXPECT_NEAR(float(Pad(0)->current.leftMotor), 0.75f * 0.4f + 0.25f * s, 1e-5f);
  EXPECT_NEAR(float(Pad(0)->current.rightMotor), 0.75f * s + 0.25f * 0.4f, 1e-5f);
  // The motors above used the tier at 0.4; it decays afterwards, to 0.4 * 0.9 - 0.01 = 0.35, for
  // the next frame.
  EXPECT_NEAR(memory().Read<float>(game() + kGamePlayerBurstTier), 0.35f, 1e-6f);
  EXPECT_NEAR(memory().Read<float>(game() + kGameZoomTarget), 2.5f, 1e-5f);

  // Below the reference the floor lifts the left motor: 1 - 0.5 / 1.
  SetSetupAt<float>(124, 1.0f);
  // The position is set again so the pulse is 0.5 once more. Mixed from the decayed tier, the left
  // motor would be 0.75 * 0.35 + 0.03125 = 0.29375, which is under the floor of 0.5.
  G()->songPosition = 0.125f;
  Update();
  EXPECT_NEAR(float(Pad(0)->current.leftMotor), 0.5f, 1e-6f);

  // Paused: no beat and no floor, the tier still decays.
  Setup()->pauseState = 1;
  // With the beat gone only the tier's shares remain: 0.75 * 0.4 = 0.3 on the left and 0.25 * 0.4
  // = 0.1 on the right.
  memory().Write<float>(game() + kGamePlayerBurstTier, 0.4f);
  Update();
  EXPECT_NEAR(float(Pad(0)->current.leftMotor), 0.3f, 1e-6f);
  EXPECT_NEAR(float(Pad(0)->current.rightMotor), 0.1f, 1e-6f);
  // One decay step would give 0.005 * 0.9 - 0.01 = -0.0055, so the tier has to be held at 0.
  memory().Write<float>(game() + kGamePlayerBurstTier, 0.005f);
  Update();
  EXPECT_EQ(memory().Read<float>(game() + kGamePlayerBurstTier), 0.0f);
}

TEST_F(PlayUpdateStateTest, SecondPlayerStartsFromTheFirstPlayersBeatShare) {
  Setup()->playerCount = 2;
  Setup()->twoPlayerVariant = 0;
  Setup()->slots[0].option = 1;
  Setup()->slots[1].option = 1;
  G()->songPosition = 0.1f;
  memory().Write<float>(game() + kGameZoomTarget, 7.0f);
  Update();
  const float q0 = (0.6f - 0.2f) / 0.6f;
  // The second player's mapping takes the first player's mapped share, not the pulse: 0.6 becomes
  // 0.667 for the first and (0.667 - 0.2) / 0.6 = 0.778 for the second. The share is carried on
  // before it is squared, which leaves the second pad with the stronger beat.
  const float q1 = (q0 - 0.2f) / 0.6f;
  EXPECT_NEAR(float(Pad(0)->current.rightMotor), 0.75f * q0 * q0 * 0.5f, 1e-4f);
  EXPECT_NEAR(float(Pad(1)->current.rightMotor), 0.75f * q1 * q1 * 0.5f, 1e-4f);
  EXPECT_EQ(memory().Read<float>(game() + kGameZoomTarget), 7.0f);  // only a one-player song zooms
}

TEST_F(PlayUpdateStateTest, CameraSetsItsFieldOfViewSpriteSizeAndTheDisplayMatrix) {
  G()->cameras[0].fov = 1.0f;
  memory().Write<float>(game() + kGameZoomTarget, 2.0f);
  float aimed_y = 0;
  Record(image::kAimAtPointEntry, [&](rex::PPCContext& c) { aimed_y = memory().Read<float>(uint32_t(c.r[4]) + 4); });
  scene::Mat4 a{}, b{};
  for (int i = 0; i < 4; ++i) a.m[i][i] = b.m[i][i] = 1.0f;
  // A scale of 2 and a translation of (1, 2, 3) reveal the order of the product: scaling first
  // keeps the translation row as it is, while the other order would double it to (2, 4, 6).
  a.m[0][0] = a.m[1][1] = a.m[2][2] = 2.0f;
  b.m[3][0] = 1.0f, b.m[3][1] = 2.0f, b.m[3][2] = 3.0f;
  scene::Store(G()->transforms[4], a);  // +66160
  scene::Store(G()->transforms[3], b);  // +66096
  Update();

  // Both paths lie at y = 0, so the aimed height is purely the offset: the sine of half the old
  // field of view times the distance of 10, downwards.
  EXPECT_NEAR(aimed_y, -std::sin(0.5f) * 10.0f, 1e-5f);
  const float zoom = 0.1f * 2.0f;
  EXPECT_NEAR(memory().Read<float>(game() + kGameSmoothedZoom), zoom, 1e-6f);
  // The zoom lengthens the distance from 10 to 10.2, and the field of view narrows in proportion,
  // to about 0.393. The aim above still used the old value of 1, so the new one is stored after
  // aiming.
  EXPECT_NEAR(float(G()->cameras[0].fov), std::atan(std::tan(0.4f) * 10.0f / (zoom + 10.0f)), 1e-5f);
  EXPECT_NEAR(memory().Read<float>(game() + 66944), 0.0025f * 720.0f, 1e-5f);
  const scene::Mat4 hud = scene::Load(G()->hudTransform);
  EXPECT_EQ(hud.m[0][0], 2.0f);
  EXPECT_EQ(hud.m[3][0], 1.0f);  // translation applied after the scale
  EXPECT_EQ(hud.m[3][2], 3.0f);
  EXPECT_EQ(path_clamps, (std::vector<uint32_t>{0, 0}));
}

TEST_F(PlayUpdateStateTest, CameraOnItsTargetKeepsItsFieldOfViewAndSpriteSize) {
  // Camera and target both answer (1, 1, 1), so the distance is 0 and there is no direction to aim
  // along. The field of view and sprite size must then keep their seeded values, while the camera
  // update still runs.
  Record(image::kEvaluatePath, [this](rex::PPCContext& c) {
    for (uint32_t k = 0; k < 3; ++k) memory().Write<float>(uint32_t(c.r[3]) + 4 * k, 1.0f);
  });
  G()->cameras[0].fov = 0.7f;
  memory().Write<float>(game() + 66944, 3.0f);
  Update();
  EXPECT_EQ(float(G()->cameras[0].fov), 0.7f);
  EXPECT_EQ(memory().Read<float>(game() + 66944), 3.0f);
  EXPECT_EQ(Count("CameraUpdate"), 1u);
}

TEST_F(PlayUpdateStateTest, FinishedLoopedSongWrapsTheCameraTimeAndStopsTheObjects) {
  Setup()->playState = 3;
  memory().Write<uint8_t>(game() + kGameLoopFlag, 1);
  SetLoop(48000, 144000, 48000);  // two seconds of loop
  G()->songPosition = 5.5f;
  Update();
  // The loop runs from 1 s to 3 s, so 5.5 s loses two whole loops of 2 s and lands on 1.5 s.
  EXPECT_FLOAT_EQ(float(G()->songPosition), 1.5f);
  // Both the camera path and the target path are asked with clamp 1 here; in a song still playing
  // it is 0.
  EXPECT_EQ(path_clamps, (std::vector<uint32_t>{1, 1}));
  EXPECT_TRUE(play_frame_times.empty());
  EXPECT_EQ(Count("UpdateFlyingRockets"), 0u);
  EXPECT_EQ(Count("CameraUpdate"), 1u);
}

TEST_F(PlayUpdateStateTest, ObjectsRunWhileTheClockRunsOrForOneRequestedFrozenStep) {
  struct Case {
    float step;
    uint32_t pause;
    uint8_t one_step;
    size_t frames;
  };
  const uint32_t request = image::Read(image::kOptionsBlock) + 58;
  Setup()->slots[0].option = 1;
  G()->songPosition = 2.0f;
  // A frozen clock steps the objects only with pause state 2 and the request set; pause state 1
  // ignores the request. The request byte is cleared when a step is made and otherwise kept.
  for (const Case& c : {Case{1.0f / 60.0f, 0, 0, 1}, Case{0.0f, 0, 0, 0}, Case{0.0f, 1, 1, 0}, Case{0.0f, 2, 1, 1},
                        Case{0.0f, 2, 0, 0}}) {
    SCOPED_TRACE(c.frames);
    play_frame_times.clear();
    log.Clear();
    step = c.step;
    Setup()->pauseState = c.pause;
    memory().Write<uint8_t>(request, c.one_step);
    // Seeded with 7 so that the 1 written by an object step cannot be mistaken for an old value.
    memory().Write<uint8_t>(G()->sceneState + 5684, 7);
    Update();
    EXPECT_EQ(play_frame_times.size(), c.frames);
    EXPECT_EQ(Count("UpdateFlyingRockets"), c.frames);
    EXPECT_EQ(Count("FlashListUpdate"), c.frames);
    if (c.frames == 1) {
      EXPECT_FLOAT_EQ(play_frame_times[0], float(G()->songPosition));
      EXPECT_EQ(memory().Read<uint8_t>(G()->sceneState + 5684), 1);  // one player with the option on
      EXPECT_EQ(memory().Read<uint8_t>(request), 0);
    } else {
      EXPECT_EQ(memory().Read<uint8_t>(request), c.one_step);
    }
  }
}

TEST_F(PlayUpdateStateTest, CountdownRunsOutAndClearsTheMissSignal) {
  G()->hitFloat = 1.0f;
  G()->hitFlag = 1;
  Update();
  EXPECT_FLOAT_EQ(float(G()->hitFloat), 1.0f - 1.0f / 60.0f);
  EXPECT_EQ(uint32_t(G()->hitFlag), 1u);
  // Less than one step of 1/60 s is left, so the countdown stops at 0 instead of going negative,
  // and reaching 0 is what clears the flag.
  G()->hitFloat = 0.01f;
  Update();
  EXPECT_EQ(float(G()->hitFloat), 0.0f);
  EXPECT_EQ(uint32_t(G()->hitFlag), 0u);
}

TEST_F(PlayUpdateStateTest, PlayerSoundEventNamesTheSlotAndTheLevelChange) {
  Record(image::kPlaySoundCueEntry);
  std::vector<std::pair<float, float>> values;
  Record(image::kQueueUiEventEntry, [&](rex::PPCContext& c) {
    events.push_back(Text(uint32_t(c.r[4])));
    values.push_back({float(c.f[1]), float(c.f[2])});
  });
  Setup()->slots[1].previousSpeedValue = 0.3f;
  Setup()->slots[1].speedValue = 0.2f;  // falls below the line at 0.25
  Update();
  ASSERT_EQ(events, (std::vector<std::string>{"PlayerLevel"}));
  EXPECT_EQ(values[0], (std::pair{1.0f, 1.0f}));

  // Not in the count-in or once finished.
  Setup()->playState = 3;
  // The crossing from 0.3 to 0.2 is armed again, so the finished state alone accounts for the
  // missing second event.
  Setup()->slots[1].previousSpeedValue = 0.3f;
  Update();
  EXPECT_EQ(events.size(), 1u);
}

// The play camera over the game's own frame operations: the zoom moves the
// camera back along its forward axis, a hit's shake turns it off its aim
// and dies away, and the camera update publishes the camera as moved.
class PlayCameraTest : public PlayUpdateStateTest {
 protected:
  // Real camera functions replace four of the fixture's recorders, so these tests check the
  // resulting camera record rather than counted calls. The field of view is set after the records
  // are initialised, so the initialisation cannot overwrite it.
  PlayCameraTest() {
    rex::FunctionTable& table = env().functions();
    RegisterEntry<&scene::AimAtPoint>(table, image::kAimAtPointEntry);
    RegisterEntry<&scene::FrameMoveLocal>(table, image::kFrameMoveLocalEntry);
    RegisterEntry<&scene::CameraShakeUpdate>(table, image::kCameraShakeUpdateEntry);
    RegisterEntry<&scene::CameraUpdate>(table, image::kCameraUpdateEntry);
    memory().Write<float>(image::Read(image::kGameFrameRate), 60.0f);
    for (uint32_t i = 0; i < 2; ++i) {
      core::CameraRecordInit(ctx(), game() + uint32_t(offsetof(core::Game, cameras) + i * sizeof(core::CameraRecord)));
    }
    G()->cameras[0].fov = 1.0f;
  }
  const core::CameraRecord& Camera() const { return G()->cameras[0]; }
  scene::Vec3 Axis(int row) const { return scene::Load(Camera().frame).row(row); }
  scene::Vec3 Aim() const { return scene::Load(Camera().lookDir); }
  // The camera as published for this frame is the record as it stands.
  void ExpectPublished() const {
    EXPECT_EQ(0, std::memcmp(&G()->transforms[scene::kCameraFrameCopy], &Camera().frame, sizeof(scene::Matrix4)));
    EXPECT_EQ(0, std::memcmp(&G()->transforms[scene::kCameraView], &Camera().view, sizeof(scene::Matrix4)));
  }
  // The camera path answers the origin, so the whole position is the zoom's offset: `zoom` units
  // against the aim. Row 3 of the frame is the position and row 2 the forward axis.
  void ExpectPosition(float zoom) const {
    const scene::Vec3 p = Axis(3), aim = Aim();
    EXPECT_NEAR(p.x, -zoom * aim.x, 1e-6f);
    EXPECT_NEAR(p.y, -zoom * aim.y, 1e-6f);
    EXPECT_NEAR(p.z, -zoom * aim.z, 1e-6f);
  }
  float Smoothed() const { return memory().Read<float>(game() + kGameSmoothedZoom); }
  // The angle between the camera's forward axis and its aim.
  float OffAim() const {
    const scene::Vec3 f = Axis(2), a = Aim();
    const float cx = f.y * a.z - f.z * a.y, cy = f.z * a.x - f.x * a.z, cz = f.x * a.y - f.y * a.x;
    // For unit vectors the length of the cross product is the sine of the angle between them. This
    // stays accurate near 0, where the test needs 1e-5, but it cannot tell an angle from its
    // supplement.
    return std::asin(std::sqrt(cx * cx + cy * cy + cz * cz));
  }
};

TEST_F(PlayCameraTest, AZoomActionMovesTheCameraBackAndAHitsShakeTurnsIt) {
  const uint32_t zoom = Block(sizeof(ZoomAction));
  memory().View<ZoomAction>(zoom)->zoom = 4.0f;
  ApplyZoomAction(ctx(), zoom);
  Update();
  // Without a shake the camera looks along its aim, moved back from the
  // start of its path by the smoothed zoom.
  const float u = image::Read(memory(), image::kZoomSmoothing);
  EXPECT_FLOAT_EQ(Smoothed(), (1.0f - u) * 4.0f);
  ExpectPosition(Smoothed());
  // Guards the position check, which a zoom of 0 would also pass with the camera left at the
  // origin.
  EXPECT_GT(Smoothed(), 0.1f);
  EXPECT_FLOAT_EQ(Axis(2).x, Aim().x);
  EXPECT_FLOAT_EQ(Axis(2).y, Aim().y);
  EXPECT_FLOAT_EQ(Axis(2).z, Aim().z);
  ExpectPublished();

  // A hit starts a shake: the level ramps up while its timer runs down and
  // turns the camera off its aim; the zoom still moves it back.
  const uint32_t level = Block(sizeof(LevelAction));
  memory().View<LevelAction>(level)->level = 1.0f;
  ApplyLevelAction(ctx(), level, 1.0f, 0.1f);
  // Saved before the update, because the new zoom blends the target of 4 with the previous
  // smoothed value.
  const float previous = Smoothed();
  Update();
  EXPECT_FLOAT_EQ(float(Camera().shakeTimer), 0.1f - 1.0f / 60.0f);
  EXPECT_GT(float(Camera().shakeLevel), 0.1f);
  EXPECT_FLOAT_EQ(Smoothed(), (1.0f - u) * 4.0f + u * previous);
  ExpectPosition(Smoothed());
  EXPECT_GT(OffAim(), 1e-3f);
  ExpectPublished();

  // Once its timer has run out the shake decays: the camera settles back
  // onto its aim (aimed afresh every frame, the turns do not add up).
  float largest = 0.0f;
  // About 0.083 s, or five frames, remain on the shake's timer. The largest turn is taken over
  // those frames, and the other 145 leave time for the decay.
  for (int frame = 0; frame < 150; ++frame) {
    Update();
    if (frame < 5) largest = std::max(largest, OffAim());
  }
  EXPECT_GT(largest, 1e-3f);
  EXPECT_LT(float(Camera().shakeTimer), 0.0f);
  EXPECT_LT(float(Camera().shakeLevel), 1e-5f);
  EXPECT_LT(OffAim(), 1e-5f);
  ExpectPosition(Smoothed());
  ExpectPublished();
}

}  // namespace
}  // namespace zt::guest::testing
