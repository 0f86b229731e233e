// The text list (type 5): its configuration from a description, the event
// that starts a record, the update that moves, ages and retires records,
// and the draw of each live record through DrawText.
#include <gtest/gtest.h>

#include "console/crt/platform_list.h"
#include "game/guest/screens/text_list_element.h"
#include "runtime/rex/memory/heap.h"
#include "tests/guest/menus/pages_fixture.h"

namespace zt::guest::testing {
namespace {

using ui::TextListElement;
using ui::TextListRecord;

constexpr char kFields[] =
    "player = 3, text = 2, font = 1, x = 30, y = 40, width = 200, height = 20, anchor = 1, "
    "velocityX = 10, velocityY = -20, changeX = 1, changeY = 2, life = 0.5, "
    "kind0 = {text = 11, style = {shader = 1}}, kind2 = {text = 13}, kind6 = {text = 17, style = {blend = 2}}, "
    "kind7 = {text = 99}";

class TextListTest : public PagesTest {
 protected:
  TextListElement* E(uint32_t e) { return memory().View<TextListElement>(e); }
  uint32_t FreeList(uint32_t e) { return e + uint32_t(offsetof(TextListElement, freeList)); }
  uint32_t ActiveList(uint32_t e) { return e + uint32_t(offsetof(TextListElement, activeList)); }
  uint32_t RecordAt(uint32_t e, uint32_t k) { return e + uint32_t(offsetof(TextListElement, records)) + 32 * k; }
  TextListRecord* R(uint32_t record) { return memory().View<TextListRecord>(record); }
  std::vector<uint32_t> Active(uint32_t e) { return console::ListValues(memory(), ActiveList(e)); }
  void Hit(uint32_t e, float value1, float value2) { Send(e, Event("NoteHit", value1, value2)); }
};

TEST_F(TextListTest, ConfigurationReadsTheTriggerTheMotionAndTheSevenKindsOfThePattern) {
  const uint32_t e = Make(ui::kTextListElementType, kFields);
  ASSERT_NE(e, 0u) << last_error;
  EXPECT_EQ(int32_t(E(e)->trigger), 3);
  EXPECT_EQ(int32_t(E(e)->text.textIndex), 2);  // the text element's part
  EXPECT_EQ(int32_t(E(e)->text.face), 1);
  EXPECT_EQ(float(E(e)->startVelocity.x), 10.0f);
  EXPECT_EQ(float(E(e)->startVelocity.y), -20.0f);
  EXPECT_EQ(float(E(e)->startVelocity.z), 0.0f);
  EXPECT_EQ(float(E(e)->velocityChange.x), 1.0f);
  EXPECT_EQ(float(E(e)->velocityChange.y), 2.0f);
  EXPECT_EQ(float(E(e)->fullLife), 0.5f);
  EXPECT_EQ(int32_t(E(e)->kindTexts[0]), 11);
  EXPECT_EQ(int32_t(E(e)->kindTexts[2]), 13);
  EXPECT_EQ(int32_t(E(e)->kindTexts[6]), 17);
  EXPECT_EQ(E(e)->kindTextures[0].control, uint8_t(1 << ui::kQuadShaderShift));
  EXPECT_EQ(E(e)->kindTextures[2].control, 0);  // a kind table without a style
  EXPECT_EQ(E(e)->kindTextures[6].control, uint8_t(2 << ui::kQuadBlendShift));
  // The pool: all 16 records free, record 0 first.
  std::vector<uint32_t> pool;
  for (uint32_t k = 0; k < 16; ++k) pool.push_back(RecordAt(e, k));
  EXPECT_EQ(console::ListValues(memory(), FreeList(e)), pool);
  EXPECT_TRUE(Active(e).empty());
}

TEST_F(TextListTest, AMatchingEventStartsOneRecordAFrameFromThePool) {
  const uint32_t e = Make(ui::kTextListElementType, kFields);
  ASSERT_NE(e, 0u) << last_error;
  // The wrong trigger value or name starts nothing.
  Hit(e, 3.5f, 1.0f);
  Send(e, Event("NoteMiss", 3.0f, 1.0f));
  EXPECT_TRUE(Active(e).empty());

  Hit(e, 3.0f, 2.0f);
  ASSERT_EQ(Active(e), (std::vector<uint32_t>{RecordAt(e, 15)}));  // the free list's last
  const TextListRecord* r = R(RecordAt(e, 15));
  EXPECT_EQ(r->kind, 2);
  EXPECT_EQ(float(r->life), 0.5f);
  EXPECT_EQ(float(r->position.x), 30.0f);
  EXPECT_EQ(float(r->position.y), 40.0f);
  EXPECT_EQ(float(r->velocity.x), 10.0f);
  EXPECT_EQ(float(r->velocity.y), -20.0f);
  EXPECT_EQ(console::ListSize(memory(), FreeList(e)), 15u);
  // A second matching event in the same frame starts nothing; after the
  // update the next one starts, in front.
  Hit(e, 3.0f, 1.0f);
  EXPECT_EQ(Active(e).size(), 1u);
  Update(e, 0.0f);
  Hit(e, 3.0f, 9.7f);
  ASSERT_EQ(Active(e), (std::vector<uint32_t>{RecordAt(e, 14), RecordAt(e, 15)}));
  EXPECT_EQ(R(RecordAt(e, 14))->kind, 9);

  // Sixteen live records: a seventeenth event starts nothing.
  for (int i = 0; i < 15; ++i) {
    Update(e, 0.0f);
    Hit(e, 3.0f, 0.0f);
  }
  EXPECT_EQ(Active(e).size(), 16u);
  EXPECT_EQ(console::ListSize(memory(), FreeList(e)), 0u);
}

TEST_F(TextListTest, RecordsMoveShrinkFadeAndGoBackToThePool) {
  const uint32_t e = Make(ui::kTextListElementType, kFields);
  ASSERT_NE(e, 0u) << last_error;
  Hit(e, 3.0f, 2.0f);
  Update(e, 0.0f);
  Hit(e, 3.0f, 9.7f);  // lives, moves, is never drawn

  // At its start: full channels and the full size factor B + A.
  Draw(e);
  ASSERT_EQ(draws.size(), 1u);
  const PageDrawCall& d = draws[0];
  const float full = image::Read(memory(), image::kPagesScaleBase) + image::Read(memory(), image::kPagesScaleSlope);
  EXPECT_EQ(d.r[0], image::Read(image::kFont));
  EXPECT_EQ(d.r[1], e + uint32_t(offsetof(ui::UiElement, colours)));
  EXPECT_EQ(int32_t(d.r[2]), 13);
  EXPECT_EQ(int32_t(d.r[3]), 1);  // the anchor as the alignment
  EXPECT_EQ(int32_t(d.r[4]), 1);  // the text element's face
  const uint32_t texture = e + uint32_t(offsetof(TextListElement, kindTextures)) + 16 * 2;
  EXPECT_EQ(int32_t(d.r[7]), -1);
  EXPECT_EQ(d.stack_word, texture);
  EXPECT_EQ(d.f[0], 20.0f * full);
  EXPECT_EQ(d.f[1], 200.0f);
  EXPECT_EQ(d.f[2], image::Read(memory(), image::kPagesLineSpacing));
  EXPECT_EQ(d.x, 30.0f);
  EXPECT_EQ(d.y, 40.0f);
  for (int c = 0; c < 4; ++c) {
    for (int b = 1; b < 4; ++b) EXPECT_EQ(d.colours[c][b], 255) << c << b;
  }

  // Half its life later: moved by its velocity, which every update changes
  // once whatever its step (the first record has seen two), half the
  // channels (in place) and the size factor B + A / 2.
  Update(e, 0.25f);
  const TextListRecord* r = R(RecordAt(e, 15));
  EXPECT_EQ(float(r->position.x), 32.75f);
  EXPECT_EQ(float(r->position.y), 35.5f);
  EXPECT_EQ(float(r->velocity.x), 12.0f);
  EXPECT_EQ(float(r->velocity.y), -16.0f);
  EXPECT_EQ(float(R(RecordAt(e, 14))->position.x), 32.5f);  // the undrawn kind moves too
  EXPECT_EQ(float(R(RecordAt(e, 14))->velocity.x), 11.0f);
  Draw(e);
  ASSERT_EQ(draws.size(), 2u);
  EXPECT_EQ(draws[1].colours[0][1], 127);
  EXPECT_EQ(draws[1].colours[3][3], 127);
  EXPECT_EQ(E(e)->text.base.colours[2][2], 127);
  EXPECT_EQ(draws[1].f[0], 20.0f * (image::Read(memory(), image::kPagesScaleBase) +
                                    0.5f * image::Read(memory(), image::kPagesScaleSlope)));
  EXPECT_EQ(draws[1].x, 32.75f);
  EXPECT_EQ(draws[1].y, 35.5f);

  // Life 0 stays; below 0 the record goes to the front of the free list.
  Update(e, 0.25f);
  EXPECT_EQ(Active(e).size(), 2u);
  Update(e, 0.01f);
  EXPECT_TRUE(Active(e).empty());
  const std::vector<uint32_t> pool = console::ListValues(memory(), FreeList(e));
  ASSERT_EQ(pool.size(), 16u);
  EXPECT_EQ(pool[0], RecordAt(e, 15));
  EXPECT_EQ(pool[1], RecordAt(e, 14));
}

TEST_F(TextListTest, AShortLifeMovesOnceAndRetiresInTheSameUpdate) {
  const uint32_t e = Make(ui::kTextListElementType, "player = 0, x = 5, velocityX = 10, changeX = 1, life = 0.1");
  ASSERT_NE(e, 0u) << last_error;
  Hit(e, 0.0f, 0.0f);
  Update(e, 0.2f);
  EXPECT_TRUE(Active(e).empty());
  EXPECT_EQ(console::ListValues(memory(), FreeList(e)).front(), RecordAt(e, 15));
  EXPECT_EQ(float(R(RecordAt(e, 15))->position.x), 7.0f);
  EXPECT_EQ(float(R(RecordAt(e, 15))->velocity.x), 11.0f);
  Draw(e);
  EXPECT_TRUE(draws.empty());
}

TEST_F(TextListTest, DeletingAnElementWithLiveRecordsLeavesTheHeapAsItWas) {
  ASSERT_EQ(Run(std::string("desc = {") + kFields + "}"), 0) << last_error;
  lua_gc(L(), LUA_GCSTOP, 0);
  lua_getglobal(L(), "desc");
  const uint32_t creator = image::Read(image::kElementCreators) + 4 * uint32_t(ui::kTextListElementType);
  // A first element reads every key once, so that the state holds them.
  const uint32_t first = rex::Call<uint32_t>(ctx(), creator);
  rex::CallVirtual<void>(ctx(), first, ui::kSlotConfigure, state());
  Delete(first);

  const uint32_t hit = Event("NoteHit", 3.0f, 1.0f);
  const uint64_t live = memory().heap().live_blocks();
  const uint32_t e = rex::Call<uint32_t>(ctx(), creator);
  rex::CallVirtual<void>(ctx(), e, ui::kSlotConfigure, state());
  for (int i = 0; i < 3; ++i) {
    Send(e, hit);
    Update(e, 0.0f);
  }
  EXPECT_EQ(Active(e).size(), 3u);
  Delete(e);
  EXPECT_EQ(memory().heap().live_blocks(), live);
  lua_settop(L(), 0);
  lua_gc(L(), LUA_GCRESTART, 0);
}

}  // namespace
}  // namespace zt::guest::testing
