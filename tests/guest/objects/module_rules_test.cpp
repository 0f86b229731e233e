// Every state rule through the module's table of rule functions: its
// answers, what it records and prints, and its null-table check; then the
// derived code and the sampler set-up.
#include "game/guest/objects/module_rules.h"

#include <string>
#include <vector>

#include "game/guest/objects/module_arena.h"
#include "runtime/rex/ppc/call.h"
#include "tests/guest/objects/object_fixture.h"

namespace zt::guest::testing {
namespace {

using namespace objects;

// One state word a case sets: a value by index, or attribute `index` of
// the rule's element.
struct Set {
  // True sends the word through SetElement under kElement, with `index` as the attribute; false
  // sends it through SetValue, with `index` as the value's own position.
  bool element;
  uint32_t index;
  uint32_t word;
};
Set V(uint32_t index, uint32_t word) { return {false, index, word}; }
Set E(uint32_t attribute, uint32_t word) { return {true, attribute, word}; }

// Words a scenario leaves out keep what NewTable gave them. Whether any scenario of a rule sets
// state also tells the null-table step below if the rule reads the table at all.
struct Scenario {
  std::vector<Set> state;
  uint32_t answer;
};

// The row test tells only kNoCheck apart; the other two both demand the rule's own null-table
// report. The range half of kRangeCheck, held by rows 0 to 3, has its own test.
enum Check { kNoCheck, kTableCheck, kRangeCheck };

// `element_form` and `records_element` are separate because a rule may print its element without
// recording it: name 46 prints "[7]" while its entry holds element 0.
struct RuleCase {
  uint32_t name;
  uint32_t kind;
  bool element_form;
  bool records_element;
  Check check;
  std::vector<Scenario> scenarios;
};

// Non-zero, so a recorded element differs from the 0 of rules that record none, and within the 0
// to 15 that the first four rules accept.
constexpr int32_t kElement = 7;

// The position here is the row in the guest's table, so the order must match it. `kind` equals the
// row except in row 31, which shares name 49 and kind 30 with row 30 but wants E(22, 0) instead of
// E(22, 2), and in row 42, which has kind 43.
const std::vector<RuleCase>& Rules() {
  static const std::vector<RuleCase> rules = {
      {0, 0, true, true, kRangeCheck, {{{}, 1}, {{E(12, 1)}, 0}}},
      {1, 1, true, true, kRangeCheck, {{{E(12, 1)}, 1}, {{E(12, 1), V(135, 1)}, 0}, {{}, 0}}},
      {2, 2, true, true, kRangeCheck, {{{E(12, 1), V(135, 1)}, 1}, {{E(12, 1)}, 0}, {{V(135, 1)}, 0}}},
      {3, 3, true, true, kRangeCheck, {{{E(12, 1), V(135, 2)}, 1}, {{E(12, 1), V(135, 1)}, 0}}},
      {4, 4, false, false, kTableCheck, {{{V(127, 1)}, 1}, {{V(127, 2)}, 0}}},
      {7, 5, false, false, kTableCheck, {{{V(163, 5)}, 1}, {{V(163, 5), V(165, 1)}, 0}, {{}, 0}}},
      {8, 6, false, false, kNoCheck, {{{}, 0}}},
      {10, 7, true, true, kNoCheck, {{{}, 0}}},
      {14, 8, true, true, kNoCheck, {{{E(27, 1)}, 1}, {{E(27, 2)}, 0}}},
      {15, 9, false, false, kTableCheck, {{{V(163, 1), V(165, 1)}, 1}, {{V(163, 1)}, 0}, {{V(165, 1)}, 0}}},
      {16, 10, false, false, kTableCheck, {{{V(934, 7)}, 1}, {{}, 0}}},
      {17, 11, false, false, kTableCheck, {{{V(935, 7)}, 1}, {{}, 0}}},
      {18, 12, false, false, kTableCheck, {{{V(170, 2)}, 1}, {{V(170, 1)}, 0}}},
      {19, 13, false, false, kTableCheck, {{{}, 1}, {{V(170, 1)}, 0}}},
      {20, 14, false, false, kTableCheck, {{{V(170, 1)}, 1}, {{}, 0}}},
      {21, 15, false, false, kTableCheck, {{{V(165, 3)}, 1}, {{V(165, 2)}, 0}}},
      {22, 16, false, false, kTableCheck, {{{V(165, 1)}, 1}, {{}, 0}}},
      {23, 17, false, false, kTableCheck, {{{V(165, 2)}, 1}, {{V(165, 3)}, 0}}},
      {32, 18, false, false, kTableCheck, {{{V(615, 1)}, 1}, {{}, 0}}},
      {33, 19, true, true, kTableCheck, {{{E(14, 1)}, 1}, {{E(14, 2)}, 0}}},
      {34, 20, true, true, kTableCheck, {{{E(14, 2)}, 1}, {{E(14, 3)}, 0}}},
      {35, 21, true, true, kTableCheck, {{{E(14, 3)}, 1}, {{E(14, 1)}, 0}}},
      {36, 22, false, false, kTableCheck, {{{V(926, 1)}, 1}, {{}, 0}}},
      {38, 23, false, false, kTableCheck, {{{V(582, 1)}, 1}, {{}, 0}}},
      {39, 24, true, true, kTableCheck, {{{}, 0}}},
      {44, 25, true, true, kTableCheck, {{{E(20, 1), E(23, 1)}, 1}, {{E(20, 1)}, 0}, {{E(23, 1)}, 0}}},
      {45, 26, true, true, kTableCheck, {{{E(20, 1)}, 1}, {{E(20, 1), E(21, 1)}, 0}, {{}, 0}}},
      {46, 27, true, false, kTableCheck, {{{}, 1}, {{E(23, 1)}, 0}}},
      {47, 28, true, false, kTableCheck, {{{E(23, 1)}, 1}, {{}, 0}}},
      {48, 29, true, false, kTableCheck, {{{E(22, 1)}, 1}, {{}, 0}}},
      {49, 30, true, false, kTableCheck, {{{E(22, 2)}, 1}, {{E(22, 0)}, 0}}},
      {49, 30, true, false, kTableCheck, {{{E(22, 0)}, 1}, {{E(22, 2)}, 0}}},
      {52, 32, true, false, kTableCheck, {{{}, 0}}},
      {53, 33, true, true, kTableCheck, {{{E(48, 2)}, 1}, {{E(48, 0xFFFFFFFF)}, 1}, {{E(48, 1)}, 0}}},
      {57, 34, true, false, kTableCheck, {{{}, 1}, {{E(37, 1)}, 0}}},
      {58, 35, true, false, kTableCheck, {{{E(37, 1)}, 1}, {{}, 0}}},
      {59, 36, true, false, kTableCheck, {{{E(37, 2)}, 1}, {{E(37, 1)}, 0}}},
      {60, 37, false, false, kNoCheck, {{{V(971, 1)}, 1}, {{}, 0}}},
      {63, 38, true, false, kTableCheck, {{{}, 0}}},
      {91, 39, true, false, kTableCheck, {{{}, 1}, {{V(157, 1)}, 0}}},
      {92, 40, false, false, kTableCheck, {{{V(171, 1)}, 1}, {{}, 0}}},
      {101, 41, true, false, kTableCheck, {{{}, 0}}},
      {105, 43, true, false, kTableCheck, {{{E(7, 1)}, 1}, {{}, 0}}},  // kind 4 for the answer 0
  };
  return rules;
}

class ObjectModuleRules : public ObjectModuleTest {
 protected:
  // Must not be 0, because a print without a user prints nothing.
  static constexpr uint32_t kPrintUser = 0x4000;

