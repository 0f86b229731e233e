// The arithmetic encoder, field by field, with hand-computed words.
#include "game/guest/objects/alu_encoding.h"

#include <functional>

#include "tests/guest/objects/object_module_fixture.h"

namespace zt::guest::testing {
namespace {

using namespace objects;

// Checks the encoder that turns a graph node into a three-word instruction. Vector and Scalar make
// nodes with known registers, a test alters a field or two, and Encode runs EncodeAluNode and
// returns the words; some tests call the source, folding or owner routine directly. The
// instruction and owner arrays and the reports come from the fixture and last a whole test, so a
// test that starts an instruction over resets its words first. Bad input must show up as a counted
// report.
class ObjectModuleAlu : public ObjectModuleGraphTest {
 public:
  // For the table's node makers.
  using ObjectModuleGraphTest::N;
  using ObjectModuleGraphTest::P;
  using ObjectModuleGraphTest::Producer;
  using ObjectModuleGraphTest::SetSelectors;

  // Kind 1 (vector, opcode 6): result file 0 number 5, sources of file 0
  // numbered 7 and 9; a third (kind 21) numbered 11.
  uint32_t Vector(uint32_t kind = 1) {
    // The kind decides sourceCount, which must not exceed the three numbers below. Slot 0 is the
    // result, so sources count from 1.
    const uint32_t node = Node(kind);
    N(node).files[0] = 0;
    N(node).numbers[0] = 5;
    const int32_t numbers[3] = {7, 9, 11};
    for (uint32_t s = 1; s <= N(node).sourceCount; ++s) N(node).producers[s] = Producer(0, numbers[s - 1]);
    return node;
  }
  // Kind 64 (scalar, opcode 1): one source of file 0 numbered 7.
  uint32_t Scalar(uint32_t kind = 64) { return Vector(kind); }
  // Nothing is cleared here: a second node encoded at the same index meets the words and owners of
  // the first.
  std::array<uint32_t, 3> Encode(uint32_t node, uint32_t i = 0) {
    EncodeAluNode(ctx(), node, output, Instruction(i), context);
    return Words(i);
  }
};

TEST_F(ObjectModuleAlu, APlainVectorNode) {
  // The top byte 0xC6 of W2 is 110 00110 in binary: the temporary bits of positions 1 and 2, then
  // the five-bit opcode.
  const uint32_t node = Vector();
  // W0: destination 5, mask 0101 (selectors 0 1 2 3: bit 0 clear writes);
  // W2: opcode 6, both sources temporaries, registers 7 and 9; swizzles 0.
  EXPECT_EQ(Encode(node), (std::array<uint32_t, 3>{0x00050005, 0x00000000, 0xC6070900}));
  EXPECT_TRUE(Reports().empty());
}

TEST_F(ObjectModuleAlu, EveryFieldFromACraftedNode) {
  // The node is built by a function, not in advance, because one row also changes P() and has to
  // run after the loop's reset.
  struct Case {
    const char* name;
    std::function<uint32_t(ObjectModuleAlu&)> node;
    BitField field;
    uint32_t value;
  };
  using T = ObjectModuleAlu;
  const Case cases[] = {
      {"vector destination", [](T& t) { return t.Vector(); }, alu::kVectorDestination, 5},
      {"constant destination",
       [](T& t) {
         const uint32_t n = t.Vector();
         t.N(n).files[0] = 2;  // class 1: the constant index
         t.N(n).offsets[0] = 4;
         t.P().constantBaseB = 10;
         return n;
       },
       alu::kVectorDestination, 14},
      {"constant destination bit",
       [](T& t) {
         const uint32_t n = t.Vector();
         t.N(n).files[0] = 2;
         return n;
       },
       alu::kVectorDestinationConstant, 1},
      {"constant sources flag",
       [](T& t) {
         const uint32_t n = t.Vector(21);
         // On a constant source the flag byte sets this separate field; on a temporary it goes
         // into the register byte, as a later row shows.
         t.N(n).producers[3] = t.Producer(4, 2);
         t.N(n).flagBytes[3] = 1;
         return n;
       },
       alu::kConstantSources, 1},
      {"scalar destination", [](T& t) { return t.Scalar(); }, alu::kScalarDestination, 5},
      {"scalar constant destination",
       [](T& t) {
         const uint32_t n = t.Scalar();
         t.N(n).files[0] = 2;
         t.N(n).offsets[0] = 3;
         return n;
       },
       alu::kScalarDestinationConstant, 1},
      {"per-component mode",
       [](T& t) {
         const uint32_t n = t.Vector();
         t.N(n).flags = t.N(n).flags | kNodeValue;
         return n;
       },
       alu::kPerComponent, 1},
      {"vector mask",
       [](T& t) {
         const uint32_t n = t.Vector();
         // Even selectors write, so components 0 and 1 give binary 0011.
         t.SetSelectors(n, 0, {0, 0, 1, 1});
         return n;
       },
       alu::kVectorMask, 3},
      {"scalar mask",
       [](T& t) {
         const uint32_t n = t.Scalar();
         t.SetSelectors(n, 0, {1, 1, 0, 1});
         return n;
       },
       alu::kScalarMask, 4},
      {"vector clamp",
       [](T& t) {
         const uint32_t n = t.Vector();
         t.N(n).clamp = 1;
         return n;
       },
       alu::kVectorClamp, 1},
      {"scalar clamp",
       [](T& t) {
         const uint32_t n = t.Scalar();
         t.N(n).clamp = 1;
         return n;
       },
       alu::kScalarClamp, 1},
      {"scalar opcode", [](T& t) { return t.Scalar(70); }, alu::kScalarOpcode, 31},
      {"swizzle 1",
       [](T& t) {
         const uint32_t n = t.Vector();
         // A swizzle holds two bits a component, lowest first: the selector minus the component's
         // own index, modulo 4. Here each difference is 1, giving 0x55; the identity 0 1 2 3
         // encodes as 0.
         t.SetSelectors(n, 1, {1, 2, 3, 0});
         return n;
       },
       alu::kSwizzle[0], 0x55},
      {"swizzle 2",
       [](T& t) {
         const uint32_t n = t.Vector();
         // The differences are 3, 2, 1, 0, so the byte is 3 + (2 << 2) + (1 << 4) = 0x1B.
         t.SetSelectors(n, 2, {3, 3, 3, 3});
         return n;
       },
       alu::kSwizzle[1], 0x1B},
      {"swizzle 3",
       [](T& t) {
         const uint32_t n = t.Vector(21);
         // The differences 0, -1, -2, -3 wrap to 0, 3, 2, 1, which makes 12 + 32 + 64 = 0x6C.
         t.SetSelectors(n, 3, {0, 0, 0, 0});
         return n;
       },
       alu::kSwizzle[2], 0x6C},
      {"negate 1",
       [](T& t) {
         const uint32_t n = t.Vector();
         t.N(n).negate[1] = 1;
         return n;
       },
       alu::kNegate[0], 1},
      {"negate 2",
       [](T& t) {
         const uint32_t n = t.Vector();
         t.N(n).negate[2] = 1;
         return n;
       },
       alu::kNegate[1], 1},
      {"negate 3",
       [](T& t) {
         const uint32_t n = t.Vector(21);
         t.N(n).negate[3] = 1;
         return n;
       },
       alu::kNegate[2], 1},
      {"predicate",
       [](T& t) {
         const uint32_t n = t.Vector();
         t.N(n).predicate = 3;
         return n;
       },
       alu::kPredicate, 3},
      {"constant form",
       [](T& t) {
         const uint32_t n = t.Vector(21);
         t.N(n).producers[3] = t.Producer(3, 0);  // class 2, c = 1: bits 31 and 29
         return n;
       },
       alu::kConstantForm, 5},
      {"register 1", [](T& t) { return t.Vector(); }, alu::kRegister[0], 7},
      {"register 2", [](T& t) { return t.Vector(); }, alu::kRegister[1], 9},
      {"register 3", [](T& t) { return t.Vector(21); }, alu::kRegister[2], 11},
      {"temporary register byte",
       [](T& t) {
         const uint32_t n = t.Vector();
         t.N(n).flagBytes[2] = 1;  // bit 7 of a temporary's byte
         return n;
       },
       alu::kRegister[1], 0x89},
      {"vector opcode", [](T& t) { return t.Vector(); }, alu::kVectorOpcode, 6},
      {"temporary 1", [](T& t) { return t.Vector(); }, alu::kTemporary[0], 1},
      {"temporary 2", [](T& t) { return t.Vector(); }, alu::kTemporary[1], 1},
      {"temporary 3", [](T& t) { return t.Vector(21); }, alu::kTemporary[2], 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Stale words would change a row's result, since the constant form depends on temporary bits
    // already in the instruction.
    memory().Fill(instructions, 0, 12 * kInstructions);
    memory().Fill(owners, 0, 8 * kInstructions);
    P().constantBaseB = 0;
    const uint32_t node = c.node(*this);
    EncodeAluNode(ctx(), node, output, Instruction(0), context);
    EXPECT_EQ(GetField(ctx(), Instruction(0), c.field), c.value);
  }
}

TEST_F(ObjectModuleAlu, SourcePositionsAndTheScalarSource) {
  // Three sources fill positions 1 to 3.
  EXPECT_EQ(Encode(Vector(21))[2], 0xEA07090Bu);  // opcode (21 * 5 + 1) & 31 = 10
  // A scalar source lands in position 3 with (selector + 1) & 3 in bits 6-7.
  struct Case {
    uint32_t kind;
    uint8_t selector;
    uint32_t swizzle;
  };
  // Selector 3 wraps to 0. Kind 99 with selector 1 has 2 << 6 = 0x80 and also a 1 in the lowest
  // bits, so 0x81.
  for (const Case& c : {Case{64, 0, 0x40}, Case{64, 1, 0x80}, Case{64, 3, 0x00}, Case{99, 1, 0x81}}) {
    SCOPED_TRACE(int(c.selector));
    memory().Fill(instructions, 0, 12);
    memory().Fill(owners, 0, 8);
    const uint32_t node = Scalar(c.kind);
    SetSelectors(node, 1, {c.selector, c.selector, c.selector, c.selector});
    const auto w = Encode(node);
    EXPECT_EQ(w[1] & 0xFF, c.swizzle);
    // The mask drops bits 16 to 28, register 1 and the opcode, because the opcode differs between
    // kinds 64 and 99.
    EXPECT_EQ(w[2] & 0xE000FFFF, 0x20000007u);  // temporary 3, register 7
  }
  EXPECT_TRUE(Reports().empty());
  // A scalar source's unequal selectors are reported.
  const uint32_t node = Scalar();
  SetSelectors(node, 1, {0, 1, 0, 0});
  Encode(node, 1);
  EXPECT_EQ(Reports().size(), 1u);
}

TEST_F(ObjectModuleAlu, TwoNodesShareAnInstruction) {
  const uint32_t vector = Vector();
  const uint32_t scalar = Scalar();
  Encode(vector, 2);
  Encode(scalar, 2);
  // The vector node takes the first owner slot and the scalar node the second, so neither replaces
  // the other.
  EXPECT_EQ(Owners(2), (std::array<uint32_t, 2>{vector, scalar}));
  EXPECT_EQ(Owners(1), (std::array<uint32_t, 2>{0, 0}));
}

TEST_F(ObjectModuleAlu, AnInstructionBeforeTheArrayRecordsNoOwner) {
  const uint32_t node = Vector();
  // An instruction 12 bytes before its array corresponds to the owner pair 8 bytes before owners.
  // The 0xAB pattern reveals a stray write there, and the final loop reveals one into a valid
  // pair.
  const uint32_t before = owners - 8;
  memory().Fill(before, 0xAB, 8);
  ModuleRecordOwner(ctx(), node, output, instructions - 12);
  EXPECT_EQ(Reports().size(), 1u);
  EXPECT_EQ(memory().Read<uint32_t>(before), 0xABABABABu);
  EXPECT_EQ(memory().Read<uint32_t>(before + 4), 0xABABABABu);
  for (uint32_t i = 0; i < kInstructions; ++i) EXPECT_EQ(Owners(i), (std::array<uint32_t, 2>{0, 0})) << i;
}

TEST_F(ObjectModuleAlu, FixedDestinationsByKind) {
  P().baseSelect = 1;
  struct Case {
    uint32_t file, number;
  };
  for (const Case& c : {Case{5, 62}, Case{6, 63}, Case{7, 61}, Case{43, 32}, Case{44, 33}}) {
    SCOPED_TRACE(c.file);
    memory().Fill(instructions, 0, 12);
    memory().Fill(owners, 0, 8);
    // The node's own number stays 5, so a match shows that the file chose the destination.
    const uint32_t node = Vector();
    N(node).files[0] = c.file;
    EXPECT_EQ(Encode(node)[0] & 0x7F, c.number);
  }
}

TEST_F(ObjectModuleAlu, PerComponentSelectors) {
  const uint32_t node = Vector();
  N(node).flags = N(node).flags | kNodeValue;
  // Selector 0 sets its bit in the vector mask only, 3 in both. The vector mask is 0101 | 1010 = F
  // and the scalar mask above it A, hence 0xAF.
  SetSelectors(node, 0, {0, 3, 0, 3});
  // Own (vector) mask bits 0 and 2, both masks bits 1 and 3, bit 15.
  EXPECT_EQ(Encode(node)[0], 0x00AF8005u);
  EXPECT_TRUE(Reports().empty());
  const uint32_t twice = Vector();
  N(twice).flags = N(twice).flags | kNodeValue;
  SetSelectors(twice, 0, {1, 1, 2, 4});
  EXPECT_EQ(Encode(twice, 1)[0] & 0x4000, 0x4000u);  // the 2 sets bit 14 after the 1s cleared it
  EXPECT_EQ(Reports().size(), 2u);                   // the second 1, the 4
}

TEST_F(ObjectModuleAlu, ConstantFormBitsByClassAndCount) {
  struct Case {
    uint32_t file;   // the producer's: 4 class 0, 11 class 0 of file 11, 2 class 1, 3 class 2
    uint32_t count;  // c, from the temporary bits laid before
    uint32_t before, after;
    size_t reports;
  };
  // With c = 1 the form is set whatever was there: file 4 turns 7 into 0. A later constant must
  // fit it: with c = 2, file 4 turns 6 into 4 by clearing the middle bit, but leaves 1 as it is
  // and reports it.
  const Case cases[] = {
      {4, 1, 7, 0, 0},  {4, 2, 6, 4, 0},  {4, 3, 2, 2, 1}, {4, 2, 1, 1, 1}, {11, 1, 0, 1, 0},
      {11, 2, 1, 1, 0}, {11, 2, 0, 0, 1}, {2, 1, 1, 4, 0}, {2, 2, 5, 6, 1}, {2, 3, 1, 1, 2},
      {3, 1, 0, 5, 0},  {3, 2, 4, 7, 1},  {3, 3, 3, 3, 0}, {3, 3, 2, 2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.file << " " << c.count << " " << c.before);
    printed.clear();
    const uint32_t node = Vector(31);
    N(node).producers[1] = Producer(c.file, 0);
    // The temporary bits of positions 2 and 3.
    const uint32_t temps = c.count == 1 ? 0x60000000u : c.count == 2 ? 0x20000000u : 0;
    // c counts the sources that are not temporaries, this one included: bits 30 and 29 both set
    // mean c = 1, bit 29 alone c = 2, neither c = 3.
    SetWords(0, {0, c.before << 29, temps});
    // Encoding position 1 alone keeps the other sources from altering the form or adding reports.
    EncodeAluSource(ctx(), node, Instruction(0), 1, 1);
    EXPECT_EQ(GetField(ctx(), Instruction(0), alu::kConstantForm), c.after);
    EXPECT_EQ(Reports().size(), c.reports);
  }
  // A flagged source: with c = 1 it sets W0 bit 7; else it needs it set.
  printed.clear();
  const uint32_t flagged = Vector(31);
  N(flagged).producers[1] = Producer(11, 0);
  N(flagged).flagBytes[1] = 1;
  SetWords(0, {0, 0, 0x60000000});
  EncodeAluSource(ctx(), flagged, Instruction(0), 1, 1);
  EXPECT_EQ(Words(0)[0], 0x80u);
  EXPECT_EQ(GetField(ctx(), Instruction(0), alu::kConstantForm), 1u);
  // Form 1 already suits file 11 at c = 2, as the table shows, so the one report comes from W0 bit
  // 7 being clear.
  SetWords(0, {0, 1u << 29, 0x20000000});
  EncodeAluSource(ctx(), flagged, Instruction(0), 1, 1);
  EXPECT_EQ(Reports().size(), 1u);
}

TEST_F(ObjectModuleAlu, FoldingReadsTheProducersDefaultSelectors) {
  const uint32_t node = Vector();
  const uint32_t constant = Producer(11, 0, 142);  // answers the swizzle-source query
  // A selector picks a byte counted from the top of this word: 0 gives 3, 1 gives 2, 3 gives 0.
  // The 9 is out of range, so it stays and is reported.
  N(constant).defaultSelectors = 0x03020100;
  N(node).producers[1] = constant;
  SetSelectors(node, 1, {0, 1, 9, 3});
  FoldOperandSwizzle(ctx(), node, 1);
  EXPECT_EQ(Selectors(node, 1), (std::array<uint8_t, 4>{3, 2, 9, 0}));
  EXPECT_EQ(Reports().size(), 1u);
  // A producer of another file, or one that does not answer, is not read.
  N(constant).files[0] = 4;
  FoldOperandSwizzle(ctx(), node, 1);
  N(node).producers[1] = Producer(11, 0);
  FoldOperandSwizzle(ctx(), node, 1);
  EXPECT_EQ(Selectors(node, 1), (std::array<uint8_t, 4>{3, 2, 9, 0}));
}

TEST_F(ObjectModuleAlu, AMissingProducerIsReportedAndWritesNothing) {
  const uint32_t node = Vector();
  N(node).producers[2] = 0;
  const auto w = Encode(node);
  // Source 1 and opcode 6 are encoded as usual; only position 2's temporary bit and register byte
  // stay zero.
  EXPECT_EQ(w[2], 0x86070000u);
  EXPECT_EQ(Reports().size(), 1u);
}

}  // namespace
}  // namespace zt::guest::testing
