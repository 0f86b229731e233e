// The visualizer's launcher with recorders at the burst, the path and the
// model pick: launch intervals per group, the groups that never launch,
// the window averages and the big burst.
#include <cmath>
#include <vector>

#include "game/guest/core/game.h"
#include "game/guest/core/game_setup.h"
#include "game/guest/fireworks/firework_settings.h"
#include "game/guest/fireworks/flying_rocket.h"
#include "game/guest/image_data.h"
#include "game/guest/scene/math.h"
#include "game/guest/scene/visualizer_launcher.h"
#include "tests/guest/core_fixture.h"

namespace zt::guest::testing {
namespace {

using scene::BandGroup;
using scene::VisualizerLaunchState;

// One recorded burst call. `i1` is read from f2 and `i2` from f1, so the two fields stand in the
// reverse of the register order.
struct Launch {
  int frame;
  int32_t kind;
  scene::Vec3 position;
  float i1, i2;
};

// Fixture that runs the real launcher and replaces the burst and the path by recorders. Each burst
// call is kept with the frame it came in, so the tests compare frame numbers and placements
// instead of looking at rockets.
class LauncherTest : public CoreTest {
 protected:
  LauncherTest() {
    bands_ = Block(512);
    anchor_ = Block(16);
    Record(image::kSpawnBurst, [this](rex::PPCContext& c) {
      const auto* r = memory().View<fireworks::FlyingRocket>(uint32_t(c.r[3]));
      launches.push_back({frame_, int32_t(c.r[4]), scene::Load(r->position),
                          float(c.f[2]), float(c.f[1])});
    });
    // The path always answers (5, 6, 7), which lets a test bound a launch's distance from x = 5
    // whatever time the launcher asks for.
    Record(image::kEvaluatePath, [this](rex::PPCContext& c) {
      scene::StoreVector(memory(), uint32_t(c.r[3]), {5, 6, 7});
    });
    // Camera record 0's frame: the identity.
    scene::StoreMatrix(memory(), game() + uint32_t(offsetof(core::Game, cameras)) + 32,
                       scene::Mat4{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}});
    // The init draws a burst kind for every group, so the fixed kind 11 has to be set after it,
    // and set again whenever a test repeats the init.
    scene::LaunchPatternsInit(ctx(), game());
    for (BandGroup& g : state()->groups) g.burstKind = 11;  // full intensity whenever the tests pass
  }
  VisualizerLaunchState* state() const {
    return memory().View<VisualizerLaunchState>(image::Read(image::kVisualizerLaunchState));
  }
  // Clears the whole block of 128 floats first, so each call replaces the earlier set of loud
  // bands instead of adding to it.
  void SetBands(std::initializer_list<int> loud, float value = 100.0f) {
    memory().Fill(bands_, 0, 512);
    for (int b : loud) memory().Write<float>(bands_ + 4 * uint32_t(b), value);
  }
  // `open_window`: the 23-frame window never closes, so the averages keep
  // their start values.
  void Frames(int n, float loudness = 1.0f, bool open_window = false) {
    // The frame number goes up before the call, so the first call is frame 1. With `open_window`
    // the counter is zeroed after every call and so never gets to 23.
    for (int i = 0; i < n; ++i) {
      ++frame_;
      scene::VisualizerLauncher(ctx(), game(), bands_, anchor_, loudness);
      if (open_window) state()->levelWindowCounter = 0;
    }
  }
  std::vector<int> LaunchFrames() const {
    std::vector<int> out;
    for (const Launch& l : launches) out.push_back(l.frame);
    return out;
  }

