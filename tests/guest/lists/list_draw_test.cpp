// The list's draw, reached through the table at the game's address: the
// rows' bars placed, coloured and faded, and per entry the second text's
// lookup and draw before the title's, through stand-ins at LookupText,
// FontPrepareText and DrawText.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "game/guest/image_data_list_element.h"
#include "game/guest/image_data_script.h"
#include "game/guest/image_data_text_layout.h"
#include "game/guest/image_data_ui.h"
#include "game/guest/screens/list_element.h"
#include "game/guest/ui/font_records.h"
#include "runtime/rex/ppc/call.h"
#include "tests/guest/lists/list_fixture.h"

namespace zt::guest::testing {
namespace {

// Calls the list's draw with a list in guest memory and checks what it leaves behind: the quads
// appended to the global quad list and the text calls made on the way. The fixture replaces the
// three text entries with recorders that share one trace, so lookups and draws can be compared in
// order across entries. A recorded draw turns its handle back into a string through `prepared`,
// while quads are read straight from guest memory. The recorders and the quad count keep growing
// from draw to draw, so a test that loops over cases resets the ones it reads.
constexpr uint32_t kGameDrawListElement = 0x82094D40;

// What one call to DrawText received, copied out during the call, because the font's fields and
// the stack slot it comes from can change before a test looks at them.
struct TextCall {
  std::string text;  // the looked-up key, or "pool N"
  int32_t alignment, style_number, word;
  uint32_t style;
  float size, width, spacing;
  uint8_t colours[4][4];
  uint32_t listener;
  float y;  // the Font's translation
};

class ListDrawTest : public ListTest {
 protected:
  ListDrawTest() {
    // The block has the list's full capacity, so a draw that appends more rows than expected still
    // writes inside it and shows up in the count.
    quads = Block(ui::kUiQuadCapacity * uint32_t(sizeof(ui::UiQuad)));
    QuadList()->quads = quads;
    QuadList()->count = 0;
    Record(image::kLookupTextEntry, [this](rex::PPCContext& c) {
      trace.push_back("lookup " + Text(uint32_t(c.r[4])));
      c.r[3] = c.r[4];  // the key stands for its text
    });
    Record(image::kFontPrepareTextEntry, [this](rex::PPCContext& c) {
      prepared.push_back(Text(uint32_t(c.r[5])));
      // Answers the complement of the string's index, so these handles are negative: the first
      // string gives ~0 = -1, the second ~1 = -2. The draw below uses the sign to tell them from
      // pool indices and complements again to get the index back.
      c.r[3] = uint64_t(int64_t(~int32_t(prepared.size() - 1)));
    });
    Record(image::kDrawTextEntry, [this](rex::PPCContext& c) {
      const int32_t handle = int32_t(c.r[5]);
      TextCall t{};
      t.text = handle < 0 ? prepared[size_t(~handle)] : "pool " + std::to_string(handle);
      t.alignment = int32_t(c.r[6]);
      t.style_number = int32_t(c.r[7]);
      t.word = int32_t(c.r[10]);
      // r10 is the last general argument register, so the style's address comes from the stack
      // instead.
      t.style = memory().Read<uint32_t>(uint32_t(c.r[1]) + 0x54);
      t.size = float(c.f[1]);
      t.width = float(c.f[2]);
      t.spacing = float(c.f[3]);
      memory().ReadBytes(uint32_t(c.r[4]), &t.colours[0][0], 16);
      t.listener = font()->layoutListener;
      t.y = float(font()->transform.m[3][1]);
      texts.push_back(t);
      trace.push_back("draw " + t.text);
      // Without this, a listener set for one title would still be seen by later draws, where the
      // tests expect 0.
      font()->layoutListener = 0;  // the draw's own reset
    });
  }

  ui::Font* font() { return memory().View<ui::Font>(image::Read(image::kFont)); }
  ui::UiQuadList* QuadList() { return memory().View<ui::UiQuadList>(image::Read(image::kUiQuadListGlobal)); }
  ui::UiQuad* Quad(uint32_t i) { return memory().View<ui::UiQuad>(quads + i * uint32_t(sizeof(ui::UiQuad))); }
  void Draw(uint32_t list) { rex::Call<void, uint32_t>(ctx(), kGameDrawListElement, list); }
  std::vector<std::string> Lookups() const {
    std::vector<std::string> out;
    for (const auto& t : trace) {
      // Searching backwards from position 0 is a prefix test; the 7 characters of the prefix are
      // then dropped.
      if (t.rfind("lookup ", 0) == 0) out.push_back(t.substr(7));
    }
    return out;
  }
  // Gives all four corners the same `value` in bytes 1 to 3, so a single byte tells which colour
  // block a quad was coloured from.
  static void Paint(uint8_t (&block)[4][4], uint8_t value) {
    for (auto& c : block) {
      c[0] = 0xFF;
      c[1] = c[2] = c[3] = value;
    }
  }

