// The visualizer's frame against fakes at the table entries of the song
// timing, the path, the controls, the sprite lists and the launcher: which
// controls are read, the camera on the path, the pause, the pattern
// window, the spectrum hand-over and the eye hook's frame.
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "game/guest/core/game.h"
#include "console/exports.h"
#include "game/guest/core/game_setup.h"
#include "game/guest/core/progress.h"
#include "game/guest/image_data.h"
#include "game/guest/render/flash_list.h"
#include "game/guest/scene/camera.h"
#include "game/guest/scene/math.h"
#include "game/guest/scene/scene_services.h"
#include "game/guest/scene/visualizer.h"
#include "runtime/rex/logging.h"
#include "tests/guest/core_fixture.h"

namespace zt::guest::testing {
namespace {

using scene::Vec3;
using scene::VisualizerStats;

// The step the faked song timing reports for a running frame; a paused one reports 0.
constexpr float kDt = 0.02f;

// Fixture that runs the real frame update with its neighbours faked. Inputs are `path_speed` and
// `controls`, which a test sets before `Update()`; the fakes leave what they were given in
// `queries`, `big_level`, `big_anchor` and `launcher_bands`.
class VisualizerUpdateTest : public CoreTest {
 protected:
  VisualizerUpdateTest() {
    core::Game* g = memory().View<core::Game>(game());
    for (auto& b : g->spectrum.buffers) b = Block(512);
    g->textureHolder = Block(16);
    memory().Write<float>(image::Read(image::kGameFrameRate), 60.0f);
    for (core::CameraRecord& c : g->cameras) {
      for (int i = 0; i < 4; ++i) c.frame.m[i][i] = 1.0f;
      c.up = {0.0f, 1.0f, 0.0f};
      c.aspectRatio = 1.0f;
    }
    // The two loudness values differ on purpose: a threshold of 3.0 x 0.5 = 1.5 shows that the
    // level was used, where the average would give 0.75.
    stats()->bigBurstFactor = 3.0f;
    stats()->loudnessLevel = 0.5f;
    stats()->averageLoudness = 0.25f;

    // The pause acts through the step as well: once `pauseState` is set the fake returns 0, so
    // anything moved by the step stands still.
    Record(image::kUpdateSongTiming, [this](rex::PPCContext& c) { c.f[1] = Setup()->pauseState != 0 ? 0.0 : kDt; });
    // The path: x = speed * t along the world's x axis (or one point).
    Record(image::kEvaluatePath, [this](rex::PPCContext& c) {
      // Position follows from the time in f1 alone, so a test can work out any point the update
      // asks for. A speed of 0 makes all points equal and leaves the path without a direction.
      const float t = float(c.f[1]);
      scene::StoreVector(memory(), uint32_t(c.r[3]), {path_speed * t, 5.0f, 0.0f});
    });
    // One fake serves both the analogue value (f1) and the held state (r3), and answers alike for
    // every controller. `count` is asked before the map is indexed, because indexing a missing
    // kind would insert it.
    auto control = [this](rex::PPCContext& c) {
      ++queries;
      const int32_t kind = int32_t(c.r[4]);
      c.f[1] = controls.count(kind) != 0 ? controls[kind] : 0.0f;
      c.r[3] = controls.count(kind) != 0 && controls[kind] != 0.0f ? 1 : 0;
    };
    Record(image::kGetPadControlValueEntry, control);
    Record(image::kIsControlDownEntry, control);
    // Never reports a press, so the search for the active controller finds no new one, but each
    // question still counts.
    Record(image::kWasControlPressedEntry, [this](rex::PPCContext& c) {
      ++queries;
      c.r[3] = 0;
    });
    Record(image::kLaunchBigBurstEntry, [this](rex::PPCContext& c) {
      big_level = float(c.f[1]);
      big_anchor = scene::LoadVector(memory(), uint32_t(c.r[3]));
    });
    Record(image::kVisualizerLauncherEntry, [this](rex::PPCContext& c) { launcher_bands = uint32_t(c.r[4]); });
    // The remaining calls only leave their names in the log, so no rockets, sprites or timers have
    // to exist.
    RecordAll({&image::kUpdateFlyingRocketsEntry, &image::kRandomSpritesUpdateEntry, &image::kRandomSpritesFillEntry,
               &image::kLaunchPatternsInitEntry, &image::kUpdateTimersEntry});
  }
  core::GameSetup* Setup() const { return memory().View<core::GameSetup>(setup()); }
  VisualizerStats* stats() const { return memory().View<VisualizerStats>(game() + scene::kGameVisualizerStats); }
  core::Game* G() const { return memory().View<core::Game>(game()); }
  const core::CameraRecord& Camera0() const { return G()->cameras[0]; }
  Vec3 Position() const { return {Camera0().frame.m[3][0], Camera0().frame.m[3][1], Camera0().frame.m[3][2]}; }
  float Field(uint32_t offset) const { return memory().Read<float>(game() + offset); }
  void Update() { scene::VisualizerUpdate(ctx(), game()); }
  float K(const image::Float& v) const { return image::Read(memory(), v); }
  // The camera's distance is linear in the zoom; at zoom 0 only the base is left.
  float Distance(float zoom) const { return zoom * K(image::kZoomDistanceScale) + K(image::kZoomDistanceBase); }

