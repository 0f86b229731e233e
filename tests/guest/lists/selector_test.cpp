// The selector (the buffered panel, type 6): its configure from a
// description table, the measuring of its selection, its draw (bar quads,
// title and entry texts through stand-ins at the text entries), its moves
// by event with the sound at a stand-in, its enabled look, and its
// creation and deletion on the guest heap.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "console/crt/runtime_library.h"
#include "game/guest/core/guest_call.h"
#include "game/guest/core/progress.h"
#include "game/guest/gameplay/play_records.h"
#include "game/guest/image_data_lists.h"
#include "game/guest/screens/selector_element.h"
#include "game/guest/ui/element_lists.h"
#include "game/guest/ui/font_records.h"
#include "game/guest/ui/ui_elements.h"
#include "game/guest/ui/ui_script_entries.h"
#include "game/guest/ui/ui_services.h"
#include "runtime/rex/memory/heap.h"
#include "runtime/rex/ppc/call.h"
#include "tests/guest/script/script_fixture.h"

namespace zt::guest::testing {
namespace {

using ui::BufferedPanelElement;

// What the stand-in at DrawText's address saw.
struct DrawCall {
  // Element i is register 3 + i, so the text handle from r5 is r[2] and the face from r7 is r[4].
  uint32_t r[8];         // r3..r10
  uint32_t stack_word;   // the first stack slot: the texture words
  float f[3];            // f1..f3
  float translation[3];  // the Font's transform's translation during the call
};

// What a stand-in at a measuring entry saw.
struct MeasureCall {
  // A takes the address of a 16-bit text and B a pool handle, so the letter tells how `text` is to
  // be read.
  std::string entry;  // "A" or "B"
  uint32_t text;      // r4: a handle (B) or a text address (A)
  int32_t face;
  float size, line;
  std::u16string wide;  // A's text
};

class SelectorTest : public ScriptTest {
 protected:
  void SetUp() override {
    InstallArchive({{"init.lua", ""}});
    CreateState();
    ui::RegisterElementTypes(ctx(), registry());
    ui::UiQuadListInit(ctx(), quad_list());
    Record(image::kDrawTextEntry, [this](rex::PPCContext& c) {
      DrawCall d{};
      for (int i = 0; i < 8; ++i) d.r[i] = uint32_t(c.r[3 + i]);
      // This argument is passed in memory, so it is read relative to the caller's stack pointer in
      // r1, at 0x50 + 4 = 0x54.
      d.stack_word = memory().Read<uint32_t>(uint32_t(c.r[1]) + 0x50 + 4);
      for (int i = 0; i < 3; ++i) d.f[i] = float(c.f[1 + i]);
      // Row 3 of the matrix is the translation. Title and entry are drawn through the same Font,
      // so the values are copied now, before the next text moves it.
      for (int i = 0; i < 3; ++i) d.translation[i] = float(font()->transform.m[3][i]);
      draws.push_back(d);
    });
    for (const auto* entry : {&image::kDrawTextVariantAEntry, &image::kDrawTextVariantBEntry}) {
      const bool a = entry == &image::kDrawTextVariantAEntry;
      Record(*entry, [this, a](rex::PPCContext& c) {
        MeasureCall m{a ? "A" : "B", uint32_t(c.r[4]), int32_t(c.r[5]), float(c.f[1]), float(c.f[2]), {}};
        if (a) {
          // Copies 16-bit units up to the zero unit, two bytes a step. An empty text gives an
          // empty string.
          for (uint32_t at = m.text; memory().Read<uint16_t>(at) != 0; at += 2) {
            m.wide.push_back(char16_t(memory().Read<uint16_t>(at)));
          }
        }
        measures.push_back(m);
        // The answers differ by text, so a width shows what was measured: handle 100 gives 107 and
        // handle 102 gives 109, while any text measured through A gives 11.
        c.f[1] = a ? 11.0 : 7.0 + double(int32_t(c.r[4]));  // B answers 7 + its handle
      });
    }
    Record(image::kPlayGameSoundEntry, [this](rex::PPCContext& c) {
      EXPECT_EQ(uint32_t(c.r[3]), game());
      sounds.push_back({uint32_t(c.r[4]), float(c.f[1]), uint32_t(c.r[5]), uint32_t(c.r[6]), uint32_t(c.r[7])});
    });
    // The current user's effects volume, so that the sound's is not 0.
    memory().Write<float>(gameplay::CurrentProgressRecord(memory()) + offsetof(core::ProgressRecord, saved.volumes),
                          0.625f);
  }

  uint32_t registry() const { return image::Read(image::kElementTypeRegistry); }
  uint32_t quad_list() const { return image::Read(image::kUiQuadListGlobal); }
  uint32_t quad_count() const { return memory().View<ui::UiQuadList>(quad_list())->count; }
  ui::Font* font() { return memory().View<ui::Font>(image::Read(image::kFont)); }
  BufferedPanelElement* E(uint32_t e) { return memory().View<BufferedPanelElement>(e); }
  // Key and event names come from the image data, so the tables and events built here spell them
  // as the image does.
  std::string K(const image::String& key) { return image::Read(memory(), key); }
  // The guest address of a field, for comparison with the pointers the draw passes in registers.
  uint32_t Field(uint32_t e, size_t offset) { return e + uint32_t(offset); }

