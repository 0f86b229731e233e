// The player meter: its configuration from a description table, the frame
// and markers by the change mask, the fill approaching the slot's fraction,
// the mode re-lay when the option switches, and the bar layout it writes
// into the fill quads' second coordinates.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <vector>

#include "game/guest/core/game_setup.h"
#include "game/guest/screens/panel_records.h"
#include "game/guest/screens/panels.h"
#include "tests/guest/lists/panels_fixture.h"

namespace zt::guest::testing {
namespace {

using ui::ParamPanelElement;

class PlayerMeterTest : public PanelsTest {
 protected:
  // Constants of our own: a frame a quarter of the width, markers half a
  // frame apart and 1.5 frames on, the fill from 0.1 for 0.8 of the width,
  // two ends, halfway per frame, a middle span of 0.01; limit 8, maximum 2.
  // A meter of 100 x 20 at the origin for player 0.
  void SetUp() override {
    PanelsTest::SetUp();
    const rex::Memory& m = memory();
    ASSERT_TRUE(image::Lay(m, image::kMeterFrame, 0.25f));
    ASSERT_TRUE(image::Lay(m, image::kMeterMarkerGap, 0.5f));
    ASSERT_TRUE(image::Lay(m, image::kMeterMarkerStep, 1.5f));
    ASSERT_TRUE(image::Lay(m, image::kMeterFillStart, 0.1f));
    ASSERT_TRUE(image::Lay(m, image::kMeterFillLength, 0.8f));
    ASSERT_TRUE(image::Lay(m, image::kMeterEnds, 2.0f));
    ASSERT_TRUE(image::Lay(m, image::kMeterApproach, 0.5f));
    ASSERT_TRUE(image::Lay(m, image::kMeterMidSpan, 0.01f));
    ASSERT_TRUE(image::Lay(m, image::kMeterOptionLimit, 8.0f));
    ASSERT_TRUE(image::Lay(m, image::kMeterTableMaximum, 2.0f));
    Setup()->singlePlayerVariant = 0;
    meter = Create(ui::kParamPanelElementType);
    Place(meter, 0.0f, 0.0f, 100.0f, 20.0f);
    ParamPanelElement* p = M();
    p->playerIndex = 0;
    p->frameU = 0.1f;
    p->frameV = 0.2f;
    p->frameUSpan = 0.4f;
    p->frameVSpan = 0.3f;
    p->fillU = 0.5f;
    p->fillV = 0.6f;
    p->fillUSpan = 0.2f;
    p->fillVSpan = 0.1f;
    // Left as allocated by the constructor; the configure sets them.
    p->shownFraction = 0.0f;
    p->snapPending = 0;
    p->lastOption = 0;
    std::memset(p->fillColour, 0, 4);
  }
  ParamPanelElement* M() const { return memory().View<ParamPanelElement>(meter); }
  core::GameSetup* Setup() const { return memory().View<core::GameSetup>(setup()); }
  core::PlayerSlot& Slot(int i) const { return Setup()->slots[i]; }

  // Quad i spans x from x to x + w (at y 0 to height), its texture from u
  // to u + us.
  void ExpectQuad(uint32_t i, float x, float w, float u, float us) const {
    SCOPED_TRACE(i);
    const ui::UiQuad& q = M()->quads[i];
    EXPECT_FLOAT_EQ(float(q.vertices[0].x), x);
    EXPECT_FLOAT_EQ(float(q.vertices[2].x), x + w);
    EXPECT_FLOAT_EQ(float(q.vertices[2].y), float(M()->base.size.y));
    EXPECT_FLOAT_EQ(float(q.vertices[0].u0), u);
    EXPECT_FLOAT_EQ(float(q.vertices[2].u0), u + us);
  }
  float FillWidth(uint32_t i) const {
    const ui::UiQuad& q = M()->quads[i];
    return float(q.vertices[2].x) - float(q.vertices[0].x);
  }

