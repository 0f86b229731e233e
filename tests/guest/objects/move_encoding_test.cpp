// The move encoders and the linked-result encoders.
#include "game/guest/objects/move_encoding.h"

#include "game/guest/objects/alu_encoding.h"
#include "tests/guest/objects/object_module_fixture.h"

namespace zt::guest::testing {
namespace {

using namespace objects;

class ObjectModuleMoves : public ObjectModuleGraphTest {
 protected:
  // A node of `kind` reading a temporary numbered 7 in slot 1, writing 5.
  uint32_t Move(uint32_t kind) {
    const uint32_t node = Node(kind);
    N(node).files[0] = 0;
    N(node).numbers[0] = 5;
    N(node).producers[1] = Producer(0, 7);
    return node;
  }
};

TEST_F(ObjectModuleMoves, PerComponentMoves) {
  struct Case {
    uint32_t kind;
    std::array<uint8_t, 4> selectors;
    uint32_t w1;  // its selector bytes
  };
  // Vector (kind 31): source 1 and 2 bytes alike; scalar (kind 64): byte 3.
  for (const Case& c :
       {Case{31, {0, 1, 2, 3}, 0x000000}, Case{31, {3, 2, 1, 0}, 0x777700}, Case{64, {2, 2, 2, 2}, 0xC2}}) {
    SCOPED_TRACE(c.w1);
    SetWords(0, {0, 0, 0});
    memory().Fill(owners, 0, 8);
    const uint32_t node = Move(c.kind);
    SetSelectors(node, 1, c.selectors);
    EncodePerComponentMove(ctx(), node, output, Instruction(0), context);
    const auto w = Words(0);
    EXPECT_EQ(w[1] & 0xFFFFFF, c.w1);
    EXPECT_EQ(w[0] & 0x8000, 0x8000u);
    if (c.kind == 31) {
      EXPECT_EQ(GetField(ctx(), Instruction(0), alu::kVectorOpcode), image::kModuleVectorMoveOpcode.bits);
      EXPECT_EQ(w[2] & 0xC0FFFF00, 0xC0070700u);  // slot 1 in positions 1 and 2
    } else {
      EXPECT_EQ(GetField(ctx(), Instruction(0), alu::kScalarOpcode), image::kModuleScalarMoveOpcode.bits);
      EXPECT_EQ(w[2], 0x20000007u);
    }
  }
  EXPECT_TRUE(Reports().empty());
  // The source node's class encodes as a per-component move.
  const uint32_t source = ModuleMakeSourceNode48(ctx(), context);
  N(source).producers[1] = Producer(0, 7);
  SetWords(1, {0, 0, 0});
  rex::CallVirtual(ctx(), source, 9, output, Instruction(1), context);
  EXPECT_EQ(GetField(ctx(), Instruction(1), alu::kVectorOpcode), image::kModuleVectorMoveOpcode.bits);
  // Unequal scalar selectors, and a predicate that differs.
  const uint32_t scalar = Move(64);
  SetSelectors(scalar, 1, {2, 2, 1, 2});
  N(scalar).predicate = 2;
  SetWords(2, {0, 3u << 27, 0});
  EncodePerComponentMove(ctx(), scalar, output, Instruction(2), context);
  EXPECT_EQ(ReportLines(), (std::vector<uint32_t>{2621, 2648}));
  EXPECT_EQ(GetField(ctx(), Instruction(2), alu::kPredicate), 2u);
}

TEST_F(ObjectModuleMoves, ASecondNodeLandsInTheSecondOwnerWord) {
  const uint32_t first = Move(31);
  const uint32_t second = Move(64);
  EncodeMoveNode(ctx(), first, output, Instruction(3), context);
  EncodeMoveNode(ctx(), second, output, Instruction(3), context);
  EXPECT_EQ(Owners(3), (std::array<uint32_t, 2>{first, second}));
}

TEST_F(ObjectModuleMoves, MovePredicates) {
  struct Case {
    uint32_t mode, before, after, line;  // line 0: none
  };
  for (const Case& c : {Case{0, 0, 0, 0}, Case{0, 2, 0, 2772}, Case{2, 0, 2, 0}, Case{2, 3, 2, 2776}, Case{3, 3, 3, 0},
                        Case{3, 2, 3, 2780}, Case{1, 2, 2, 2784}, Case{5, 1, 1, 2784}}) {
    SCOPED_TRACE(::testing::Message() << c.mode << " " << c.before);
    printed.clear();
    const uint32_t node = Move(31);
    N(node).predicate = c.mode;
    SetWords(0, {0, c.before << 27, 0});
    EncodeMoveNode(ctx(), node, output, Instruction(0), context);
    EXPECT_EQ(GetField(ctx(), Instruction(0), alu::kPredicate), c.after);
    EXPECT_EQ(ReportLines(), c.line == 0 ? std::vector<uint32_t>{} : std::vector<uint32_t>{c.line});
  }
}

TEST_F(ObjectModuleMoves, MovesOfVectorAndScalarSources) {
  // Vector: slot 1 in positions 1 and 2, its swizzle in both.
  const uint32_t vector = Move(31);
  SetSelectors(vector, 1, {1, 1, 1, 1});
  EncodeMoveNode(ctx(), vector, output, Instruction(0), context);
  // Mask 0101 and destination 5; swizzle (1 - c) & 3 = 1 0 3 2; opcode 0x13.
  EXPECT_EQ(Words(0), (std::array<uint32_t, 3>{0x00050005, 0x00B1B100, 0xD3070700}));
  // A producer without a number leaves the selector bytes.
  const uint32_t unnumbered = Move(31);
  N(N(unnumbered).producers[1]).numbers[0] = -1;
  SetSelectors(unnumbered, 1, {1, 1, 1, 1});
  EncodeMoveNode(ctx(), unnumbered, output, Instruction(1), context);
  EXPECT_EQ(Words(1)[1] & 0xFFFF00, 0u);
  EXPECT_EQ(Reports().size(), 2u);  // its negative number in both positions
  printed.clear();
  // Scalar: the selectors' encoding in byte 3; unequal ones are reported.
  const uint32_t scalar = Move(64);
  SetSelectors(scalar, 1, {1, 1, 1, 0});
  EncodeMoveNode(ctx(), scalar, output, Instruction(2), context);
  EXPECT_EQ(Words(2)[1] & 0xFF, 1u | 0u << 2 | 3u << 4 | 1u << 6);
  EXPECT_EQ(GetField(ctx(), Instruction(2), alu::kScalarOpcode), image::kModuleScalarMoveOpcode.bits);
  EXPECT_EQ(ReportLines(), (std::vector<uint32_t>{2755}));
}

TEST_F(ObjectModuleMoves, LinkedResults) {
  // No linked node: number 0, file 0, word F.
  const uint32_t constant = Node(142);
  N(constant).numbers[0] = 9;
  N(constant).files[0] = 4;
  EncodeLinkedResultNode(ctx(), constant, output, Instruction(0), context);
  EXPECT_EQ(N(constant).numbers[0], 0);
  EXPECT_EQ(N(constant).files[0], 0u);
  EXPECT_EQ(ModuleNodeSelectorWord(ctx(), constant, 0), image::kModuleSelectorWordF.bits);
  EXPECT_EQ(Owners(0)[0], constant);

  // A live linked node gives its result operand; a removed one does not.
  const uint32_t linked = Move(31);
  SetSelectors(linked, 0, {0, 1, 1, 1});
  N(constant).linked = linked;
  rex::CallVirtual(ctx(), constant, 9, output, Instruction(1), context);
  EXPECT_EQ(N(constant).numbers[0], 5);
  EXPECT_EQ(Selectors(constant, 0), (std::array<uint8_t, 4>{0, 1, 1, 1}));
  EXPECT_EQ(Words(1)[0], 0x00010005u);
  N(linked).flags = N(linked).flags & ~kNodeLive;
  EncodeLinkedResultNode(ctx(), constant, output, Instruction(2), context);
  EXPECT_EQ(N(constant).numbers[0], 0);

  // Through the register map, from the second linked node.
  const uint32_t mapped = Node(50);
  N(mapped).producers[1] = Producer(0, 7);
  N(linked).flags = N(linked).flags | kNodeLive | kNodeMapped;
  N(mapped).secondLinked = linked;
  EncodeMappedLinkedResultNode(ctx(), mapped, output, Instruction(3), context);
  EXPECT_EQ(N(mapped).numbers[0], int32_t(image::RegisterMapEntry(5)));
  EXPECT_TRUE(Reports().empty());
  N(mapped).flags = N(mapped).flags | kNodeMapped;
  N(linked).numbers[0] = 6;
  EncodeMappedLinkedResultNode(ctx(), mapped, output, Instruction(4), context);
  EXPECT_EQ(ReportLines().front(), 2813u);
}

}  // namespace
}  // namespace zt::guest::testing