  // A description table: `fields` and, unless empty, an entries table of
  // `entries` (each a table body).
  std::string Description(const std::string& fields, const std::vector<std::string>& entries = {}) {
    std::string d = "{type = 6, " + fields;
    // An empty vector leaves the entries key out altogether. A test that wants a present but empty
    // table has to write it out itself.
    if (!entries.empty()) {
      d += ", " + K(image::kListEntriesKey) + " = {";
      for (const std::string& entry : entries) d += "{" + entry + "}, ";
      d += "}";
    }
    return d + "}";
  }
  // `text` is pasted in as script source: 100 becomes a number, which is a pool handle, and a
  // quoted 'OPT_ON' becomes a text id.
  std::string Entry(int number, const std::string& text) {
    return K(image::kListEntryKeyNumber) + " = " + std::to_string(number) + ", " + K(image::kListEntryKeyText) + " = " +
           text;
  }
  // A quad description: a texture window from u across `width`, all of v.
  std::string Window(float u, float width, int texture) {
    // The window's right edge is u + width, so Window(0.25, 0.5, 3) reaches to 0.75. The six
    // decimals to_string writes keep these fractions exact.
    return "{" + K(image::kTextureKeyU) + " = " + std::to_string(u) + ", " + K(image::kTextureKeyV) + " = 0, " +
           K(image::kTextureKeyWidth) + " = " + std::to_string(width) + ", " + K(image::kTextureKeyHeight) + " = 1, " +
           K(image::kTextureKeyId) + " = " + std::to_string(texture) + "}";
  }
  // Three entries numbered 10, 20, 30 with pool texts 100, 101 and 102.
  std::vector<std::string> Three() { return {Entry(10, "100"), Entry(20, "101"), Entry(30, "102")}; }

  // An element made by the script binding.
  uint32_t Make(const std::string& description) {
    // The script's global `id` keeps naming the element made last, and tests that later run
    // SetElementFlag(id, ...) or SetElementState(id, ...) depend on that.
    if (Run("id = element.CreateElement(" + description + ")") != 0) return 0;
    return CallEntry<&ui::FindElementById>(ctx(), image::kFindElementByIdEntry, registry(), int32_t(Number("id")));
  }
  void Draw(uint32_t e) { rex::CallVirtual<void>(ctx(), e, ui::kSlotDraw); }
  void Send(uint32_t e, const image::String& name, float player) {
    // The event begins with its name as zero-terminated text, hence the one byte more in the copy,
    // and carries the player's number as a float in value1.
    const uint32_t event = Block(sizeof(ui::UiEvent));
    const std::string text = K(name);
    memory().WriteBytes(event, text.c_str(), uint32_t(text.size() + 1));
    memory().View<ui::UiEvent>(event)->value1 = player;
    rex::CallVirtual<void>(ctx(), e, ui::kSlotEvent, event);
  }
  // Drops what the configure or an earlier step logged, so that the counts that follow belong to
  // one action.
  void Clear() {
    draws.clear();
    measures.clear();
    sounds.clear();
  }

  // Filled by position from r4, f1, r5, r6 and r7, so the order of the fields must match the push
  // in SetUp.
  struct Sound {
    uint32_t number;
    float volume;
    uint32_t a, b, c;
  };
  std::vector<DrawCall> draws;
  std::vector<MeasureCall> measures;
  std::vector<Sound> sounds;
};

// One table sets most of the keys and leaves some out on purpose (the disabled title look, the
// entry look, the right bar quad), so both reading and keeping the constructed values are checked
// on the same element.
TEST_F(SelectorTest, ConfigureReadsTheLooksTextsPlayerEntriesAndBarThenEnables) {
  const std::string fields =
      K(image::kSelectorKeyTitleLook) + " = {colour = '255 10 20 30', style = {shader = 2, blend = 3}}, " +
      K(image::kSelectorKeyEntryLookDisabled) + " = {colour = '128 1 2 3'}, " + K(image::kSelectorKeyText) + " = {" +
      K(image::kSelectorKeyFace) + " = 3, " + K(image::kSelectorKeyTitleOffset) + " = -4.5, " +
      K(image::kSelectorKeyTextSize) + " = 20, " + K(image::kSelectorKeyTitleText) + " = 9}, " +
      K(image::kSelectorKeyPlayer) + " = 1, " + K(image::kSelectorKeyBarHeight) + " = 30, " +
      K(image::kSelectorKeyBarLeft) + " = " + Window(0, 0.25f, 3) + ", " + K(image::kSelectorKeyBarMiddle) + " = " +
      Window(0.25f, 0.5f, 3) + ", " + K(image::kSelectorKeyHighlight) +
      " = '255 200 100 50', x = 100, y = 50, width = 200, height = 40";
  const uint32_t e = Make(Description(fields, Three()));
  ASSERT_NE(e, 0u) << last_error;
  BufferedPanelElement* s = E(e);

  // One colour text is spread over all four corners, for the looks and the highlight alike.
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(std::vector<uint8_t>(s->titleLook.colours[k], s->titleLook.colours[k] + 4),
              (std::vector<uint8_t>{255, 10, 20, 30}))
        << k;
    EXPECT_EQ(s->entryLookDisabled.colours[k][0], 128) << k;
    EXPECT_EQ(std::vector<uint8_t>(s->highlightColours[k], s->highlightColours[k] + 4),
              (std::vector<uint8_t>{255, 200, 100, 50}))
        << k;
  }
  // The control word packs the shader from bit 2 and the blend from bit 5: 2 << 2 is 8, 3 << 5 is
  // 96, together 104.
  EXPECT_EQ(s->titleLook.texture.control, (2u << 2) | (3u << 5));
  // A look the table lacks keeps its constructed values.
  EXPECT_EQ(s->titleLookDisabled.texture.control, 0);
  EXPECT_EQ(std::vector<uint8_t>(s->entryLook.colours[0], s->entryLook.colours[0] + 4),
            std::vector<uint8_t>(ui::kDefaultElementColour, ui::kDefaultElementColour + 4));

