// Arrows: retimed in flight to the scroll speed, even motion, the learned
// order of the arrow view matrix, and the lanes it places arrows in.
#include <cmath>
#include <string>

#include "game/guest/core/game.h"
#include "game/guest/fireworks/flying_rocket.h"
#include "game/guest/gameplay/note_arrows.h"
#include "game/guest/gameplay/play_records.h"
#include "game/src/modifiers.h"
#include "game/src/modifiers_internal.h"
#include "runtime/rex/ppc/call.h"
#include "runtime/rex/ppc/function_table.h"
#include "tests/game/play_mods/play_mods_fixture.h"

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
  // At speed 1 an arrow never rescaled is left alone; a caught one too.
  SetFlag("scroll_speed", "1");
  const uint32_t plain = Arrow();
  RocketOf(plain)->lifeLeft = 0.4f + Constant();
  rex::Call(ctx(), image::kProjectNoteArrows.address, plain);
  EXPECT_FLOAT_EQ(memory().View<NoteArrow>(plain)->duration, 2.0f);
  SetFlag("scroll_speed", "2");
  const uint32_t caught = Arrow();
  RocketOf(caught)->launchState = 3;
  rex::Call(ctx(), image::kProjectNoteArrows.address, caught);
  EXPECT_FLOAT_EQ(memory().View<NoteArrow>(caught)->duration, 2.0f);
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

}  // namespace
}  // namespace ztr::testing
