// The node operations: binding a slot, the consistency check, the result
// number and the file mapping, the list insertions and the removals.
#include "game/guest/objects/node_operations.h"

#include <cstring>

#include "game/guest/objects/module_containers.h"
#include "tests/guest/objects/object_module_fixture.h"

namespace zt::guest::testing {
namespace {

using namespace objects;

class ObjectModuleNodeOps : public ObjectModuleGraphTest {};

// Slots 0 to 5 can be bound. Binding copies the register's file and number into the node beside
// the register address, so the three arrays agree for that slot.
TEST_F(ObjectModuleNodeOps, SetOperandBindsSlotsUpToFive) {
  const uint32_t node = Node(1);
  const uint32_t reg = Reg(4, 9);
  ModuleNodeSetOperand(ctx(), node, 5, reg);
  EXPECT_EQ(N(node).registers[5], reg);
  EXPECT_EQ(N(node).files[5], 4u);
  EXPECT_EQ(N(node).numbers[5], 9);
  EXPECT_TRUE(Reports().empty());
  // A copy is needed because N gives a reference into guest memory. Comparing every byte
  // afterwards shows that the call for slot 6 is reported at 251 and writes nothing into the node.
  const ModuleNode before = N(node);
  ModuleNodeSetOperand(ctx(), node, 6, reg);
  EXPECT_EQ(ReportLines(), std::vector<uint32_t>{251});
  EXPECT_EQ(std::memcmp(&before, &N(node), sizeof(ModuleNode)), 0);
}

TEST_F(ObjectModuleNodeOps, TheCheckTestsTheResultAndSourceSlots) {
  // Result count 0 and two sources: slot 1 alone is tested.
  const uint32_t listed = Node(134);
  EXPECT_EQ(ModuleNodeCheck(ctx(), listed), 1u);
  EXPECT_EQ(ReportLines(), (std::vector<uint32_t>{145, 153}));

  printed.clear();
  const uint32_t reg = Reg(4, 3);
  ModuleNodeSetOperand(ctx(), listed, 1, reg);
  N(listed).files[1] = 9;
  N(listed).numbers[1] = 7;
  N(listed).block = g.entry;
  ModuleNodeCheck(ctx(), listed);
  EXPECT_EQ(ReportLines(), (std::vector<uint32_t>{146, 148}));

  // A result slot: its register's index also counts as its number.
  printed.clear();
  const uint32_t binary = Node(1);
  // Kind 1 has a result and two sources, none bound yet: 136 comes from slot 0 and 145 once each
  // from slots 1 and 2.
  N(binary).block = g.entry;
  ModuleNodeCheck(ctx(), binary);
  EXPECT_EQ(ReportLines(), (std::vector<uint32_t>{136, 145, 145}));
  printed.clear();
  const uint32_t fixed = Reg(19, 2);  // index 35
  ModuleNodeSetOperand(ctx(), binary, 0, fixed);
  ModuleNodeSetOperand(ctx(), binary, 1, reg);
  ModuleNodeSetOperand(ctx(), binary, 2, reg);
  // The register's number is 2 and its index 35. The slot passes with 35 because either value is
  // accepted for a result.
  N(binary).numbers[0] = 35;
  ModuleNodeCheck(ctx(), binary);
  EXPECT_TRUE(Reports().empty());
  N(binary).files[0] = 4;
  // 36 is neither the number 2 nor the index 35, and file 4 is not the register's 19, so both
  // result lines appear.
  N(binary).numbers[0] = 36;
  ModuleNodeCheck(ctx(), binary);
  EXPECT_EQ(ReportLines(), (std::vector<uint32_t>{137, 139}));
}

TEST_F(ObjectModuleNodeOps, MapFileByBaseSelect) {
  struct Case {
    // The expected answers while the program's baseSelect is 0 and 1. With 0, files 7 and 8 keep
    // themselves and the other listed files give 48; with 1, 19 and 33 give 4, 21 and 22 give 8,
    // and 11 and -1 still give 48.
    int32_t file, cleared, set;
  };
  const Case cases[] = {{19, 48, 4}, {21, 48, 8}, {7, 7, 7},    {8, 8, 8},    {4, 48, 4},   {33, 48, 4},
                        {22, 48, 8}, {5, 48, 5},  {43, 48, 43}, {44, 48, 44}, {11, 48, 48}, {-1, 48, 48}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // Written anew for each case because the program is shared and the previous case left it at 1.
    P().baseSelect = 0;
    EXPECT_EQ(ModuleMapFile(ctx(), c.file, context), c.cleared);
    P().baseSelect = 1;
    EXPECT_EQ(ModuleMapFile(ctx(), c.file, context), c.set);
  }
}

// Without kNodeMapped the node's own number comes back unchanged; with it the number is an index
// into the register map. The same 5 is used for both so that only the flag differs.
TEST_F(ObjectModuleNodeOps, TheRegisterMapServesOnlyMappedNodes) {
  const uint32_t node = Node(1);
  N(node).numbers[0] = 5;
  EXPECT_EQ(ModuleNodeResultNumber(ctx(), g.program, node), 5);
  N(node).flags = N(node).flags | kNodeMapped;
  EXPECT_EQ(ModuleNodeResultNumber(ctx(), g.program, node), int32_t(image::RegisterMapEntry(5)));
  EXPECT_TRUE(Reports().empty());
  // The count is the first index past the map and -1 the last one before it. Each is reported once
  // and answers -1, which makes the two reports at the end.
  N(node).numbers[0] = int32_t(image::kModuleRegisterMapCount);
  EXPECT_EQ(ModuleNodeResultNumber(ctx(), g.program, node), -1);
  N(node).numbers[0] = -1;
  EXPECT_EQ(ModuleNodeResultNumber(ctx(), g.program, node), -1);
  EXPECT_EQ(Reports().size(), 2u);
}

// The answer is not the class byte itself: byte 1 gives 2, byte 2 gives 1 and byte 0 gives 0.
TEST_F(ObjectModuleNodeOps, OperandClassReadsTheProducersFile) {
  const uint32_t node = Node(1);
  N(node).files[1] = 3;  // class byte 1
  EXPECT_EQ(ModuleNodeOperandClass(ctx(), node, 1), 2u);
  N(node).files[1] = 2;  // class byte 2
  EXPECT_EQ(ModuleNodeOperandClass(ctx(), node, 1), 1u);
  // A producer takes precedence over the slot's own file. Slot 1 still holds file 2, which would
  // give 1, but the producer's file 4 in its slot 0 gives 0.
  N(node).producers[1] = Producer(4, 0);  // class byte 0
  EXPECT_EQ(ModuleNodeOperandClass(ctx(), node, 1), 0u);
  // A file past the table is reported and reads class 0.
  N(node).producers[1] = 0;
  // The producer has to be cleared first, or its file would be read instead of this one, the first
  // past the table.
  N(node).files[1] = image::kModuleFileCount;
  EXPECT_EQ(ModuleNodeOperandClass(ctx(), node, 1), 0u);
  EXPECT_EQ(Reports().size(), 1u);
}

TEST_F(ObjectModuleNodeOps, InsertionsLinkNextToTheirPosition) {
  const uint32_t a = Node(0);
  const uint32_t b = Node(0);
  const uint32_t c = Node(0);
  // Neither node is in a list yet, so a alone serves as a list of one and b becomes its end.
  ModuleNodeInsertAfter(ctx(), b, a);  // a b
  ModuleNodeInsertAfter(ctx(), c, b);  // after the last node: a b c
  EXPECT_EQ(N(b).next, c);
  EXPECT_EQ(N(c).previous, b);
  EXPECT_EQ(N(c).next, 0u);
  const uint32_t d = Node(0);
  ModuleNodeInsertBefore(ctx(), d, a);  // d a b c
  EXPECT_EQ(N(d).previous, 0u);
  EXPECT_EQ(N(a).previous, d);
  EXPECT_EQ(N(d).next, a);

  const uint32_t x = Node(1);
  const uint32_t y = Node(1);
  // The first marker takes new nodes right before it and the second right after it. Repeated
  // inserts therefore keep their order at the first marker and come out newest first at the
  // second.
  ModuleBlockInsertAtFirstMarker(ctx(), g.entry, x);
  ModuleBlockInsertAtSecondMarker(ctx(), g.entry, y);
  EXPECT_EQ(BlockNodes(g.entry), (std::vector<uint32_t>{x, y}));
  EXPECT_EQ(N(x).block, g.entry);
  EXPECT_EQ(N(x).next, memory().View<ModuleBlock>(g.entry)->firstMarker);
  EXPECT_EQ(N(y).previous, memory().View<ModuleBlock>(g.entry)->secondMarker);
}

TEST_F(ObjectModuleNodeOps, RemovalsTakeTheNodeOutOfItsListArrayAndSizedSet) {
  // A value node leaves its block and the value array.
  const uint32_t keep = Node(1);
  const uint32_t value = Node(1);
  // The fixed result lowers the result count to 0 and enters the node in the program's nodeArray.
  ModuleNodeSetFixedResult(ctx(), value, g.program, 7, 2);
  EXPECT_EQ(N(value).flags, 0x43u);
  EXPECT_EQ(N(value).resultCount, 0u);
  EXPECT_EQ(ArrayWords(P().nodeArray), std::vector<uint32_t>{value});
  for (uint32_t n : {keep, value}) {
    // Asking for the element at the current count makes the array grow by one, so this appends.
    // The count is read again on each pass, which puts keep at 0 and value at 1.
    memory().Write<uint32_t>(ModuleArrayAt(ctx(), P().valueArray, uint32_t(ArrayWords(P().valueArray).size())), n);
    ModuleBlockInsertAtFirstMarker(ctx(), g.entry, n);
  }
  // The call goes through entry 10 of the node's class table, so each kind runs its own removal:
  // this one also drops the node from valueArray, the one below from a sized set.
  rex::CallVirtual(ctx(), value, 10);  // its class's removal
  EXPECT_EQ(BlockNodes(g.entry), std::vector<uint32_t>{keep});
  EXPECT_EQ(ArrayWords(P().valueArray), std::vector<uint32_t>{keep});
  EXPECT_EQ(N(value).flags & kNodeLive, 0u);
  // A block address left in a node therefore does not show that it is still in the block's list;
  // the cleared kNodeLive flag does show the removal.
  EXPECT_EQ(N(value).block, g.entry);  // keeps its block

  // A file-11 node with two key words leaves sized set 1.
  const uint32_t constant = Node(142);
  N(constant).files[0] = 11;
  // The file and key words are filled in before the insert, because a hash set files an entry by
  // the key it has at that moment.
  N(constant).trailing[8] = 5;
  N(constant).trailing[9] = 6;
  const uint32_t set = memory().View<ModuleRegisterTable>(g.table)->sizedSets[1];
  ModuleHashSetInsert(ctx(), set, constant);
  ModuleBlockInsertAtSecondMarker(ctx(), g.entry, constant);
  // Checked before the removal, so that the 0 found afterwards is the removal's work and not a
  // failed insert.
  EXPECT_EQ(ModuleHashSetFind(ctx(), set, constant), constant);
  rex::CallVirtual(ctx(), constant, 10);
  EXPECT_EQ(ModuleHashSetFind(ctx(), set, constant), 0u);
  EXPECT_EQ(BlockNodes(g.entry), std::vector<uint32_t>{keep});
  EXPECT_TRUE(Reports().empty());
}

TEST_F(ObjectModuleNodeOps, UnlinkingWithoutBothNeighboursChangesNothing) {
  const uint32_t a = Node(0);
  const uint32_t b = Node(0);
  ModuleNodeInsertAfter(ctx(), b, a);
  // b is the last node, with a before it and 0 after it. Unlinking needs both neighbours, so it
  // reports once and leaves the links alone; nodes between a block's markers meet that condition.
  ModuleNodeUnlink(ctx(), b);
  EXPECT_EQ(N(a).next, b);
  EXPECT_EQ(N(b).previous, a);
  EXPECT_EQ(Reports().size(), 1u);
}

}  // namespace
}  // namespace zt::guest::testing