  EXPECT_EQ(int32_t(s->fontFace), 3);
  EXPECT_EQ(float(s->titleOffsetY), -4.5f);
  EXPECT_EQ(float(s->textSize), 20.0f);
  EXPECT_EQ(int32_t(s->titleText), 9);
  EXPECT_EQ(int32_t(s->playerFilter), 1);
  EXPECT_EQ(int32_t(s->buffered.entryCount), 3);
  // The selection starts at index 0, the entry numbered 10. The index and the entry's number are
  // separate things.
  EXPECT_EQ(int32_t(s->buffered.selectedIndex), 0);
  EXPECT_EQ(float(s->barHeight), 30.0f);

  // The ends are half the bar's height wide, the middle the rest; anchor 0
  // puts the bar's left edge at the position. A quad the table lacks keeps
  // its corners at 0.
  const float left_x[4] = {100, 115, 115, 100}, middle_x[4] = {115, 285, 285, 115};
  // With a bar height of 30 the ends are 15 wide and the middle 200 - 30 = 170, so the joins lie
  // at 115 and 285. The bottom is 50 + 30 = 80, from the bar's height and not the element's 40.
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(float(s->barLeft.vertices[i].x), left_x[i]) << i;
    EXPECT_EQ(float(s->barMiddle.vertices[i].x), middle_x[i]) << i;
    EXPECT_EQ(float(s->barRight.vertices[i].x), 0.0f) << i;
    EXPECT_EQ(float(s->barLeft.vertices[i].y), i < 2 ? 50.0f : 80.0f) << i;
  }
  EXPECT_EQ(int32_t(s->barMiddle.textures[0]), 3);
  // The window starts at 0.25 and is 0.5 wide, so its right edge is 0.75.
  EXPECT_EQ(float(s->barMiddle.vertices[1].u0), 0.75f);

  // The title is measured by handle in face 0, the selection likewise (its
  // pool text 100); then slot 7 with 1 enables and lights the bar.
  ASSERT_EQ(measures.size(), 2u);
  EXPECT_EQ(measures[0].entry, "B");
  EXPECT_EQ(measures[0].text, 9u);
  EXPECT_EQ(measures[1].text, 100u);
  for (const MeasureCall& m : measures) {
    // The element's face is 3, yet both texts are measured in face 0. The face from the table is
    // used when drawing.
    EXPECT_EQ(m.face, 0);
    EXPECT_EQ(m.size, 20.0f);
    EXPECT_EQ(m.line, image::Read(memory(), image::kListsLine));
  }
  // Title handle 9 measures 7 + 9 = 16, and the selection's handle 100 measures 107.
  EXPECT_EQ(float(s->entryOffsetX), 16.0f);
  EXPECT_EQ(float(s->entryWidth), 107.0f);
  EXPECT_EQ(s->buffered.base.enabled, 1);
  // 200 is the second component of the highlight. The right quad has it too, although the table
  // gave that quad no description.
  for (const ui::UiQuad* q : {&s->barLeft, &s->barMiddle, &s->barRight}) {
    EXPECT_EQ(q->vertices[3].colour[1], 200);
  }
}

