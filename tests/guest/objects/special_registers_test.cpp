// The special registers' definitions and copies, chosen by the state, and
// the input registers' source nodes.
#include "game/guest/objects/special_registers.h"

#include <cstring>

#include "game/guest/objects/module_guard.h"
#include "tests/guest/objects/object_module_fixture.h"

namespace zt::guest::testing {
namespace {

using namespace objects;

class ObjectModuleSpecial : public ObjectModuleGraphTest {
 protected:
  // The state: rule 60 holds, and the derivation gives code `c` (2, 5, 11
  // or 8 for the selector 0 to 3), or fails.
  void State(bool rule, int32_t selector) {
    SetValue(state, 971, rule ? 1 : 0);
    // A negative selector puts 0 in value 567, which makes the derivation fail. All three values
    // are written on each call, so nothing carries over from an earlier case.
    SetValue(state, 567, selector < 0 ? 0 : 2);
    SetValue(state, 974, uint32_t(selector < 0 ? 0 : selector));
  }
  // The module takes the number before the file, the reverse of this helper and of Reg.
  uint32_t Make(uint32_t file, int32_t number) { return ModuleMakeRegister(ctx(), number, file, context); }
  // The copies made for a register, in the order made, and their sources.
  std::vector<uint32_t> Copies(uint32_t reg) const { return ArrayWords(R(reg).references); }
  std::vector<uint32_t> Kinds(uint32_t block) const {
    std::vector<uint32_t> kinds;
    for (uint32_t n : BlockNodes(block)) kinds.push_back(N(n).kind);
    return kinds;
  }
  // A special input is a register of file 15, numbered by its source id modulo the input count.
  uint32_t SpecialInput(uint32_t id) { return Reg(15, int32_t(id % image::kModuleSpecialInputCount)); }
  uint32_t Mask(std::array<uint8_t, 4> m) const {
    // Component 0 goes in the top byte: 0, 1, 2, 9 packs to 0x00010209.
    return uint32_t(m[0]) << 24 | uint32_t(m[1]) << 16 | uint32_t(m[2]) << 8 | m[3];
  }
};

TEST_F(ObjectModuleSpecial, SpecialRegistersShareTheirDefinition) {
  // The counter is read and then raised, so a gets index 3 and b gets 4.
  C().registerIndex[0] = 3;
  const uint32_t a = Make(16, 0);
  const uint32_t b = Make(16, 1);
  EXPECT_EQ(R(a).index, 3);  // counted
  EXPECT_EQ(R(b).index, 4);
  // Two registers give one definition of kind 118 and one copy of kind 49 each. The second
  // register finds the definition through specialSources, where it is kept under the source id
  // modulo 8.
  EXPECT_EQ(Kinds(g.entry), (std::vector<uint32_t>{118, 49, 49}));
  const uint32_t input = SpecialInput(image::kSpecialSourceFixed);
  const uint32_t definition = BlockNodes(g.entry)[0];
  EXPECT_EQ(N(definition).registers[0], input);
  EXPECT_EQ(P().specialSources[image::kSpecialSourceFixed % 8], definition);
  EXPECT_EQ(R(a).defined, 1u);  // the definition was made for the first
  for (uint32_t reg : {a, b}) {
    ASSERT_EQ(Copies(reg).size(), 1u);
    const uint32_t copy = Copies(reg)[0];
    EXPECT_EQ(N(copy).registers[0], reg);
    EXPECT_EQ(N(copy).registers[1], input);
    EXPECT_EQ(ModuleNodeSelectorWord(ctx(), copy, 1), image::kModuleSelectorWordB.bits);
  }
  EXPECT_TRUE(Reports().empty());
}

TEST_F(ObjectModuleSpecial, TheStateChoosesTheSources) {
  struct Case {
    bool rule;
    int32_t selector;
    std::vector<std::pair<uint32_t, uint32_t>> copies;  // (source id, selector word)
  };
  // The word a copy has when its selectors are left as they are; the choices made under the rule
  // give their own word.
  const uint32_t keep = image::kModuleSelectorWordB.bits;
  const Case cases[] = {
      {false, 0, {{0, keep}}},
      {true, 0, {{12, 0x00000000}, {13, 0x01010101}}},  // code 2: pair 0, a then b
      {true, 3, {{14, 0x02020202}, {15, 0x03030303}}},  // code 8: pair 1
      {true, 1, {{image::SingleSourceId(5, 0), 0}}},    // code 5: single
      {true, -1, {{image::SingleSourceId(0, 0), 0}}},   // no code: row 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.selector);
    State(c.rule, c.selector);
    // Each case needs a register without earlier copies, since references would otherwise add up
    // and break the count below.
    const uint32_t reg = Make(17, 0);
    const std::vector<uint32_t> copies = Copies(reg);
    ASSERT_EQ(copies.size(), c.copies.size());
    // A pair gives two copies into the same register, each repeating one component: for code 2,
    // input 12 with selector 0 and then input 13 with selector 1.
    for (size_t i = 0; i < copies.size(); ++i) {
      EXPECT_EQ(N(copies[i]).registers[1], SpecialInput(c.copies[i].first));
      EXPECT_EQ(ModuleNodeSelectorWord(ctx(), copies[i], 1), c.copies[i].second);
    }
  }
  // The rule's and the code's lines are in the listing.
  EXPECT_NE(Listing(context).find("state060 (60) = 1"), std::string::npos);
  // Code 8 was derived only in the case with selector 3, so this line comes from that pass; the
  // listing gathers text over all of them.
  EXPECT_NE(Listing(context).find("state061 (61) = 8"), std::string::npos);
}

TEST_F(ObjectModuleSpecial, TheFileChoosesTheSinglePair) {
  State(true, 1);  // code 5
  struct Case {
    uint32_t file, pair;
  };
  // The code stays 5 throughout, so only the file decides: 12 takes pair 2, 13 pair 3 and 14 pair
  // 1, and the pair sets both the source id and the selectors.
  for (const Case& c : {Case{12, 2}, Case{13, 3}, Case{14, 1}}) {
    SCOPED_TRACE(c.file);
    const uint32_t reg = Make(c.file, 0);
    ASSERT_EQ(Copies(reg).size(), 1u);
    const uint32_t copy = Copies(reg)[0];
    EXPECT_EQ(N(copy).registers[1], SpecialInput(image::SingleSourceId(5, c.pair)));
    EXPECT_EQ(ModuleNodeSelectorWord(ctx(), copy, 1), image::SingleSourceSelectors(c.pair));
  }
  EXPECT_TRUE(Reports().empty());
  // Another file: the code is the source, the selectors stay.
  const uint32_t reg = rex::Call<uint32_t>(
      ctx(), GraphFunctionAddress(image::GraphFunction::kSpecialRegisterByFileFactory), 0u, 16u, context);
  EXPECT_EQ(ReportLines(), (std::vector<uint32_t>{757, 788}));
  const uint32_t copy = Copies(reg)[0];
  EXPECT_EQ(N(copy).registers[1], SpecialInput(5));
  EXPECT_EQ(ModuleNodeSelectorWord(ctx(), copy, 1), image::kModuleSelectorWordB.bits);
}

TEST_F(ObjectModuleSpecial, SourceNodesReadTheirInputRegisterThroughABase) {
  C().inputNodeByte = 1;
  C().baseCounter = 50;
  const uint32_t reg = Make(5, 2);
  // Entry 7 makes the source node and answers its base, a file-0 register whose number is the
  // counter lowered first, 50 to 49. The mask byte 9 is no selector, which brings the report at
  // 361.
  const uint32_t base = rex::CallVirtual<uint32_t>(ctx(), reg, 7, Mask({0, 1, 2, 9}), g.program, context);
  ASSERT_NE(base, 0u);
  EXPECT_EQ(R(base).file, 0u);
  EXPECT_EQ(R(base).number, 49);
  EXPECT_EQ(C().baseCounter, 49u);
  EXPECT_EQ(ReportLines(), std::vector<uint32_t>{361});
  const std::vector<uint32_t> nodes = BlockNodes(g.second);
  ASSERT_EQ(nodes.size(), 1u);
  const uint32_t node = nodes[0];
  // A register keeps its first source node and base in extra[0] and extra[1]; the second pair,
  // made through entry 5, uses extra[2] and extra[3].
  EXPECT_EQ(R(reg).extra[0], node);
  EXPECT_EQ(R(reg).extra[1], base);
  EXPECT_EQ(N(node).kind, 48u);
  EXPECT_EQ(N(node).registers[0], reg);
  EXPECT_EQ(N(node).registers[1], base);
  EXPECT_EQ(R(base).referenceCount, 1u);  // bound
  EXPECT_EQ(P().file5Node, node);
  // Mask 0, 1, 2 by the mask selectors; 9 keeps word H's byte.
  EXPECT_EQ(Selectors(node, 0), (std::array<uint8_t, 4>{0, 1, 2, 1}));

  // The refresh clears the selectors of the components the mask leaves 0.
  printed.clear();
  // Entry 8 works on the existing node and answers the same base. Going from 0, 1, 2, 1 with mask
  // 0, 1, 0, 1, only component 2 changes, from 2 to 0.
  EXPECT_EQ(rex::CallVirtual<uint32_t>(ctx(), reg, 8, Mask({0, 1, 0, 1}), g.program), base);
  EXPECT_EQ(Selectors(node, 0), (std::array<uint8_t, 4>{0, 1, 0, 1}));
  EXPECT_TRUE(Reports().empty());
}

TEST_F(ObjectModuleSpecial, SourceNodesOfTheOtherFiles) {
  C().inputNodeByte = 1;
  const uint32_t six = Make(6, 0);
  rex::CallVirtual<uint32_t>(ctx(), six, 7, 0u, g.program, context);
  EXPECT_EQ(P().file6Byte, 1u);
  EXPECT_EQ(P().file6Node, R(six).extra[0]);
  const uint32_t seven = Make(7, 0);
  rex::CallVirtual<uint32_t>(ctx(), seven, 7, 0u, g.program, context);
  const uint32_t node = R(seven).extra[0];
  EXPECT_EQ(P().file7Node, node);
  EXPECT_EQ(ModuleNodeSelectorWord(ctx(), node, 1), image::kModuleSelectorWordG.bits);
  const uint32_t eight = Make(8, 0);
  rex::CallVirtual<uint32_t>(ctx(), eight, 7, 0u, g.program, context);
  EXPECT_EQ(P().file8Node, R(eight).extra[0]);
  // Nodes of files 7 and 8 enter valueArray in the order made; the file-6 node is recorded in
  // file6Node alone.
  EXPECT_EQ(ArrayWords(P().valueArray), (std::vector<uint32_t>{node, R(eight).extra[0]}));
}

TEST_F(ObjectModuleSpecial, TheSecondSourceNodeNeedsTheBaseSelect) {
  C().inputNodeByte = 1;
  C().baseCounter = 10;
  const uint32_t reg = Make(5, 0);
  // With baseSelect 0 the register itself is the answer. The base is made all the same, taking
  // number 9 from the counter at 10, but no node is.
  EXPECT_EQ(rex::CallVirtual<uint32_t>(ctx(), reg, 5, 0u, g.program, context), reg);
  EXPECT_NE(R(reg).extra[3], 0u);  // the base is made
  EXPECT_EQ(R(R(reg).extra[3]).number, 9);
  EXPECT_EQ(R(reg).extra[2], 0u);
  EXPECT_TRUE(BlockNodes(g.second).empty());
  EXPECT_EQ(rex::CallVirtual<uint32_t>(ctx(), reg, 6, 0u, g.program), reg);

  P().baseSelect = 1;
  // The second call finds the base in extra[3], so the counter stays at 9. Only the node is new:
  // it goes right after the second marker and into valueArray.
  const uint32_t base = rex::CallVirtual<uint32_t>(ctx(), reg, 5, 0u, g.program, context);
  EXPECT_EQ(base, R(reg).extra[3]);
  EXPECT_EQ(C().baseCounter, 9u);  // reused
  const uint32_t node = R(reg).extra[2];
  EXPECT_EQ(BlockNodes(g.second), std::vector<uint32_t>{node});
  EXPECT_EQ(N(node).previous, memory().View<ModuleBlock>(g.second)->secondMarker);
  EXPECT_EQ(ArrayWords(P().valueArray), std::vector<uint32_t>{node});
  EXPECT_EQ(rex::CallVirtual<uint32_t>(ctx(), reg, 6, 0u, g.program), base);
}

TEST_F(ObjectModuleSpecial, ARefreshBeforeItsSourceNodeChangesNothing) {
  C().inputNodeByte = 1;
  const uint32_t reg = Make(5, 0);
  // A copy of the whole register, so the comparison at the end would catch a change in any field,
  // including extra.
  const ModuleRegister before = R(reg);
  EXPECT_EQ(rex::CallVirtual<uint32_t>(ctx(), reg, 8, 0u, g.program), 0u);
  // Entry 6 needs baseSelect set to get as far as looking for its node; with 0 it simply answers
  // the register. Entries 8 and 6 each report once and answer 0.
  P().baseSelect = 1;
  EXPECT_EQ(rex::CallVirtual<uint32_t>(ctx(), reg, 6, 0u, g.program), 0u);
  EXPECT_EQ(Reports().size(), 2u);
  EXPECT_EQ(std::memcmp(&before, &R(reg), sizeof(ModuleRegister)), 0);
}

}  // namespace
}  // namespace zt::guest::testing