  uint32_t quads = 0;
  std::vector<std::string> trace, prepared;
  std::vector<TextCall> texts;
};

// Entries 0 and 2 have both texts, while entry 1 has an empty second key and gets its title alone:
// 5 draws from 3 entries.
TEST_F(ListDrawTest, EachEntryDrawsItsSecondTextBeforeItsTitle) {
  const uint32_t list = MakeList(3, 8);
  std::strcpy(Entry(list, 0)->secondTextKey, "S0");
  Entry(list, 1)->textId = 5;  // a pool index: no lookup
  Entry(list, 1)->textKey[0] = 0;
  std::strcpy(Entry(list, 2)->secondTextKey, "S2");
  L(list)->styleNumber = 3;
  Draw(list);

  EXPECT_EQ(trace, (std::vector<std::string>{"lookup S0", "draw S0", "lookup T0", "draw T0", "draw pool 5", "lookup S2",
                                             "draw S2", "lookup T2", "draw T2"}));
  // A row takes three quads, two caps and a middle, whatever texts it carries: 3 * 3 = 9.
  EXPECT_EQ(QuadList()->count, 9u);
  ASSERT_EQ(texts.size(), 5u);
  const uint32_t effect = EffectAddress(list);
  const struct {
    int32_t alignment;
    size_t style;
    uint32_t listener;
  } want[] = {
      {0, offsetof(ui::ListElement, styleSecond), 0},
      {1, offsetof(ui::ListElement, styleSelected), effect},  // only the selected title carries the effect
      {1, offsetof(ui::ListElement, styleNormal), 0},
      {0, offsetof(ui::ListElement, styleSecond), 0},
      {1, offsetof(ui::ListElement, styleNormal), 0},
  };
  for (size_t i = 0; i < texts.size(); ++i) {
    SCOPED_TRACE(texts[i].text);
    EXPECT_EQ(texts[i].alignment, want[i].alignment);
    // Compared as an address inside the list, so the draw has to pass the list's own style block
    // and not a copy.
    EXPECT_EQ(texts[i].style, list + uint32_t(want[i].style));
    EXPECT_EQ(texts[i].listener, want[i].listener);
    EXPECT_EQ(texts[i].style_number, 3);
    EXPECT_EQ(texts[i].word, -1);
    EXPECT_EQ(texts[i].size, 20.0f);
    EXPECT_EQ(texts[i].width, 0.0f);
    EXPECT_EQ(texts[i].spacing, image::Read(memory(), image::kListLineSpacing));
  }
  // Titles sit at the text offset below their row.
  EXPECT_EQ(texts[1].y, kTop + 8.0f);
  // Rows advance by the row height of 40, not by the bar's 36: 60 + 8 + 40 = 108.
  EXPECT_EQ(texts[2].y, kTop + 8.0f + kRowHeight);
}

TEST_F(ListDrawTest, EntriesBeyondOneRowOutsideTheWindowAreNotDrawn) {
  // With 8 rows from 60 the window ends at 380. Selection 0 on row 0 puts entry 8 at 380, still
  // drawn, and entry 9 at 420, left out. Selection 10 on row 5 puts entry 5 at 60, so entry 4 at
  // 20 comes first and entry 13 at 380 last.
  const struct {
    int32_t selected, row;
    int first, last;
  } cases[] = {{0, 0, 0, 8}, {10, 5, 4, 13}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.selected);
    trace.clear();
    QuadList()->count = 0;
    const uint32_t list = MakeList(20, 8);
    Select(list, c.selected, c.row);
    Draw(list);
    std::vector<std::string> want;
    for (int i = c.first; i <= c.last; ++i) want.push_back("T" + std::to_string(i));
    EXPECT_EQ(Lookups(), want);
    EXPECT_EQ(QuadList()->count, uint32_t(3 * want.size()));
  }
}

TEST_F(ListDrawTest, AnEntryAtTheBottomEdgeFadesItsBottomCorners) {
  const uint32_t list = MakeList(9, 8);
  for (auto& c : L(list)->buffered.base.colours) {
    // Byte 0 takes no part in the fade: it is still 0xFF in the faded corners.
    c[0] = 0xFF;
    c[1] = 200;
    c[2] = 100;
    c[3] = 50;
  }
  // The 9 must not show in the title: the fade replaces bytes 1 to 3 and does not scale them, as 9
  // * 204 / 255 would give 7.
  Paint(L(list)->textColours, 9);
  Draw(list);
  // Entry 8's row starts at the bottom edge (380): its top at full colour,
  // its bottom (416) at 26 of 255.
  ASSERT_EQ(QuadList()->count, 27u);
  for (uint32_t q = 24; q < 27; ++q) {
    for (uint32_t k = 0; k < 4; ++k) {
      SCOPED_TRACE("quad " + std::to_string(q) + " corner " + std::to_string(k));
      const uint8_t* c = Quad(q)->vertices[k].colour;
      const std::vector<uint8_t> got(c, c + 4);
      // The numbers fit a linear fade over one row height: 36 of 40 units past the edge leave 0.1
      // * 255, rounded to 26, and 200 * 26 / 255 gives 20.
      EXPECT_EQ(got, k < 2 ? (std::vector<uint8_t>{0xFF, 200, 100, 50}) : (std::vector<uint8_t>{0xFF, 20, 10, 5}));
      EXPECT_EQ(float(Quad(q)->vertices[k].y), k < 2 ? 380.0f : 416.0f);
    }
  }
  // Its title (388 to 408) takes the fade as its colours' bytes 1 to 3.
  const TextCall& title = texts.back();
  EXPECT_EQ(title.text, "T8");
  // 8 units past the edge leave 0.8 * 255 = 204 for the top corners; 28 units leave 0.3 * 255 =
  // 76.5, rounded to 77, for the bottom ones.
  EXPECT_EQ(std::vector<uint8_t>(title.colours[0], title.colours[0] + 4), (std::vector<uint8_t>{0xFF, 204, 204, 204}));
  EXPECT_EQ(std::vector<uint8_t>(title.colours[3], title.colours[3] + 4), (std::vector<uint8_t>{0xFF, 77, 77, 77}));
}

TEST_F(ListDrawTest, ExtraHeightsBeforeTheSelectionCountOnlyWhenRowsDoNotAllFit) {
  // Twenty rows overflow the 320 units of the window, so the selected one stays at 60 + 3 * 40 =
  // 180. Five rows of 42 take 210 and fit, which puts it at 60 + 3 * 42 = 186.
  const struct {
    int32_t count;
    float want_y;
  } cases[] = {
      {20, kTop + 3 * kRowHeight},       // the selected row stays on its window row
      {5, kTop + 3 * (kRowHeight + 2)},  // everything fits: rows follow from the top
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.count);
    QuadList()->count = 0;
    const uint32_t list = MakeList(c.count, 8);
    for (int32_t i = 0; i < c.count; ++i) Entry(list, i)->extraHeight = 2.0f;
    Select(list, 3, 3);
    Draw(list);
    ASSERT_GE(QuadList()->count, 12u);
    // Quad 9 is the first quad of entry 3, after three for each of entries 0 to 2.
    EXPECT_EQ(float(Quad(9)->vertices[0].y), c.want_y);
  }
}

