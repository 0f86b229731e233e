// The text effects: the three kinds' construction and class tables, the
// reveal and sweep updates, and the two apply operations over a glyph list.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <vector>

#include "game/guest/core/guest_call.h"
#include "game/guest/image_data_menus.h"
#include "game/guest/image_data_text_element.h"
#include "game/guest/screens/text_effects.h"
#include "game/guest/ui/font_records.h"
#include "runtime/rex/memory/heap.h"
#include "runtime/rex/ppc/call.h"
#include "tests/guest/core_fixture.h"

namespace zt::guest::testing {
namespace {

using ui::TextEffect;
using ui::TextLayoutNode;
using ui::TextNodeList;

class TextEffectTest : public CoreTest {
 protected:
  void SetUp() override {
    ui::LayTextEffectClassTables(memory());
    image::Lay(memory(), image::kRevealStartValue, 0.5f);
    image::Lay(memory(), image::kRevealStartSpacing, 0.25f);
    image::Lay(memory(), image::kRevealRiseRate, 4.0f);
    image::Lay(memory(), image::kStretchGlyphsFactor, 2.0f);
  }

  uint32_t Create(int32_t kind) {
    return CallEntry<&ui::CreateTextEffect>(ctx(), image::kCreateTextEffectEntry, 0u, kind);
  }
  TextEffect* E(uint32_t effect) { return memory().View<TextEffect>(effect); }
  uint32_t Slot(uint32_t effect, uint32_t slot) {
    return memory().Read<uint32_t>(memory().Read<uint32_t>(effect) + 4 * slot);
  }
  void Update(uint32_t effect, float step) { rex::CallVirtual<void>(ctx(), effect, ui::kEffectSlotUpdate, step); }
  void Apply(uint32_t effect, uint32_t list) { rex::CallVirtual<void>(ctx(), effect, ui::kEffectSlotApply, list); }
  void Delete(uint32_t effect) { rex::CallVirtual<uint32_t>(ctx(), effect, ui::kEffectSlotDelete, 1u); }

