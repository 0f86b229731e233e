// An owner's session: the module's data laid, a context over an arena fed
// by the guest heap, recording sinks with channel 0 printing, a result log
// on its pool and a small state table; then every rule and every measure
// reader by address through the module's tables, printing into the
// listing text, and three calls whose checks fail.
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "game/guest/objects/module_arena.h"
#include "game/guest/objects/module_context.h"
#include "game/guest/objects/module_reporter.h"
#include "game/guest/objects/module_rules.h"
#include "runtime/rex/ppc/call.h"
#include "tests/guest/objects/object_fixture.h"

namespace zt::guest::testing {
namespace {

using namespace objects;

// Runs the whole rule table and reader table against one small state table and compares three
// traces of that run: the listing text, the result log and the calls to the alert and print sinks.
// Each rule or reader prints through a guest function that appends to the context's text, while
// failed checks go to the sinks, so the two outputs stay apart. Rules also add an entry to the
// log; readers do not. The expected data is in call order: 43 rules, 24 readers, then three
// failing calls. A change to a table's order, or to a state word set in SetUp, therefore changes
// the expected listing too.
constexpr char kExpectedListing[] =
    "state000 (0) [3] = 1\n"
    "state001 (1) [3] = 0\n"
    "state002 (2) [3] = 0\n"
    "state003 (3) [3] = 0\n"
    "state004 (4) = 0\n"
    "state007 (7) = 0\n"
    "state008 (8) = 0\n"
    "state010 (10) [3] = 0\n"
    "state014 (14) [3] = 0\n"
    "state015 (15) = 0\n"
    "state016 (16) = 0\n"
    "state017 (17) = 0\n"
    "state018 (18) = 0\n"
    "state019 (19) = 0\n"
    "state020 (20) = 1\n"
    "state021 (21) = 1\n"
    "state022 (22) = 0\n"
    "state023 (23) = 0\n"
    "state032 (32) = 0\n"
    "state033 (33) [3] = 0\n"
    "state034 (34) [3] = 0\n"
    "state035 (35) [3] = 0\n"
    "state036 (36) = 0\n"
    "state038 (38) = 0\n"
    "state039 (39) [3] = 0\n"
    "state044 (44) [3] = 0\n"
    "state045 (45) [3] = 0\n"
    "state046 (46) [3] = 1\n"
    "state047 (47) [3] = 0\n"
    "state048 (48) [3] = 0\n"
    "state049 (49) [3] = 0\n"
    "state049 (49) [3] = 1\n"
    "state052 (52) [3] = 0\n"
    "state053 (53) [3] = 1\n"
    "state057 (57) [3] = 1\n"
    "state058 (58) [3] = 0\n"
    "state059 (59) [3] = 0\n"
    "state060 (60) = 0\n"
    "state063 (63) [3] = 0\n"
    "state091 (91) [3] = 1\n"
    "state092 (92) = 0\n"
    "state101 (101) [3] = 0\n"
    "state105 (105) [3] = 0\n"
    "state009 (9) = +1.500000000\n"
    "state024 (24) = +2.000000000\n"
    "state025 (25) = +4.000000000\n"
    "state026 (26) = +2.000000000\n"
    "state027 (27) = +2.000000000\n"
    "state054 (54) = +2.000000000\n"
    "state067 (67) = -1.000000000\n"
    "state069 (69) = +0.000000000\n"
    "state070 (70) = +0.000000000\n"
    "state075 (75) = +2.500000000\n"
    "state103 (103) = +0.000000000\n"
    "state104 (104) = +0.000000000\n"
    "state011 (11) [3] = +0.250000000\n"
    "state051 (51) [3] = +0.000000000\n"
    "state062 (62) [3] = +2.000000000\n"
    "state064 (64) [3] = +0.000000000\n"
    "state065 (65) [3] = +0.000000000\n"
    "state066 (66) [3] = +0.000000000\n"
    "state072 (72) [3] = +0.000000000\n"
    "state073 (73) [3] = +0.000000000\n"
    "state074 (74) [3] = +0.000000000\n"
    "state088 (88) [3] = +8388608.000000000\n"
    "state089 (89) [3] = +8532736.000000000\n"
    "state090 (90) [3] = +8388613.000000000\n"
    // The failing calls: a rule and a reader without a table, a rule's
    // element past its attribute's elements.
    "state000 (0) [3] = 0\n"
    "state009 (9) = +0.000000000\n"
    "state014 (14) [20] = 0\n";

// (kind, element, value) of every recorded answer, in call order.
constexpr uint32_t kExpectedEntries[][3] = {
    {0, 3, 1},  {1, 3, 0},  {2, 3, 0},  {3, 3, 0},  {4, 0, 0},  {5, 0, 0},  {6, 0, 0},  {7, 3, 0},  {8, 3, 0},
    {9, 0, 0},  {10, 0, 0}, {11, 0, 0}, {12, 0, 0}, {13, 0, 0}, {14, 0, 1}, {15, 0, 1}, {16, 0, 0}, {17, 0, 0},
    {18, 0, 0}, {19, 3, 0}, {20, 3, 0}, {21, 3, 0}, {22, 0, 0}, {23, 0, 0}, {24, 3, 0}, {25, 3, 0}, {26, 3, 0},
    {27, 0, 1}, {28, 0, 0}, {29, 0, 0}, {30, 0, 0}, {30, 0, 1}, {32, 0, 0}, {33, 3, 1}, {34, 0, 1}, {35, 0, 0},
    {36, 0, 0}, {37, 0, 0}, {38, 0, 0}, {39, 0, 1}, {40, 0, 0}, {41, 0, 0}, {4, 0, 0},  {0, 3, 0},  {8, 20, 0},
};

// Holds one state table and one log for the whole run, so later calls add to what earlier ones
// left. `context` serves as the print user of each call, which is how the lines end up in its
// text.
class ObjectModuleSession : public ObjectModuleTest {
 protected:
  void SetUp() override {
    InstallSinks();
    // Channel 0 is set to print because the test expects the failed checks to arrive at the print
    // sink.
    SetMode(0, kModuleChannelPrint);
    context = NewContext();
    const uint32_t pool = ModulePoolCreateChunk(ctx(), 4, sizeof(ModuleListNode), kAllocate, kFree, kOwnerUser);
    list = Block(sizeof(ModuleList));
    ModuleListInit(ctx(), list, pool);
    result_log = Block(sizeof(ModuleResultLog));
    *memory().View<ModuleResultLog>(result_log) = {kOwnerUser, kAllocate, list};
    table = NewTable();
    // These words turn single answers on or off: 3 in value 165 makes state021 answer 1 and
    // state023 answer 0, and 1 in value 170 does the same for state020 and state019.
    SetValue(table, 165, 3);
    SetValue(table, 170, 1);
    SetValue(table, 157, 2);
    // State words are plain 32-bit words, so a float is stored by its bit pattern; storing 2 as an
    // integer would read back as a tiny fraction.
    SetValue(table, 166, Bits(2.0f));
    SetValue(table, 167, Bits(2.5f));
    SetValue(table, 168, Bits(4.0f));
    SetValue(table, 1000, Bits(1.5f));
    SetElement(table, 16, 3, Bits(0.25f));
    // Element 3 is the one passed to each call in the two loops. The 2 here makes state053 answer
    // 1.
    SetElement(table, 48, 3, 2);
    SetElement(table, 90, 3, 5);
    SetElement(table, 91, 3, 2);
    SetElement(table, 92, 3, 3);
    out = Block(4);
  }
  uint32_t Rule(uint32_t row) const { return memory().Read<uint32_t>(image::Read(image::kModuleRuleTable) + 4 * row); }
  // Found like a rule: the image word gives the table's address, and each row is a four-byte
  // function address.
  uint32_t Reader(uint32_t row) const {
    return memory().Read<uint32_t>(image::Read(image::kModuleMeasureReaderTable) + 4 * row);
  }

