// The text element (type 1): its configuration from a description table,
// the update of both effects, the draw's call of DrawText (a stand-in at
// its address), the sweep operations and the element bindings over it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "console/crt/runtime_library.h"
#include "game/guest/core/guest_call.h"
#include "game/guest/image_data_text_element.h"
#include "game/guest/image_data_text_layout.h"
#include "game/guest/screens/sweep_text_element.h"
#include "game/guest/screens/text_effects.h"
#include "game/guest/ui/font_records.h"
#include "game/guest/ui/ui_elements.h"
#include "game/guest/ui/ui_script_entries.h"
#include "game/guest/ui/ui_services.h"
#include "runtime/rex/memory/heap.h"
#include "runtime/rex/ppc/call.h"
#include "tests/guest/script/script_fixture.h"

namespace zt::guest::testing {
namespace {

using ui::SweepTextElement;
using ui::TextEffect;

// What the stand-in at DrawText's address saw.
struct DrawCall {
  uint32_t r[8];        // r3..r10
  uint32_t stack_word;  // the first stack slot
  float f[3];           // f1..f3
  uint32_t listener;    // the Font's layout listener during the call
  int32_t digit_mode;   // the Font's digit mode during the call
};

class TextElementTest : public ScriptTest {
 protected:
  void SetUp() override {
    InstallArchive({{"init.lua", ""}});
    CreateState();
    ui::RegisterElementTypes(ctx(), image::Read(image::kElementTypeRegistry));
    Record(image::kDrawTextEntry, [this](rex::PPCContext& c) {
      DrawCall d{};
      for (int i = 0; i < 8; ++i) d.r[i] = uint32_t(c.r[3 + i]);
      d.stack_word = memory().Read<uint32_t>(uint32_t(c.r[1]) + 0x50 + 4);
      for (int i = 0; i < 3; ++i) d.f[i] = float(c.f[1 + i]);
      d.listener = font()->layoutListener;
      d.digit_mode = font()->digitMode;
      draws.push_back(d);
      // The draw's reset: no effect and no digit mode after the call.
      font()->layoutListener = 0;
      font()->digitMode = 0;
    });
  }

  ui::Font* font() { return memory().View<ui::Font>(image::Read(image::kFont)); }
  SweepTextElement* E(uint32_t e) { return memory().View<SweepTextElement>(e); }
  TextEffect* Effect(uint32_t e, int slot) { return memory().View<TextEffect>(E(e)->effects[slot]); }

  // An element made by the script binding from `fields` (a table body).
  uint32_t Make(const std::string& fields) {
    if (Run("id = element.CreateElement({type = 1, " + fields + "})") != 0) return 0;
    return CallEntry<&ui::FindElementById>(ctx(), image::kFindElementByIdEntry,
                                           image::Read(image::kElementTypeRegistry), int32_t(Number("id")));
  }
  void Draw(uint32_t e) { rex::CallVirtual<void>(ctx(), e, ui::kSlotDraw); }
  void Update(uint32_t e, float step) { rex::CallVirtual<void>(ctx(), e, ui::kSlotUpdate, step); }
  void Delete(uint32_t e) { rex::CallVirtual<uint32_t>(ctx(), e, ui::kSlotDeletingDestruct, 1u); }

