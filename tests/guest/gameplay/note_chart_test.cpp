// The note chart's text table, header and note rows.
#include <string>
#include <vector>

#include "game/guest/gameplay/note_chart.h"
#include "runtime/rex/logging.h"
#include "runtime/rex/memory/heap.h"
#include "runtime/rex/ppc/stack.h"
#include "tests/guest/gameplay/play_fixture.h"

namespace zt::guest::testing {
namespace {

using namespace gameplay;

constexpr const char* kAbsent = "<absent>";

class NoteChartTest : public PlayTest {
 protected:
  NoteChartTest() : table(Block(sizeof(TextTable))) {}
  bool Load(const std::string& content) {
    WriteGameFile("chart.lvl", content);
    return LoadTextTable(ctx(), table, GuestString("game:\\chart.lvl"));
  }
  TextTable* Table() { return memory().View<TextTable>(table); }
  std::string Cell(int32_t r, int32_t c) {
    uint32_t a = TextTableCell(ctx(), table, r, c);
    return a == 0 ? kAbsent : Text(a);
  }
  std::vector<std::string> Row(int32_t r) {
    std::vector<std::string> out;
    for (int32_t c = 0; c < Table()->columnCount; ++c) out.push_back(Cell(r, c));
    return out;
  }
  // A chart with a header and the given note rows (CR LF lines).
  static std::string Chart(const std::vector<std::string>& rows) {
    std::string s = "Title\r\nSongBPM\t120\r\nSongLength\t90\r\nTimeOffset\t0.5\r\nFlightDelay\t2\r\nNotes\r\n";
    for (const auto& r : rows) s += r + "\r\n";
    return s;
  }
  NoteRow ReadRow(int32_t row) {
    NoteRow n;
    EXPECT_TRUE(ReadNoteRow(ctx(), table, row, n));
    return n;
  }