  // Units along x per unit of time: at the default, one step of 0.02 moves the path point by 0.2.
  float path_speed = 10.0f;
  std::map<int32_t, float> controls;
  int queries = 0;
  float big_level = -1.0f;
  Vec3 big_anchor{};
  uint32_t launcher_bands = 0;
};

TEST_F(VisualizerUpdateTest, OnlyTheSteeredVariantReadsControlsAndTheFasterTriggerSpeedsTheClock) {
  for (uint8_t option : {0, 1}) {
    SCOPED_TRACE(int(option));
    Setup()->visualizerOption = option;
    // The first pass changes the clock, zoom, roll and vector, so all four are set again for the
    // second.
    memory().Write<float>(game() + scene::kGameVisualizerTime, 0.0f);
    memory().Write<float>(game() + scene::kGameVisualizerZoom, 0.5f);
    memory().Write<float>(game() + scene::kGameVisualizerRollInput, 0.3f);
    G()->visualizerVector[0] = 1.0f;
    queries = 0;
    // The same controls are held in both passes, so any difference in the results comes from the
    // option alone.
    controls = {{19, 1.0f}, {17, 1.0f}, {9, 1.0f}};
    Update();
    const float smoothing = K(image::kOrbitSmoothing);
    if (option == 1) {
      EXPECT_EQ(queries, 0);
      EXPECT_FLOAT_EQ(Field(scene::kGameVisualizerTime), kDt);
      EXPECT_EQ(Field(scene::kGameVisualizerZoom), 0.5f);
      EXPECT_EQ(Field(scene::kGameVisualizerRollInput), 0.3f);
      EXPECT_FLOAT_EQ(G()->visualizerVector[0], 1.0f - smoothing);  // decays towards zero
    } else {
      // The search asks for 23 controls on each of 4 controllers, 92 questions; more than that
      // means the steering asked too.
      EXPECT_GT(queries, 4 * 23);  // every control of every controller, then the steering
      EXPECT_FLOAT_EQ(Field(scene::kGameVisualizerTime), 2.0f * kDt);
      EXPECT_FLOAT_EQ(Field(scene::kGameVisualizerZoom), 0.5f + K(image::kZoomRate));
      const float r = K(image::kRollSmoothing);
      // A blend of the old roll 0.3 with the control's 1.0, weighted by the smoothing constant.
      EXPECT_FLOAT_EQ(Field(scene::kGameVisualizerRollInput), (1.0f - r) * 0.3f + r);
    }
  }
}

TEST_F(VisualizerUpdateTest, TheCameraSitsBehindThePathPointOrAheadWhileLookingBack) {
  Setup()->visualizerOption = 0;
  struct Case {
    float path_speed;
    float look_back;
    float dx;  // the camera's x from the eye, in distances
  } cases[] = {{10.0f, 0.0f, -1.0f}, {10.0f, 1.0f, 1.0f}, {0.0f, 0.0f, 0.0f}};
  // The third case has a path that stands still. There is no direction to sit behind, so the
  // camera is expected on the point itself.
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.path_speed << " " << c.look_back);
    path_speed = c.path_speed;
    // Control 16 is the look-back; at 1.0 it moves the camera to the other side of the path point.
    controls = {{16, c.look_back}};
    memory().Write<float>(game() + scene::kGameVisualizerTime, 1.0f);
    Update();
    // The clock is read after the update because the camera is placed with the advanced time: from
    // 1.0 it goes to 1.02, which puts the path point at x = 10.2 for speed 10.
    const float t = Field(scene::kGameVisualizerTime);
    const float dist = Distance(0.0f);
    const Vec3 p = Position();
    EXPECT_NEAR(p.x, path_speed * t + c.dx * dist, 1e-3);
    EXPECT_NEAR(p.y, 5.0f, 1e-4);
    EXPECT_NEAR(p.z, 0.0f, 1e-4);
    // A direction of length zero must not be normalised by plain division; the result would be NaN
    // and would spread into the view matrix.
    EXPECT_FALSE(std::isnan(Camera0().view.m[3][0]));
  }
  // The framing: the same width seen from the distance of the zoom.
  const float kb = K(image::kPathBasisKb);
  // `kb` stands above and below the fraction line and cancels there, leaving asin(width x
  // sin(angle) / distance) times `kb`. No case touches the zoom, so the distance is the one for
  // zoom 0.
  const float expected = kb * float(std::asin(double(K(image::kFramingWidth) *
                                                     float(std::sin(double(K(image::kFramingAngle)))) * kb /
                                                     (kb * Distance(0.0f)))));
  EXPECT_FLOAT_EQ(Camera0().fov, expected);
}

