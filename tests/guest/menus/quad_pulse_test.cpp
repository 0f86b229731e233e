// The pulse of the list title's glyphs: the kind-3 text effect's apply
// over the Font's node list.
#include <cmath>

#include "game/guest/core/guest_call.h"
#include "game/guest/screens/sprite_elements.h"
#include "game/guest/screens/text_effects.h"
#include "game/guest/ui/font_records.h"
#include "tests/guest/menus/menus_fixture.h"

namespace zt::guest::testing {
namespace {

using ui::TextLayoutNode;

// Applies a text effect to a hand-built list of laid-out glyphs and checks the boxes it leaves
// behind. SetUp builds the effect and the list, a test then writes the amplitude into
// glyphParameter and a phase per glyph into glyphValues, and Apply rewrites the nodes in place.
// The expected boxes are derived from SetUp's layout numbers, so the two must change together.
class QuadPulseTest : public MenusTest {
 protected:
  static constexpr int kGlyphs = 3;

  void SetUp() override {
    MenusTest::SetUp();
    effect = Block(ui::kSweepEffectSize);
    CallEntry<&ui::ListElementPartConstruct>(ctx(), image::kListElementPartConstructEntry, effect);
    // Three glyphs of 10 x 20 at x = 0, 10, 20 (the head first).
    list = Block(sizeof(ui::TextNodeList));
    // The list is built from its tail to its head, so the node a link points to already exists;
    // the last glyph comes first and keeps a next of zero, which ends the list.
    uint32_t next = 0;
    for (int i = kGlyphs - 1; i >= 0; --i) {
      nodes[i] = Block(sizeof(TextLayoutNode));
      TextLayoutNode* n = N(i);
      n->x = 10.0f * float(i);
      n->y = 5.0f;
      n->width = 10.0f;
      n->height = 20.0f;
      n->next = next;
      next = nodes[i];
    }
    memory().View<ui::TextNodeList>(list)->head = nodes[0];
    memory().View<ui::TextNodeList>(list)->tail = nodes[kGlyphs - 1];
    memory().View<ui::TextNodeList>(list)->count = kGlyphs;
  }
  TextLayoutNode* N(int i) { return memory().View<TextLayoutNode>(nodes[i]); }
  ui::TextEffect* E() { return memory().View<ui::TextEffect>(effect); }
  // Through the effect's class table, as the layout calls it.
  void Apply() { rex::CallVirtual<void>(ctx(), effect, ui::kEffectSlotApply, list); }

  uint32_t effect = 0, list = 0;
  uint32_t nodes[kGlyphs] = {};
};

TEST_F(QuadPulseTest, AmplitudeZeroLeavesEveryGlyphAsLaidOut) {
  // The phases are 0.3, 0.6 and 0.9, whose sines are not zero, so the zero amplitude alone must
  // hold the factor at one.
  E()->glyphParameter = 0.0f;
  for (int i = 0; i < kGlyphs; ++i) E()->glyphValues[i] = 0.3f * float(i + 1);
  Apply();
  for (int i = 0; i < kGlyphs; ++i) {
    EXPECT_EQ(float(N(i)->x), 10.0f * float(i)) << i;
    EXPECT_EQ(float(N(i)->y), 5.0f) << i;
    EXPECT_EQ(float(N(i)->width), 10.0f) << i;
    EXPECT_EQ(float(N(i)->height), 20.0f) << i;
  }
}

TEST_F(QuadPulseTest, EachGlyphIsScaledAboutItsCentreByItsPhase) {
  E()->glyphParameter = 0.5f;
  const float phases[kGlyphs] = {0.5f, 0.0f, 1.5f};  // sin(pi phase): 1, 0, -1
  for (int i = 0; i < kGlyphs; ++i) E()->glyphValues[i] = phases[i];
  Apply();
  // A factor is 1 + amplitude * sin(pi * phase): phase 1.5 gives 1 - 0.5 = 0.5. Glyph 0 grows to
  // 15 x 30 and its corner moves from (0, 5) to (-2.5, 0).
  const float factors[kGlyphs] = {1.5f, 1.0f, 0.5f};
  for (int i = 0; i < kGlyphs; ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(float(N(i)->width), 10.0f * factors[i], 1e-5f);
    EXPECT_NEAR(float(N(i)->height), 20.0f * factors[i], 1e-5f);
    // The centre stays where the layout put it.
    EXPECT_NEAR(float(N(i)->x) + float(N(i)->width) / 2, 10.0f * float(i) + 5.0f, 1e-5f);
    EXPECT_NEAR(float(N(i)->y) + float(N(i)->height) / 2, 15.0f, 1e-5f);
  }
}

}  // namespace
}  // namespace zt::guest::testing
