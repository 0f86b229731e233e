// Arrows: retimed in flight to the scroll speed, even motion, the learned
// order of the arrow view matrix, and the lanes it places arrows in; the
// four lanes in the heads-up quads the game's DrawHud writes.
#include <bit>
#include <cmath>
#include <string>
#include <vector>

#include "console/gfx/gfx.h"
#include "console/gfx/gfx_model.h"
#include "console/gfx/recorder_backend.h"
#include "game/guest/core/game.h"
#include "game/guest/fireworks/flying_rocket.h"
#include "game/guest/gameplay/hud_arrows.h"
#include "game/guest/gameplay/note_arrows.h"
#include "game/guest/gameplay/play_records.h"
#include "game/src/modifiers.h"
#include "game/src/input_offset.h"
#include "game/src/modifiers_internal.h"
#include "game/guest/gameplay/song_start.h"
#include "runtime/rex/ppc/call.h"
#include "runtime/rex/ppc/function_table.h"
#include "tests/game/play_mods/play_mods_fixture.h"
#include "tests/guest/gameplay/play_fixture.h"

namespace ztr::testing {
namespace {

namespace image = zt::guest::image;
using zt::guest::fireworks::FlyingRocket;
using zt::guest::gameplay::NoteArrow;
using zt::guest::gameplay::ScheduledRocket;

class ArrowProjection : public HostModuleTest {
 protected:
  ArrowProjection()
      : HostModuleTest({"scroll_speed", "rocket_acceleration", "horizontal_drift", "ddr_mode", "ddr_lane_spacing"}) {
    internal::ResetModifiersState();
    memory().Write<float>(image::kFlightTime.address, 2.0f);
    // Row-vector order: clip x = x, clip w = z. Column order: w = 2z.
    SetMatrix(0.0f);
  }
  ~ArrowProjection() override { internal::ResetModifiersState(); }