TEST_F(VisualizerUpdateTest, APausedFrameStandsStillAndStillHandsTheSpectrumOver) {
  Setup()->visualizerOption = 0;
  core::Game* g = G();
  g->spectrum.energies[0] = 0.7f;
  g->spectrum.energies[1] = 0.9f;
  // The addresses are noted before the first update, so the checks don't depend on which slot the
  // index points to later.
  const uint32_t buffers[2] = {g->spectrum.buffers[0], g->spectrum.buffers[1]};
  // A pattern other than zero, so that a cleared buffer can be told from an untouched one.
  for (uint32_t b : buffers) memory().Fill(b, 0x3F, 512);

  // Running: slot 0 is read, handed to the launcher and cleared.
  Update();
  // The launcher gets the address of the slot's own buffer, so the clearing must come after the
  // launcher has run.
  EXPECT_EQ(launcher_bands, buffers[0]);
  EXPECT_FLOAT_EQ(big_level, 0.7f);
  EXPECT_FLOAT_EQ(big_anchor.x, path_speed * kDt);
  EXPECT_FLOAT_EQ(stats()->bigBurstThreshold, 3.0f * 0.5f);
  // Byte 508 is the last word of the 512, which shows that the clearing reaches the end of the
  // buffer.
  EXPECT_EQ(memory().Read<uint32_t>(buffers[0] + 508), 0u);
  EXPECT_EQ(memory().Read<uint32_t>(buffers[1]), 0x3F3F3F3Fu);
  EXPECT_EQ(G()->spectrum.index, 1u);
  EXPECT_EQ(log.count("UpdateTimers"), 1u);

  // Paused: no steering and no fireworks, the clock and the camera stay,
  // but slot 1 is consumed and the index flips back.
  Setup()->pauseState = 1;
  // Both are set to values a call would overwrite, so finding them unchanged means neither fake
  // was called.
  launcher_bands = 0;
  big_level = -1.0f;
  queries = 0;
  const float time = Field(scene::kGameVisualizerTime);
  // A running frame would smooth this value towards a new one, as the steering test shows, so an
  // exact 0.4 afterwards means the smoothing was skipped.
  const float yaw = G()->visualizerVector[0] = 0.4f;
  controls = {{19, 1.0f}, {17, 1.0f}, {13, 1.0f}};
  Update();
  EXPECT_EQ(queries, 4 * 23);  // only the search for the active controller
  EXPECT_EQ(Field(scene::kGameVisualizerTime), time);
  EXPECT_EQ(G()->visualizerVector[0], yaw);
  EXPECT_EQ(launcher_bands, 0u);
  EXPECT_EQ(big_level, -1.0f);
  EXPECT_EQ(memory().Read<uint32_t>(buffers[1] + 508), 0u);
  EXPECT_EQ(G()->spectrum.index, 0u);
}

