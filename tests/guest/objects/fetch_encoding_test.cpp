// The fetch encoder: the default node's words, the component selects, the
// settings, the offsets and the predicate, and the sampler's line.
#include "game/guest/objects/fetch_encoding.h"

#include "game/guest/objects/module_nodes.h"
#include "tests/guest/objects/object_module_fixture.h"

namespace zt::guest::testing {
namespace {

using namespace objects;

class ObjectModuleFetch : public ObjectModuleGraphTest {
 protected:
  // Kind 108 (opcode 29): destination number 4, source number 3.
  uint32_t Fetch(uint32_t kind = 108) {
    const uint32_t node = Node(kind);
    N(node).numbers[0] = 4;
    N(node).producers[1] = Producer(0, 3);
    return node;
  }
  std::array<uint32_t, 3> Encode(uint32_t node) {
    EncodeFetchNode(ctx(), node, output, Instruction(0), context);
    return Words(0);
  }
  ModuleFetchSettings& Settings(uint32_t node) { return *memory().View<ModuleFetchSettings>(N(node).fetchSettings); }
};

TEST_F(ObjectModuleFetch, TheDefaultFetchNode) {
  const uint32_t node = Fetch();
  // W0: opcode 29, source 3, destination 4, source selects 0 1 2.
  // W1: selects 0 7 4 5 (selectors 0 1 2 3), settings 0 to 7 all set.
  // W2: setting 9.
  EXPECT_EQ(Encode(node), (std::array<uint32_t, 3>{0x9000407D, 0x1FFFFB38, 0x00000002}));
  EXPECT_EQ(Owners(0)[0], node);
  EXPECT_TRUE(Reports().empty());
  // The sampler's set-up of the fetch slot (-1 after construction).
  EXPECT_EQ(Listing(context), "state031 (31) [-1] = 0\n");
}

TEST_F(ObjectModuleFetch, ComponentSelects) {
  struct Case {
    uint32_t kind;
    std::array<uint8_t, 4> selectors;
    uint32_t selects;
  };
  for (const Case& c : {Case{108, {0, 0, 0, 0}, 0x688}, Case{108, {4, 5, 6, 7}, 0x688},
                        Case{108, {1, 2, 3, 0}, 07 | 04 << 3 | 05 << 6 | 3 << 9}, Case{113, {0, 0, 0, 0}, 0xFFF},
                        Case{116, {1, 2, 3, 4}, 0xFFF}}) {
    const uint32_t node = Fetch(c.kind);
    SetSelectors(node, 0, c.selectors);
    EXPECT_EQ(Encode(node)[1] & 0xFFF, c.selects) << c.kind;
  }
  EXPECT_TRUE(Reports().empty());
  EXPECT_EQ(MapComponentSelect(ctx(), 2, 8), 0u);
  EXPECT_EQ(Reports().size(), 1u);
}

TEST_F(ObjectModuleFetch, TheNodesOwnFields) {
  const uint32_t node = Fetch();
  N(node).extra[1] = 1;         // source flag
  N(node).extra[0] = 3;         // destination flag: bit 0
  N(node).secondLinked = 0x25;  // fetch constant 5
  N(node).classWords[1] = 1;    // coordinate mode
  SetSelectors(node, 1, {3, 0, 1, 2});
  const uint32_t w0 = Encode(node)[0];
  EXPECT_EQ(GetField(ctx(), Instruction(0), fetch::kSourceFlag), 1u);
  EXPECT_EQ(GetField(ctx(), Instruction(0), fetch::kDestinationFlag), 1u);
  EXPECT_EQ(GetField(ctx(), Instruction(0), fetch::kFetchConstant), 5u);
  EXPECT_EQ(GetField(ctx(), Instruction(0), fetch::kCoordinateMode), 1u);
  EXPECT_EQ(w0 >> 26, 3u | 0u << 2 | 1u << 4);
  // Another mode takes the sampler's attribute (element 15 of the slot).
  N(node).classWords[0] = 2;
  N(node).classWords[1] = 2;
  SetElement(state, 15, 2, 1);
  Encode(node);
  EXPECT_EQ(GetField(ctx(), Instruction(0), fetch::kCoordinateMode), 1u);
  SetElement(state, 15, 2, 2);
  Encode(node);
  EXPECT_EQ(GetField(ctx(), Instruction(0), fetch::kCoordinateMode), 0u);
}

TEST_F(ObjectModuleFetch, SettingsOffsetsAndPredicate) {
  const uint32_t node = Fetch();
  const uint16_t values[15] = {1, 2, 0, 5, 2, 1, 2, 0, 3, 0, 1, 9, 1, 0xFFFF, 2};
  for (uint32_t i = 0; i < 15; ++i) Settings(node).values[i] = values[i];
  SetWords(0, {0, 0, 0x7C00FFFC});  // bits 2-15 and the third offset set before
  const auto w = Encode(node);
  EXPECT_EQ(w[1] >> 12, 1u | 2u << 2 | 0u << 4 | 5u << 6 | 2u << 9 | 1u << 12 | 2u << 14 | 0u << 16 | 3u << 17);
  // Setting 10 in bit 0, 9 in bit 1; offsets 1 (A) and 17 (B); the third
  // matches neither and keeps its field.
  EXPECT_EQ(w[2], 0x7C000000u | 17u << 21 | 1u << 16 | 1u);
  EXPECT_EQ(Reports().size(), 1u);

  struct Case {
    uint32_t mode, w1, w2;
    size_t reports;
  };
  for (const Case& c : {Case{0, 0, 0, 0}, Case{2, 1, 0, 0}, Case{3, 1, 1, 0}, Case{1, 1, 1, 1}, Case{7, 1, 1, 1}}) {
    SCOPED_TRACE(c.mode);
    printed.clear();
    N(node).predicate = c.mode;
    Settings(node).values[14] = 0;
    Encode(node);
    EXPECT_EQ(GetField(ctx(), Instruction(0), fetch::kPredicated), c.w1);
    EXPECT_EQ(GetField(ctx(), Instruction(0), fetch::kCondition), c.w2);
    EXPECT_EQ(Reports().size(), c.reports);
  }
}

}  // namespace
}  // namespace zt::guest::testing
