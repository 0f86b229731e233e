// The nine-quad panel's draw: the pieces' layout from the element's size,
// borders and texture rectangle, what each change bit rebuilds, and the
// nine quads appended every frame.
#include <gtest/gtest.h>

#include <cstring>

#include "game/guest/screens/panel_records.h"
#include "tests/guest/lists/panels_fixture.h"

namespace zt::guest::testing {
namespace {

using ui::PanelElement;

class NineQuadPanelTest : public PanelsTest {
 protected:
  // A 100 x 40 panel at (10, 20), corners of at most 30 x 8 taking 0.1 x
  // 0.05 of the texture rectangle (0.25, 0.5) to (0.75, 1.0) of texture 4.
  void SetUp() override {
    PanelsTest::SetUp();
    panel = Create(ui::kPanelElementType);
    Place(panel, 10.0f, 20.0f, 100.0f, 40.0f);
    SetTexture(panel, 0.25f, 0.5f, 0.75f, 1.0f, 4);
    P()->borderWidth = 30.0f;
    P()->borderHeight = 8.0f;
    P()->borderU = 0.1f;
    P()->borderV = 0.05f;
  }
  PanelElement* P() const { return memory().View<PanelElement>(panel); }

  struct Piece {
    float x, y, w, h, u, v, us, vs;
  };
  // Vertex 0 and 2 of piece i: its corners at the panel's position, and
  // its texture window.
  void ExpectPiece(uint32_t i, const Piece& p) const {
    SCOPED_TRACE(i);
    const ui::UiQuad& q = P()->pieces[i];
    EXPECT_FLOAT_EQ(float(q.vertices[0].x), 10.0f + p.x);
    EXPECT_FLOAT_EQ(float(q.vertices[0].y), 20.0f + p.y);
    EXPECT_FLOAT_EQ(float(q.vertices[2].x), 10.0f + p.x + p.w);
    EXPECT_FLOAT_EQ(float(q.vertices[2].y), 20.0f + p.y + p.h);
    EXPECT_FLOAT_EQ(float(q.vertices[0].u0), p.u);
    EXPECT_FLOAT_EQ(float(q.vertices[0].v0), p.v);
    EXPECT_FLOAT_EQ(float(q.vertices[2].u0), p.u + p.us);
    EXPECT_FLOAT_EQ(float(q.vertices[2].v0), p.v + p.vs);
  }