  std::vector<DrawCall> draws;
};

TEST_F(TextElementTest, ConfigurationReadsTheTextTheWordsAndTheEffects) {
  const std::string id47(47, 'k'), id48(48, 'k');
  const struct {
    std::string fields;
    int32_t index;
    std::string id;
    int32_t face, word;
  } cases[] = {
      {"text = 12, font = 3, number = 2", 12, "", 3, 2},
      {"text = '" + id47 + "'", -1, id47, 0, 0},
      {"text = '" + id48 + "'", -1, "", 0, 0},  // does not fit: left empty
      {"text = -7.9, number = 'x'", -7, "", 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fields);
    const uint32_t e = Make(c.fields);
    ASSERT_NE(e, 0u) << last_error;
    EXPECT_EQ(int32_t(E(e)->textIndex), c.index);
    EXPECT_EQ(std::string(E(e)->textId), c.id);
    EXPECT_EQ(int32_t(E(e)->face), c.face);
    EXPECT_EQ(int32_t(E(e)->fontWord), c.word);
    EXPECT_EQ(uint32_t(E(e)->effects[0]), 0u);
    EXPECT_EQ(uint32_t(E(e)->effects[1]), 0u);
  }

  // Kinds 1 and 3 with a glyph count of 40; a count past the values is cut
  // to 384; a kind of no effect leaves the slot empty.
  uint32_t e = Make("text = 1, sweep0 = 1, sweep1 = 3, sweepLength = 40");
  ASSERT_NE(e, 0u) << last_error;
  EXPECT_EQ(memory().Read<uint32_t>(E(e)->effects[0]), image::Read(image::kTextEffectKind1ClassTable));
  EXPECT_EQ(memory().Read<uint32_t>(E(e)->effects[1]), image::Read(image::kTextEffectKind3ClassTable));
  EXPECT_EQ(uint32_t(Effect(e, 0)->effectGlyphCount), 40u);
  EXPECT_EQ(uint32_t(Effect(e, 1)->effectGlyphCount), 40u);
  e = Make("sweep0 = 2, sweep1 = 7, sweepLength = 100000");
  ASSERT_NE(e, 0u) << last_error;
  EXPECT_EQ(uint32_t(Effect(e, 0)->effectGlyphCount), 384u);
  EXPECT_EQ(uint32_t(E(e)->effects[1]), 0u);
  EXPECT_EQ(int32_t(E(e)->textIndex), 0);  // no text
}

TEST_F(TextElementTest, BothEffectsRunEveryFrameAndTheOperationsActOnlyOnSlotsWithAnEffect) {
  const uint32_t e = Make("text = 1, sweep0 = 1, sweep1 = 2");
  ASSERT_NE(e, 0u) << last_error;
  Update(e, 1.0f);
  const uint32_t cursor1 = Effect(e, 1)->cursor;
  EXPECT_GT(uint32_t(Effect(e, 0)->cursor), 0u);
  EXPECT_GT(cursor1, 0u);
  // Switching the shown slot restarts nothing.
  ui::SweepTextSelectSweep(ctx(), e, 1);
  EXPECT_EQ(uint32_t(Effect(e, 1)->cursor), cursor1);

  ui::ElementChildFill(ctx(), e, 0);
  EXPECT_EQ(uint32_t(Effect(e, 0)->cursor), 384u);
  EXPECT_EQ(float(Effect(e, 0)->glyphValues[383]), 1.0f);
  EXPECT_EQ(ui::ElementChildIsDone(ctx(), e, 0), 1u);
  ui::ElementChildReset(ctx(), e, 1);
  EXPECT_EQ(uint32_t(Effect(e, 1)->cursor), 0u);
  EXPECT_EQ(uint32_t(Effect(e, 0)->cursor), 384u);
  // Out-of-range or empty slots: nothing, and not done.
  const uint32_t bare = Make("text = 1, sweep1 = 1");
  for (int32_t slot : {-1, 2, 0}) {
    ui::ElementChildFill(ctx(), bare, slot);
    ui::ElementChildReset(ctx(), bare, slot);
    EXPECT_EQ(ui::ElementChildIsDone(ctx(), bare, slot), 0u) << slot;
  }
  EXPECT_EQ(ui::ElementChildIsDone(ctx(), bare, 1), 1u);  // cursor 0 at end index 0
  // An element with no effect updates nothing and draws without one.
  const uint32_t plain = Make("text = 4");
  Update(plain, 1.0f);
  ui::SweepTextSelectSweep(ctx(), plain, 1);
  Draw(plain);
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].listener, 0u);
}

