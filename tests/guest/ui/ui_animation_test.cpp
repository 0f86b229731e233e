// Element animation: the track modes, the steps' progress, kinds,
// conditions and reports, and the change mask.
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/guest/core/game_setup.h"
#include "game/guest/ui/element_animation.h"
#include "tests/guest/ui/ui_elements_fixture.h"

namespace zt::guest::testing {
namespace {

using ui::TransformStep;
using ui::UiElement;

class UiAnimationTest : public UiElementTest {
 protected:
  UiAnimationTest() {
    Register();
    element = Create(ui::kQuadElementType);
    el = El(element);
    el->changeMask = 0;
    el->trackCount = 1;
    el->tracks[0] = {};
    el->tracks[0].mode = ui::kTrackClamp;
  }

  // Appends a step on track 0 from `from` to `to`, always applying, over
  // [start, start + duration).
  TransformStep& AddStep(int32_t kind, std::vector<float> from, std::vector<float> to, float start = 0.0f,
                         float duration = 0.0f) {
    TransformStep& s = el->steps[el->stepCount];
    s = {};
    for (size_t i = 0; i < 3; ++i) {
      s.from[i] = i < from.size() ? from[i] : 0.0f;
      s.to[i] = i < to.size() ? to[i] : 0.0f;
    }
    s.kind = kind;
    s.condition = 3;
    s.startTime = start;
    s.duration = duration;
    el->stepCount = uint8_t(el->stepCount + 1);
    return s;
  }
  void At(float t, int32_t phase = 1) {
    el->tracks[0].value = t;
    ui::UpdateElementTransform(ctx(), element, phase);
  }
  float X() const { return el->position.x; }