  void SetMatrix(float x_offset) {
    const uint32_t at = game() + offsetof(zt::guest::core::Game, hudTransform);
    for (uint32_t i = 0; i < 16; ++i) memory().Write<float>(at + 4 * i, 0.0f);
    memory().Write<float>(at + 0 * 4, 1.0f);
    memory().Write<float>(at + 11 * 4, 1.0f);
    memory().Write<float>(at + 14 * 4, 2.0f);
    memory().Write<float>(at + 12 * 4, x_offset);
  }
  // An arrow on a flying rocket of `button` launched by a scheduled rocket
  // with a record of `base_flight`.
  uint32_t Arrow(uint8_t button = 0, float base_flight = 2.0f) {
    const uint32_t scheduled = Block(sizeof(ScheduledRocket));
    memory().View<ScheduledRocket>(scheduled)->flightDuration = base_flight;
    memory().View<ScheduledRocket>(scheduled)->launchTime = 30.0f - base_flight;
    modifiers::RocketRecord record;
    record.base_flight = base_flight;
    record.arrival = 30.0;
    {
      std::lock_guard lock(modifiers::ModuleMutex());
      modifiers::Table()[scheduled] = record;
    }
    const uint32_t rocket = Block(sizeof(FlyingRocket));
    memory().View<FlyingRocket>(rocket)->launchState = 2;
    memory().View<FlyingRocket>(rocket)->noteValue = uint8_t(button << 1);
    const uint32_t arrow = Block(sizeof(NoteArrow));
    NoteArrow* a = memory().View<NoteArrow>(arrow);
    a->rocket = rocket;
    a->note = scheduled;
    a->duration = base_flight;
    a->start = {1.0f, 0.0f, 10.0f};
    a->target = {3.0f, 8.0f, 10.0f};
    return arrow;
  }
  FlyingRocket* RocketOf(uint32_t arrow) const {
    return memory().View<FlyingRocket>(memory().View<NoteArrow>(arrow)->rocket);
  }
  float Constant() const { return image::Read(memory(), image::kPlayHalf) * image::Read(memory(), image::kFlightTime); }
  // The lane hook over an arrow whose motion step computed (x, y, z).
  std::array<float, 3> Lane(uint32_t arrow, float x, float y, float z) {
    const uint32_t frame = Block(96);
    memory().Write<float>(frame + 80, x);
    memory().Write<float>(frame + 84, y);
    memory().Write<float>(frame + 88, z);
    const uint64_t sp = ctx().r[1];
    ctx().r[1] = frame;
    ctx().r[31] = arrow;
    ZtrArrowLaneHook(ctx(), env().base());
    ctx().r[1] = sp;
    return {memory().Read<float>(frame + 80), memory().Read<float>(frame + 84), memory().Read<float>(frame + 88)};
  }
  // Teaches the matrix order with `rows` and `columns` matching projections.
  void Teach(int rows, int columns) {
    const float world[3] = {1.0f, 0.0f, 1.0f};
    const float row_game[4] = {1.0f, 0.0f, 0.0f, 1.0f}, column_game[4] = {1.0f, 0.0f, 0.0f, 2.0f};
    for (int i = 0; i < rows; ++i) NoteArrowProjection(world, row_game);
    for (int i = 0; i < columns; ++i) NoteArrowProjection(world, column_game);
  }
};

TEST_F(ArrowProjection, ArrowsInFlightAreRetimedToTheSpeed) {
  Record(image::kProjectNoteArrows);
  env().functions().Override(image::kProjectNoteArrows.address, &ArrowProjectionOverride);
  SetFlag("scroll_speed", "2");
  struct Case {
    float remaining, progress;
  };
  for (const Case& c : {Case{0.4f, 0.6f}, Case{1.5f, 0.0f}}) {
    const uint32_t arrow = Arrow();
    RocketOf(arrow)->lifeLeft = c.remaining + Constant();
    rex::Call(ctx(), image::kProjectNoteArrows.address, arrow);
    EXPECT_FLOAT_EQ(memory().View<NoteArrow>(arrow)->duration, 1.0f);
    EXPECT_NEAR(float(RocketOf(arrow)->age), c.progress, 1e-5f) << c.remaining;
    modifiers::RocketRecord record;
    ASSERT_TRUE(LookupRocketRecord(memory(), memory().View<NoteArrow>(arrow)->note, &record));
    EXPECT_EQ(record.rescaled, 1);
  }
  EXPECT_EQ(log.count("ProjectNoteArrows"), 2u);
  // At speed 1 an arrow never rescaled is left alone.
  SetFlag("scroll_speed", "1");
  const uint32_t plain = Arrow();
  RocketOf(plain)->lifeLeft = 0.4f + Constant();
  rex::Call(ctx(), image::kProjectNoteArrows.address, plain);
  EXPECT_FLOAT_EQ(memory().View<NoteArrow>(plain)->duration, 2.0f);
  // The game writes 2 at launch and 0 once a press was caught: a caught
  // arrow keeps following the speed as it flies on.
  SetFlag("scroll_speed", "2");
  const uint32_t caught = Arrow();
  RocketOf(caught)->launchState = 0;
  RocketOf(caught)->lifeLeft = 0.4f + Constant();
  rex::Call(ctx(), image::kProjectNoteArrows.address, caught);
  EXPECT_FLOAT_EQ(memory().View<NoteArrow>(caught)->duration, 1.0f);
  EXPECT_NEAR(float(RocketOf(caught)->age), 0.6f, 1e-5f);
  EXPECT_EQ(log.count("ProjectNoteArrows"), 4u);
}

TEST_F(ArrowProjection, StaticMotionMovesArrowsEvenly) {
  for (bool on : {false, true}) {
    SetFlag("rocket_acceleration", on ? "true" : "false");
    ctx().f[30] = 0.5;
    ctx().f[31] = 0.25;
    ctx().f[11] = 0.0625;
    ZtrRocketMotionHook(ctx(), env().base());
    EXPECT_EQ(ctx().f[31], on ? 0.5 : 0.25);
    EXPECT_EQ(ctx().f[11], on ? 0.5 : 0.0625);
  }
}

TEST_F(ArrowProjection, TheMatrixOrderIsDecidedAfterThirtyMatches) {
  Teach(18, 11);
  EXPECT_EQ(modifiers::ArrowMatrixOrder(), modifiers::kOrderUnknown);
  Teach(0, 1);
  EXPECT_EQ(modifiers::ArrowMatrixOrder(), modifiers::kOrderRowVector);
  EXPECT_TRUE(Logged("[modifiers] arrow view matrix applied as p x M (18 vs 12 matches); Horizontal Drift can work"));
  Teach(0, 40);
  EXPECT_EQ(modifiers::ArrowMatrixOrder(), modifiers::kOrderRowVector) << "decided once";
  internal::ResetModifiersState();
  Teach(10, 20);
  EXPECT_EQ(modifiers::ArrowMatrixOrder(), modifiers::kOrderColumnVector);
}

TEST_F(ArrowProjection, LanesSitAtTheirRatiosAndArrowsRiseStraightBeforeTheOrderIsKnown) {
  const uint32_t arrow = Arrow(0);
  // Drift on and lanes off: nothing changes, order known or not.
  EXPECT_EQ(Lane(arrow, 2.0f, 4.0f, 9.0f), (std::array<float, 3>{2.0f, 4.0f, 9.0f}));
  SetFlag("ddr_mode", "true");
  EXPECT_EQ(Lane(arrow, 2.0f, 4.0f, 9.0f), (std::array<float, 3>{3.0f, 4.0f, 10.0f})) << "straight up";
  Teach(30, 0);
  struct Case {
    uint8_t button;  // 0 A, 1 B, 2 X, 3 Y
    const char* spacing;
    float ratio;
  };
  for (const Case& c : {Case{2, "0.08", -0.12f}, Case{0, "0.08", -0.04f}, Case{3, "0.08", 0.04f},
                        Case{1, "0.08", 0.12f}, Case{1, "1", 0.675f}, Case{1, "0", 0.03f}}) {
    SetFlag("ddr_lane_spacing", c.spacing);
    const std::array<float, 3> n = Lane(Arrow(c.button), 2.0f, 4.0f, 9.0f);
    EXPECT_NEAR(n[0] / n[2], c.ratio, 1e-5f) << int(c.button) << " " << c.spacing;
    EXPECT_EQ(n[1], 4.0f);
  }
}

TEST_F(ArrowProjection, WithoutDriftAnArrowKeepsItsRatioUntilItIsReused) {
  SetFlag("horizontal_drift", "false");
  Teach(30, 0);
  const uint32_t arrow = Arrow(0);
  std::array<float, 3> n = Lane(arrow, 2.0f, 4.0f, 9.0f);
  EXPECT_NEAR(n[0] / n[2], 0.3f, 1e-5f) << "the straight-up point's ratio, 3 / 10";
  SetMatrix(1.0f);  // the camera moves
  n = Lane(arrow, 2.0f, 5.0f, 9.0f);
  EXPECT_NEAR((n[0] + 1.0f) / n[2], 0.3f, 1e-5f) << "held at its ratio";
  memory().View<NoteArrow>(arrow)->start.x = 4.0f;  // a new flight
  n = Lane(arrow, 2.0f, 5.0f, 9.0f);
  EXPECT_NEAR((n[0] + 1.0f) / n[2], 0.4f, 1e-5f) << "the new flight's own ratio, (3 + 1) / 10";
}

// The four lanes through the game's own arrow code: the motion step with
// the lane hook, and the heads-up quads DrawHud writes, whose projections
// teach the matrix order, on the recorder back-end.
class ArrowLanes : public zt::guest::testing::PlayTest, public HostModuleState {
 protected:
  ArrowLanes() : HostModuleState(env(), {"ddr_mode", "ddr_lane_spacing", "horizontal_drift"}) {
    internal::ResetModifiersState();
    device_ = MakeHudDevice();
    const uint32_t display = image::Read(image::kDisplayRecord);
    memory().Write<uint8_t>(display, 0);
    memory().Write<float>(display + image::kDisplayAspectOffset, 16.0f / 9.0f);
    // A camera's projection applied as "p x M": x and y scaled, w the
    // depth, the view shifted a little to the right.
    const uint32_t at = game() + offsetof(zt::guest::core::Game, hudTransform);
    const float m[16] = {1.2f, 0, 0, 0, 0, 2.1f, 0, 0, 0, 0, 1.0f, 1.0f, 0.4f, -3.0f, -0.1f, 0};
    for (uint32_t i = 0; i < 16; ++i) memory().Write<float>(at + 4 * i, m[i]);
    memory().View<zt::guest::core::Game>(game())->arrowScale = 1.0f;
    previous_lane_ = zt::guest::gameplay::kArrowLaneHook.Install(&ZtrArrowLaneHook);
    previous_screen_ = zt::guest::gameplay::kArrowScreenPosHook.Install(&ZtrArrowScreenPosHook);
  }
  ~ArrowLanes() override {
    zt::guest::gameplay::kArrowLaneHook.Install(previous_lane_);
    zt::guest::gameplay::kArrowScreenPosHook.Install(previous_screen_);
    internal::ResetModifiersState();
  }

