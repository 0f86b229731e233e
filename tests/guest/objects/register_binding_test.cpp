// Binding a node's slots: the result and the sources, the feeders of files
// 26 and 27, the identity components and the register operations that
// answer none.
#include "game/guest/objects/register_binding.h"

#include "tests/guest/objects/object_module_fixture.h"

namespace zt::guest::testing {
namespace {

using namespace objects;

class ObjectModuleBinding : public ObjectModuleGraphTest {
 protected:
  // A node of `kind` with each source slot s reading (files[s], numbers[s]).
  uint32_t Bound(uint32_t kind, std::initializer_list<std::pair<uint32_t, int32_t>> slots) {
    const uint32_t node = Node(kind);
    // Counting starts at 0, so the first pair fills the result slot and the sources begin with the
    // second pair.
    uint32_t s = 0;
    for (auto [file, number] : slots) {
      N(node).files[s] = file;
      N(node).numbers[s] = number;
      ++s;
    }
    return node;
  }
};

// Binding looks up the register for each slot's file and number and records the node on it: a
// result in the register's definitions, a source in its references.
TEST_F(ObjectModuleBinding, ResultAndSourcesGetTheirRegisters) {
  const uint32_t node = Bound(1, {{4, 1}, {4, 2}, {4, 3}});
  ModuleBindNodeRegisters(ctx(), g.program, node);
  const uint32_t result = N(node).registers[0];
  ASSERT_NE(result, 0u);
  EXPECT_EQ(result, Reg(4, 1));
  EXPECT_EQ(ArrayWords(R(result).definitions), std::vector<uint32_t>{node});
  for (uint32_t s = 1; s <= 2; ++s) {
    EXPECT_EQ(N(node).registers[s], Reg(4, int32_t(s) + 1));
    EXPECT_EQ(ArrayWords(R(N(node).registers[s]).references), std::vector<uint32_t>{node});
  }
  EXPECT_TRUE(Reports().empty());

  // Result count 0: the sources alone.
  const uint32_t listed = Bound(134, {{4, 7}, {4, 8}, {4, 9}});
  // Slot 0 holds 4/7 but is passed over, because kind 134 has no result. Its two sources are slots
  // 1 and 2, so slot 3 stays 0.
  ModuleBindNodeRegisters(ctx(), g.program, listed);
  EXPECT_EQ(N(listed).registers[0], 0u);
  EXPECT_EQ(N(listed).registers[1], Reg(4, 8));
  EXPECT_EQ(N(listed).registers[2], Reg(4, 9));
  EXPECT_EQ(N(listed).registers[3], 0u);
}

TEST_F(ObjectModuleBinding, FileTwentySixSourcesGetFreshNumbersAndAFeeder) {
  // The counter is lowered before use: from 100 the sources take 99 and 98, and it ends at 98. The
  // number 0 given for both is replaced, so equal slots still get separate registers.
  C().feederCounter = 100;
  const uint32_t node = Bound(1, {{4, 1}, {26, 0}, {26, 0}});
  ModuleBindNodeRegisters(ctx(), g.program, node);
  EXPECT_EQ(N(node).numbers[1], 99);
  EXPECT_EQ(N(node).numbers[2], 98);
  EXPECT_NE(N(node).registers[1], N(node).registers[2]);
  EXPECT_EQ(C().feederCounter, 98u);
  EXPECT_EQ(P().feederFlag, 1u);
  EXPECT_EQ(P().file18Flag, 1u);
  EXPECT_EQ(P().file18Index, 32);
  const std::vector<uint32_t> feeders = BlockNodes(g.feeder);
  ASSERT_EQ(feeders.size(), 2u);
  // Each feeder goes right after the second marker: the newest first.
  const uint32_t file18 = Reg(18, 0);
  // With the newest first, feeders[0] defines the register of slot 2 and feeders[1] that of slot
  // 1, hence 2 - i.
  for (uint32_t i = 0; i < 2; ++i) {
    const uint32_t h = feeders[i];
    EXPECT_EQ(N(h).kind, 62u);
    EXPECT_EQ(N(h).registers[0], N(node).registers[2 - i]);
    EXPECT_EQ(N(h).registers[1], file18);
    EXPECT_EQ(ModuleNodeSelectorWord(ctx(), h, 1), image::kFeederSelectorWord.bits);
    EXPECT_EQ(N(h).block, g.feeder);
  }
  // Both feeders read the one file-18 register, while each fresh register has a single definition,
  // its own feeder.
  EXPECT_EQ(R(file18).referenceCount, 2u);
  EXPECT_EQ(R(N(node).registers[1]).definitionCount, 1u);
  EXPECT_TRUE(Reports().empty());
}

// File 27 also puts a feeder in the feeder block, but one of kind 49 instead of 62, and it leaves
// feederFlag at 0. Only file 26 sets that flag; file18Flag is set for both.
TEST_F(ObjectModuleBinding, FileTwentySevenMakesACopyReadingComponentsTwoAndThree) {
  const uint32_t node = Bound(31, {{4, 1}, {27, 0}});
  ModuleBindNodeRegisters(ctx(), g.program, node);
  const std::vector<uint32_t> feeders = BlockNodes(g.feeder);
  ASSERT_EQ(feeders.size(), 1u);
  EXPECT_EQ(N(feeders[0]).kind, 49u);
  EXPECT_EQ(Selectors(feeders[0], 1), (std::array<uint8_t, 4>{2, 3, 2, 3}));
  EXPECT_EQ(P().feederFlag, 0u);
  EXPECT_EQ(P().file18Flag, 1u);
}

TEST_F(ObjectModuleBinding, IdentitySourcesWhereTheResultWritesNone) {
  struct Case {
    uint32_t kind;
    uint32_t file;
    std::array<uint8_t, 4> source;
  };
  // Kind 1: bit 1 without 6; kind 12: both; kind 31: neither.
  for (const Case& c :
       {Case{1, 4, {7, 1, 2, 7}}, Case{1, 11, {7, 7, 7, 7}}, Case{12, 4, {7, 7, 7, 7}}, Case{31, 4, {7, 7, 7, 7}}}) {
    SCOPED_TRACE(c.kind);
    const uint32_t node = Bound(c.kind, {{4, 1}, {c.file, 2}});
    // The result holds 1 in components 1 and 2. For kind 1 reading file 4, those source components
    // become their own index, so 7, 7, 7, 7 turns into 7, 1, 2, 7. File 11 and the other two kinds
    // keep all four 7s.
    SetSelectors(node, 0, {0, 1, 1, 0});
    SetSelectors(node, 1, {7, 7, 7, 7});
    ModuleBindNodeRegisters(ctx(), g.program, node);
    EXPECT_EQ(Selectors(node, 1), c.source);
  }
}

TEST_F(ObjectModuleBinding, TheFileEighteenFlagIsSetOnEveryUse) {
  const uint32_t reg = ModuleProgramUseFile18Register(ctx(), g.program);
  EXPECT_EQ(reg, Reg(18, 0));
  // Clearing both fields by hand shows that the second use writes them again although the register
  // already exists. Code that resets the flag can rely on the next use to restore it.
  P().file18Flag = 0;
  P().file18Index = 0;
  EXPECT_EQ(ModuleProgramUseFile18Register(ctx(), g.program), reg);
  EXPECT_EQ(P().file18Flag, 1u);
  EXPECT_EQ(P().file18Index, 32);
}

TEST_F(ObjectModuleBinding, ARegisterOperationAnsweringNoneLeavesItsSlotUnbound) {
  // A register whose class answers 0 from the found-register operation.
  constexpr uint32_t kNone = kFunctions + 0x40;
  // The address lies past the fixture's own functions, which end at 0x24, so no recorder is
  // replaced.
  Record(kNone, "none", [](rex::PPCContext& c) { c.r[3] = 0; });
  const uint32_t table = Block(4 * 9);
  // Entry 8 is the operation that binding calls on a register it finds in the table. Replacing the
  // class table of this one register leaves the others of file 4 working.
  memory().Write<uint32_t>(table + 4 * 8, kNone);
  // The register has to exist before the binding, or it would be newly made with its usual class
  // and not refuse.
  const uint32_t refused = Reg(4, 2);
  R(refused).classTable = table;
  const uint32_t node = Bound(1, {{4, 1}, {4, 2}, {4, 3}});
  ModuleBindNodeRegisters(ctx(), g.program, node);
  // The refusal costs one report and that slot only: the number stays 2, no reference is counted,
  // and slot 2 is still bound afterwards.
  EXPECT_EQ(Reports().size(), 1u);
  EXPECT_EQ(N(node).registers[1], 0u);
  EXPECT_EQ(N(node).numbers[1], 2);
  EXPECT_EQ(R(refused).referenceCount, 0u);
  EXPECT_EQ(N(node).registers[2], Reg(4, 3));
}

}  // namespace
}  // namespace zt::guest::testing
