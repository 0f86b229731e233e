// The measure readers through the module's reader table: the formula
// readers over chosen state, the bit-pattern readers, id 89's table and
// its bounds, the constant readers, and what each prints.
#include "game/guest/objects/measure_readers.h"

#include <algorithm>
#include <bit>
#include <string>
#include <vector>

#include "runtime/rex/ppc/call.h"
#include "tests/guest/objects/object_fixture.h"

namespace zt::guest::testing {
namespace {

using namespace objects;

// Runs the readers of the module's measure table as guest calls and checks what they store, report
// and print. A case's settings go into a fresh state table, the reader of its row is called with
// that table, element 7 and an output word, and that word is compared bit for bit. Reports and
// state lines land in the same printed list, so clearing it starts both counts again. Rows 0 to 23
// print what they store; rows 24 to 35 only store a constant.
constexpr int32_t kElement = 7;

// One write into a state table: with element set, index is an attribute of element 7, otherwise it
// is the index of a plain value. The word is raw, so floats go in as their bit pattern.
struct Set {
  bool element;
  uint32_t index;
  uint32_t word;
};
Set V(uint32_t index, uint32_t word) { return {false, index, word}; }
Set Vf(uint32_t index, float f) { return {false, index, std::bit_cast<uint32_t>(f)}; }
Set E(uint32_t attribute, uint32_t word) { return {true, attribute, word}; }
Set Ef(uint32_t attribute, float f) { return {true, attribute, std::bit_cast<uint32_t>(f)}; }

uint32_t B(float f) { return std::bit_cast<uint32_t>(f); }

struct MeasureCase {
  uint32_t row;
  uint32_t id;
  std::vector<Set> state;
  uint32_t bits;
  size_t reports = 0;
};

class ObjectModuleMeasures : public ObjectModuleTest {
 protected:
  static constexpr uint32_t kPrintUser = 0x4000;
  void SetUp() override {
    InstallSinks();
    out = Block(4);
  }
  uint32_t Reader(uint32_t row) const {
    // Two reads: the image word gives the address of the table, and the table holds one 4-byte
    // function address per row.
    return memory().Read<uint32_t>(image::Read(image::kModuleMeasureReaderTable) + 4 * row);
  }
  uint32_t Run(uint32_t row, uint32_t table, uint32_t print = kPrint, uint32_t user = kPrintUser) {
    return rex::Call<uint32_t>(ctx(), Reader(row), table, kElement, out, print, user);
  }
  uint32_t Table(const std::vector<Set>& state) {
    const uint32_t table = NewTable();
    for (const Set& s : state) {
      if (s.element) {
        SetElement(table, s.index, kElement, s.word);
      } else {
        SetValue(table, s.index, s.word);
      }
    }
    return table;
  }
  uint32_t Out() const { return memory().Read<uint32_t>(out); }
  uint32_t out = 0;
};

TEST_F(ObjectModuleMeasures, FormulaReadersStoreTheirMeasure) {
  // With value 165 at 3, id 27 gives 1 / (167 - 166): 5 and 3 give 0.5, and equal values give the
  // largest finite float instead of a division by zero. Id 89's table index is 4 * row + column -
  // 1, so row 2 column 3 is 8 + 3 - 1 = 10. Row 0 column 0 gives -1, outside the table, while row
  // 4 column 0 gives 15 and row -1 column 5 gives 0: those two still read a word, but are
  // reported.
  const MeasureCase cases[] = {
      {0, 9, {Vf(1000, 1.5f)}, B(1.5f)},
      {1, 24, {Vf(166, 2.25f)}, B(2.25f)},
      {2, 25, {Vf(168, 3.5f)}, B(3.5f)},
      {3, 26, {V(165, 3), Vf(166, 4.0f), V(170, 1)}, B(4.0f)},
      {3, 26, {V(165, 2), Vf(166, 4.0f), V(170, 1)}, 0},
      {4, 27, {V(165, 3), Vf(167, 5.0f), Vf(166, 3.0f), V(170, 1)}, B(0.5f)},
      {4, 27, {V(165, 3), Vf(167, 3.0f), Vf(166, 3.0f), V(170, 1)}, 0x7F7FFFFF},
      {4, 27, {V(165, 0), Vf(168, 4.0f), V(170, 1)}, B(1.0f / (1000.0f / 4.0f))},
      {5, 54, {E(48, 0xFFFFFFFF)}, B(4294967296.0f)},
      {5, 54, {E(48, 12)}, B(12.0f)},
      {6, 67, {V(581, 1), V(580, 10)}, B(9.5f)},
      {6, 67, {V(581, 1), V(580, 0)}, B(4294967296.0f)},
      {6, 67, {V(581, 2), V(580, 10)}, B(-1.0f)},
      {7, 69, {Vf(1001, 6.0f)}, B(6.0f)},
      {8, 70, {Vf(1002, 7.0f)}, B(7.0f)},
      {9, 75, {Vf(167, 8.0f)}, B(8.0f)},
      {10, 103, {Vf(130, 9.0f)}, B(9.0f)},
      {11, 104, {Vf(129, 10.0f)}, B(10.0f)},
      {12, 11, {Ef(16, 1.25f)}, B(1.25f)},
      {13, 51, {Ef(86, 1.75f)}, B(1.75f)},
      {14, 62, {}, 0x40000000},
      {14, 62, {E(89, 0x101)}, 0x40000040},
      {15, 64, {Ef(26, 3.0f)}, 0},
      {16, 65, {Ef(26, 3.0f)}, B(3.0f)},
      {17, 66, {Ef(25, 3.5f)}, B(3.5f)},
      {18, 72, {Ef(17, 4.5f)}, B(4.5f)},
      {19, 73, {Ef(18, 5.5f)}, B(5.5f)},
      {20, 74, {Ef(19, 6.5f)}, B(6.5f)},
      {21, 88, {}, 0x4B000000},
      {22, 89, {E(91, 2), E(92, 3)}, 0x4B023300},  // row 2 column 3: the table's word 10
      {22, 89, {E(91, 3), E(92, 1)}, 0x4B024100},
      {22, 89, {E(91, 0), E(92, 1)}, 0x4B071100},  // row 0 column 1: the first word
      {22, 89, {E(91, 1), E(92, 4)}, 0x4B072400},
      {22, 89, {E(91, 0), E(92, 0)}, 0x4B070000, 1},  // before the table
      {22, 89, {E(91, 4), E(92, 0)}, 0x4B074400, 1},  // inside it, but no row 4
      {22, 89, {E(91, 5), E(92, 0)}, 0x4B070000, 2},
      {22, 89, {E(91, 0x7FFFFFFF), E(92, 0x7FFFFFFF)}, 0x4B070000, 2},
      {22, 89, {E(91, 0xFFFFFFFF), E(92, 5)}, 0x4B071100, 1},  // row -1 column 5: the first word
      {23, 90, {E(90, 5)}, 0x4B000005},
  };
  for (const MeasureCase& c : cases) {
    SCOPED_TRACE("measure " + std::to_string(c.id));
    ASSERT_EQ(kModuleMeasureRows[c.row].id, c.id);
    printed.clear();
    // A value no case expects, so a reader that stores nothing cannot pass where 0 is expected.
    memory().Write<uint32_t>(out, 0xDEADBEEF);
    EXPECT_EQ(Run(c.row, Table(c.state)), 1u);
    EXPECT_EQ(Out(), c.bits);
    EXPECT_EQ(Reports().size(), c.reports);
    ASSERT_FALSE(printed.empty());
    const std::string name = "state" + std::string(3 - std::to_string(c.id).size(), '0') + std::to_string(c.id);
    // Goes by row and not by the state read: id 54 in row 5 reads an element's attribute but
    // prints no [7].
    const bool element_form = c.row >= 12;
    EXPECT_TRUE(
        printed.back().starts_with(name + " (" + std::to_string(c.id) + ")" + (element_form ? " [7] = " : " = ")))
        << printed.back();
  }
}

TEST_F(ObjectModuleMeasures, PrintedLinesCarryTheNumberText) {
  const uint32_t table = Table({Ef(16, -2.5f), Vf(1000, 0.1f), V(165, 3), Vf(167, 3.0f), Vf(166, 3.0f), V(170, 1)});
  Run(12, table);
  EXPECT_EQ(printed.back(), "state011 (11) [7] = -2.500000000\n");
  Run(0, table);
  // The text cannot be built with %.9f, which would show 0.1f as 0.100000001.
  EXPECT_EQ(printed.back(), "state009 (9) = +0.100000000\n");
  Run(4, table);  // the largest finite float
  // The whole part stops at the largest signed 32-bit number, though the stored float is about
  // 3.4e38.
  EXPECT_TRUE(printed.back().starts_with("state027 (27) = +2147483647.")) << printed.back();
  // The 10 further characters are nine decimals, whose digits are left open, and the newline.
  EXPECT_EQ(printed.back().size(), std::string("state027 (27) = +2147483647.").size() + 10);
  SetElement(table, 48, kElement, 3);
  Run(5, table);  // read per element, printed without it
  EXPECT_EQ(printed.back(), "state054 (54) = +3.000000000\n");
}

TEST_F(ObjectModuleMeasures, TheModeCheckOfTwentySixComesAfterTheStoredValue) {
  const uint32_t table = Table({V(165, 3), Vf(166, 4.0f), V(170, 0)});
  uint32_t stored_at_report = 0;
  // The handler copies the output word at the moment of the report, which shows that 4.0 was
  // already stored when the check failed.
  Record(kAlert, "alert", [&](rex::PPCContext&) { stored_at_report = Out(); });
  Run(3, table);
  EXPECT_EQ(stored_at_report, B(4.0f));
  ASSERT_EQ(printed.size(), 2u);
  EXPECT_NE(printed[0].find("check failed"), std::string::npos);
  EXPECT_EQ(printed[1], "state026 (26) = +4.000000000\n");
  Run(4, table);
  EXPECT_EQ(Reports().size(), 2u);
}

TEST_F(ObjectModuleMeasures, ANullTableIsReportedAndReadAsZero) {
  for (uint32_t row = 0; row < 24; ++row) {
    printed.clear();
    memory().Write<uint32_t>(out, 0xDEADBEEF);
    EXPECT_EQ(Run(row, 0), 1u);
    // Id 88 needs no state, so it alone stores its pattern and reports nothing. Id 62 gives
    // 0x40000000 for an empty table but 0 for a null one.
    const bool constant_pattern = kModuleMeasureRows[row].id == 88;
    EXPECT_EQ(Out(), constant_pattern ? 0x4B000000u : 0u) << row;
    EXPECT_EQ(Reports().size(), constant_pattern ? 0u : 1u) << row;
    EXPECT_EQ(printed.size(), constant_pattern ? 1u : 2u) << row;  // still printed
  }
}

// A line needs both a print function and a user word that are not 0; the measure is stored and 1
// returned either way.
TEST_F(ObjectModuleMeasures, WithoutPrintOrUserNothingIsPrinted) {
  const uint32_t table = Table({Vf(1000, 1.5f)});
  EXPECT_EQ(Run(0, table, kPrint, 0), 1u);
  EXPECT_EQ(Run(0, table, 0, kPrintUser), 1u);
  EXPECT_EQ(Out(), B(1.5f));
  EXPECT_TRUE(printed.empty());
}

TEST_F(ObjectModuleMeasures, ConstantReadersStoreTheirConstantOnly) {
  std::vector<float> stored;
  for (uint32_t row = 24; row < 36; ++row) {
    log.Clear();
    EXPECT_EQ(Run(row, 0), 1u);
    stored.push_back(std::bit_cast<float>(Out()));
    EXPECT_TRUE(log.calls().empty()) << row;  // no check, no print
  }
  auto has = [&](float f) { return std::count(stored.begin(), stored.end(), f) >= 1; };
  EXPECT_TRUE(has(0.0f));
  EXPECT_TRUE(has(image::Read(memory(), image::kMeasureOne)));
  EXPECT_TRUE(has(image::Read(memory(), image::kMeasureDefault)));
  // Sorting puts equal floats side by side, so unique returns the end only when the twelve
  // constants all differ.
  std::sort(stored.begin(), stored.end());
  EXPECT_EQ(std::unique(stored.begin(), stored.end()), stored.end());
}

}  // namespace
}  // namespace zt::guest::testing