  // The order is fixed: the list is initialised over the pool, and the log record then stores the
  // list's address.
  void SetUp() override {
    InstallSinks();
    const uint32_t pool = ModulePoolCreateChunk(ctx(), 8, sizeof(ModuleListNode), kAllocate, kFree, kOwnerUser);
    list = Block(sizeof(ModuleList));
    ModuleListInit(ctx(), list, pool);
    result_log = Block(sizeof(ModuleResultLog));
    *memory().View<ModuleResultLog>(result_log) = {kOwnerUser, kAllocate, list};
  }

  // The image word holds the table's address, not its first entry, hence two reads: row 8 is the
  // word 32 bytes into the table.
  uint32_t Rule(uint32_t row) const { return memory().Read<uint32_t>(image::Read(image::kModuleRuleTable) + 4 * row); }
  // All rows share one signature, so an element is passed even to rules that neither print nor
  // record it.
  uint32_t Run(uint32_t row, uint32_t table, int32_t element, uint32_t log_address, uint32_t print, uint32_t user) {
    return rex::Call<uint32_t>(ctx(), Rule(row), table, element, log_address, print, user);
  }
  // The newest entry of the result log.
  ModuleResultEntry LastEntry() const {
    // The newest node sits just before the sentinel, and its value is the address of the entry.
    // Something must have been recorded first, or that link leads to no entry.
    const ModuleList* l = memory().View<ModuleList>(list);
    const uint32_t entry = memory().View<ModuleListNode>(l->sentinel.previous)->value;
    return *memory().View<ModuleResultEntry>(entry);
  }
  uint32_t Entries() const { return memory().View<ModuleList>(list)->count; }
  // Pads the name to three digits: name 14 with element 7 and answer 1 gives "state014 (14) [7] =
  // 1". A name may have three digits at most, as the unsigned subtraction would wrap.
  static std::string Line(const RuleCase& r, int32_t element, uint32_t answer) {
    std::string line = "state" + std::string(3 - std::to_string(r.name).size(), '0') + std::to_string(r.name) + " (" +
                       std::to_string(r.name) + ")";
    if (r.element_form) line += " [" + std::to_string(element) + "]";
    return line + " = " + std::to_string(answer) + "\n";
  }