  // An arrow on a flying rocket of `button` (0 A, 2 B, 4 X, 6 Y) rising
  // from (x, 0, 20) to (x + 2, 15, 20) in 2 s.
  uint32_t Arrow(uint32_t list, uint8_t button, float x) {
    const uint32_t arrow =
        zt::guest::gameplay::CreateNoteArrow(ctx(), list, Point(x, 0, 20), Point(x + 2, 15, 20), 0, 2.0f);
    const uint32_t rocket = Block(sizeof(FlyingRocket));
    FlyingRocket* r = memory().View<FlyingRocket>(rocket);
    r->noteValue = button;
    r->launchState = 2;
    r->position = {x, 0.0f, 20.0f};
    memory().View<NoteArrow>(arrow)->rocket = rocket;
    return arrow;
  }
  // Each quad's centre, x / w, of the frame presented now.
  std::vector<float> PresentedRatios() {
    zt::console::GfxPresent(ctx(), device_, 0, 0);
    std::vector<float> ratios;
    auto frame = zt::console::gfx_model().recorder().last_frame();
    if (!frame) return ratios;
    for (const zt::console::RecordedDraw& d : frame->draws) {
      if (d.vertex_bytes.size() != 4 * zt::guest::gameplay::kHudVertexSize) continue;
      auto f = [&](size_t at) {
        const uint8_t* p = &d.vertex_bytes[at];
        return std::bit_cast<float>(uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]);
      };
      // Corners 0 and 2 lie either side of the centre.
      const size_t third = 2 * zt::guest::gameplay::kHudVertexSize;
      ratios.push_back(0.5f * (f(0) + f(third)) / f(12));
    }
    return ratios;
  }