// Separates the two kinds of default: the text fields and the player are reset when their keys are
// missing or unusable, while an empty colour text leaves the colours alone.
TEST_F(SelectorTest, MissingTextTablePlayerAndColourTextLeaveTheirDefaults) {
  // An element whose fields hold leftovers, configured from a table with no
  // text sub-table, a player that is not a number and an empty colour text.
  const uint32_t creator = image::Read(image::kElementCreators) + 4 * uint32_t(ui::kBufferedPanelElementType);
  // Calling the creator directly skips the binding and its configure, so the fields can be given
  // leftovers first. The test must then delete the element itself.
  const uint32_t e = rex::Call<uint32_t>(ctx(), creator);
  ASSERT_NE(e, 0u);
  BufferedPanelElement* s = E(e);
  s->fontFace = 5;
  s->titleOffsetY = 3.0f;
  s->textSize = 8.0f;
  s->titleText = 12;
  s->playerFilter = 2;
  for (auto& colour : s->highlightColours) std::fill(colour, colour + 4, uint8_t(0x5A));
  ASSERT_EQ(Run("desc = {" + K(image::kSelectorKeyPlayer) + " = 'one', " + K(image::kSelectorKeyHighlight) + " = ''}"),
            0)
      << last_error;
  // The configure slot takes its table from the top of the script stack, and the stack is emptied
  // again afterwards.
  lua_getglobal(L(), "desc");
  rex::CallVirtual<void>(ctx(), e, ui::kSlotConfigure, state());
  lua_settop(L(), 0);
  // The absent text sub-table writes 0 over all four leftovers (5, 3, 8 and 12) instead of
  // skipping them.
  EXPECT_EQ(int32_t(s->fontFace), 0);
  EXPECT_EQ(float(s->titleOffsetY), 0.0f);
  EXPECT_EQ(float(s->textSize), 0.0f);
  EXPECT_EQ(int32_t(s->titleText), 0);
  // A player that is not a number becomes -1, the filter that accepts events from anyone,
  // replacing the leftover 2.
  EXPECT_EQ(int32_t(s->playerFilter), -1);
  // The pattern survives, so the empty text was not parsed as a colour of zeros.
  for (const auto& colour : s->highlightColours) EXPECT_EQ(colour[2], 0x5A);
  // No entries: nothing to measure, width 0.
  EXPECT_EQ(int32_t(s->buffered.entryCount), 0);
  EXPECT_EQ(float(s->entryWidth), 0.0f);
  // Flag 1 frees the element's block as well as running its destructor.
  rex::CallVirtual<uint32_t>(ctx(), e, ui::kSlotDeletingDestruct, 1u);
}

// Lays the same bar twice, once in the configure and once in the draw, and requires the two to
// agree for each anchor and for a width below the bar's height.
TEST_F(SelectorTest, TheBarFollowsTheAnchorAndANarrowElementGivesANegativeMiddle) {
  const struct {
    int anchor;
    float width, x0, y0;
  } cases[] = {
      {0, 200, 100, 50},                      // the left edge at the position
      {1, 200, 0, 30},                        // the position is the bar's centre
      {2, 200, -100, 10}, {4, 200, 100, 50},  // other anchors: the position
      {0, 20, 100, 50},                       // narrower than the bar's height
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.anchor);
    const std::string bar = " = " + Window(0, 1, 1) + ", ";
    const uint32_t e = Make(Description(K(image::kSelectorKeyBarHeight) + " = 30, " + K(image::kSelectorKeyBarLeft) +
                                        bar + K(image::kSelectorKeyBarMiddle) + bar + K(image::kSelectorKeyBarRight) +
                                        bar + "x = 100, y = 50, width = " + std::to_string(c.width) +
                                        ", height = 40, anchor = " + std::to_string(c.anchor)));
    ASSERT_NE(e, 0u) << last_error;
    BufferedPanelElement* s = E(e);
    // For a width of 20 this is -10 and is not clamped: the right end starts at 100 + 15 - 10 =
    // 105, left of the left end's edge at 115.
    const float middle = c.width - 30.0f;
    // Anchor 1 takes off half the element's size: 100 - 200 / 2 = 0 and 50 - 40 / 2 = 30. Anchor 2
    // takes off all of it, giving -100 and 10. The height used is the element's 40, not the bar's
    // 30.
    EXPECT_EQ(float(s->barLeft.vertices[0].x), c.x0);
    EXPECT_EQ(float(s->barLeft.vertices[0].y), c.y0);
    EXPECT_EQ(float(s->barMiddle.vertices[0].x), c.x0 + 15.0f);
    EXPECT_EQ(float(s->barMiddle.vertices[1].x), c.x0 + 15.0f + middle);
    EXPECT_EQ(float(s->barRight.vertices[0].x), c.x0 + 15.0f + middle);
    // The two ends add up to the bar's height, so the right edge is x0 + width whatever the middle
    // is: 300 for the first case and 120 for the narrow one.
    EXPECT_EQ(float(s->barRight.vertices[1].x), c.x0 + 30.0f + middle);

    // The draw's rebuild lays the same corners (identity transforms); the
    // configure's own copy is overwritten first to show that it rebuilds.
    const ui::UiQuad configured[3] = {s->barLeft, s->barMiddle, s->barRight};
    for (ui::UiQuad* q : {&s->barLeft, &s->barMiddle, &s->barRight}) q->vertices[2].x = -1.0f;
    // The geometry bit alone has to be enough to trigger the rebuild.
    s->buffered.base.changeMask = ui::kChangeGeometry;
    Draw(e);
    const ui::UiQuad* quads[3] = {&s->barLeft, &s->barMiddle, &s->barRight};
    for (int q = 0; q < 3; ++q) {
      for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(float(quads[q]->vertices[i].x), float(configured[q].vertices[i].x)) << q << " " << i;
        EXPECT_EQ(float(quads[q]->vertices[i].y), float(configured[q].vertices[i].y)) << q << " " << i;
      }
    }
  }
}