TEST_F(VisualizerUpdateTest, ThePatternWindowRedrawsOnItsPeriodAndNeverWithPeriodZero) {
  rex::RegisterLogCategory("core");
  for (int32_t period : {3, 0}) {
    SCOPED_TRACE(period);
    rex::LogCapture logged;
    // The log is shared by both passes; without clearing it the redraws of period 3 would be
    // counted again for period 0.
    log.Clear();
    stats()->patternFrameCounter = 0;
    // With period 3 the redraws fall on calls 3 and 6, and call 7 leaves the counter at 1. With
    // period 0 it just counts on to 7.
    for (int i = 0; i < 7; ++i) scene::AdvancePatternCounter(ctx(), game(), period);
    EXPECT_EQ(log.count("LaunchPatternsInit"), period == 0 ? 0u : 2u);
    EXPECT_EQ(stats()->patternFrameCounter, period == 0 ? 7 : 1);
    EXPECT_EQ(logged.Contains("pattern period 0"), period == 0);
    // Seven calls with period 0 may log one line at most, so the message must not repeat every
    // frame.
    EXPECT_LE(logged.lines().size(), 1u);
  }
}

TEST_F(VisualizerUpdateTest, TheEyeHookSeesTheLookAtPointInTheFrameAndMayMoveTheEye) {
  Setup()->visualizerOption = 1;
  // The look-at point lives in the caller's stack frame, so it is copied while the hook runs
  // instead of being read after the update.
  struct Seen {
    Vec3 look, eye;
    uint32_t r3, r4, r31, r1;
  } seen{};
  const Vec3 moved{-50.0f, 40.0f, 0.0f};
  // The hook finds its data through registers: r1 is the caller's frame, r3 the first camera
  // record, r4 the look-at point and r31 the game. All four have to hold when the hook is entered.
  Record(image::kVisualizerEyeHookEntry, [&](rex::PPCContext& c) {
    seen.r1 = uint32_t(c.r[1]);
    seen.r3 = uint32_t(c.r[3]);
    seen.r4 = uint32_t(c.r[4]);
    seen.r31 = uint32_t(c.r[31]);
    seen.look = scene::LoadVector(memory(), seen.r1 + scene::kVisualizerLookAtOffset);
    const uint32_t record = seen.r31 + uint32_t(offsetof(core::Game, cameras));
    seen.eye = scene::LoadVector(memory(), record + uint32_t(offsetof(core::CameraRecord, frame)) + 48);
    // 48 bytes into the frame matrix is its translation row, the eye's position. Writing it here
    // stands for a hook that moves the eye.
    scene::StoreVector(memory(), record + uint32_t(offsetof(core::CameraRecord, frame)) + 48, moved);
  });
  Update();
  const float x = path_speed * kDt;
  // The height is cut to a whole number, as the expected look-at point needs; the path's own y of
  // 5 is added to it below.
  const float height = float(int32_t(image::Read(memory(), image::kLookHeight)));
  EXPECT_EQ(seen.r31, game());
  EXPECT_EQ(seen.r3, game() + uint32_t(offsetof(core::Game, cameras)));
  EXPECT_EQ(seen.r4, seen.r1 + scene::kVisualizerLookAtOffset);
  EXPECT_FLOAT_EQ(seen.look.x, x);
  EXPECT_FLOAT_EQ(seen.look.y, 5.0f + height);
  // The eye has already been placed behind the path point by the time the hook is called.
  EXPECT_NEAR(seen.eye.x, x - Distance(0.0f), 1e-4);
  // The camera is aimed from the eye the hook left, at the look-at point.
  const Vec3 p = Position();
  // Aiming must change only the direction: an eye recomputed after the hook would lose the move.
  EXPECT_EQ(p, moved);
  const Vec3 to{seen.look.x - moved.x, seen.look.y - moved.y, seen.look.z - moved.z};
  const float n = std::sqrt(to.x * to.x + to.y * to.y + to.z * to.z);
  // Row 2 of the frame is the viewing direction at length one, so the vector from eye to look-at
  // point is divided by its length.
  EXPECT_NEAR(Camera0().frame.m[2][0], to.x / n, 1e-5);
  EXPECT_NEAR(Camera0().frame.m[2][1], to.y / n, 1e-5);
}