  uint32_t device_ = 0;
  rex::PPCFunc* previous_lane_ = nullptr;
  rex::PPCFunc* previous_screen_ = nullptr;
};

TEST_F(ArrowLanes, InTheFourLaneModeDrawHudsQuadsSitAtTheLaneRatios) {
  SetFlag("ddr_mode", "true");
  const uint32_t list = zt::guest::gameplay::CreatePlayList(ctx(), Block(12));
  // Left to right on screen X, A, Y, B, whatever their paths: each path's
  // own ratio lies far from its lane.
  struct Lane {
    uint8_t button;
    float x, ratio;
  };
  const Lane lanes[] = {{0, 8.0f, -0.04f}, {2, -9.0f, 0.12f}, {4, 6.0f, -0.12f}, {6, -7.0f, 0.04f}};
  std::vector<uint32_t> arrows;
  for (const Lane& l : lanes) arrows.push_back(Arrow(list, l.button, l.x));
  std::vector<float> ratios;
  for (int frame = 1; frame <= 12; ++frame) {
    for (uint32_t arrow : arrows) {
      memory().View<FlyingRocket>(memory().View<NoteArrow>(arrow)->rocket)->age = 0.1f * float(frame);
      rex::Call(ctx(), image::Read(image::kProjectNoteArrows), arrow, 0.1f * float(frame));
    }
    for (uint32_t arrow : arrows) zt::guest::gameplay::DrawHud(ctx(), arrow);
    ratios = PresentedRatios();
    ASSERT_EQ(ratios.size(), arrows.size()) << frame;
  }
  EXPECT_EQ(modifiers::ArrowMatrixOrder(), modifiers::kOrderRowVector);
  for (size_t i = 0; i < arrows.size(); ++i) {
    EXPECT_NEAR(ratios[i], lanes[i].ratio, 0.05f) << "button " << int(lanes[i].button);
  }
}

}  // namespace
}  // namespace ztr::testing
