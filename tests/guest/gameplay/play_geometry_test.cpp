// The beat pulse, the pitch curve and the projection of a point.
#include <array>
#include <cmath>

#include "game/guest/gameplay/play_geometry.h"
#include "tests/guest/gameplay/play_fixture.h"

namespace zt::guest::testing {
namespace {

using namespace gameplay;

class PlayGeometryTest : public PlayTest {};

TEST_F(PlayGeometryTest, TheBeatPulseFallsFromOneToZeroAndRisesAgain) {
  // 60 beats a minute: one cycle a second.
  struct Case {
    float now, value;
  };
  for (Case c : {Case{10.0f, 1.0f}, Case{10.5f, 0.0f}, Case{10.25f, 0.5f}, Case{10.75f, 0.5f}, Case{11.0f, 1.0f}}) {
    EXPECT_NEAR(BeatPulse(ctx(), c.now, 0.0f, 10.0f, 60.0f), c.value, 1e-5) << c.now;
  }
  EXPECT_NEAR(BeatPulse(ctx(), 10.0f, 0.25f, 10.0f, 60.0f), 0.5f, 1e-6);  // the offset shifts the phase
}

TEST_F(PlayGeometryTest, ThePitchCurveIsALogarithmAboveItsThreshold) {
  // Base 2, threshold 2^-4.
  EXPECT_EQ(PitchCurve(ctx(), 8.0f), 3.0f);
  EXPECT_EQ(PitchCurve(ctx(), 0.5f), -1.0f);
  EXPECT_EQ(PitchCurve(ctx(), 0.0625f), -4.0f);  // at the threshold: the floor
  EXPECT_EQ(PitchCurve(ctx(), -1.0f), -4.0f);
}

TEST_F(PlayGeometryTest, ProjectionDividesByDepthAndTellsTheFront) {
  // Identity camera matrix and a view matrix that moves points 5 along z.
  core::Game* g = memory().View<core::Game>(game());
  g->cameraIndex = 1;
  for (int i = 0; i < 4; ++i) {
    g->cameras[1].view.m[i][i] = 1.0f;
    g->transforms[3].m[i][i] = 1.0f;
  }
  g->transforms[3].m[3][2] = 5.0f;
  uint32_t out = Block(12), front = Block(4);
  ProjectPoint(ctx(), out, game(), Point(2, 4, 3), front);
  EXPECT_EQ(F(out), 0.25f);
  EXPECT_EQ(F(out + 4), 0.5f);
  EXPECT_EQ(F(out + 8), 1.0f);
  EXPECT_EQ(memory().Read<uint8_t>(front), 1);
  ProjectPoint(ctx(), out, game(), Point(2, 4, -7), front);
  EXPECT_EQ(memory().Read<uint8_t>(front), 0);
  ProjectPoint(ctx(), out, game(), Point(2, 4, -7), 0);  // no byte asked for
}

TEST_F(PlayGeometryTest, LaneZeroIsTheTargetAndOppositeLanesMirrorIt) {
  // Camera at (0, 20, 0) looking at (0, 20, 50); eight lane steps across
  // the field of view.
  Record(image::kEvaluatePath, [this](rex::PPCContext& c) {
    const bool target = uint32_t(c.r[4]) != game() + offsetof(core::Game, songPaths);
    memory().Write<float>(uint32_t(c.r[3]), 0.0f);
    memory().Write<float>(uint32_t(c.r[3]) + 4, 20.0f);
    memory().Write<float>(uint32_t(c.r[3]) + 8, target ? 50.0f : 0.0f);
  });
  memory().View<core::Game>(game())->cameras[0].fov = 0.8f;
  memory().Write<uint32_t>(setup() + kSetupLaneSteps, 8);
  uint32_t out = Block(12);
  auto at = [&](int32_t lane) {
    NoteWorldPoint(ctx(), out, game(), lane, 0, 3.0f);
    return std::array<float, 3>{F(out), F(out + 4), F(out + 8)};
  };
  auto centre = at(0);
  EXPECT_NEAR(centre[0], 0.0f, 1e-5);
  EXPECT_NEAR(centre[1], 20.0f, 1e-5);
  EXPECT_NEAR(centre[2], 50.0f, 1e-4);
  EXPECT_EQ(F(game() + offsetof(core::Game, viewPoint) + 4), 50.0f);  // the distance
  auto left = at(-2), right = at(2);
  EXPECT_NEAR(left[0], -right[0], 1e-4);
  EXPECT_NEAR(std::fabs(right[0]), 50.0f * std::tan(0.75f * 0.1f * 2.0f), 1e-3);
  EXPECT_NEAR(left[2], right[2], 1e-4);
}

}  // namespace
}  // namespace zt::guest::testing