TEST_F(VisualizerUpdateTest, TheDefaultEyeHookLeavesTheEye) {
  Setup()->visualizerOption = 1;
  // No recorder is put at the hook here, so the default one runs and the eye keeps its place
  // behind the path point, at height 5.
  Update();
  EXPECT_NEAR(Position().x, path_speed * kDt - Distance(0.0f), 1e-4);
  EXPECT_FLOAT_EQ(Position().y, 5.0f);
}

TEST_F(VisualizerUpdateTest, SetupTakesTheTimeBaseAndShowsThePresenceThroughThePlatformEntries) {
  core::Game* g = G();
  g->objectSprites = Block(56);
  g->randomSprites = Block(52);
  g->sceneState = Block(scene::kSceneStateSize);
  g->playSession = Block(40);
  // The flash list the game's initialisation makes; the set-up resets it.
  g->flashList = Block(sizeof(render::FlashList));
  // The flash list reset is not recorded in this test and really runs, so it needs an initialised
  // list and not just an empty block.
  render::FlashListInit(ctx(), g->flashList, 8);
  RecordAll({&image::kResetPlayerSlotsEntry, &image::kRandomSpritesResetEntry, &image::kCommandRingPushEntry,
             &image::kResetPlaySessionEntry});
  // The faked tick count writes 1234 as 64 bits through the pointer in r3, and the set-up must
  // carry it into `lastCounter`.
  Record(console::addr::kSysGetTickCount, "SysGetTickCount",
         [this](rex::PPCContext& c) { memory().Write<uint64_t>(uint32_t(c.r[3]), 1234); });
  std::vector<std::vector<uint64_t>> presence;
  Record(console::addr::kSysUserSetContextValue, "SysUserSetContextValue",
         [&](rex::PPCContext& c) { presence.push_back({c.r[3], c.r[4], c.r[5]}); });
  // The presence is shown only for option 0 together with a user index other than -1; the last two
  // cases each break one of the conditions.
  struct Case {
    uint8_t option;
    int32_t user;
    bool shown;
  } cases[] = {{0, 2, true}, {0, -1, false}, {1, 2, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << int(c.option) << " " << c.user);
    presence.clear();
    Setup()->visualizerOption = c.option;
    // The set-up takes the user from the current player's progress record. The lowest bit of the
    // player number picks one of two records, so the test writes to the same one.
    const uint32_t player = memory().View<core::ProfileJobs>(image::Read(image::kProfileJobs))->currentPlayer;
    memory().View<core::ProgressRecord>(core::ProgressRecordAddress(player & 1))->userIndex = c.user;
    scene::VisualizerSetup(ctx(), game());
    EXPECT_EQ(uint64_t(G()->lastCounter), 1234u);
    if (c.shown) {
      // Exactly one call is expected, with the user index 2 from the progress record as its first
      // argument.
      EXPECT_EQ(presence, (std::vector<std::vector<uint64_t>>{{2, 0x8001, 5}}));
    } else {
      EXPECT_TRUE(presence.empty());
    }
  }
}

}  // namespace
}  // namespace zt::guest::testing