  uint32_t element = 0;
  UiElement* el = nullptr;
};

struct TrackCase {
  const char* name;
  int32_t mode;
  float limit;
  float start;
  bool forwards;
  std::vector<float> values;
};

TEST_F(UiAnimationTest, TracksClampWrapAndPingPong) {
  const std::vector<TrackCase> cases = {
      {"clamp", ui::kTrackClamp, 2.0f, 0.0f, true, {0.75f, 1.5f, 2.0f, 2.0f}},
      {"wrap", ui::kTrackWrap, 2.0f, 0.0f, true, {0.75f, 1.5f, 0.0f, 0.75f}},
      {"ping-pong", ui::kTrackPingPong, 2.0f, 0.0f, true, {0.75f, 1.5f, 2.0f, 1.25f, 0.5f, 0.0f, 0.75f}},
      {"no limit", ui::kTrackClamp, 0.0f, 0.0f, true, {0.75f, 1.5f, 2.25f, 3.0f}},
      {"clamp backwards", ui::kTrackClamp, 2.0f, 1.0f, false, {0.25f, 0.0f, 0.0f}},
      {"wrap backwards", ui::kTrackWrap, 2.0f, 1.0f, false, {0.25f, 0.0f, 0.75f}},
  };
  SetFrameStep(0.75f);
  ui::ElementTrack& t = el->tracks[0];
  const uint32_t track = element + 288;
  for (const TrackCase& c : cases) {
    t = {};
    t.mode = c.mode;
    t.limit = c.limit;
    t.value = c.start;
    t.forwards = c.forwards ? 1 : 0;
    std::vector<float> got;
    for (size_t i = 0; i < c.values.size(); ++i) {
      ui::StepElementAnimation(ctx(), track);
      got.push_back(t.value);
    }
    EXPECT_EQ(got, c.values) << c.name;
  }
  // Ping-pong turned at the limit and again at 0.
  t = {};
  t.mode = ui::kTrackPingPong;
  t.limit = 2.0f;
  t.forwards = 1;
  for (int i = 0; i < 3; ++i) ui::StepElementAnimation(ctx(), track);
  EXPECT_EQ(t.forwards, 0);
  for (int i = 0; i < 3; ++i) ui::StepElementAnimation(ctx(), track);
  EXPECT_EQ(t.forwards, 1);
}

TEST_F(UiAnimationTest, ProgressRunsOverTheWindowAndAZeroDurationJumpsAtItsStart) {
  AddStep(0, {10.0f, 1.0f, 2.0f}, {20.0f, 3.0f, 4.0f}, 1.0f, 2.0f);
  el->position.x = -5.0f;
  At(0.5f);  // not begun: nothing written, nothing reported
  EXPECT_EQ(X(), -5.0f);
  EXPECT_EQ(el->changeMask, 0);
  At(2.0f);
  EXPECT_EQ(X(), 15.0f);
  EXPECT_EQ(float(el->position.y), 2.0f);
  EXPECT_EQ(el->changeMask, ui::kChangeGeometry);
  At(9.0f);
  EXPECT_EQ(X(), 20.0f);

  el->stepCount = 0;
  AddStep(0, {10.0f}, {20.0f}, 1.0f, 0.0f);
  el->position.x = -5.0f;
  At(0.99f);
  EXPECT_EQ(X(), -5.0f);
  At(1.0f);
  EXPECT_EQ(X(), 20.0f);
}

TEST_F(UiAnimationTest, AStepOfConditionOneAppliesOnlyWhileRunning) {
  AddStep(0, {10.0f}, {20.0f}).condition = 1;
  for (int32_t phase : {0, 2}) {
    el->position.x = -5.0f;
    At(1.0f, phase);
    EXPECT_EQ(X(), -5.0f) << phase;
  }
  At(1.0f, 1);
  EXPECT_EQ(X(), 20.0f);
}

TEST_F(UiAnimationTest, PlayerConditionsReadTheSetupsSlots) {
  const uint32_t at = setup();
  core::GameSetup* gs = memory().View<core::GameSetup>(at);
  auto slot = [&](int p) { return memory().View<core::PlayerSlot>(at + 272 + 32 * uint32_t(p)); };
  image::Lay(memory(), image::kVariant3SpeedValue, 2.0f);
  gs->singlePlayerVariant = 0;
  gs->dangerLine = 1.0f;
  slot(0)->option = 0;
  slot(0)->speedValue = 1.0f;
  slot(1)->option = 1;
  slot(1)->speedValue = 4.0f;
  struct Case {
    int32_t condition;
    bool applies;
  };
  // 4/5: option off and speed at least one; 6/7: option on; 8/9: speed
  // over the divisor below the danger line; 10: never.
  for (Case c : {Case{4, true}, Case{5, false}, Case{6, false}, Case{7, true}, Case{8, true}, Case{9, false},
                 Case{10, false}, Case{-1, false}}) {
    el->stepCount = 0;
    AddStep(0, {10.0f}, {20.0f}).condition = c.condition;
    el->position.x = -5.0f;
    At(1.0f, 1);
    EXPECT_EQ(X() == 20.0f, c.applies) << c.condition;
  }
}

TEST_F(UiAnimationTest, TheLaterOfTwoPositionStepsWins) {
  AddStep(0, {10.0f}, {20.0f});
  AddStep(0, {30.0f}, {40.0f});
  At(1.0f);
  EXPECT_EQ(X(), 40.0f);
}

TEST_F(UiAnimationTest, AlphaStopsAtTheColourByteLimitAndAtZero) {
  image::Lay(memory(), image::kUiLerpLimit, 255.0f);
  for (auto& c : el->colours) {
    c[0] = 9;
    c[1] = 0x11;
  }
  AddStep(3, {0.0f}, {300.0f});
  At(1.0f);
  for (const auto& c : el->colours) {
    EXPECT_EQ(c[0], 255);
    EXPECT_EQ(c[1], 0x11);
  }
  EXPECT_EQ(el->changeMask, ui::kChangeColours);
  el->steps[0].to[0] = -50.0f;
  At(1.0f);
  for (const auto& c : el->colours) EXPECT_EQ(c[0], 0);
  // Half way from 100 to 201: 150.5, truncated.
  el->steps[0].from[0] = 100.0f;
  el->steps[0].to[0] = 201.0f;
  el->steps[0].duration = 2.0f;
  At(1.0f);
  EXPECT_EQ(el->colours[2][0], 150);
}

TEST_F(UiAnimationTest, ColourBlendsEachByteOfTheFourCorners) {
  TransformStep& s = AddStep(2, {}, {}, 0.0f, 4.0f);
  const uint8_t start[4] = {0x10, 0xF0, 0x00, 0x80};
  const uint8_t end[4] = {0xF0, 0x10, 0xFF, 0x80};
  for (int i = 0; i < 4; ++i) {
    s.startColour[i] = start[i];
    s.endColour[i] = end[i];
  }
  At(1.0f);  // a quarter: s - trunc((s - e) x 0.25)
  for (const auto& c : el->colours) {
    EXPECT_EQ(c[0], 0x10 + 56);
    EXPECT_EQ(c[1], 0xF0 - 56);
    EXPECT_EQ(c[2], 63);
    EXPECT_EQ(c[3], 0x80);
  }
  EXPECT_EQ(el->changeMask, ui::kChangeColours);
}

TEST_F(UiAnimationTest, MatrixStepsComposeOnTheLocalTransform) {
  AddStep(4, {2.0f, 3.0f, 4.0f}, {2.0f, 3.0f, 4.0f});  // scale rows 0, 1, 2
  AddStep(6, {1.0f, 1.0f, 0.0f}, {1.0f, 1.0f, 0.0f});  // along the scaled axes
  At(1.0f);
  EXPECT_EQ(float(el->local.m[0][0]), 2.0f);
  EXPECT_EQ(float(el->local.m[1][1]), 3.0f);
  EXPECT_EQ(float(el->local.m[2][2]), 4.0f);
  EXPECT_EQ(float(el->local.m[3][0]), 2.0f);
  EXPECT_EQ(float(el->local.m[3][1]), 3.0f);
  EXPECT_EQ(float(el->second.m[0][0]), 1.0f);
  // The next frame starts again from the identity.
  el->stepCount = 0;
  At(1.0f);
  EXPECT_EQ(float(el->local.m[0][0]), 1.0f);
  EXPECT_EQ(float(el->local.m[3][0]), 0.0f);
}

TEST_F(UiAnimationTest, ASizeStepInterpolatesTheSize) {
  AddStep(1, {2.0f, 3.0f, 4.0f}, {6.0f, 7.0f, 8.0f}, 0.0f, 2.0f);
  At(1.0f);
  EXPECT_EQ(float(el->size.x), 4.0f);
  EXPECT_EQ(float(el->size.y), 5.0f);
  EXPECT_EQ(float(el->size.z), 6.0f);
  EXPECT_EQ(el->changeMask, ui::kChangeGeometry);
}

// A rotation step multiplies the local transform by the x, then the y, then
// the z turn with the matrix library's product, which puts each new turn
// before what is there: a point turns about z first, then y, then x. Each
// case's row is the image of one axis; the other order would give another.
TEST_F(UiAnimationTest, ARotationStepComposesItsTurnsAsTheMatrixLibraryMultiplies) {
  const float q = float(M_PI / 2);
  struct Case {
    const char* name;
    std::vector<float> angles;
    int row;
    std::array<float, 3> image;
  };
  const Case cases[] = {
      {"x and y", {q, q, 0.0f}, 1, {0.0f, 0.0f, -1.0f}},  // y: left by y, to -z by x
      {"y and z", {0.0f, q, q}, 2, {1.0f, 0.0f, 0.0f}},   // z: left by z, to x by y
      {"x and z", {q, 0.0f, q}, 1, {1.0f, 0.0f, 0.0f}},   // y: to x by z, left by x
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    el->stepCount = 0;
    el->changeMask = 0;
    AddStep(5, c.angles, c.angles);
    At(1.0f);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(float(el->local.m[c.row][k]), c.image[k], 1e-6f) << k;
    EXPECT_EQ(el->changeMask, ui::kChangeGeometry);
  }
  // A translation after the turn moves along the turned x axis.
  el->stepCount = 0;
  AddStep(5, {0.0f, 0.0f, q}, {0.0f, 0.0f, q});
  AddStep(6, {1.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f});
  At(1.0f);
  EXPECT_NEAR(float(el->local.m[3][0]), 0.0f, 1e-6f);
  EXPECT_NEAR(float(el->local.m[3][1]), -1.0f, 1e-6f);
}

TEST_F(UiAnimationTest, TheChangeMaskKeepsItsBitsAndTextureCornerStepsReportTheirs) {
  el->changeMask = 0x20;
  AddStep(0, {10.0f}, {20.0f}).condition = 0;  // never in phase 1
  AddStep(9, {10.0f}, {20.0f});                // no such kind
  At(1.0f);
  EXPECT_EQ(el->changeMask, 0x20);
  AddStep(7, {0.25f, 0.5f}, {0.25f, 0.5f});
  At(1.0f);
  EXPECT_EQ(el->changeMask, 0x20 | ui::kChangeUvs);
  EXPECT_EQ(float(el->uvSets[0].uv[0][0]), 0.25f);
  EXPECT_EQ(float(el->uvSets[0].uv[0][1]), 0.5f);
}

TEST_F(UiAnimationTest, AStepOnATrackTheElementLacksIsSkipped) {
  for (uint8_t track : {uint8_t(4), uint8_t(1), uint8_t(255)}) {
    el->stepCount = 0;
    el->changeMask = 0;
    AddStep(0, {10.0f}, {20.0f}).track = track;  // one track only
    el->position.x = -5.0f;
    At(1.0f);
    EXPECT_EQ(X(), -5.0f) << int(track);
    EXPECT_EQ(el->changeMask, 0) << int(track);
  }
  el->trackCount = 2;
  el->tracks[1] = el->tracks[0];
  el->steps[0].track = 1;
  At(1.0f);
  EXPECT_EQ(X(), 20.0f);
}

}  // namespace
}  // namespace zt::guest::testing
