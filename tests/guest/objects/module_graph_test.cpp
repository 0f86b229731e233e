// A small program built, bound and encoded end to end as a caller of the
// module runs it: a special register, an input register with its source
// node and a file-26 source with its feeder feed an arithmetic node, whose
// result a fetch reads and a move copies. Every word is computed by hand.
#include "game/guest/objects/alu_encoding.h"
#include "game/guest/objects/module_guard.h"
#include "game/guest/objects/register_binding.h"
#include "tests/guest/objects/object_module_fixture.h"

namespace zt::guest::testing {
namespace {

using namespace objects;

class ObjectModuleGraph : public ObjectModuleGraphTest {
 protected:
  void Slot(uint32_t node, uint32_t slot, uint32_t file, int32_t number) {
    N(node).files[slot] = file;
    N(node).numbers[slot] = number;
  }
  void Bind(uint32_t node) {
    EXPECT_EQ(ModuleRunGuarded(ctx(), context, GraphFunctionAddress(image::GraphFunction::kBindNodeRegisters),
                               g.program, node),
              0u);
  }
  // Encodes through the node's class (its tenth operation).
  void Encode(uint32_t node, uint32_t i) { rex::CallVirtual(ctx(), node, 9, output, Instruction(i), context); }
};

TEST_F(ObjectModuleGraph, AProgramIsBoundAndEncoded) {
  C().baseCounter = 40;
  C().feederCounter = 20;
  // The arithmetic node (kind 21, opcode 10): result file 0 number 5; the
  // special register of file 16, the input register of file 5 and a file-26
  // operand.
  const uint32_t alu = Node(21);
  Slot(alu, 0, 0, 5);
  Slot(alu, 1, 16, 0);
  Slot(alu, 2, 5, 1);
  Slot(alu, 3, 26, 0);
  Bind(alu);

  const uint32_t special = N(alu).registers[1];
  const uint32_t input = Reg(5, 1);
  const uint32_t base = N(alu).registers[2];
  const uint32_t fed = N(alu).registers[3];
  EXPECT_EQ(R(special).file, 16u);
  EXPECT_EQ(R(special).index, 0);  // counted from A
  EXPECT_EQ(R(base).file, 0u);     // the input is read through its base
  EXPECT_EQ(R(base).number, 39);
  EXPECT_EQ(N(alu).numbers[3], 19);
  EXPECT_EQ(R(fed).number, 19);
  EXPECT_EQ(R(N(alu).registers[0]).definitionCount, 1u);

  // The entry block: the special input's definition and the input node
  // before the first marker, the special register's copy after the second.
  const std::vector<uint32_t> entry = BlockNodes(g.entry);
  ASSERT_EQ(entry.size(), 3u);
  EXPECT_EQ(N(entry[0]).kind, 118u);
  EXPECT_EQ(N(entry[0]).registers[0], Reg(15, 4));
  EXPECT_EQ(N(entry[1]).kind, 122u);
  EXPECT_EQ(N(entry[1]).registers[0], input);
  const uint32_t copy = entry[2];
  EXPECT_EQ(N(copy).kind, 49u);
  EXPECT_EQ(N(copy).registers[0], special);
  EXPECT_EQ(N(copy).registers[1], Reg(15, 4));
  // The source node in the second block, the feeder in the feeder block.
  const std::vector<uint32_t> second = BlockNodes(g.second);
  ASSERT_EQ(second.size(), 1u);
  const uint32_t source = second[0];
  EXPECT_EQ(N(source).registers[0], input);
  EXPECT_EQ(N(source).registers[1], base);
  EXPECT_EQ(P().file5Node, source);
  EXPECT_EQ(Selectors(source, 0), (std::array<uint8_t, 4>{0, 1, 2, 3}));
  const std::vector<uint32_t> feeders = BlockNodes(g.feeder);
  ASSERT_EQ(feeders.size(), 1u);
  const uint32_t feeder = feeders[0];
  EXPECT_EQ(N(feeder).kind, 62u);
  EXPECT_EQ(N(feeder).registers[0], fed);
  EXPECT_EQ(N(feeder).registers[1], Reg(18, 0));
  EXPECT_EQ(P().file18Index, 32);

  // The fetch (kind 108, opcode 29) of slot 3 and constant 2 reads the
  // result into number 6; the move (kind 49) copies it to number 7.
  const uint32_t fetch = Node(108);
  Slot(fetch, 0, 0, 6);
  Slot(fetch, 1, 0, 5);
  N(fetch).classWords[0] = 3;
  N(fetch).secondLinked = 2;
  SetElement(state, 15, 3, 7);
  Bind(fetch);
  const uint32_t move = Node(49);
  Slot(move, 0, 0, 7);
  Slot(move, 1, 0, 6);
  Bind(move);
  EXPECT_EQ(ArrayWords(R(N(alu).registers[0]).references), std::vector<uint32_t>{fetch});

  // The caller names each source's producer.
  N(alu).producers[1] = copy;
  N(alu).producers[2] = source;
  N(alu).producers[3] = feeder;
  N(fetch).producers[1] = alu;
  N(move).producers[1] = fetch;
  Encode(alu, 0);
  Encode(fetch, 1);
  Encode(move, 2);

  // Arithmetic: destination 5 with mask 0101; temporaries 0 (the special
  // register), 1 (the input, through its source node) and 19 (fed); opcode
  // 10; identity swizzles.
  EXPECT_EQ(Words(0), (std::array<uint32_t, 3>{0x00050005, 0x00000000, 0xEA000113}));
  // Fetch: opcode 29, source 5, destination 6, constant 2, source selects
  // 0 1 2; destination selects 0 7 4 5; the default settings.
  EXPECT_EQ(Words(1), (std::array<uint32_t, 3>{0x902060BD, 0x1FFFFB38, 0x00000002}));
  // Move: destination 7, mask 0101; source 6 in positions 1 and 2; opcode
  // 0x13.
  EXPECT_EQ(Words(2), (std::array<uint32_t, 3>{0x00050007, 0x00000000, 0xD3060600}));
  for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(Owners(i)[1], 0u);
  EXPECT_EQ(Owners(0)[0], alu);
  EXPECT_EQ(Owners(1)[0], fetch);
  EXPECT_EQ(Owners(2)[0], move);
  // The fetch's sampler set-up is the only listing line.
  EXPECT_EQ(Listing(context), "state031 (31) [3] = 7\n");
  EXPECT_TRUE(Reports().empty());
}

TEST_F(ObjectModuleGraph, ARegisterAtItsLimitAbandonsTheBinding) {
  const uint32_t alu = Node(1);
  Slot(alu, 0, 0, 5);
  Slot(alu, 1, 16, 0);
  Slot(alu, 2, 2, int32_t(image::kModuleRegisterLimits[0]));
  EXPECT_EQ(
      ModuleRunGuarded(ctx(), context, GraphFunctionAddress(image::GraphFunction::kBindNodeRegisters), g.program, alu),
      1u);
  EXPECT_EQ(C().errorCode, kModuleAbandonFile2);
  // What was bound before the abandon stays.
  EXPECT_NE(N(alu).registers[1], 0u);
  EXPECT_EQ(N(alu).registers[2], 0u);
}

}  // namespace
}  // namespace zt::guest::testing