// The table describes no bar quads, so corners that appear here were laid by the draw's rebuild
// and not by the configure.
TEST_F(SelectorTest, TheBarIsRebuiltOnlyWithTheGeometryBitButAppendedEveryFrame) {
  const uint32_t e =
      Make(Description(K(image::kSelectorKeyBarHeight) + " = 30, x = 100, y = 50, width = 200", Three()));
  ASSERT_NE(e, 0u) << last_error;
  BufferedPanelElement* s = E(e);
  Draw(e);  // the constructor's mask: everything changed
  // 100 + 200: the right end now has its corners, although no description was given for it.
  EXPECT_EQ(float(s->barRight.vertices[1].x), 300.0f);
  EXPECT_EQ(s->buffered.base.changeMask, ui::kChangeAll) << "the draw does not clear the mask";
  // Taken after the first draw, so later counts are relative and don't depend on what the list
  // held before.
  const uint32_t count = quad_count();

  // Since the draw leaves the mask set, the test has to replace it before it can show a frame
  // without the geometry bit.
  s->buffered.base.changeMask = ui::kChangeColours;
  // Moves the element without announcing it, so the stale right edge of 300 is the proof that
  // nothing was rebuilt.
  s->buffered.base.position.x = 0.0f;
  Draw(e);
  EXPECT_EQ(quad_count(), count + 3);
  EXPECT_EQ(float(s->barRight.vertices[1].x), 300.0f) << "not rebuilt without bit 0";
  s->buffered.base.changeMask = ui::kChangeGeometry;
  Draw(e);
  EXPECT_EQ(quad_count(), count + 6);
  EXPECT_EQ(float(s->barRight.vertices[1].x), 200.0f);
  // The appended quads are the bar's, left to right.
  const ui::UiQuad* list = memory().View<ui::UiQuad>(memory().View<ui::UiQuadList>(quad_list())->quads);
  // Index count + 3 is the first quad of the third draw, the rebuilt one. With the bar now from 0
  // to 200, the joins are at 15 and 200 - 15 = 185.
  EXPECT_EQ(float(list[count + 3].vertices[0].x), 0.0f);
  EXPECT_EQ(float(list[count + 4].vertices[0].x), 15.0f);
  EXPECT_EQ(float(list[count + 5].vertices[0].x), 185.0f);
}

// Follows one title and one entry from their measured widths to the registers of the two text
// draws, then repeats the draw with the element disabled.
TEST_F(SelectorTest, TheDrawPlacesTitleAndEntryAndSwitchesBothLooksWhenDisabled) {
  const std::string text = K(image::kSelectorKeyText) + " = {" + K(image::kSelectorKeyFace) + " = 3, " +
                           K(image::kSelectorKeyTitleOffset) + " = -6, " + K(image::kSelectorKeyTextSize) + " = 10, " +
                           K(image::kSelectorKeyTitleText) + " = 4}";
  const uint32_t e = Make(Description(text + ", x = 100, y = 50, width = 200", {Entry(1, "'OPT_ON'")}));
  ASSERT_NE(e, 0u) << last_error;
  BufferedPanelElement* s = E(e);
  // The entry's text id: measured as the measuring format makes it, in
  // face 0; drawn from its looked-up text in the element's face.
  ASSERT_EQ(measures.size(), 2u);
  EXPECT_EQ(measures[1].entry, "A");
  EXPECT_EQ(measures[1].wide, u"OPT_ON");
  EXPECT_EQ(measures[1].face, 0);
  // Both are 11 for different reasons: the title is handle 4 through B, 7 + 4, and the entry is a
  // text id through A, which answers 11.
  EXPECT_EQ(float(s->entryOffsetX), 11.0f);
  EXPECT_EQ(float(s->entryWidth), 11.0f);

  std::string looked_up;
  uint32_t format = 0;
  Record(image::kLookupTextEntry, [&](rex::PPCContext& c) {
    EXPECT_EQ(uint32_t(c.r[3]), image::Read(image::kTextRecords));
    looked_up = Text(uint32_t(c.r[4]));
    c.r[3] = 0x821DC8C8;
  });
  Record(image::kFontPrepareTextEntry, [&](rex::PPCContext& c) {
    format = uint32_t(c.r[4]);
    EXPECT_EQ(uint32_t(c.r[5]), 0x821DC8C8u);
    // The handle is sign-extended to fill the 64-bit register. A negative one can't be confused
    // with the title's 4 and must come back as the entry's text in the draw.
    c.r[3] = uint64_t(int64_t(-5));
  });
  Draw(e);
  ASSERT_EQ(draws.size(), 2u);
  EXPECT_EQ(looked_up, "OPT_ON");
  EXPECT_EQ(format, image::kListsWideTextFormat.address);
  // The factors are read from the image data, so the expected positions follow whatever it holds.
  const float centre = image::Read(memory(), image::kListsCentre);
  // 100 is the element's x, and the two 11s are the title's width and the entry's.
  const float title_x = 100.0f + centre * (11.0f + 11.0f);
  // The entry starts after the title's width of 11 plus a gap proportional to the text size of 10.
  const float entry_x = title_x + (11.0f + 10.0f * image::Read(memory(), image::kListsEntryX));
  // The title comes first and the entry second, in the order of the calls. Both y values are the
  // position plus the title offset, 50 - 6 = 44.
  const struct {
    int32_t text;
    size_t look;
    float x, y;
  } expected[2] = {{4, offsetof(BufferedPanelElement, titleLook), title_x, 44.0f},
                   {-5, offsetof(BufferedPanelElement, entryLook), entry_x, 44.0f}};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const DrawCall& d = draws[size_t(i)];
    EXPECT_EQ(d.r[0], image::Read(image::kFont));
    // The draw passes the address of the colours inside the element, so the look is used in place
    // and not through a copy.
    EXPECT_EQ(d.r[1], Field(e, expected[i].look + offsetof(ui::TextLook, colours)));
    EXPECT_EQ(int32_t(d.r[2]), expected[i].text);
    EXPECT_EQ(int32_t(d.r[3]), 0);
    EXPECT_EQ(int32_t(d.r[4]), 3) << "drawn in the element's face";
    EXPECT_EQ(int32_t(d.r[7]), -1);
    // The stack argument is the start of the look, where its texture words are.
    EXPECT_EQ(d.stack_word, Field(e, expected[i].look));
    EXPECT_EQ(d.f[0], 10.0f);
    EXPECT_EQ(d.f[1], image::Read(memory(), image::kSelectorBoxWidth));
    EXPECT_EQ(d.f[2], image::Read(memory(), image::kListsLine));
    EXPECT_EQ(d.translation[0], expected[i].x);
    EXPECT_EQ(d.translation[1], expected[i].y);
  }

  // Disabled: both texts take their disabled looks; the bar is drawn as before.
  ASSERT_EQ(Run("element.SetElementFlag(id, false)"), 0) << last_error;
  EXPECT_EQ(s->buffered.base.enabled, 0);
  const uint32_t count = quad_count();
  Draw(e);
  ASSERT_EQ(draws.size(), 4u);
  EXPECT_EQ(quad_count(), count + 3);
  // The colours begin 16 bytes into a look, behind its texture words. The next line checks the
  // look's start.
  EXPECT_EQ(draws[2].r[1], Field(e, offsetof(BufferedPanelElement, titleLookDisabled) + 16));
  EXPECT_EQ(draws[2].stack_word, Field(e, offsetof(BufferedPanelElement, titleLookDisabled)));
  EXPECT_EQ(draws[3].r[1], Field(e, offsetof(BufferedPanelElement, entryLookDisabled) + 16));
  EXPECT_EQ(draws[3].stack_word, Field(e, offsetof(BufferedPanelElement, entryLookDisabled)));
}

