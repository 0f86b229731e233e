// The quad element's draw: what each change-mask bit rebuilds, the anchor,
// and the quad appended every frame.
#include <gtest/gtest.h>

#include "game/guest/scene/math.h"
#include "game/guest/screens/quad_element.h"
#include "runtime/rex/ppc/call.h"
#include "tests/guest/ui/ui_render_fixture.h"

namespace zt::guest::testing {
namespace {

// Draws one quad element into the quad list and checks what its change mask lets through. The
// constructor fills a heap element with a distinct value for each property and sets the whole
// mask. DrawQuadElement rebuilds the parts of the element's own quad that the mask names, clears
// the mask and appends the quad to the list, where Last reads it. A test that changes the element
// afterwards has to set the mask bit itself, or the old quad is drawn again.
class UiQuadElementTest : public UiRenderTest {
 protected:
  // A zeroed element at (100, 50) of size 20 x 10 with anchor 4, identity
  // transforms, corner colours 0x11..0x44, set 0 in use on texture 2.
  UiQuadElementTest() : element(Block(sizeof(ui::QuadElement))) {
    ui::UiElement& b = E()->base;
    const scene::Mat4 identity = scene::Identity(scene::ReadUnit(memory()));
    scene::Store(b.local, identity);
    scene::Store(b.second, identity);
    b.position = {100.0f, 50.0f, 0.0f};
    b.size = {20.0f, 10.0f, 1.0f};
    b.anchor = 4;
    // All four bytes of a corner are equal, so checking one of them is enough to tell the corners
    // apart.
    for (int i = 0; i < 4; ++i) std::fill(b.colours[i], b.colours[i] + 4, uint8_t(0x11 * (i + 1)));
    b.uvSets[0].used = 1;
    for (int i = 0; i < 4; ++i) b.uvSets[0].uv[i][0] = 0.25f * float(i);
    b.uvSets[0].texture = 2;
    b.uvSets[1].texture = 7;  // not in use
    b.textureFlags = 0x24;
    b.textureWords[0] = 0xABCD;
    b.changeMask = ui::kChangeAll;
  }
  ui::QuadElement* E() const { return memory().View<ui::QuadElement>(element); }
  // Needs at least one quad in the list: at a count of 0 the index would wrap.
  const ui::UiQuad& Last() const { return memory().View<ui::UiQuad>(l()->quads)[uint32_t(l()->count) - 1]; }

  const uint32_t element;
};

TEST_F(UiQuadElementTest, FullRebuildPlacesTheQuadAboutItsAnchor) {
  // Marks a coordinate of set 1, which is not in use, to show that even a full rebuild leaves it
  // alone.
  E()->quad.vertices[0].u1 = 9.0f;
  ui::DrawQuadElement(ctx(), element);
  ASSERT_EQ(uint32_t(l()->count), 1u);
  const ui::UiQuad& q = Last();
  // Anchor 4 puts the middle of the 20 x 10 quad at (100, 50): x is 100 - 10 and 100 + 10, y is 50
  // - 5 and 50 + 5. The corners run (90, 45), (110, 45), (110, 55), (90, 55).
  const float xs[4] = {90, 110, 110, 90}, ys[4] = {45, 45, 55, 55};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(float(q.vertices[i].x), xs[i]) << i;
    EXPECT_EQ(float(q.vertices[i].y), ys[i]) << i;
    EXPECT_EQ(q.vertices[i].colour[2], 0x11 * (i + 1)) << i;
    EXPECT_EQ(float(q.vertices[i].u0), 0.25f * float(i)) << i;
  }
  EXPECT_EQ(float(q.vertices[0].u1), 9.0f) << "a set not in use leaves its coordinates";
  EXPECT_EQ(int32_t(q.textures[0]), 2);
  EXPECT_EQ(int32_t(q.textures[1]), 0) << "and its texture word";
  EXPECT_EQ(q.style.control, 0x24);
  EXPECT_EQ(uint32_t(q.style.colours[0]), 0xABCDu);
  EXPECT_EQ(E()->base.changeMask, 0);
}

TEST_F(UiQuadElementTest, RebuildsOnlyWhatTheMaskNames) {
  ui::DrawQuadElement(ctx(), element);
  ui::UiElement& b = E()->base;
  // Four properties change with no mask bit set. Each later draw names one group and checks that
  // the others keep their old values.
  b.position = {300.0f, 200.0f, 0.0f};
  b.colours[0][2] = 0x99;
  b.uvSets[0].texture = 5;
  b.textureFlags = 0x04;

  ui::DrawQuadElement(ctx(), element);  // mask 0: the same quad again
  EXPECT_EQ(float(Last().vertices[0].x), 90.0f);
  EXPECT_EQ(Last().vertices[0].colour[2], 0x11);

  b.changeMask = 0x02;  // no bit it rebuilds: only cleared
  ui::DrawQuadElement(ctx(), element);
  EXPECT_EQ(float(Last().vertices[0].x), 90.0f);
  EXPECT_EQ(b.changeMask, 0);

  b.changeMask = ui::kChangeUvs;
  b.uvSets[0].used = 0;
  ui::DrawQuadElement(ctx(), element);
  EXPECT_EQ(int32_t(Last().textures[0]), 2) << "no set in use: the texture words stay";
  EXPECT_EQ(Last().style.control, 0x04) << "the texture record is copied all the same";
  EXPECT_EQ(float(Last().vertices[0].x), 90.0f);

  b.changeMask = ui::kChangeColours;
  ui::DrawQuadElement(ctx(), element);
  EXPECT_EQ(Last().vertices[0].colour[2], 0x99);
  EXPECT_EQ(float(Last().vertices[0].x), 90.0f);

  b.changeMask = ui::kChangeGeometry;
  ui::DrawQuadElement(ctx(), element);
  // The new position shows only now: 300 - 20 / 2 = 290.
  EXPECT_EQ(float(Last().vertices[0].x), 290.0f);
  EXPECT_EQ(uint32_t(l()->count), 6u) << "appended every frame";
}

TEST_F(UiQuadElementTest, AnchorOutOfRangeIsPointZero) {
  for (int32_t anchor : {0, 9, -7}) {
    SCOPED_TRACE(anchor);
    E()->base.anchor = anchor;
    E()->base.changeMask = ui::kChangeGeometry;
    ui::DrawQuadElement(ctx(), element);
    // Each of these anchors places the quad from its position onward: x starts at 100 and y ends
    // at 50 + 10 = 60.
    EXPECT_EQ(float(Last().vertices[0].x), 100.0f);
    EXPECT_EQ(float(Last().vertices[2].y), 60.0f);
  }
}

TEST_F(UiQuadElementTest, RegisteredAtTheQuadElementsDrawSlotEntry) {
  // Goes through the address held in the image, so the count rises only if the draw function is
  // registered there.
  rex::Call<void, uint32_t>(ctx(), image::Read(image::kDrawQuadElementEntry), element);
  EXPECT_EQ(uint32_t(l()->count), 1u);
}

}  // namespace
}  // namespace zt::guest::testing
