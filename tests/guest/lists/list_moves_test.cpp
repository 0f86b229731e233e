// The list's selection moves (margins, scrolls, extra heights, select by
// number) and its row fade.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/guest/core/guest_call.h"
#include "game/guest/image_data_list_element.h"
#include "game/guest/image_data_ui_elements.h"
#include "game/guest/screens/list_element.h"
#include "tests/guest/lists/list_fixture.h"

namespace zt::guest::testing {
namespace {

enum class Move { kPrevious, kNext, kByNumber };

class ListMovesTest : public ListTest {};

TEST_F(ListMovesTest, MovesKeepTheMarginsAndScrollByRowsAndExtraHeights) {
  const struct {
    const char* what;
    int32_t count, rows;
    int32_t selected, row;
    float extra;  // entry i's extra height is extra x (i + 1)
    Move move;
    int32_t number;
    int32_t want_selected, want_row;
    float want_scroll;
  } cases[] = {
      {"next inside the margins moves the highlight", 20, 8, 4, 4, 0, Move::kNext, 0, 5, 5, 0},
      {"next from row rows - 3 scrolls", 20, 8, 5, 5, 0, Move::kNext, 0, 6, 5, -40},
      {"next onto the last two entries moves the highlight", 20, 8, 17, 5, 0, Move::kNext, 0, 18, 6, 0},
      {"previous from row 2 scrolls", 20, 8, 10, 2, 0, Move::kPrevious, 0, 9, 2, 40},
      {"previous from row 3 moves the highlight", 20, 8, 10, 3, 0, Move::kPrevious, 0, 9, 2, 0},
      {"previous onto entry 1 from row 2 moves the highlight", 20, 8, 2, 2, 0, Move::kPrevious, 0, 1, 1, 0},
      {"previous onto entry 1 from row 1 moves the highlight", 20, 8, 2, 1, 0, Move::kPrevious, 0, 1, 0, 0},
      // Next gives up the left entry's extra height (entry 4: 5) with or
      // without a scroll; previous adds the entered entry's (entry 9: 10).
      {"next without a scroll takes the left entry's extra height", 20, 8, 4, 4, 1, Move::kNext, 0, 5, 5, -5},
      {"next with a scroll takes the extra height and a row", 20, 8, 5, 5, 1, Move::kNext, 0, 6, 5, -46},
      {"previous with a scroll adds the entered entry's extra height", 20, 8, 10, 2, 1, Move::kPrevious, 0, 9, 2, 50},
      {"rows that all fit scroll by exactly one row", 6, 8, 4, 2, 1, Move::kPrevious, 0, 3, 2, 40},
      {"rows that all fit move without extra heights", 6, 8, 2, 2, 1, Move::kNext, 0, 3, 3, 0},
      {"by number walks six entries down and shows them at once", 20, 8, 3, 3, 1, Move::kByNumber, 9, 9, 5, 0},
      {"by number walks up", 20, 8, 12, 5, 0, Move::kByNumber, 2, 2, 2, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const uint32_t list = MakeList(c.count, c.rows);
    for (int32_t i = 0; i < c.count; ++i) Entry(list, i)->extraHeight = c.extra * float(i + 1);
    Select(list, c.selected, c.row);
    Animate(list);
    switch (c.move) {
      case Move::kPrevious:
        CallEntry<&ui::ListSelectPrevious>(ctx(), image::kListSelectPreviousEntry, list);
        break;
      case Move::kNext:
        CallEntry<&ui::ListSelectNext>(ctx(), image::kListSelectNextEntry, list);
        break;
      case Move::kByNumber:
        L(list)->pixelScroll = 12.0f;
        rex::CallVirtual<void>(ctx(), list, ui::kSlotSetValue, c.number);
        break;
    }
    EXPECT_EQ(int32_t(L(list)->buffered.selectedIndex), c.want_selected);
    EXPECT_EQ(-int32_t(L(list)->rowOffset), c.want_row);
    EXPECT_EQ(float(L(list)->pixelScroll), c.want_scroll);
    EXPECT_TRUE(Restarted(list));
  }
}

TEST_F(ListMovesTest, ANumberNoEntryHasChangesNothing) {
  const uint32_t list = MakeList(5, 8);
  Select(list, 2, 2);
  L(list)->pixelScroll = 12.0f;
  Animate(list);
  rex::CallVirtual<void>(ctx(), list, ui::kSlotSetValue, 99);
  EXPECT_EQ(int32_t(L(list)->buffered.selectedIndex), 2);
  EXPECT_EQ(float(L(list)->pixelScroll), 12.0f);
  EXPECT_FALSE(Restarted(list));
  // The first of two equal numbers is the one walked to.
  Entry(list, 3)->number = 7;
  Entry(list, 4)->number = 7;
  rex::CallVirtual<void>(ctx(), list, ui::kSlotSetValue, 7);
  EXPECT_EQ(int32_t(L(list)->buffered.selectedIndex), 3);
}

TEST_F(ListMovesTest, WithoutARowHeightMovesLeaveThePixelScroll) {
  for (const float height : {0.0f, -40.0f}) {
    SCOPED_TRACE(height);
    const uint32_t list = MakeList(20, 8);
    for (int32_t i = 0; i < 20; ++i) Entry(list, i)->extraHeight = 3.0f;
    L(list)->rowHeight = height;
    for (const Move move : {Move::kNext, Move::kPrevious}) {
      Select(list, 10, 2);
      if (move == Move::kNext) {
        ui::ListSelectNext(ctx(), list);
      } else {
        ui::ListSelectPrevious(ctx(), list);
      }
      EXPECT_EQ(float(L(list)->pixelScroll), 0.0f);
      EXPECT_TRUE(Restarted(list));
    }
  }
}

TEST_F(ListMovesTest, RowsFadeOverOneRowHeightBeyondTheWindow) {
  // The window runs from 60 to 380 with rows of 40; full opacity is 255.
  const struct {
    float y;
    uint32_t alpha;
  } cases[] = {
      {60, 255},              // the top edge itself
      {380, 255},             // the bottom edge itself
      {200, 255}, {40, 127},  // half a row above: 127.5 toward zero
      {59, 248},              // 0.975 of a row: 248.6
      {20, 0},                // a whole row above
      {10, 0},                // beyond a row above
      {400, 128},             // half a row below: 255 - 127
      {381, 249},             // 255 - 6.4
      {420, 0},               // a whole row below
      {421, 0},               // beyond a row below
  };
  const uint32_t list = MakeList(10, 8);
  for (const auto& c : cases) {
    EXPECT_EQ(CallEntry<&ui::ListFadeValue>(ctx(), image::kListFadeValueEntry, list, c.y), c.alpha) << c.y;
  }
}

TEST_F(ListMovesTest, WithoutARowHeightRowsAreWholeInsideAndGoneOutside) {
  const uint32_t list = MakeList(10, 8);
  L(list)->rowHeight = 0.0f;
  const std::vector<std::pair<float, uint32_t>> cases = {{60, 255}, {380, 255}, {59.5f, 0}, {380.5f, 0}};
  for (const auto& [y, alpha] : cases) EXPECT_EQ(ui::ListFadeValue(ctx(), list, y), alpha) << y;
}

}  // namespace
}  // namespace zt::guest::testing