// Covers two ways for the index to miss: no entries with index 0, and three entries with index 3.
// In both the title is still drawn.
TEST_F(SelectorTest, ASelectionThatNamesNoEntryIsNeitherMeasuredNorDrawn) {
  // An empty entries table: an array of no records, index 0.
  const uint32_t e = Make("{type = 6, " + K(image::kListEntriesKey) + " = {}}");
  ASSERT_NE(e, 0u) << last_error;
  // The array's address is not null even with no records, so a null check can't tell whether the
  // selection exists. The index has to be compared with the count.
  EXPECT_NE(uint32_t(E(e)->buffered.entries), 0u);
  ASSERT_EQ(measures.size(), 1u) << "the title only";
  EXPECT_EQ(float(E(e)->entryWidth), 0.0f);
  Draw(e);
  EXPECT_EQ(draws.size(), 1u);
  // An index past the entries likewise.
  const uint32_t three = Make(Description("x = 1", Three()));
  ASSERT_NE(three, 0u) << last_error;
  // Index 3 equals the count, the first value out of range. It is written directly because the
  // events stop at the last entry.
  E(three)->buffered.selectedIndex = 3;
  // Making the element measured its title and its first entry, which would otherwise spoil the
  // empty check below.
  Clear();
  EXPECT_EQ(ui::MeasurePanelEntry(ctx(), three), 0.0f);
  Draw(three);
  EXPECT_TRUE(measures.empty());
  EXPECT_EQ(draws.size(), 1u);
  // A text id too long for the measuring buffer measures as an empty text.
  const uint32_t longer = Make(Description("x = 1", {Entry(1, "'" + std::string(40, 'k') + "'")}));
  ASSERT_NE(longer, 0u) << last_error;
  ASSERT_FALSE(measures.empty());
  // The selection is measured after the title, so the last record is the entry's. The 40-character
  // id comes through as no text at all, not as a shortened one.
  EXPECT_EQ(measures.back().entry, "A");
  EXPECT_EQ(measures.back().wide, u"");
}