  uint32_t meter = 0;
};

TEST_F(PlayerMeterTest, FrameAndMarkersFollowTheElementOnlyWithAChangeBit) {
  std::memset(M()->base.colours[2], 0x33, 4);
  std::memset(M()->fillColour, 0x77, 4);
  M()->base.uvSets[0].texture = 6;
  M()->base.textureFlags = 0x24;
  Draw(meter);
  // Frame 25 wide with ends of 12.5; markers from 50, 37.5 apart.
  ExpectQuad(ui::kMeterFrameLeft, 0.0f, 12.5f, 0.1f, 0.2f);
  ExpectQuad(ui::kMeterFrameMiddle, 12.5f, 25.0f, 0.3f, 0.01f);
  ExpectQuad(ui::kMeterFrameRight, 37.5f, 12.5f, 0.3f, 0.2f);
  ExpectQuad(ui::kMeterMarkerFirst, 50.0f, 25.0f, 0.1f, 0.4f);
  ExpectQuad(ui::kMeterMarkerFirst + 1, 87.5f, 25.0f, 0.1f, 0.4f);
  ExpectQuad(ui::kMeterMarkerFirst + 2, 125.0f, 25.0f, 0.1f, 0.4f);
  EXPECT_FLOAT_EQ(float(M()->quads[3].vertices[2].v0), 0.5f);
  for (uint32_t i = 0; i < ui::kMeterQuadCount; ++i) {
    EXPECT_EQ(M()->quads[i].style.control, 0x24) << i;
    EXPECT_EQ(int32_t(M()->quads[i].textures[0]), 6) << i;
    EXPECT_EQ(M()->quads[i].vertices[2].colour[0], i < ui::kMeterFillQuads ? 0x77 : 0x33) << i;
  }
  EXPECT_EQ(M()->base.changeMask, 0);

  M()->base.position = {200.0f, 0.0f, 0.0f};
  Draw(meter);
  EXPECT_FLOAT_EQ(float(M()->quads[ui::kMeterFrameLeft].vertices[0].x), 0.0f) << "no change bit";
  M()->base.changeMask = 0x02;  // any bit re-lays the frame
  Draw(meter);
  EXPECT_FLOAT_EQ(float(M()->quads[ui::kMeterFrameLeft].vertices[0].x), 200.0f);
  EXPECT_EQ(M()->quads[8].vertices[2].colour[0], 0x33);
}

TEST_F(PlayerMeterTest, TheFillApproachesItsFractionAndEmptiesAtOnce) {
  Slot(0).speedValue = 1.0f;  // of the maximum 2
  M()->snapPending = 1;
  Draw(meter);
  EXPECT_FLOAT_EQ(float(M()->shownFraction), 0.5f) << "the snap jumps";
  EXPECT_EQ(M()->snapPending, 0);
  // Ends of 10 from x 10, the fill 80 long; 40 of it shown.
  ExpectQuad(ui::kMeterFillLeft, 10.0f, 10.0f, 0.5f, 0.1f);
  ExpectQuad(ui::kMeterFillMiddle, 20.0f, 30.0f, 0.6f, 0.01f);
  ExpectQuad(ui::kMeterFillRight, 80.0f, 0.0f, 0.6f, 0.0f);
  EXPECT_FLOAT_EQ(float(M()->quads[0].vertices[2].v0), 0.7f);

  Slot(0).speedValue = 2.0f;  // the whole of it, approached by halves
  const float shown[] = {0.75f, 0.875f, 0.9375f};
  const float middle[] = {50.0f, 60.0f, 60.0f}, right[] = {0.0f, 0.0f, 5.0f};
  for (int i = 0; i < 3; ++i) {
    Draw(meter);
    EXPECT_FLOAT_EQ(float(M()->shownFraction), shown[i]) << i;
    EXPECT_FLOAT_EQ(FillWidth(ui::kMeterFillMiddle), middle[i]) << i;
    EXPECT_FLOAT_EQ(FillWidth(ui::kMeterFillRight), right[i]) << i;
  }
  // A right end of 5 shows half of its half of the texture.
  EXPECT_FLOAT_EQ(float(M()->quads[2].vertices[2].u0), 0.6f + 0.05f);

  // Steady: the fill stays where it was built, even when the element moves.
  Slot(0).speedValue = 1.875f;
  M()->shownFraction = 0.9375f;
  M()->base.position = {300.0f, 0.0f, 0.0f};
  M()->base.changeMask = ui::kChangeGeometry;
  Draw(meter);
  EXPECT_FLOAT_EQ(float(M()->quads[ui::kMeterFillLeft].vertices[0].x), 10.0f);
  EXPECT_FLOAT_EQ(float(M()->quads[ui::kMeterFrameLeft].vertices[0].x), 300.0f);

  Slot(0).speedValue = 0.0f;
  Draw(meter);
  EXPECT_EQ(float(M()->shownFraction), 0.0f) << "a fraction of zero empties the fill in one frame";
  EXPECT_FLOAT_EQ(FillWidth(ui::kMeterFillLeft), 0.0f);
  EXPECT_FLOAT_EQ(float(M()->quads[ui::kMeterFillLeft].vertices[0].x), 310.0f);

  // All nine every frame, the fill first.
  ASSERT_EQ(appended(), 6 * ui::kMeterQuadCount);
  for (uint32_t i = 0; i < ui::kMeterQuadCount; ++i) {
    EXPECT_EQ(std::memcmp(&Appended(5 * ui::kMeterQuadCount + i), &M()->quads[i], sizeof(ui::UiQuad)), 0) << i;
  }
}

TEST_F(PlayerMeterTest, TargetsOfTheOptionAndTheTableValueWithTheirDivisors) {
  const struct {
    uint8_t option;
    float value, limit, maximum, fraction;
  } cases[] = {
      {1, 2.0f, 8.0f, 2.0f, 0.75f},                                // (8 - 2) / 8
      {1, 2.0f, 0.0f, 2.0f, 0.0f},                                 // no limit: no division
      {1, 2.0f, -4.0f, 2.0f, 0.0f}, {0, 0.5f, 8.0f, 2.0f, 0.25f},  // 0.5 / 2
      {0, 0.5f, 8.0f, 0.0f, 0.0f},                                 // no maximum
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << int(c.option) << " " << c.limit << " " << c.maximum);
    ASSERT_TRUE(image::Lay(memory(), image::kMeterOptionLimit, c.limit));
    ASSERT_TRUE(image::Lay(memory(), image::kMeterTableMaximum, c.maximum));
    Slot(0).option = c.option;
    Slot(0).optionValue = c.value;
    Slot(0).speedValue = c.value;
    M()->shownFraction = 0.3f;
    M()->snapPending = 1;
    Draw(meter);
    EXPECT_EQ(float(M()->shownFraction), c.fraction);
  }
  // A player the set-up has no slot for shows nothing, and asks no slot.
  Record(image::kPlayerSlotAtEntry);
  for (int32_t player : {2, -1, 1000000}) {
    M()->playerIndex = player;
    M()->shownFraction = 0.5f;
    Draw(meter);
    EXPECT_EQ(float(M()->shownFraction), 0.0f) << player;
  }
  EXPECT_EQ(log.count("PlayerSlotAt"), 0u);
}

TEST_F(PlayerMeterTest, AMeterOfHeightZeroHasEndsThatSpanNoTexture) {
  Place(meter, 0.0f, 0.0f, 100.0f, 0.0f);
  Slot(0).speedValue = 1.0f;
  M()->snapPending = 1;
  Draw(meter);
  for (uint32_t i : {uint32_t(ui::kMeterFillLeft), uint32_t(ui::kMeterFillRight)}) {
    EXPECT_EQ(float(M()->quads[i].vertices[2].u0), float(M()->quads[i].vertices[0].u0)) << i;
    EXPECT_FALSE(std::isnan(float(M()->quads[i].vertices[2].u0))) << i;
  }
  EXPECT_FLOAT_EQ(FillWidth(ui::kMeterFillMiddle), 40.0f);
}

TEST_F(PlayerMeterTest, SwitchingTheOptionReLaysTheModeOncePerSwitch) {
  std::vector<uint32_t> modes;
  Record(image::kParamPanelApplyModeEntry, [&](rex::PPCContext& c) { modes.push_back(uint32_t(c.r[4])); });
  Draw(meter);
  Slot(0).option = 3;
  Draw(meter);
  Draw(meter);
  Slot(0).option = 1;  // still set
  Draw(meter);
  Slot(0).option = 0;
  Draw(meter);
  Draw(meter);
  EXPECT_EQ(modes, (std::vector<uint32_t>{1, 0}));
  EXPECT_EQ(M()->lastOption, 0);
}

TEST_F(PlayerMeterTest, TheBarLayoutPlacesTheFillQuadsSecondCoordinates) {
  // Width 200, height 100: s = 0.5 x 0.5, caps of 10, middle 40 - 0.5.
  Place(meter, 0.0f, 0.0f, 200.0f, 100.0f);
  ParamPanelElement* p = M();
  p->bar.origin[0][0] = 5.0f;
  p->bar.origin[0][1] = 6.0f;
  p->bar.origin[1][0] = 105.0f;
  p->bar.origin[1][1] = 56.0f;
  p->bar.length = 40.0f;
  p->bar.height = 10.0f;
  for (uint32_t i = 0; i < ui::kMeterQuadCount; ++i) {
    for (ui::UiQuadVertex& v : p->quads[i].vertices) {
      v.x = 1.0f;
      v.u0 = 2.0f;
      v.colour[0] = 3;
      v.u1 = 7.0f;
    }
  }
  auto expect_bar = [&](float x0, float y0, float cap, float middle) {
    const float starts[3] = {x0, x0 + cap, x0 + cap + middle}, widths[3] = {cap, middle, cap};
    const float t0[4] = {0, 1, 1, 0}, t1[4] = {0, 0, 1, 1};
    for (uint32_t q = 0; q < ui::kMeterFillQuads; ++q) {
      for (uint32_t k = 0; k < 4; ++k) {
        SCOPED_TRACE(::testing::Message() << q << " " << k);
        const ui::UiQuadVertex& v = p->quads[q].vertices[k];
        EXPECT_FLOAT_EQ(float(v.u1), starts[q] + t0[k] * widths[q]);
        EXPECT_FLOAT_EQ(float(v.v1), y0 + t1[k] * 10.0f);
        EXPECT_EQ(float(v.x), 1.0f);
        EXPECT_EQ(float(v.u0), 2.0f);
        EXPECT_EQ(v.colour[0], 3);
      }
    }
    EXPECT_EQ(float(p->quads[3].vertices[0].u1), 7.0f) << "the markers keep theirs";
  };
  CallEntry<&ui::ParamPanelApplyMode>(ctx(), image::kParamPanelApplyModeEntry, meter, 0u);
  expect_bar(5.0f, 6.0f, 10.0f, 39.5f);
  CallEntry<&ui::ParamPanelApplyMode>(ctx(), image::kParamPanelApplyModeEntry, meter, 1u);
  expect_bar(105.0f, 56.0f, 10.0f, 39.5f);
  // No width: s = 1, caps of L, middle L - 2.
  Place(meter, 0.0f, 0.0f, 0.0f, 100.0f);
  CallEntry<&ui::ParamPanelApplyMode>(ctx(), image::kParamPanelApplyModeEntry, meter, 0u);
  expect_bar(5.0f, 6.0f, 40.0f, 38.0f);
}

TEST_F(PlayerMeterTest, ConfigurationReadsTheDescriptionAndLaysTheSlotsMode) {
  Slot(1).option = 1;
  const uint32_t e = Make(ui::kParamPanelElementType,
                          "player = 1, frameU = 0.1, frameV = 0.2, frameUSpan = 0.4, frameVSpan = 0.3, fillU = 0.5, "
                          "fillV = 0.6, fillUSpan = 0.25, fillVSpan = 0.125, barX0 = 1, barY0 = 2, barX1 = 3, "
                          "barY1 = 4, barLength = 30, barHeight = 5, snap = true, fillColour = '255 10 20 30', "
                          "uv = {tex = 6, u = 0, v = 0, uWidth = 1, vHeight = 1}, width = 100, height = 20");
  ASSERT_NE(e, 0u) << last_error;
  const ParamPanelElement* p = memory().View<ParamPanelElement>(e);
  EXPECT_EQ(int32_t(p->playerIndex), 1);
  const float floats[] = {float(p->frameU),
                          float(p->frameV),
                          float(p->frameUSpan),
                          float(p->frameVSpan),
                          float(p->fillU),
                          float(p->fillV),
                          float(p->fillUSpan),
                          float(p->fillVSpan),
                          float(p->bar.origin[0][0]),
                          float(p->bar.origin[0][1]),
                          float(p->bar.origin[1][0]),
                          float(p->bar.origin[1][1]),
                          float(p->bar.length),
                          float(p->bar.height)};
  const float expected[] = {0.1f, 0.2f, 0.4f, 0.3f, 0.5f, 0.6f, 0.25f, 0.125f, 1, 2, 3, 4, 30, 5};
  for (size_t i = 0; i < std::size(floats); ++i) EXPECT_EQ(floats[i], expected[i]) << i;
  EXPECT_EQ(p->snapPending, 1);
  EXPECT_EQ(std::vector<uint8_t>(p->fillColour, p->fillColour + 4), (std::vector<uint8_t>{255, 10, 20, 30}));
  for (uint32_t i = 0; i < ui::kMeterQuadCount; ++i) {
    EXPECT_EQ(int32_t(p->quads[i].textures[1]), i < ui::kMeterFillQuads ? 6 : 0) << i;
  }
  EXPECT_EQ(float(p->shownFraction), 0.0f);
  EXPECT_EQ(p->lastOption, 1);
  EXPECT_FLOAT_EQ(float(p->quads[0].vertices[0].u1), 3.0f) << "laid out for mode 1";
  EXPECT_FLOAT_EQ(float(p->quads[0].vertices[0].v1), 4.0f);

  // The draw re-lays nothing until the option changes.
  Record(image::kParamPanelApplyModeEntry);
  Draw(e);
  EXPECT_EQ(log.count("ParamPanelApplyMode"), 0u);

  // Absent keys read 0; no colour text, or an empty one, leaves the colour.
  ASSERT_TRUE(Configure(e, "")) << last_error;
  EXPECT_EQ(float(p->frameU), 0.0f);
  EXPECT_EQ(int32_t(p->playerIndex), 0);
  EXPECT_EQ(p->snapPending, 0);
  ASSERT_TRUE(Configure(e, "fillColour = ''")) << last_error;
  EXPECT_EQ(std::vector<uint8_t>(p->fillColour, p->fillColour + 4), (std::vector<uint8_t>{255, 10, 20, 30}));
}

TEST_F(PlayerMeterTest, CreatingThenDeletingAMeterLeavesTheHeapAsItWas) {
  ExpectCreateDeleteKeepsTheHeap(ui::kParamPanelElementType, "player = 0, fillColour = '1 2 3 4', barLength = 9");
}

}  // namespace
}  // namespace zt::guest::testing