  uint32_t table;
};

TEST_F(NoteChartTest, CellsSplitAtTabAndCrLf) {
  struct Case {
    std::string file;
    int32_t rows, columns;
    std::vector<std::vector<std::string>> cells;
  };
  const Case cases[] = {
      {"a\tb\r\nc\r\n", 2, 2, {{"a", "b"}, {"c", kAbsent}}},
      {"a\tb\r\nlast", 1, 2, {{"a", "b"}}},  // text after the last line end is dropped
      {"a\tb\tc", 0, 0, {}},                    // no LF: no rows
      {"x\r\na\tb\tc\r\n", 2, 3, {{"x", kAbsent, kAbsent}, {"a", "b", "c"}}},
      {"a\t\tc\r\n", 1, 3, {{"a", "", "c"}}},  // two TABs: an empty cell
      // A bare LF counts as a row but the filling runs it on into the field.
      {"a\nb\tc\r\nd\r\n", 3, 2, {{"a\nb", "c"}, {"d", kAbsent}, {kAbsent, kAbsent}}},
      // A row running past the last column: its third field lands on the
      // next row's first entry, which the next row's own field then takes.
      {"a\tb\nc\td\te\r\nf\r\n", 3, 3, {{"a", "b\nc", "d"}, {"f", kAbsent, kAbsent}}},
  };
  for (const Case& c : cases) {
    memory().Fill(table, 0, sizeof(TextTable));
    ASSERT_TRUE(Load(c.file));
    EXPECT_EQ(Table()->rowCount, c.rows);
    EXPECT_EQ(Table()->columnCount, c.columns);
    for (size_t r = 0; r < c.cells.size(); ++r) EXPECT_EQ(Row(int32_t(r)), c.cells[r]) << c.file;
    FreeTextTable(ctx(), table);
  }
}

TEST_F(NoteChartTest, FreeingReleasesEverythingAndAReloadKeepsTheWiderColumnCount) {
  const uint64_t before = memory().heap().live_blocks();
  ASSERT_TRUE(Load("a\tb\tc\r\n"));
  ASSERT_TRUE(Load("a\r\nb\r\n"));
  EXPECT_EQ(Table()->columnCount, 3);
  EXPECT_EQ(Row(1), (std::vector<std::string>{"b", kAbsent, kAbsent}));
  FreeTextTable(ctx(), table);
  FreeTextTable(ctx(), table);  // twice is safe
  EXPECT_EQ(Table()->text, 0u);
  EXPECT_EQ(Table()->cells, 0u);
  EXPECT_EQ(Table()->rowCount, 2);
  // The guest strings made for the paths stay; nothing of the table does.
  EXPECT_EQ(memory().heap().live_blocks(), before + 2);
  // Nothing of a row running over into the next one stays behind either.
  ASSERT_TRUE(Load("a\tb\nc\td\te\r\nf\r\n"));
  FreeTextTable(ctx(), table);
  EXPECT_EQ(memory().heap().live_blocks(), before + 3);
}

TEST_F(NoteChartTest, ATableTooLargeForItsCellArrayFailsCleanly) {
  // 40001 columns x 30000 rows is more cells than a 32-bit cell array
  // holds; 40001 x 26000 fits the count but not the heap.
  rex::RegisterLogCategory("core");
  for (auto [tabs, lines] : {std::pair{40000, 30000}, std::pair{40000, 26000}}) {
    memory().Fill(table, 0, sizeof(TextTable));
    std::string file(size_t(tabs), '\t');
    file += "\r\n";
    file += std::string(size_t(lines - 1), '\n');
    const uint64_t before = memory().heap().live_blocks();
    rex::LogCapture capture;
    EXPECT_FALSE(Load(file)) << tabs;
    EXPECT_TRUE(capture.Contains("[play] the chart game:\\chart.lvl was read, but its table of " +
                                 std::to_string(lines) + " rows by 40001 columns is too large to hold"));
    EXPECT_EQ(Table()->text, 0u);
    EXPECT_EQ(Table()->cells, 0u);
    EXPECT_EQ(memory().heap().live_blocks(), before + 1);  // only the path string
  }
}

TEST_F(NoteChartTest, HeaderKeysMatchTheirFirstCharactersAndMissingOnesKeepTheValues) {
  memory().Write<float>(image::kChartTimeOffset.address, 7.0f);
  ASSERT_TRUE(Load("t\r\nSongBPMx\t90\r\nSongLen\t30\r\nOffset\t1\r\nFlightDelay\t1.25\r\n"));
  ReadChartHeader(ctx(), table);
  EXPECT_EQ(F(image::kChartTempo.address), 90.0f);    // extra characters after the key
  EXPECT_EQ(F(image::kChartTimeOffset.address), 7.0f);  // key not there: kept
  EXPECT_EQ(F(image::kFlightTime.address), 1.25f);
  const float length = F(image::Read(image::kSongHeaderValueB));
  EXPECT_NE(length, 30.0f);  // a key cell shorter than the compare does not match
}

TEST_F(NoteChartTest, NoteRowsReadTheirColumns) {
  Record(image::kIsFireworkUnlocked, [](rex::PPCContext& c) { c.r[3] = 0; });  // locked
  ASSERT_TRUE(Load(Chart({
      "4\t8\t2\tSpec Unlock Bang Lvl Orb Halo\tX\tCtr\tN\t12",  // row 6
      "\t8\t-1\tHalo\tQ",                                         // 7: unknown button
      "\t8\t\t\tB\t\t7\tT",                                       // 8
      "\t\t1",                                                    // 9: no hit beat
      "\t8\t\tGlobe\tY\tZZ\t\t",                                  // 10
  })));
  ReadChartHeader(ctx(), table);
  NoteRow a = ReadRow(6);
  EXPECT_EQ(a.hitTime, 4.5f);  // 8 / 120 x 60 + 0.5
  EXPECT_EQ(a.launchTime, 2.5f);
  EXPECT_EQ(a.lane, 2);
  EXPECT_EQ(a.flags, 2 | 1 | 4 | 8);
  EXPECT_EQ(a.effectKind, 3);  // the earlier token wins
  EXPECT_EQ(a.buttonValue, 4);
  EXPECT_EQ(a.burstValue, 8);
  EXPECT_EQ(a.launchForm, LaunchForm::kNearest);
  EXPECT_EQ(a.zoomValue, 120);

  NoteRow b = ReadRow(7);
  EXPECT_EQ(b.launchTime, image::Read(memory(), image::kPlayFarTime));
  EXPECT_EQ(b.lane, -1);
  EXPECT_EQ(b.effectKind, 4);
  EXPECT_EQ(b.buttonValue, -1);
  EXPECT_EQ(b.burstValue, -1);
  EXPECT_EQ(b.launchForm, LaunchForm::kAbsent);
  EXPECT_EQ(b.zoomValue, -1);

  NoteRow c = ReadRow(8);
  EXPECT_EQ(c.effectKind, -1);
  EXPECT_EQ(c.buttonValue, 2);
  EXPECT_EQ(c.burstValue, 2);
  EXPECT_EQ(c.launchForm, LaunchForm::kIndex);
  EXPECT_EQ(c.launchIndex, 7);
  EXPECT_EQ(c.zoomValue, -2);

  NoteRow none;
  EXPECT_FALSE(ReadNoteRow(ctx(), table, 9, none));

  NoteRow d = ReadRow(10);
  EXPECT_EQ(d.effectKind, 3);
  EXPECT_EQ(d.burstValue, 6);  // an unknown burst keeps the button's value
  EXPECT_EQ(d.launchForm, LaunchForm::kEmpty);
  EXPECT_EQ(d.zoomValue, -1);
}

TEST_F(NoteChartTest, TheUnlockFlagNeedsALockedFireworkAndVariantZero) {
  uint32_t answer = 1;
  Record(image::kIsFireworkUnlocked, [&](rex::PPCContext& c) { c.r[3] = answer; });
  ASSERT_TRUE(Load(Chart({"\t8\t0\tUnlock"})));
  EXPECT_EQ(ReadRow(6).flags, 0);
  answer = 0;
  EXPECT_EQ(ReadRow(6).flags, 1);
  Setup()->singlePlayerVariant = 1;
  EXPECT_EQ(ReadRow(6).flags, 0);
}

}  // namespace
}  // namespace zt::guest::testing