// A move takes effect when the element is enabled, the player passes the filter, the name is one
// of the selector's two and the index stays within the entries. It then plays the sound and
// measures the new selection.
TEST_F(SelectorTest, EventsMoveWithinTheEntriesWithTheSoundAndNoWrap) {
  const uint32_t e = Make(Description(K(image::kSelectorKeyPlayer) + " = 1", Three()));
  ASSERT_NE(e, 0u) << last_error;
  BufferedPanelElement* s = E(e);
  // SetUp stored a volume other than 0, so a sound sent without its volume would be noticed.
  const float volume = gameplay::ProfileVolume(memory());
  // The steps share one element and each starts where the last one ended, so their order matters:
  // from index 0 they leave 0, 0, 1, 2, 2, 2 and 1.
  const struct {
    const image::String* name;
    float player;
    int32_t index;
    bool moved;
  } steps[] = {
      {&image::kSelectorPreviousEvent, 1.0f, 0, false},  // at the first entry
      {&image::kSelectorNextEvent, 0.0f, 0, false},      // another player's
      {&image::kSelectorNextEvent, 1.0f, 1, true},      {&image::kSelectorNextEvent, 1.0f, 2, true},
      {&image::kSelectorNextEvent, 1.0f, 2, false},  // at the last entry
      {&image::kListNextEvent, 1.0f, 2, false},      // not the selector's
      {&image::kSelectorPreviousEvent, 1.0f, 1, true},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(std::string(step.name->role) + " " + std::to_string(step.player));
    Clear();
    Send(e, *step.name, step.player);
    EXPECT_EQ(int32_t(s->buffered.selectedIndex), step.index);
    // A refused event must leave no trace: neither a sound nor a new measurement.
    if (!step.moved) {
      EXPECT_TRUE(sounds.empty());
      EXPECT_TRUE(measures.empty());
      continue;
    }
    ASSERT_EQ(sounds.size(), 1u);
    EXPECT_EQ(sounds[0].number, 64u);
    EXPECT_EQ(sounds[0].volume, volume);
    // Joined by or, so one comparison shows that all three remaining arguments are 0.
    EXPECT_EQ(sounds[0].a | sounds[0].b | sounds[0].c, 0u);
    ASSERT_EQ(measures.size(), 1u);
    EXPECT_EQ(measures[0].text, uint32_t(100 + step.index));
    // The pool text is 100 + index and B adds 7, so moving to index 2 gives 109.
    EXPECT_EQ(float(s->entryWidth), 107.0f + float(step.index));
  }

  // Disabled, it ignores every event.
  ui::SelectorSetEnabled(ctx(), e, 0);
  Clear();
  // The index is 1 after the last step, so there is room to move on and the disabled state alone
  // holds the event back.
  Send(e, image::kSelectorNextEvent, 1.0f);
  EXPECT_EQ(int32_t(s->buffered.selectedIndex), 1);
  EXPECT_TRUE(sounds.empty());
  // Without entries both directions are ends; a filter of -1 takes anyone.
  const uint32_t empty = Make("{type = 6}");
  ASSERT_NE(empty, 0u) << last_error;
  Send(empty, image::kSelectorNextEvent, 3.0f);
  Send(empty, image::kSelectorPreviousEvent, 3.0f);
  EXPECT_EQ(int32_t(E(empty)->buffered.selectedIndex), 0);
  EXPECT_TRUE(sounds.empty());
  const uint32_t anyone = Make(Description("x = 1", Three()));
  // The same player 3 does move here, which shows that the filter was not what stopped the element
  // without entries.
  Send(anyone, image::kSelectorNextEvent, 3.0f);
  EXPECT_EQ(int32_t(E(anyone)->buffered.selectedIndex), 1);
}

// Goes through disabled, enabled and disabled again. The bar's quads carry either the highlight or
// the element's own colours.
TEST_F(SelectorTest, EnablingLightsTheBarAndDisablingRestoresTheElementsColours) {
  const uint32_t e = Make(Description(K(image::kSelectorKeyHighlight) + " = '255 9 9 9', colour = '64 1 2 3'"));
  ASSERT_NE(e, 0u) << last_error;
  BufferedPanelElement* s = E(e);
  // The corners get 10, 11, 12 and 13, so a restore that spread one corner's colour over the quad
  // would fail.
  for (int k = 0; k < 4; ++k) s->buffered.base.colours[k][1] = uint8_t(10 + k);  // one colour per corner
  // The word as a whole is not 0, so a test of more than its low byte would enable the element.
  ui::SelectorSetEnabled(ctx(), e, 0x100);                                       // the low byte: 0
  EXPECT_EQ(s->buffered.base.enabled, 0);
  for (const ui::UiQuad* q : {&s->barLeft, &s->barMiddle, &s->barRight}) {
    for (int k = 0; k < 4; ++k) {
      EXPECT_EQ(q->vertices[k].colour[0], 64) << k;
      EXPECT_EQ(q->vertices[k].colour[1], 10 + k) << k;
    }
  }
  ASSERT_EQ(Run("element.SetElementFlag(id, true)"), 0) << last_error;
  EXPECT_EQ(s->buffered.base.enabled, 1);
  for (const ui::UiQuad* q : {&s->barLeft, &s->barMiddle, &s->barRight}) {
    for (int k = 0; k < 4; ++k) EXPECT_EQ(q->vertices[k].colour[1], 9) << k;
  }
  // The second restore shows that lighting the bar changed the quads and left the element's own
  // colours intact.
  ASSERT_EQ(Run("element.SetElementFlag(id, false)"), 0) << last_error;
  for (const ui::UiQuad* q : {&s->barLeft, &s->barMiddle, &s->barRight}) {
    for (int k = 0; k < 4; ++k) EXPECT_EQ(q->vertices[k].colour[1], 10 + k) << k;
  }
}

