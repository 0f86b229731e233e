// The program graph's nodes: construction and its defaults, the factories
// by kind, the joined classes, the checked selector setters and the fetch
// settings.
#include "game/guest/objects/module_nodes.h"

#include "game/guest/objects/module_containers.h"
#include "tests/guest/objects/object_module_fixture.h"

namespace zt::guest::testing {
namespace {

using namespace objects;

// Makes nodes in the fixture's program graph and reads their records back as raw guest memory. The
// tests compare a new node's counts, flags, files and selector words with its kind's class, and
// check whether it joined the program's node array. Others call the selector setters through the
// class table, or make creation fail by a bad kind or an exhausted arena. The context's serial
// counter and the program's array carry over between nodes of one test, so several checks compare
// against a value taken just before.
class ObjectModuleNodes : public ObjectModuleGraphTest {};

TEST_F(ObjectModuleNodes, NodesCarryConsecutiveSerialsAndTheirOwnerWord) {
  const uint32_t first = Node(1);
  const uint32_t second = Node(1);
  // The context's counter holds the next serial to give out, so after two nodes it stands one past
  // the second's.
  EXPECT_EQ(N(second).serial, N(first).serial + 1);
  EXPECT_EQ(C().nodeSerial, N(second).serial + 1);
  // The owner word lies directly below the object's address: the arena block starts four bytes
  // before the node.
  EXPECT_EQ(memory().Read<uint32_t>(first - 4), Arena(context));
  const ModuleNode& n = N(first);
  EXPECT_EQ(n.classTable, NodeClassTable(image::NodeClass::kBinaryNode));
  EXPECT_EQ(n.kind, 1u);
  EXPECT_EQ(n.resultCount, 1u);
  EXPECT_EQ(n.sourceCount, 2u);
  EXPECT_EQ(n.flags, kNodeLive);
  EXPECT_EQ(n.context, context);
  // An unset slot reads as number -1, file 48 and no register; later tests tell touched slots from
  // untouched ones by these values.
  for (uint32_t s = 0; s < kNodeSlots; ++s) {
    EXPECT_EQ(n.numbers[s], -1);
    EXPECT_EQ(n.files[s], 48u);
    EXPECT_EQ(n.registers[s], 0u);
  }
  EXPECT_EQ(n.lanes[31][3], 3u);
  EXPECT_EQ(n.defaultSelectors, image::kModuleSelectorWordB.bits);
  // The source count through the class's second slot.
  EXPECT_EQ(ModuleNodeSourceCount(ctx(), first), 2u);
}

TEST_F(ObjectModuleNodes, ScalarKindsTakeWordsCAndD) {
  const uint32_t vector = Node(1);
  const uint32_t scalar = Node(81);  // a scalar binary kind
  EXPECT_EQ(ModuleNodeSelectorWord(ctx(), scalar, 0), image::kModuleSelectorWordA.bits);
  EXPECT_EQ(ModuleNodeSelectorWord(ctx(), scalar, 1), image::kModuleSelectorWordC.bits);
  // Slots 0 and 1 of a scalar node have words of their own, A and C; from slot 2 on they all share
  // D.
  for (uint32_t s = 2; s < kNodeSlots; ++s) {
    EXPECT_EQ(ModuleNodeSelectorWord(ctx(), scalar, s), image::kModuleSelectorWordD.bits);
    EXPECT_EQ(ModuleNodeSelectorWord(ctx(), vector, s), image::kModuleSelectorWordB.bits);
  }
  // The loop above starts at slot 2, so the vector node's slot 1 needs its own check: it has word
  // B where the scalar has C.
  EXPECT_EQ(ModuleNodeSelectorWord(ctx(), vector, 1), image::kModuleSelectorWordB.bits);
}

TEST_F(ObjectModuleNodes, ClassRowsSetTheirCountsFlagsAndKinds) {
  struct Case {
    uint32_t kind;  // given to the factory
    uint32_t made;  // the kind the node has
    image::NodeClass cls;
    uint32_t results, sources, flags;
    bool joined;
  };
  using C = image::NodeClass;
  // The rows that join the program's node array are the ones with flags 0x19; the others have 0x1.
  const Case cases[] = {
      {31, 31, C::kUnaryNode, 1, 1, 0x1, false},         {50, 50, C::kUnaryNodeWithLinks, 1, 1, 0x1, false},
      {21, 21, C::kTernaryNode, 1, 3, 0x1, false},       {0, 0, C::kNullaryNode, 1, 0, 0x1, false},
      {60, 60, C::kNullaryNode, 0, 0, 0x1, false},       {49, 49, C::kCopyNode, 1, 1, 0x1, false},
      {63, 63, C::kListedUnaryNode, 1, 1, 0x19, true},   {101, 101, C::kListedBinaryNode, 1, 2, 0x19, true},
      {125, 125, C::kListedNode125, 1, 0, 0x19, true},   {126, 126, C::kUnaryNode126, 1, 1, 0x1, false},
      {134, 134, C::kListedNode134, 0, 2, 0x19, true},   {135, 135, C::kListedNode135, 0, 1, 0x19, true},
      {142, 142, C::kConstantNode142, 1, 0, 0x1, false}, {145, 145, C::kConstantNode145, 1, 0, 0x1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    // Joined nodes pile up in the array from case to case, so growth is measured from a size taken
    // before each node is made.
    const size_t before = ArrayWords(P().nodeArray).size();
    const uint32_t node = Node(c.kind);
    ASSERT_NE(node, 0u);
    EXPECT_EQ(N(node).kind, c.made);
    EXPECT_EQ(N(node).classTable, NodeClassTable(c.cls));
    EXPECT_EQ(N(node).resultCount, c.results);
    EXPECT_EQ(N(node).sourceCount, c.sources);
    EXPECT_EQ(N(node).flags, c.flags);
    const std::vector<uint32_t> joined = ArrayWords(P().nodeArray);
    EXPECT_EQ(joined.size(), before + (c.joined ? 1 : 0));
    if (c.joined) {
      EXPECT_EQ(joined.back(), node);
    }
  }
  // Nodes without a result take word E in slot 0; a copy reads file 0.
  EXPECT_EQ(ModuleNodeSelectorWord(ctx(), Node(134), 0), image::kModuleSelectorWordE.bits);
  // A copy starts with file 0 in its result and its one source; slot 2, which it does not use,
  // keeps the default 48.
  const uint32_t copy = Node(49);
  EXPECT_EQ(N(copy).files[0], 0u);
  EXPECT_EQ(N(copy).files[1], 0u);
  EXPECT_EQ(N(copy).files[2], 48u);
}

TEST_F(ObjectModuleNodes, MadeNodesOfTheRegisterClasses) {
  const uint32_t source = ModuleMakeSourceNode48(ctx(), context);
  // The array was empty before, so comparing it whole shows that the maker itself joins the node,
  // and joins it once.
  EXPECT_EQ(ArrayWords(P().nodeArray), std::vector<uint32_t>{source});
  EXPECT_EQ(N(source).kind, 48u);
  EXPECT_EQ(N(source).resultCount, 0u);
  EXPECT_EQ(N(source).sourceCount, 1u);
  EXPECT_EQ(N(source).flags, 0x13u);

  const uint32_t reg = Reg(0, 5);
  // The maker copies the register's file and number into slot 0 (0 and 5 here) and marks the
  // register defined, so the caller sets neither.
  const uint32_t define = ModuleMakeDefineNode118(ctx(), reg, context);
  EXPECT_EQ(N(define).kind, 118u);
  EXPECT_EQ(N(define).registers[0], reg);
  EXPECT_EQ(N(define).numbers[0], 5);
  EXPECT_EQ(N(define).files[0], 0u);
  EXPECT_EQ(R(reg).defined, 1u);
  const uint32_t input = ModuleMakeInputNode122(ctx(), context);
  EXPECT_EQ(N(input).kind, 122u);
  EXPECT_EQ(N(input).flags, 0x41u);
}

TEST_F(ObjectModuleNodes, CheckedSettersRefuseFourAndFive) {
  const uint32_t node = Node(1);
  const uint32_t fetch = Node(108);
  struct Case {
    uint32_t node, slot;  // class slot counted from 0
    uint32_t line;
  };
  // Each row is one setter, known by the report line its refusal gives. The binary node has two of
  // them, in class slots 21 and 22; for the fetch node slot 21 is a different one.
  for (const Case& c : {Case{node, 21, 1686}, Case{node, 22, 1699}, Case{fetch, 21, 1712}}) {
    printed.clear();
    // Each lane starts with its own position, so a refused write shows as the old value: lanes 0
    // and 1 must keep 0 and 1 when given 4 and 5, while lanes 2 and 3 take 6 and 7.
    SetSelectors(c.node, 1, {0, 1, 2, 3});
    rex::CallVirtual(ctx(), c.node, c.slot, 1u, 0u, 4u);
    rex::CallVirtual(ctx(), c.node, c.slot, 1u, 1u, 5u);
    rex::CallVirtual(ctx(), c.node, c.slot, 1u, 2u, 6u);
    rex::CallVirtual(ctx(), c.node, c.slot, 1u, 3u, 7u);
    EXPECT_EQ(Selectors(c.node, 1), (std::array<uint8_t, 4>{0, 1, 6, 7}));
    EXPECT_EQ(ReportLines(), (std::vector<uint32_t>{c.line, c.line}));
  }
}

TEST_F(ObjectModuleNodes, FetchNodesGetTheirDefaultSettings) {
  const uint32_t fetch = Node(113);
  const ModuleNode& n = N(fetch);
  // The first class word starts as all ones rather than 0, so it cannot be mistaken for a slot
  // number 0.
  EXPECT_EQ(n.classWords[0], 0xFFFFFFFFu);
  EXPECT_EQ(n.secondLinked, 0u);
  EXPECT_EQ(n.files[0], 0u);
  EXPECT_EQ(n.files[1], 0u);
  ASSERT_NE(n.fetchSettings, 0u);
  const ModuleFetchSettings& f = *memory().View<ModuleFetchSettings>(n.fetchSettings);
  const uint16_t expected[15] = {3, 3, 3, 7, 7, 3, 3, 1, 0, 1, 0, 0, 0, 0, 0};
  for (uint32_t i = 0; i < 15; ++i) EXPECT_EQ(f.values[i], expected[i]) << i;
}

TEST_F(ObjectModuleNodes, AKindPastTheDescriptorsMakesNoNode) {
  const uint32_t serial = C().nodeSerial;
  // Valid kinds end one below the count, so the count itself is the first one refused. Both
  // refusals report and leave the serial counter alone.
  EXPECT_EQ(Node(image::kModuleKindCount), 0u);
  EXPECT_EQ(Node(0xFFFFFFFFu), 0u);
  EXPECT_EQ(C().nodeSerial, serial);
  EXPECT_EQ(Reports().size(), 2u);
}

TEST_F(ObjectModuleNodes, AFullArenaMakesNoNode) {
  allocations_left = 0;
  // Past the chunk in use, no node can be had.
  uint32_t made = 1;
  // The chunk in use may still hold a few nodes, so the first calls can succeed. The loop ends at
  // the first 0; were 64 nodes to fit, the check after it would fail.
  for (int i = 0; i < 64 && made != 0; ++i) made = Node(1);
  EXPECT_EQ(made, 0u);
}

}  // namespace
}  // namespace zt::guest::testing