  uint32_t panel = 0;
};

TEST_F(NineQuadPanelTest, PiecesKeepTheirCornersAndStretchTheMiddle) {
  Draw(panel);
  // Corners 30 x 8; centre 40 x 24; the centre's texture 0.3 x 0.4. The
  // far-side pieces take the same texture rows and columns as the corners
  // beside them.
  const Piece expected[ui::kPanelPieceCount] = {
      {0, 0, 30, 8, 0.25f, 0.5f, 0.1f, 0.05f},   {70, 0, 30, 8, 0.65f, 0.5f, 0.1f, 0.05f},
      {0, 32, 30, 8, 0.25f, 0.95f, 0.1f, 0.05f}, {70, 32, 30, 8, 0.65f, 0.95f, 0.1f, 0.05f},
      {30, 8, 40, 24, 0.35f, 0.55f, 0.3f, 0.4f}, {30, 0, 40, 8, 0.35f, 0.5f, 0.3f, 0.05f},
      {0, 8, 30, 24, 0.25f, 0.55f, 0.1f, 0.4f},  {30, 32, 40, 8, 0.35f, 0.95f, 0.3f, 0.05f},
      {70, 8, 30, 24, 0.65f, 0.55f, 0.1f, 0.4f},
  };
  for (uint32_t i = 0; i < ui::kPanelPieceCount; ++i) ExpectPiece(i, expected[i]);
  EXPECT_EQ(P()->base.changeMask, 0);
}

TEST_F(NineQuadPanelTest, APanelNarrowerThanTwoCornersGetsHalfWidthCornersAndNoMiddle) {
  Place(panel, 10.0f, 20.0f, 20.0f, 10.0f);
  Draw(panel);
  // Half the size is below the largest corner: corners of 10 x 5, centre
  // and edges of width and height 0, still appended.
  ExpectPiece(ui::kPieceCornerOrigin, {0, 0, 10, 5, 0.25f, 0.5f, 0.1f, 0.05f});
  ExpectPiece(ui::kPieceCornerOpposite, {10, 5, 10, 5, 0.65f, 0.95f, 0.1f, 0.05f});
  ExpectPiece(ui::kPieceCentre, {10, 5, 0, 0, 0.35f, 0.55f, 0.3f, 0.4f});
  ExpectPiece(ui::kPieceEdgeYFar, {10, 5, 10, 0, 0.65f, 0.55f, 0.1f, 0.4f});
  EXPECT_EQ(appended(), ui::kPanelPieceCount);
}

TEST_F(NineQuadPanelTest, ChangeBitsRebuildOnlyTheirPartsAndNinePiecesAreAppendedEveryFrame) {
  ui::UiElement& b = P()->base;
  for (int k = 0; k < 4; ++k) std::memset(b.colours[k], 0x10 * (k + 1), 4);
  b.textureFlags = 0x24;
  b.textureWords[0] = 0xAB;
  P()->pieces[0].textures[1] = 77;
  Draw(panel);
  EXPECT_EQ(P()->pieces[8].vertices[3].colour[1], 0x40);
  EXPECT_EQ(P()->pieces[8].style.control, 0x24);
  EXPECT_EQ(int32_t(P()->pieces[8].textures[0]), 4);
  EXPECT_EQ(int32_t(P()->pieces[0].textures[1]), 77) << "set 1 is not in use";

  b.position = {500.0f, 500.0f, 0.0f};
  for (int k = 0; k < 4; ++k) std::memset(b.colours[k], 0x80 + k, 4);
  b.textureFlags = 0x08;
  b.textureWords[0] = 0xCD;
  b.uvSets[0].texture = 9;
  b.uvSets[1].used = 1;
  b.uvSets[1].texture = 5;

  b.changeMask = ui::kChangeColours;
  Draw(panel);
  for (uint32_t i = 0; i < ui::kPanelPieceCount; ++i) {
    for (uint32_t k = 0; k < 4; ++k) EXPECT_EQ(P()->pieces[i].vertices[k].colour[3], 0x80 + k) << i << " " << k;
  }
  EXPECT_FLOAT_EQ(float(P()->pieces[0].vertices[0].x), 10.0f) << "colours alone move nothing";
  EXPECT_EQ(P()->pieces[0].style.control, 0x24);

  b.changeMask = 0xF2;  // no bit the panel rebuilds: only cleared
  Draw(panel);
  EXPECT_EQ(b.changeMask, 0);
  EXPECT_EQ(P()->pieces[0].style.control, 0x24);
  EXPECT_FLOAT_EQ(float(P()->pieces[0].vertices[0].x), 10.0f);

  b.changeMask = ui::kChangeUvs;
  Draw(panel);
  for (uint32_t i = 0; i < ui::kPanelPieceCount; ++i) {
    EXPECT_EQ(P()->pieces[i].style.control, 0x08) << i;
    EXPECT_EQ(uint32_t(P()->pieces[i].style.colours[0]), 0xCDu) << i;
    EXPECT_EQ(int32_t(P()->pieces[i].textures[0]), 9) << i;
    EXPECT_EQ(int32_t(P()->pieces[i].textures[1]), 5) << i;
  }
  EXPECT_FLOAT_EQ(float(P()->pieces[0].vertices[0].x), 10.0f);

  b.changeMask = ui::kChangeGeometry;
  Draw(panel);
  EXPECT_FLOAT_EQ(float(P()->pieces[0].vertices[0].x), 500.0f);
  EXPECT_FLOAT_EQ(float(P()->pieces[3].vertices[2].y), 540.0f);

  // Five frames, nine quads each, in piece order.
  ASSERT_EQ(appended(), 5 * ui::kPanelPieceCount);
  for (uint32_t i = 0; i < ui::kPanelPieceCount; ++i) {
    EXPECT_EQ(std::memcmp(&Appended(4 * ui::kPanelPieceCount + i), &P()->pieces[i], sizeof(ui::UiQuad)), 0) << i;
  }
}

TEST_F(NineQuadPanelTest, CreatingThenDeletingAPanelLeavesTheHeapAsItWas) {
  ExpectCreateDeleteKeepsTheHeap(ui::kPanelElementType, "borderW = 4, borderH = 4, width = 50, height = 20");
}

}  // namespace
}  // namespace zt::guest::testing