  uint32_t context = 0, list = 0, result_log = 0, table = 0, out = 0;
};

TEST_F(ObjectModuleSession, EveryRuleAndReaderPrintsItsLineAndFailedChecksReachThePrintSink) {
  // The address of a guest function, read from the image, so the rules and readers call it as
  // their print callback and hand it `context`.
  const uint32_t print = image::Read(image::kModuleTextAppendEntry);
  // The answers are not compared here, because each one reappears in the rule's printed line and
  // in its log entry.
  for (uint32_t row = 0; row < image::kModuleRuleCount; ++row) {
    rex::Call<uint32_t>(ctx(), Rule(row), table, 3, result_log, print, context);
  }
  for (uint32_t row = 0; row < image::kModuleMeasureReaderCount; ++row) {
    // Readers answer 1 and pass their number through `out`; the number itself is compared only
    // through the printed line.
    EXPECT_EQ(rex::Call<uint32_t>(ctx(), Reader(row), table, 3, out, print, context), 1u);
  }
  // Nothing may have failed yet, so that the three lines found in `printed` at the end belong to
  // the three calls below.
  EXPECT_TRUE(Reports().empty());
  // Cut here, so that the sink order checked later covers the failing calls alone.
  log.Clear();
  rex::Call<uint32_t>(ctx(), Rule(0), 0u, 3, result_log, print, context);
  rex::Call<uint32_t>(ctx(), Reader(0), 0u, 3, out, print, context);
  // Row 8 is state014, which has no check of its own, so element 20 is caught by the state
  // accessor. The rule still prints its line and records {8, 20, 0}.
  rex::Call<uint32_t>(ctx(), Rule(8), table, 20, result_log, print, context);

  // The listing, line by line.
  std::vector<std::string> lines, expected;
  std::istringstream got(Listing(context)), want(kExpectedListing);
  for (std::string line; std::getline(got, line);) lines.push_back(line);
  for (std::string line; std::getline(want, line);) expected.push_back(line);
  EXPECT_EQ(lines, expected);
  // Each call appends exactly once, so the count equals the number of lines: 43 + 24 + 3 = 70.
  EXPECT_EQ(memory().View<ModuleContext>(context)->textAppends, uint32_t(expected.size()));

  // The log's entries, in call order.
  std::vector<std::vector<uint32_t>> entries;
  const ModuleList* l = memory().View<ModuleList>(list);
  // The list is circular, and its sentinel lies 4 bytes into ModuleList, so the walk ends on
  // coming back to list + 4. If the sentinel moved within the struct, this offset would have to
  // follow or the loop would miss its end.
  for (uint32_t n = l->sentinel.next; n != list + 4; n = memory().View<ModuleListNode>(n)->next) {
    const ModuleResultEntry* e = memory().View<ModuleResultEntry>(memory().View<ModuleListNode>(n)->value);
    EXPECT_EQ(e->zero, 0u);
    entries.push_back({e->kind, e->element, e->value});
  }
  std::vector<std::vector<uint32_t>> want_entries;
  for (const auto& e : kExpectedEntries) want_entries.push_back({e[0], e[1], e[2]});
  // 45 entries: one for each of the 43 rules and two for the failing rules. The failing reader
  // between those two leaves none.
  EXPECT_EQ(entries, want_entries);

  // The failed checks: assertion lines through the wrap and line formats,
  // each after the alert hook.
  std::vector<std::string> sinks;
  for (const std::string& call : log.calls()) {
    if (call == "alert" || call == "print") sinks.push_back(call);
  }
  EXPECT_EQ(sinks, (std::vector<std::string>{"alert", "print", "alert", "print", "alert", "print"}));
  // Asserted, because the loops below index `printed` by position.
  ASSERT_EQ(printed.size(), 3u);
  // The three patterns follow the order of the failing calls. The source line is left as \d+, so
  // edits that only shift lines in those modules don't break the match.
  const std::regex assertion[] = {
      std::regex(R"(object module: check failed: rule's state table is not null \(module_rules\.cpp:\d+\)\n)"),
      std::regex(R"(object module: check failed: measure's state table is not null \(measure_readers\.cpp:\d+\)\n)"),
      std::regex(R"(object module: check failed: element below the element count \(module_state\.cpp:\d+\)\n)"),
  };
  for (size_t i = 0; i < 3; ++i) EXPECT_TRUE(std::regex_match(printed[i], assertion[i])) << printed[i];
  EXPECT_EQ(alerts.size(), 3u);
  for (size_t i = 0; i < alerts.size(); ++i) {
    EXPECT_EQ(alerts[i].first, 0u);
    // The alert receives the same text as the print sink, but without the closing newline.
    EXPECT_EQ(alerts[i].second + "\n", printed[i]);
  }
}

}  // namespace
}  // namespace zt::guest::testing