  // A node list of `count` glyphs, each at (10 i, 20) sized 8 x 16, pushed
  // to the front as the layout queues them: the last laid out at the head,
  // each node's previous link the glyph laid out after it.
  uint32_t GlyphList(uint32_t count, std::vector<uint32_t>* nodes) {
    const uint32_t list = Block(sizeof(TextNodeList));
    TextNodeList* l = memory().View<TextNodeList>(list);
    for (uint32_t i = 0; i < count; ++i) {
      const uint32_t node = Block(sizeof(TextLayoutNode));
      TextLayoutNode* n = memory().View<TextLayoutNode>(node);
      n->x = 10.0f * float(i);
      n->y = 20.0f;
      n->width = 8.0f;
      n->height = 16.0f;
      n->next = l->head;
      if (l->head != 0) {
        memory().View<TextLayoutNode>(l->head)->prev = node;
      } else {
        l->tail = node;
      }
      l->head = node;
      l->count = uint32_t(l->count) + 1;
      nodes->push_back(node);
    }
    return list;
  }
  TextLayoutNode* N(uint32_t node) { return memory().View<TextLayoutNode>(node); }
};

TEST_F(TextEffectTest, EachKindStartsWithItsTableAndValuesAndOtherKindsMakeNothing) {
  const float one = image::Read(memory(), image::kTextEffectOne);
  const float decay = image::Read(memory(), image::kTextEffectDecayRate);
  const float rise = image::Read(memory(), image::kRevealRiseRate);
  const struct {
    int32_t kind;
    const image::Address* table;
    const image::Address* apply;
    const image::Address* update;
    float decay, countdown_rate;
  } kinds[] = {
      {1, &image::kTextEffectKind1ClassTable, &image::kScaleGlyphsEffectApplyEntry, &image::kRevealEffectUpdateEntry,
       one, one},
      {2, &image::kTextEffectKind2ClassTable, &image::kStretchGlyphsEffectApplyEntry, &image::kRevealEffectUpdateEntry,
       one, decay},
      {3, &image::kTextEffectKind3ClassTable, &image::kPulseQuadListEntry, &image::kUpdateTextEffectEntry, decay, 0},
  };
  for (const auto& k : kinds) {
    SCOPED_TRACE("kind " + std::to_string(k.kind));
    const uint32_t e = Create(k.kind);
    ASSERT_NE(e, 0u);
    EXPECT_EQ(memory().Read<uint32_t>(e), image::Read(*k.table));
    EXPECT_EQ(Slot(e, ui::kEffectSlotDelete), image::Read(image::kTextEffectDeletingDestructEntry));
    EXPECT_EQ(Slot(e, ui::kEffectSlotApply), image::Read(*k.apply));
    EXPECT_EQ(Slot(e, ui::kEffectSlotUpdate), image::Read(*k.update));
    EXPECT_EQ(float(E(e)->timerRate), one);
    EXPECT_EQ(float(E(e)->decayRate), k.decay);
    EXPECT_EQ(uint32_t(E(e)->effectGlyphCount), 384u);
    EXPECT_EQ(uint32_t(E(e)->cursor), 0u);
    EXPECT_EQ(uint32_t(E(e)->endIndex), 0u);
    EXPECT_EQ(float(E(e)->countdown), 0.0f);
    if (k.kind == 3) {
      EXPECT_EQ(float(E(e)->glyphParameter), image::Read(memory(), image::kTextEffectGlyphParameter));
    } else {
      EXPECT_EQ(float(E(e)->countdownRate), k.countdown_rate);
      EXPECT_EQ(float(E(e)->riseRate), rise);
    }
    Delete(e);
  }
  // The constructors clear every value of a used block.
  const uint32_t dirty = Block(ui::kTextEffectSize);
  memory().Fill(dirty, 0xCD, ui::kTextEffectSize);
  ui::TextEffectConstructKind1(ctx(), dirty);
  for (uint32_t i = 0; i < ui::kTextEffectGlyphs; ++i)
    ASSERT_EQ(std::bit_cast<uint32_t>(float(E(dirty)->glyphValues[i])), 0u);

  const uint64_t live = memory().heap().live_blocks();
  for (int32_t kind : {0, 4, -1}) EXPECT_EQ(Create(kind), 0u) << kind;
  EXPECT_EQ(memory().heap().live_blocks(), live);
  // A destroyed effect takes the base table.
  ui::TextEffectDeletingDestruct(ctx(), dirty, 0);
  EXPECT_EQ(memory().Read<uint32_t>(dirty), image::Read(image::kTextEffectBaseClassTable));
}

TEST_F(TextEffectTest, TheRevealStartsGlyphsAsItsCountdownRunsOutUpToItsGlyphCount) {
  const uint32_t e = Create(1);
  // A long step: the countdown falls to -1 and every 0.25 added starts one
  // more glyph until it is no longer below zero.
  Update(e, 1.0f);
  EXPECT_EQ(uint32_t(E(e)->cursor), 4u);
  EXPECT_EQ(float(E(e)->countdown), 0.0f);
  for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(float(E(e)->glyphValues[i]), 0.5f) << i;  // step x start value
  EXPECT_EQ(float(E(e)->glyphValues[4]), 0.0f);

  // Started glyphs rise by rate x step (fused) and stop at one; a value of
  // zero does not rise, one at or above one stays.
  E(e)->countdown = 10.0f;
  E(e)->glyphValues[0] = 0.5f;
  E(e)->glyphValues[1] = 0.9f;
  E(e)->glyphValues[2] = 2.0f;
  E(e)->glyphValues[3] = 1.0f;
  Update(e, 0.1f);
  EXPECT_EQ(float(E(e)->glyphValues[0]), std::fma(4.0f, 0.1f, 0.5f));
  EXPECT_EQ(float(E(e)->glyphValues[1]), 1.0f);
  EXPECT_EQ(float(E(e)->glyphValues[2]), 2.0f);
  EXPECT_EQ(float(E(e)->glyphValues[3]), 1.0f);
  EXPECT_EQ(float(E(e)->glyphValues[4]), 0.0f);
  EXPECT_EQ(uint32_t(E(e)->cursor), 4u);

  // The cursor stops at the glyph count; being done is measured against
  // the end index.
  E(e)->effectGlyphCount = 5;
  E(e)->countdown = 0.0f;
  Update(e, 3.0f);
  EXPECT_EQ(uint32_t(E(e)->cursor), 5u);
  EXPECT_LT(float(E(e)->countdown), 0.0f);
  E(e)->endIndex = 6;
  EXPECT_FALSE(ui::TextEffectIsDone(ctx(), e));
  E(e)->endIndex = 5;
  EXPECT_TRUE(ui::TextEffectIsDone(ctx(), e));

  // Fill shows all at once; restart empties and keeps count and end index.
  ui::TextEffectFill(ctx(), e);
  EXPECT_EQ(uint32_t(E(e)->cursor), 5u);
  for (uint32_t i = 0; i < ui::kTextEffectGlyphs; ++i) ASSERT_EQ(float(E(e)->glyphValues[i]), 1.0f) << i;
  Update(e, 1.0f);
  EXPECT_EQ(uint32_t(E(e)->cursor), 5u);  // nothing more starts
  ui::TextEffectRestart(ctx(), e);
  EXPECT_EQ(uint32_t(E(e)->cursor), 0u);
  EXPECT_EQ(float(E(e)->countdown), 0.0f);
  EXPECT_EQ(float(E(e)->glyphValues[0]), 0.0f);
  EXPECT_EQ(uint32_t(E(e)->effectGlyphCount), 5u);
  EXPECT_EQ(uint32_t(E(e)->endIndex), 5u);
  Delete(e);
}

TEST_F(TextEffectTest, TheSweepLightsAGlyphPerIntervalFadesAllAndWrapsAtItsCapacity) {
  const float interval = image::Read(memory(), image::kTextEffectRaiseInterval);
  const uint32_t e = Create(3);
  E(e)->decayRate = 1.0f;
  // 3.5 intervals: the timer goes -3.5s, -2.5s, -1.5s, -0.5s, +0.5s.
  Update(e, 3.5f * interval);
  EXPECT_EQ(uint32_t(E(e)->cursor), 4u);
  for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(float(E(e)->glyphValues[i]), 1.0f) << i;
  EXPECT_EQ(float(E(e)->glyphValues[4]), 0.0f);
  EXPECT_GT(float(E(e)->countdown), 0.0f);

  // Capacity 64: 62, 63, 0, 1 light, and values past the capacity fade too;
  // a fade ends at zero, zero stays, a value that is not a number stays so.
  E(e)->effectGlyphCount = 64;
  E(e)->cursor = 62;
  E(e)->countdown = 0.0f;
  E(e)->decayRate = 0.1f / (3.5f * interval);
  E(e)->glyphValues[100] = 0.5f;
  E(e)->glyphValues[200] = 0.05f;
  E(e)->glyphValues[300] = std::numeric_limits<float>::quiet_NaN();
  for (uint32_t i = 0; i < 4; ++i) E(e)->glyphValues[i] = 0.0f;
  Update(e, 3.5f * interval);
  EXPECT_EQ(uint32_t(E(e)->cursor), 2u);
  for (uint32_t i : {62u, 63u, 0u, 1u}) EXPECT_EQ(float(E(e)->glyphValues[i]), 1.0f) << i;
  EXPECT_EQ(float(E(e)->glyphValues[2]), 0.0f);
  EXPECT_FLOAT_EQ(float(E(e)->glyphValues[100]), 0.4f);
  EXPECT_EQ(std::bit_cast<uint32_t>(float(E(e)->glyphValues[200])), 0u);
  EXPECT_TRUE(std::isnan(float(E(e)->glyphValues[300])));

  // After a fill with capacity 384 the index is 384: that step lights
  // nothing and wraps to 0.
  E(e)->effectGlyphCount = 384;
  ui::TextEffectFill(ctx(), e);
  E(e)->decayRate = 0.0f;
  Update(e, 0.5f * interval);
  EXPECT_EQ(uint32_t(E(e)->cursor), 0u);
  EXPECT_EQ(uint32_t(E(e)->endIndex), 0u);
  EXPECT_TRUE(ui::TextEffectIsDone(ctx(), e));
  Delete(e);
}

TEST_F(TextEffectTest, TheApplyOperationsReshapeGlyphsInLayoutOrderAboutTheirCentres) {
  std::vector<uint32_t> nodes;
  const uint32_t list = GlyphList(3, &nodes);
  const uint32_t scale = Create(1);
  E(scale)->glyphValues[0] = 0.0f;
  E(scale)->glyphValues[1] = 1.0f;
  E(scale)->glyphValues[2] = 0.5f;
  Apply(scale, list);
  // Layout order: the tail first. v = 0: a point at the centre.
  EXPECT_EQ(float(N(nodes[0])->x), 4.0f);
  EXPECT_EQ(float(N(nodes[0])->y), 28.0f);
  EXPECT_EQ(float(N(nodes[0])->width), 0.0f);
  EXPECT_EQ(float(N(nodes[0])->height), 0.0f);
  EXPECT_EQ(float(N(nodes[1])->x), 10.0f);  // v = one: unchanged
  EXPECT_EQ(float(N(nodes[1])->width), 8.0f);
  EXPECT_EQ(float(N(nodes[2])->x), 22.0f);
  EXPECT_EQ(float(N(nodes[2])->y), 24.0f);
  EXPECT_EQ(float(N(nodes[2])->width), 4.0f);
  EXPECT_EQ(float(N(nodes[2])->height), 8.0f);
  EXPECT_EQ(uint32_t(E(scale)->endIndex), 3u);

  nodes.clear();
  const uint32_t list2 = GlyphList(2, &nodes);
  const uint32_t stretch = Create(2);
  E(stretch)->glyphValues[0] = 0.0f;
  E(stretch)->glyphValues[1] = 1.0f;
  Apply(stretch, list2);
  // v = 0: zero wide and (1 + D) times as tall, on the old centre.
  EXPECT_EQ(float(N(nodes[0])->x), 4.0f);
  EXPECT_EQ(float(N(nodes[0])->width), 0.0f);
  EXPECT_EQ(float(N(nodes[0])->height), 48.0f);
  EXPECT_EQ(float(N(nodes[0])->y), 4.0f);
  EXPECT_EQ(float(N(nodes[1])->height), 16.0f);
  EXPECT_EQ(float(N(nodes[1])->y), 20.0f);
  EXPECT_EQ(uint32_t(E(stretch)->endIndex), 0u);  // the stretch leaves it

  // Glyphs past the 384 values keep their layout, and the reveal is done
  // once the cursor has passed the 384 it lights; an empty list changes
  // nothing.
  nodes.clear();
  const uint32_t long_list = GlyphList(386, &nodes);
  E(scale)->glyphValues[383] = 0.0f;
  Apply(scale, long_list);
  EXPECT_EQ(float(N(nodes[383])->width), 0.0f);
  EXPECT_EQ(float(N(nodes[384])->width), 8.0f);
  EXPECT_EQ(float(N(nodes[385])->x), 3850.0f);
  EXPECT_EQ(uint32_t(E(scale)->endIndex), 384u);
  ui::TextEffectRestart(ctx(), scale);
  for (int frame = 0; frame < 1000 && !ui::TextEffectIsDone(ctx(), scale); ++frame) Update(scale, 1.0f);
  EXPECT_TRUE(ui::TextEffectIsDone(ctx(), scale));
  EXPECT_EQ(uint32_t(E(scale)->cursor), 384u);
  const uint32_t empty = Block(sizeof(TextNodeList));
  E(scale)->endIndex = 7;
  Apply(scale, empty);
  Apply(stretch, empty);
  EXPECT_EQ(uint32_t(E(scale)->endIndex), 7u);
  Delete(scale);
  Delete(stretch);
}

}  // namespace
}  // namespace zt::guest::testing
