// The readers of the panels' description tables: the nine-quad panel's
// borders (its configure, through the element binding) and one leaderboard
// column (at its entry).
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "game/guest/screens/panel_records.h"
#include "game/guest/screens/panels.h"
#include "tests/guest/lists/panels_fixture.h"

namespace zt::guest::testing {
namespace {

using ui::LeaderboardColumn;
using ui::PanelElement;

// The base fixture's set-up has already created the script state and registered the element types,
// which Make and Configure both need.
class PanelReadersTest : public PanelsTest {};

TEST_F(PanelReadersTest, EveryConfigureOverwritesAllFourBorders) {
  const uint32_t e = Make(ui::kPanelElementType, "borderW = 12, borderH = 6.5, borderU = '0.125'");
  ASSERT_NE(e, 0u) << last_error;
  const PanelElement* p = memory().View<PanelElement>(e);
  EXPECT_EQ(float(p->borderWidth), 12.0f);
  EXPECT_EQ(float(p->borderHeight), 6.5f);
  EXPECT_EQ(float(p->borderU), 0.125f) << "a numeric text converts";
  EXPECT_EQ(float(p->borderV), 0.0f);

  // The second table leaves out borderH and borderU, so their earlier 6.5 and 0.125 must fall back
  // to 0 rather than survive. The text 'wide' is no number and also reads 0, replacing 12.
  ASSERT_TRUE(Configure(e, "borderV = 0.25, borderW = 'wide'")) << last_error;
  EXPECT_EQ(float(p->borderWidth), 0.0f);
  EXPECT_EQ(float(p->borderHeight), 0.0f);
  EXPECT_EQ(float(p->borderU), 0.0f);
  EXPECT_EQ(float(p->borderV), 0.25f);
}

TEST_F(PanelReadersTest, ColumnsReadTheirFieldsAndKeepTheUnsetRangeForMissingOrTextBounds) {
  // The -1 expected for an unset bound comes from this constant, so it has to be laid before the
  // first column is read.
  ASSERT_TRUE(image::Lay(memory(), image::kPanelColumnUnset, -1.0f));
  const struct {
    std::string table;
    int32_t kind, alignment;
    float x, low, high;
  } cases[] = {
      {"type = 3, anchor = 2, offset = 120.5, from = 1, showUntil = 4", 3, 2, 120.5f, 1.0f, 4.0f},
      {"", 0, 0, 0.0f, -1.0f, -1.0f},
      {"from = '2', showUntil = '3', offset = '7'", 0, 0, 7.0f, -1.0f, -1.0f},
      {"type = 5.9, anchor = -1.5, showUntil = 0", 5, -1, 0.0f, -1.0f, 0.0f},
      {"from = true, showUntil = {}", 0, 0, 0.0f, -1.0f, -1.0f},
  };
  const uint32_t column = Block(sizeof(LeaderboardColumn));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.table);
    // The block is shared by all the cases. Without a fresh pattern, a field the reader skipped
    // could still hold the right value from the case before.
    memory().Fill(column, 0xEE, sizeof(LeaderboardColumn));
    ASSERT_EQ(Run("desc = {" + c.table + "}"), 0) << last_error;
    // The reader finds its table on top of the script stack and must leave it there, hence the
    // depth of 1 checked after the call.
    lua_getglobal(L(), "desc");
    CallEntry<&ui::ReadLeaderboardColumn>(ctx(), image::kReadLeaderboardColumnEntry, column, state());
    EXPECT_EQ(lua_gettop(L()), 1) << "the stack as it was";
    lua_settop(L(), 0);
    const LeaderboardColumn* col = memory().View<LeaderboardColumn>(column);
    // Fractions are cut towards zero: 5.9 gives kind 5, and -1.5 gives alignment -1, where
    // rounding down would give -2.
    EXPECT_EQ(int32_t(col->columnKind), c.kind);
    EXPECT_EQ(int32_t(col->alignment), c.alignment);
    EXPECT_EQ(float(col->columnX), c.x);
    // The bounds are stricter than the offset. The text '7' converts to 7 for columnX, while '2'
    // and '3' leave the range at -1. A number 0 is a real bound and is kept.
    EXPECT_EQ(float(col->rangeLow), c.low);
    EXPECT_EQ(float(col->rangeHigh), c.high);
    EXPECT_EQ(uint32_t(col->unused4), 0xEEEEEEEEu) << "not written";
    EXPECT_EQ(uint32_t(col->unused24), 0xEEEEEEEEu) << "not written";
  }
}

}  // namespace
}  // namespace zt::guest::testing
