// The visualizer mode's set-up and its loudness and controller helpers.
#include <string>
#include <vector>

#include "game/guest/core/game.h"
#include "game/guest/image_data.h"
#include "game/guest/scene/scene_services.h"
#include "game/guest/scene/scene_state.h"
#include "game/guest/scene/visualizer.h"
#include "game/guest/scene/visualizer_launcher.h"
#include "tests/guest/core_fixture.h"

namespace zt::guest::testing {
namespace {

using scene::VisualizerStats;

// Gives the tests views of the two records they check: the statistics inside the game object, and
// the launch state reached through a global pointer.
class VisualizerTest : public CoreTest {
 protected:
  VisualizerStats* stats() const { return memory().View<VisualizerStats>(game() + scene::kGameVisualizerStats); }
  scene::VisualizerLaunchState* launch() const {
    return memory().View<scene::VisualizerLaunchState>(image::Read(image::kVisualizerLaunchState));
  }
};

TEST_F(VisualizerTest, TheLoudnessWindowAveragesEvery23FramesWithAFloor) {
  const float scale = image::Read(memory(), image::kLoudnessScale);
  const float floor_limit = image::Read(memory(), image::kLoudnessFloorLimit);
  // The second energy is half the limit, so that pass must take the floor whatever the constant's
  // value is.
  for (float energy : {1.0f, floor_limit / 2.0f}) {
    SCOPED_TRACE(energy);
    // Each call feeds a 23rd of the energy, divided by the scale the window applies, so a full
    // window averages to `energy` itself. The 22 calls here leave it one short of closing.
    for (int i = 0; i < 22; ++i) scene::UpdateLoudnessWindow(ctx(), game(), energy / 23.0f / scale);
    EXPECT_EQ(stats()->loudnessFrameCounter, 22);
    scene::UpdateLoudnessWindow(ctx(), game(), energy / 23.0f / scale);
    EXPECT_EQ(stats()->loudnessFrameCounter, 0);
    EXPECT_EQ(stats()->loudnessSum, 0.0f);
    EXPECT_NEAR(stats()->averageLoudness, energy, 1e-5);
    // Only the level is raised to the floor; the average keeps the measured value, even below the
    // limit.
    const float level = energy < floor_limit ? image::Read(memory(), image::kLoudnessFloor) : float(stats()->averageLoudness);
    EXPECT_EQ(stats()->loudnessLevel, level);
  }
}

TEST_F(VisualizerTest, AQuietHundredFramesRedrawThePatternsOnce) {
  scene::LaunchPatternsInit(ctx(), game());
  for (bool quiet : {false, true}) {
    SCOPED_TRACE(quiet);
    // 99 is a marker that the init never sets for group 0, so finding it unchanged proves that no
    // redraw took place.
    launch()->groups[0].minInterval = 99;  // a redraw puts it back to 8
    // The loud pass ends with 10 in the sum. Left there, it would count towards the quiet pass.
    stats()->quietEnergySum = 0.0f;
    const float energy = quiet ? 0.0f : 10.0f;
    for (int i = 0; i < 99; ++i) scene::QuietPatternReset(ctx(), game(), energy);
    EXPECT_EQ(launch()->groups[0].minInterval, 99);
    scene::QuietPatternReset(ctx(), game(), energy);
    EXPECT_EQ(launch()->groups[0].minInterval, quiet ? 8 : 99);
    EXPECT_EQ(stats()->quietFrameCounter, 0);
    EXPECT_EQ(stats()->quietEnergySum, energy);  // the 100th frame starts the next window
  }
}

TEST_F(VisualizerTest, TheHighestControllerWithAPressBecomesActive) {
  std::vector<uint32_t> pressed;
  Record(image::kWasControlPressedEntry, [&](rex::PPCContext& c) {
    // Turns the address in r3 back into a controller index, the records being 152 bytes apart.
    // Only control 7 ever reports a press.
    const uint32_t controller = (uint32_t(c.r[3]) - game() - uint32_t(offsetof(core::Game, controllers))) / 152;
    c.r[3] = 0;
    for (uint32_t p : pressed) {
      if (p == controller && c.r[4] == 7) c.r[3] = 1;
    }
  });
  // With nothing pressed the controller passed in comes back, here 3.
  EXPECT_EQ(scene::FindActiveController(ctx(), game(), 3), 3u);
  pressed = {2, 1};
  // Controllers 1 and 2 both report a press and 2 wins over the lower one; the 0 passed in is
  // dropped.
  EXPECT_EQ(scene::FindActiveController(ctx(), game(), 0), 2u);
}

TEST_F(VisualizerTest, SetupRequestsASceneResetAndStartsTheStatistics) {
  core::Game* g = memory().View<core::Game>(game());
  g->objectSprites = Block(56);
  g->randomSprites = Block(52);
  g->flashList = Block(64);
  g->sceneState = Block(scene::kSceneStateSize);
  g->playSession = Block(40);
  // These five calls are replaced by log entries, so their order can be compared as a list and the
  // small blocks above are enough for them.
  RecordAll({&image::kResetPlayerSlotsEntry, &image::kRandomSpritesResetEntry, &image::kFlashListResetEntry,
             &image::kCommandRingPushEntry, &image::kResetPlaySessionEntry});
  // Values other than the expected ones go in first; otherwise a set-up that wrote nothing could
  // pass the checks for zero.
  stats()->quietFrameCounter = 55;
  stats()->activeController = 3;
  memory().Write<float>(game() + scene::kGameVisualizerTime, 12.0f);
  scene::VisualizerSetup(ctx(), game());
  EXPECT_EQ(log.calls(), (std::vector<std::string>{"ResetPlayerSlots", "RandomSpritesReset", "FlashListReset",
                                                   "CommandRingPush", "ResetPlaySession"}));
  const auto* scene = memory().View<scene::SceneState>(g->sceneState);
  EXPECT_EQ(scene->resetRequested, 1);
  EXPECT_EQ(scene->resetClock, 0.0f);
  EXPECT_EQ(stats()->quietFrameCounter, 0);
  EXPECT_EQ(stats()->activeController, 0u);
  EXPECT_EQ(stats()->bigBurstFactor, image::Read(memory(), image::kBigBurstFactorStart));
  EXPECT_EQ(stats()->averageLoudness, image::Read(memory(), image::kLoudnessStart));
  EXPECT_EQ(memory().Read<float>(game() + scene::kGameVisualizerTime), 0.0f);
  EXPECT_EQ(g->spectrum.index, 0u);
  for (const auto& camera : g->cameras) {
    EXPECT_EQ(camera.frame.m[3][1], image::Read(memory(), image::kVisCamHeight));
  }
  // The pattern init is not among the recorded calls, so it really runs, and group 1's interval of
  // 32 is its trace.
  EXPECT_EQ(launch()->groups[1].minInterval, 32);
}

}  // namespace
}  // namespace zt::guest::testing