// The script's state value is an entry's number, not its index.
TEST_F(SelectorTest, SelectingByNumberMeasuresEvenWithoutAMatch) {
  const uint32_t e = Make(Description("x = 1", Three()));
  ASSERT_NE(e, 0u) << last_error;
  BufferedPanelElement* s = E(e);
  Clear();
  ASSERT_EQ(Run("element.SetElementState(id, 30)"), 0) << last_error;
  EXPECT_EQ(int32_t(s->buffered.selectedIndex), 2);
  ASSERT_EQ(measures.size(), 1u);
  // Number 30 is the third entry, with pool text 102, so the width is 7 + 102 = 109.
  EXPECT_EQ(float(s->entryWidth), 109.0f);
  // Cleared so that the 109 checked below can't be left over from the first selection.
  s->entryWidth = 0.0f;
  // No entry is numbered 99, so the index stays at 2, yet the current selection is measured once
  // more.
  ASSERT_EQ(Run("element.SetElementState(id, 99)"), 0) << last_error;
  EXPECT_EQ(int32_t(s->buffered.selectedIndex), 2);
  EXPECT_EQ(measures.size(), 2u);
  EXPECT_EQ(float(s->entryWidth), 109.0f);
  // The state read back is the entry's number 30, not the index 2.
  ASSERT_EQ(Run("assert(element.GetElementState(id) == 30)"), 0) << last_error;
}

// Counts live heap blocks around two lifetimes: an element made by the binding and deleted through
// its list, and one made by the creator and destroyed in two steps.
TEST_F(SelectorTest, CreatingAndDeletingLeavesTheHeapAsItWas) {
  const std::string desc = Description(K(image::kSelectorKeyText) + " = {" + K(image::kSelectorKeyTitleText) +
                                           " = 2}, " + K(image::kSelectorKeyTitleLook) + " = {colour = '1 2 3 4'}",
                                       {Entry(1, "'A'"), Entry(2, "5"), Entry(3, "'B'")});
  // One chunk, compiled before the count: each creation calls it.
  ASSERT_EQ(Run("desc = " + desc + "\nfunction make() id = element.CreateElement(desc) end"), 0) << last_error;
  // Calls the compiled chunk without arguments or results and finds the new element through the
  // global `id` it sets.
  const auto make = [this] {
    lua_getglobal(L(), "make");
    EXPECT_EQ(script::ProtectedCall(ctx(), L(), 0, 0, 0), 0);
    lua_settop(L(), 0);
    return CallEntry<&ui::FindElementById>(ctx(), image::kFindElementByIdEntry, registry(), int32_t(Number("id")));
  };
  // A collection between two counts would free script blocks and shift the totals, so the
  // collector stays off until the end of the test.
  lua_gc(L(), LUA_GCSTOP, 0);
  const uint32_t list = registry() + uint32_t(offsetof(ui::ElementTypeRegistry, screenList));
  // A first element reads every key once, so that the state holds them.
  ASSERT_NE(make(), 0u);
  ui::DeleteListElements(ctx(), list);

  // The baseline is taken once the first element is gone, so it includes what the script state
  // keeps for good.
  const uint64_t live = memory().heap().live_blocks();
  const uint32_t e = make();
  ASSERT_NE(e, 0u);
  ASSERT_NE(uint32_t(E(e)->buffered.entries), 0u);
  // The entries, including those with text ids, account for a single block together.
  EXPECT_EQ(memory().heap().live_blocks(), live + 3) << "the element, its entries and its list node";
  // Deleting through the list removes the list node too, so the count returns to the baseline
  // itself.
  ui::DeleteListElements(ctx(), list);  // slot 0 with flag 1
  EXPECT_EQ(memory().heap().live_blocks(), live);

  // The type's own deleting destructor: flag 0 frees the entries and keeps
  // the block.
  const uint32_t creator = image::Read(image::kElementCreators) + 4 * uint32_t(ui::kBufferedPanelElementType);
  // An element straight from the creator is in no list, so after its configure there are two extra
  // blocks and not three: itself and its entries.
  const uint32_t kept = rex::Call<uint32_t>(ctx(), creator);
  lua_getglobal(L(), "desc");
  rex::CallVirtual<void>(ctx(), kept, ui::kSlotConfigure, state());
  lua_settop(L(), 0);
  ASSERT_NE(uint32_t(E(kept)->buffered.entries), 0u);
  EXPECT_EQ(memory().heap().live_blocks(), live + 2);
  // The destructor returns the element's address, here still a live block because the flag is 0.
  EXPECT_EQ(CallEntry<&ui::BufferedPanelElementDeletingDestruct>(
                ctx(), image::kBufferedPanelElementDeletingDestructEntry, kept, 0u),
            kept);
  // The block is still allocated, so its fields can be read: the entries' address is cleared along
  // with the freed array.
  EXPECT_EQ(uint32_t(E(kept)->buffered.entries), 0u);
  // The first word is the class table, set back to the base element's once the derived part has
  // been destroyed.
  EXPECT_EQ(memory().Read<uint32_t>(kept), ui::UiElementClassTable());
  EXPECT_EQ(memory().heap().live_blocks(), live + 1);
  // Flag 0 left the block to the caller, so the test frees it to get back to the baseline.
  console::OperatorDelete(ctx(), kept);
  EXPECT_EQ(memory().heap().live_blocks(), live);
  lua_gc(L(), LUA_GCRESTART, 0);
}

}  // namespace
}  // namespace zt::guest::testing