  uint32_t list = 0;
  uint32_t result_log = 0;
};

TEST_F(ObjectModuleRules, EveryRuleAnswersRecordsAndPrintsAsItsRowSays) {
  // Asserted before the loop, which indexes Rules() up to row 42 and would run past a shorter
  // vector.
  ASSERT_EQ(Rules().size(), 43u);
  for (uint32_t row = 0; row < 43; ++row) {
    const RuleCase& r = Rules()[row];
    SCOPED_TRACE("rule " + std::to_string(r.name) + " row " + std::to_string(row));
    for (const Scenario& s : r.scenarios) {
      // A new table for each scenario keeps the words of one from changing the answer of the next.
      const uint32_t table = NewTable();
      for (const Set& set : s.state) {
        if (set.element) {
          SetElement(table, set.index, kElement, set.word);
        } else {
          SetValue(table, set.index, set.word);
        }
      }
      printed.clear();
      print_users.clear();
      const uint32_t entries = Entries();
      EXPECT_EQ(Run(row, table, kElement, result_log, kPrint, kPrintUser), s.answer);
      // Entries pile up over the rows, so the growth is compared. A failure stops here, as
      // LastEntry would otherwise return an older call's entry.
      ASSERT_EQ(Entries(), entries + 1);
      const ModuleResultEntry e = LastEntry();
      EXPECT_EQ(e.zero, 0u);
      // Name 105 is the one rule whose kind depends on its answer: 43 with 1, but 4 with 0.
      EXPECT_EQ(e.kind, r.name == 105 && s.answer == 0 ? 4u : r.kind);
      EXPECT_EQ(e.element, r.records_element ? uint32_t(kElement) : 0u);
      EXPECT_EQ(e.value, s.answer);
      EXPECT_EQ(printed, std::vector<std::string>{Line(r, kElement, s.answer)});
      EXPECT_EQ(print_users, std::vector<uint32_t>{kPrintUser});
    }
    // A null table: the rule's own check (or its accessor's), answer 0,
    // recorded and printed as any other.
    printed.clear();
    EXPECT_EQ(Run(row, 0, kElement, result_log, kPrint, kPrintUser), 0u);
    bool reads = r.check != kNoCheck;
    // A rule without its own check still reports if it reads the table, since the accessor checks
    // too. Names 14 and 60 therefore expect one report, while names 8 and 10, whose only scenario
    // is empty, expect none.
    for (const Scenario& s : r.scenarios) reads = reads || !s.state.empty();
    EXPECT_EQ(Reports().size(), reads ? 1u : 0u);
    if (r.check != kNoCheck) {
      ASSERT_FALSE(Reports().empty());
      EXPECT_NE(Reports()[0].find("state table is not null"), std::string::npos) << Reports()[0];
    }
    EXPECT_EQ(LastEntry().value, 0u);
    // Takes the last line because a report, when there is one, is in `printed` ahead of the rule's
    // own line.
    EXPECT_EQ(printed.back(), Line(r, kElement, 0));
  }
}

TEST_F(ObjectModuleRules, TheFirstFourRulesReportAnElementOutsideZeroToFifteen) {
  const uint32_t table = NewTable();
  for (uint32_t row = 0; row < 4; ++row) {
    printed.clear();
    // 15 is the last element accepted. With log, print and user all 0, only failed checks can add
    // to `printed`.
    Run(row, table, 15, 0, 0, 0);
    EXPECT_TRUE(Reports().empty());
    for (int32_t element : {16, -1}) {
      printed.clear();
      Run(row, table, element, 0, 0, 0);
      // The rule's check, then the accessor's for the element.
      ASSERT_EQ(Reports().size(), 2u) << element;
      // The first report names the bound that was broken, so -1 and 16 must give different texts.
      EXPECT_NE(Reports()[0].find(element < 0 ? "at least 0" : "at most 15"), std::string::npos);
    }
  }
}

TEST_F(ObjectModuleRules, NoLogAndNoPrintLeaveOnlyTheAnswer) {
  const uint32_t table = NewTable();
  SetElement(table, 27, kElement, 1);
  // Drops the calls made while setting up, so that an empty log proves the rule itself called none
  // of the recorded hooks.
  log.Clear();
  EXPECT_EQ(Run(8, table, kElement, 0, 0, 0), 1u);  // name 14
  EXPECT_TRUE(log.calls().empty());
  EXPECT_EQ(Entries(), 0u);
  // A print without its user prints nothing; the answer is still recorded.
  EXPECT_EQ(Run(8, table, kElement, result_log, kPrint, 0), 1u);
  EXPECT_TRUE(printed.empty());
  EXPECT_EQ(Entries(), 1u);
  // The reverse of the call before: a user without a print function is just as silent.
  EXPECT_EQ(Run(8, table, kElement, result_log, 0, kPrintUser), 1u);
  EXPECT_TRUE(printed.empty());
}

TEST_F(ObjectModuleRules, ARecordThatCannotBeAllocatedIsReportedAndTheRuleGoesOn) {
  const uint32_t table = NewTable();
  // Set after the table is built, so that the first allocation to fail is the one for the record.
  allocations_left = 0;
  EXPECT_EQ(ModuleRecordResult(ctx(), result_log, 1, 2, 3), kModuleRecordFailed);
  EXPECT_EQ(Reports().size(), 1u);
  EXPECT_EQ(Run(13, table, 0, result_log, kPrint, kPrintUser), 1u);  // name 19: V(170) = 0
  EXPECT_EQ(printed.back(), "state019 (19) = 1\n");
  EXPECT_EQ(Entries(), 0u);
  EXPECT_EQ(ModuleRecordResult(ctx(), 0, 1, 2, 3), kModuleRecordFailed);
  // One report comes from each failed record: the direct call, the one inside the rule, and the
  // call whose log address is 0.
  EXPECT_EQ(Reports().size(), 3u);
}

TEST_F(ObjectModuleRules, DerivedCode) {
  const uint32_t out = Block(4);
  // Value 567 is the selector and value 974 the code. Under selector 2 the codes 0, 1, 3, 2 give
  // 2, 5, 8, 11; code 4, or selector 1, reports once and leaves the output word alone.
  const struct {
    uint32_t selector, code, out;
    size_t reports;
  } cases[] = {{2, 0, 2, 0}, {2, 1, 5, 0}, {2, 3, 8, 0}, {2, 2, 11, 0}, {2, 4, 99, 1}, {1, 3, 99, 1}};
  for (const auto& c : cases) {
    const uint32_t table = NewTable();
    SetValue(table, 567, c.selector);
    SetValue(table, 974, c.code);
    // 99 is no derived code, so finding it afterwards shows that nothing was written.
    memory().Write<uint32_t>(out, 99);
    printed.clear();
    EXPECT_EQ(ModuleDerivedCode(ctx(), table, out, kPrint, kPrintUser), 1u);
    EXPECT_EQ(memory().Read<uint32_t>(out), c.out) << c.selector << " " << c.code;
    EXPECT_EQ(Reports().size(), c.reports);
    // The line shows the output word as it stands after the call, so an unmapped pair prints the
    // 99 that was there before.
    EXPECT_EQ(printed.back(), "state061 (61) = " + std::to_string(c.out) + "\n");
  }
  printed.clear();
  memory().Write<uint32_t>(out, 42);
  // The answer is 1 even without a table, so it doesn't tell a caller whether the output word was
  // written.
  EXPECT_EQ(ModuleDerivedCode(ctx(), 0, out, kPrint, kPrintUser), 1u);
  EXPECT_EQ(memory().Read<uint32_t>(out), 42u);
  EXPECT_EQ(Reports().size(), 1u);
  EXPECT_EQ(printed.back(), "state061 (61) = 42\n");
}

TEST_F(ObjectModuleRules, SamplerSetup) {
  const uint32_t table = NewTable();
  // Attribute 15 of sampler 3 supplies words[1], the only word that differs between the set-ups
  // below.
  SetElement(table, 15, 3, 9);
  const uint32_t out = Block(sizeof(ModuleSamplerSetup));
  auto words = [&] {
    std::vector<uint32_t> w;
    for (uint32_t i = 0; i < 10; ++i) w.push_back(memory().View<ModuleSamplerSetup>(out)->words[i]);
    return w;
  };
  EXPECT_EQ(ModuleFillSamplerSetup(ctx(), table, 3, out, kPrint, kPrintUser), 1u);
  EXPECT_EQ(words(), (std::vector<uint32_t>{0, 9, 3, 3, 3, 7, 7, 3, 3, 1}));
  EXPECT_EQ(printed.back(), "state031 (31) [3] = 9\n");
  // Sampler 16 reads nothing: no check of the element fails.
  memory().View<ModuleStateTable>(table)->attributeCount = 15;
  // With 15 attributes, reading attribute 15 would fail its check, so the empty reports show that
  // the read was skipped and words[1] became 0.
  EXPECT_EQ(ModuleFillSamplerSetup(ctx(), table, 16, out, kPrint, kPrintUser), 1u);
  EXPECT_EQ(words()[1], 0u);
  EXPECT_TRUE(Reports().empty());
  // Without a table the set-up is still filled, with 0 in words[1], at the cost of one report.
  EXPECT_EQ(ModuleFillSamplerSetup(ctx(), 0, 3, out, 0, 0), 1u);
  EXPECT_EQ(words(), (std::vector<uint32_t>{0, 0, 3, 3, 3, 7, 7, 3, 3, 1}));
  EXPECT_EQ(Reports().size(), 1u);
}

}  // namespace
}  // namespace zt::guest::testing