TEST_F(ListDrawTest, TheEntrysStateChoosesTheBarColoursAndTheTitleStyle) {
  const struct {
    const char* what;
    bool selected, enabled;
    uint8_t colour;
    size_t style;
  } cases[] = {
      {"normal", false, true, 1, offsetof(ui::ListElement, styleNormal)},
      {"disabled", false, false, 4, offsetof(ui::ListElement, styleDisabled)},
      {"selected", true, true, 2, offsetof(ui::ListElement, styleSelected)},
      {"selected and disabled", true, false, 3, offsetof(ui::ListElement, styleSelectedDisabled)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    texts.clear();
    QuadList()->count = 0;
    const uint32_t list = MakeList(2, 8);
    ui::ListElement* l = L(list);
    Paint(l->buffered.base.colours, 1);
    Paint(l->selectedColours, 2);
    Paint(l->selectedDisabledColours, 3);
    Paint(l->disabledColours, 4);
    Entry(list, 0)->enabled = c.enabled ? 1 : 0;
    l->buffered.selectedIndex = c.selected ? 0 : 1;
    // When entry 1 is selected it sits on window row 1, which keeps entry 0 on row 0 in each case,
    // inside the window and unfaded.
    l->rowOffset = c.selected ? 0 : -1;
    Draw(list);
    ASSERT_EQ(QuadList()->count, 6u);
    for (uint32_t q = 0; q < 3; ++q) EXPECT_EQ(Quad(q)->vertices[3].colour[1], c.colour);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].style, list + uint32_t(c.style));
    // Disabling does not take the effect away: a selected title carries it in either state.
    EXPECT_EQ(texts[0].listener, c.selected ? EffectAddress(list) : 0u);
  }
}

TEST_F(ListDrawTest, AListWithoutEntriesDrawsNothing) {
  const uint32_t list = MakeList(3, 8);
  L(list)->buffered.entryCount = 0;
  Draw(list);
  // The other kind of empty, a count of 3 with no array behind it: the draw has to test the
  // address as well as the count. The trace is not cleared in between, so the checks at the end
  // cover both draws.
  L(list)->buffered.entryCount = 3;
  L(list)->buffered.entries = 0;
  Draw(list);
  EXPECT_TRUE(trace.empty());
  EXPECT_EQ(QuadList()->count, 0u);
}

}  // namespace
}  // namespace zt::guest::testing