TEST_F(TextElementTest, TheDrawPlacesTheFontAndHandsDrawTextItsArguments) {
  const uint32_t e = Make(
      "text = 5, font = 2, number = 1, sweep0 = 1, sweep1 = 3, x = 30, y = 40, "
      "width = 200, height = 36, anchor = 1");
  ASSERT_NE(e, 0u) << last_error;
  ui::Font* f = font();
  f->transform.m[0][3] = 7.0f;  // the fourth column is not copied
  Draw(e);
  ASSERT_EQ(draws.size(), 1u);
  const DrawCall& d = draws[0];
  EXPECT_EQ(d.r[0], image::Read(image::kFont));
  EXPECT_EQ(d.r[1], e + uint32_t(offsetof(ui::UiElement, colours)));
  EXPECT_EQ(int32_t(d.r[2]), 5);
  EXPECT_EQ(int32_t(d.r[3]), 1);  // the anchor as the alignment
  EXPECT_EQ(int32_t(d.r[4]), 2);  // the face
  EXPECT_EQ(d.r[6], e + uint32_t(offsetof(ui::UiElement, textureFlags)));
  EXPECT_EQ(int32_t(d.r[7]), -1);
  EXPECT_EQ(d.stack_word, e + uint32_t(offsetof(ui::UiElement, textureFlags)));
  EXPECT_EQ(d.f[0], 36.0f);
  EXPECT_EQ(d.f[1], 200.0f);
  EXPECT_EQ(d.f[2], image::Read(memory(), image::kSweepTextScale));
  EXPECT_EQ(d.listener, E(e)->effects[0]);
  EXPECT_EQ(d.digit_mode, 1);
  EXPECT_EQ(float(f->transform.m[3][0]), 30.0f);
  EXPECT_EQ(float(f->transform.m[3][1]), 40.0f);
  EXPECT_EQ(float(f->transform.m[0][0]), 1.0f);
  EXPECT_EQ(float(f->transform.m[0][3]), 7.0f);

  // The other slot shows the other effect; a text id goes through the
  // lookup and a prepared text (16-bit format) whose handle is drawn.
  std::string looked_up;
  std::vector<uint16_t> format;
  Record(image::kLookupTextEntry, [&](rex::PPCContext& c) {
    EXPECT_EQ(uint32_t(c.r[3]), image::Read(image::kTextRecords));
    looked_up = Text(uint32_t(c.r[4]));
    c.r[3] = 0x821DC8C8;
  });
  Record(image::kFontPrepareTextEntry, [&](rex::PPCContext& c) {
    EXPECT_EQ(uint32_t(c.r[3]), image::Read(image::kFont));
    for (uint32_t at = uint32_t(c.r[4]); memory().Read<uint16_t>(at) != 0; at += 2) {
      format.push_back(memory().Read<uint16_t>(at));
    }
    EXPECT_EQ(uint32_t(c.r[5]), 0x821DC8C8u);
    c.r[3] = uint64_t(int64_t(-3));
  });
  EXPECT_EQ(Run("element.SetElementText(id, 'TRK7')"), 0) << last_error;
  ui::SweepTextSelectSweep(ctx(), e, 1);
  Draw(e);
  ASSERT_EQ(draws.size(), 2u);
  EXPECT_EQ(looked_up, "TRK7");
  EXPECT_EQ(format, (std::vector<uint16_t>{'%', 's'}));
  EXPECT_EQ(int32_t(draws[1].r[2]), -3);
  EXPECT_EQ(draws[1].listener, E(e)->effects[1]);
}

TEST_F(TextElementTest, CreatingThenDeletingAnElementWithTwoEffectsLeavesTheHeapAsItWas) {
  ASSERT_EQ(Run("desc = {text = 1, sweep0 = 1, sweep1 = 2}"), 0) << last_error;
  lua_gc(L(), LUA_GCSTOP, 0);
  lua_getglobal(L(), "desc");
  const uint32_t creator = image::Read(image::kElementCreators) + 4 * uint32_t(ui::kTextElementType);
  // A first element reads every key once, so that the state holds them.
  const uint32_t first = rex::Call<uint32_t>(ctx(), creator);
  rex::CallVirtual<void>(ctx(), first, ui::kSlotConfigure, state());
  Delete(first);

  const uint64_t live = memory().heap().live_blocks();
  const uint32_t e = rex::Call<uint32_t>(ctx(), creator);
  rex::CallVirtual<void>(ctx(), e, ui::kSlotConfigure, state());
  ASSERT_NE(uint32_t(E(e)->effects[0]), 0u);
  ASSERT_NE(uint32_t(E(e)->effects[1]), 0u);
  EXPECT_EQ(memory().heap().live_blocks(), live + 3);
  // Flag 0 destroys the effects and keeps the element's block.
  rex::CallVirtual<uint32_t>(ctx(), e, ui::kSlotDeletingDestruct, 0u);
  EXPECT_EQ(memory().heap().live_blocks(), live + 1);
  EXPECT_EQ(uint32_t(E(e)->effects[0]), 0u);
  EXPECT_EQ(uint32_t(E(e)->effects[1]), 0u);
  EXPECT_EQ(memory().Read<uint32_t>(e), ui::UiElementClassTable());
  console::OperatorDelete(ctx(), e);
  EXPECT_EQ(memory().heap().live_blocks(), live);
  lua_settop(L(), 0);
  lua_gc(L(), LUA_GCRESTART, 0);
}

TEST_F(TextElementTest, TheSweepBindingsReachTheRealOperations) {
  const uint32_t e = Make("text = 1, sweep0 = 1");
  ASSERT_NE(e, 0u) << last_error;
  // Filled: done; slot 1 holds none: not done.
  EXPECT_EQ(Run("element.ElementCallC(id, 0)\n"
                "assert(element.ElementTest(id, 0) == true and element.ElementTest(id, 1) == false)"),
            0)
      << last_error;
  EXPECT_EQ(uint32_t(Effect(e, 0)->cursor), 384u);
  Effect(e, 0)->endIndex = 5;
  EXPECT_EQ(Run("element.ElementCallA(id, 0); assert(element.ElementTest(id, 0) == false)\n"
                "element.ElementCallB(id, 1)"),
            0)
      << last_error;
  EXPECT_EQ(uint32_t(Effect(e, 0)->cursor), 0u);
  EXPECT_EQ(int32_t(E(e)->activeEffect), 1);
}

}  // namespace
}  // namespace zt::guest::testing