  uint32_t bands_ = 0, anchor_ = 0;
  int frame_ = 0;
  std::vector<Launch> launches;
};

TEST_F(LauncherTest, PatternsDrawKindsAndColoursAndSetEachGroupsInterval) {
  // Kinds and colours are drawn at random, so the init is repeated and only the ranges are
  // checked. The intervals and starting counts are fixed per group.
  for (int run = 0; run < 20; ++run) {
    scene::LaunchPatternsInit(ctx(), game());
    const int32_t intervals[8] = {8, 32, 8, 20, 8, 16, 8, 16};
    for (uint32_t g = 0; g < 8; ++g) {
      const BandGroup& b = state()->groups[g];
      EXPECT_GE(b.burstKind, 2);
      EXPECT_LE(b.burstKind, 12);
      // Colours come in pairs of an even index and the odd one after it, from 0/1 up to 14/15.
      EXPECT_EQ(b.colourIndex % 2, 0);
      EXPECT_LE(b.colourIndex, 14);
      EXPECT_EQ(b.colourIndexB, b.colourIndex + 1);
      EXPECT_EQ(b.minInterval, intervals[g]);
      EXPECT_EQ(b.framesSinceLaunch, intervals[g]);
      EXPECT_EQ(b.peakLevel, 0.0f);
    }
  }
  EXPECT_EQ(state()->groups[0].sensitivity, image::Read(memory(), image::kGroup0Sensitivity));
  EXPECT_EQ(state()->groups[5].sensitivity, image::Read(memory(), image::kOddSensitivity));
  EXPECT_EQ(state()->groups[2].sensitivity, image::Read(memory(), image::kLaunchK2));
}

TEST_F(LauncherTest, AGroupLaunchesOnItsSecondAttemptThenOnceInItsIntervalPlusOne) {
  struct Case {
    int band;
    std::vector<int> frames;
  };
  // Group 0 every 9 frames, group 1 every 33, group 3 every 21, group 7 every 17.
  for (const Case& c : {Case{1, {2, 11, 20, 29, 38}}, Case{2, {2, 35}}, Case{15, {2, 23}}, Case{70, {2, 19, 36}}}) {
    // Launches are interval + 1 frames apart, starting at frame 2. With interval 8 that gives 2,
    // 11, 20, 29, 38; with 32 it gives 2 and 35, the next at 68 being past the 40 frames run.
    SCOPED_TRACE(c.band);
    // Counts and levels carry over between cases, so each one starts from a fresh init and a frame
    // number of 0.
    scene::LaunchPatternsInit(ctx(), game());
    for (BandGroup& g : state()->groups) g.burstKind = 11;
    state()->levelWindowCounter = 0;
    launches.clear();
    frame_ = 0;
    SetBands({c.band});
    Frames(40, 1.0f, true);
    EXPECT_EQ(LaunchFrames(), c.frames);
  }
  // These are the launches of the last case, band 70, which the loop leaves in the list.
  ASSERT_FALSE(launches.empty());
  // Placed around the path point in camera 0's axes, with full intensity.
  const Launch& l = launches.back();
  EXPECT_EQ(l.kind, 11);
  EXPECT_EQ(l.i1, 1.0f);
  EXPECT_EQ(l.i2, image::Read(memory(), image::kLaunchK2));
  // The spread constant is cut to a whole number before use, so the bound here is cut the same
  // way.
  const float sx = float(int32_t(image::Read(memory(), image::kSpreadX)));
  EXPECT_LE(std::fabs(l.position.x - 5.0f), sx);
  EXPECT_GE(l.position.y, image::Read(memory(), image::kMinHeight));
  // Byte 32 of the camera record starts its matrix and 48 more reach the translation row. It was 0
  // in the identity, so the 5 is the path's x, written there during the launcher's run.
  EXPECT_EQ(memory().Read<float>(game() + uint32_t(offsetof(core::Game, cameras)) + 32 + 48), 5.0f);
}

TEST_F(LauncherTest, MeasuredOnlyGroupsNeverLaunchAndGroupFiveMeasuresItsOwnBands) {
  SetBands({4, 5, 6, 22, 25, 50});  // groups 2, 4 and 6; group 4's bands are not group 5's
  // 22 frames stay inside the first averaging window, so the averages still have their start
  // values while these groups are loud.
  Frames(22);
  EXPECT_TRUE(launches.empty());
  SetBands({35});
  Frames(1);
  EXPECT_EQ(launches.size(), 1u);
}

TEST_F(LauncherTest, AWindowEndsOnItsTwentyThirdFrameWithQuietPresetsWhenQuiet) {
  SetBands({1}, 46.0f);
  Frames(22);
  EXPECT_EQ(state()->groups[0].averageLevel, image::Read(memory(), image::kStartAverage));
  Frames(1);  // 23 x 46 summed, times the window scale
  EXPECT_FLOAT_EQ(state()->groups[0].averageLevel, 46.0f * 23.0f * image::Read(memory(), image::kWindowScale));
  EXPECT_EQ(state()->levelWindowCounter, 0);
  EXPECT_EQ(state()->groups[0].levelSum, 0.0f);
  // Bands are still at 46 here and only the loudness argument drops to 0, so it is the loudness
  // that selects the quiet presets. Group 0's peak is 46 again afterwards for the same reason.
  Frames(22, 0.0f);
  Frames(1, 0.0f);  // quiet: the presets, the peaks restart at this frame's level
  EXPECT_EQ(state()->groups[0].averageLevel, image::Read(memory(), image::kQuietAverageA));
  EXPECT_EQ(state()->groups[1].averageLevel, image::Read(memory(), image::kQuietAverageB));
  EXPECT_EQ(state()->groups[2].averageLevel, image::Read(memory(), image::kQuietAverageC));
  EXPECT_EQ(state()->groups[0].peakLevel, 46.0f);
  EXPECT_EQ(state()->groups[1].peakLevel, 0.0f);
}

TEST_F(LauncherTest, TheBigBurstFiresAtMostOnceIn361CallsAndDropsTheTrailOfLargeShapes) {
  uint32_t shape = Block(36);
  std::vector<std::pair<int32_t, float>> built;  // emitter flags, lifetime
  Record(image::kPickUnlockedFireworkEntry, [&](rex::PPCContext& c) { c.r[3] = shape; });
  Record(image::kBuildBurstKind16Entry, [&](rex::PPCContext& c) {
    // The section is read during the call, since what the test needs is the flags and lifetime the
    // builder is given at that moment.
    const auto* s = memory().View<fireworks::FireworkSection>(uint32_t(c.r[7]));
    built.push_back({s->emitterFlags, s->floatParam3});
  });
  // Record 9 of 208 bytes, and in it section 3 of 52 bytes, the last of the four that fit.
  auto* section = memory().View<fireworks::FireworkSection>(image::Read(image::kFireworkSettingsGlobal) + 9 * 208 +
                                                              3 * 52);
  section->emitterFlags = 0x12;
  section->floatParam3 = 2.0f;
  const float scale = image::Read(memory(), image::kBigBurstScale);
  memory().Write<uint32_t>(shape, 150);
  scene::LaunchBigBurst(ctx(), 10.0f, 1.0f, anchor_);
  EXPECT_TRUE(built.empty());  // the first call only starts the count
  scene::LaunchBigBurst(ctx(), 10.0f, 1.0f, anchor_);
  ASSERT_EQ(built.size(), 1u);
  EXPECT_EQ(built[0].first, 0x12);
  EXPECT_EQ(built[0].second, 2.0f * scale);
  // These 360 calls build nothing and the next one does, so two bursts lie 361 calls apart.
  for (int i = 0; i < 360; ++i) scene::LaunchBigBurst(ctx(), 10.0f, 1.0f, anchor_);
  EXPECT_EQ(built.size(), 1u);
  // The first word of the picked shape decides about the trail: at 150 the flags 0x12 pass
  // through, at 151 they arrive as 0.
  memory().Write<uint32_t>(shape, 151);
  scene::LaunchBigBurst(ctx(), 10.0f, 1.0f, anchor_);
  ASSERT_EQ(built.size(), 2u);
  EXPECT_EQ(built[1].first, 0);
  // Not loud enough: nothing, the count goes on.
  for (int i = 0; i < 400; ++i) scene::LaunchBigBurst(ctx(), 1.0f, 1.0f, anchor_);
  // 400 calls outlast the wait of 361, so it is the level that holds the burst back: 1.0 against
  // 1.0 is not enough, where 10.0 was.
  EXPECT_EQ(built.size(), 2u);
}

}  // namespace
}  // namespace zt::guest::testing
