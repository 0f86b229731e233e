// The registers and the register table: the classes' indexes and checks,
// the limited class's abandon, the input table, finding and making, and
// the references.
#include "game/guest/objects/module_registers.h"

#include "game/guest/objects/module_guard.h"
#include "tests/guest/objects/object_module_fixture.h"

namespace zt::guest::testing {
namespace {

using namespace objects;

// Makes registers of the various files and checks the index each class gives, the context counters
// it raises and the reports it prints. Make goes straight to the factory and yields a new register
// at each call, while Reg goes through the register table, which returns the one it already has.
// Some classes also change the program: they add nodes to the entry block, take input entries or
// clear number bits. Classes with a limit leave by an abandon, which the tests catch with a
// guarded run.
class ObjectModuleRegisters : public ObjectModuleGraphTest {
 protected:
  uint32_t Make(uint32_t file, int32_t number) { return ModuleMakeRegister(ctx(), number, file, context); }
};

TEST_F(ObjectModuleRegisters, RegistersAreArenaObjectsWithTheirRecords) {
  const uint32_t serial = C().registerSerial;
  const uint32_t reg = Make(0, 12);
  ASSERT_NE(reg, 0u);
  EXPECT_EQ(memory().Read<uint32_t>(reg - 4), Arena(context));
  const ModuleRegister r = R(reg);
  EXPECT_EQ(r.classTable, RegisterClassTable(image::RegisterClass::kBase));
  EXPECT_EQ(r.serial, serial);
  EXPECT_EQ(C().registerSerial, serial + 1);
  EXPECT_EQ(r.number, 12);
  EXPECT_EQ(r.index, 12);
  EXPECT_EQ(r.file, 0u);
  // The released list has a small header of its own: the context in its first word and the first
  // element in its second, 0 while the list is empty.
  ASSERT_NE(r.released, 0u);
  EXPECT_EQ(memory().Read<uint32_t>(r.released), context);
  EXPECT_EQ(memory().Read<uint32_t>(r.released + 4), 0u);
  EXPECT_NE(r.references, 0u);
  EXPECT_NE(r.definitions, 0u);
  rex::CallVirtual(ctx(), reg, 1, 7u);  // the mode operation
  EXPECT_EQ(R(reg).mode, 7u);
}

TEST_F(ObjectModuleRegisters, ClassesGiveTheirIndexes) {
  C().registerIndex[0] = 40;
  // File 9 takes its index from a context counter and ignores the number: two registers of number
  // 0 get 40 and 41, and the counter ends at 42.
  const uint32_t a = Make(9, 0);
  const uint32_t b = Make(9, 0);
  EXPECT_EQ(R(a).index, 40);
  EXPECT_EQ(R(b).index, 41);
  EXPECT_EQ(R(b).extra[0], 41u);
  EXPECT_EQ(C().registerIndex[0], 42u);
  struct Case {
    uint32_t file;
    int32_t number, index;
    uint32_t counter;  // raised, or 4 for none
  };
  C().registerIndex[1] = 7;
  C().registerIndex[2] = 8;
  C().registerIndex[3] = 9;
  // Files 10, 22 and 23 draw from counters 1, 2 and 3. File 26 gets -1, files 19 and 18 a fixed
  // base (33 + 4 = 37, 32 + 0 = 32), and file 21 is packed as file times 65536 plus number.
  for (const Case& c : {Case{10, 3, 7, 1}, Case{22, 3, 8, 2}, Case{23, 3, 9, 3}, Case{26, 3, -1, 4}, Case{19, 4, 37, 4},
                        Case{18, 0, 32, 4}, Case{21, 7, 21 * 65536 + 7, 4}}) {
    SCOPED_TRACE(c.file);
    const uint32_t reg = Make(c.file, c.number);
    EXPECT_EQ(R(reg).index, c.index);
    if (c.counter < 4) {
      EXPECT_EQ(C().registerIndex[c.counter], uint32_t(c.index + 1));
    }
  }
  EXPECT_TRUE(Reports().empty());
  // Number 4 passed without a report and 5 is the first to be reported, but the register is still
  // made, with index 33 + 5 = 38.
  EXPECT_EQ(R(Make(19, 5)).index, 38);
  EXPECT_EQ(ReportLines(), std::vector<uint32_t>{862});
  printed.clear();
  Make(18, 1);
  EXPECT_EQ(ReportLines(), std::vector<uint32_t>{851});
}

TEST_F(ObjectModuleRegisters, PackedRegistersCheckTheirFileAndNumber) {
  // The packed class's factory, called with file 2 as a caller may.
  const uint32_t packed =
      rex::Call<uint32_t>(ctx(), GraphFunctionAddress(image::GraphFunction::kPackedRegisterFactory), 7u, 2u, context);
  // Packed as 2 * 65536 + 7 = 131079. The list of reports below holds just two lines, so this call
  // printed none.
  EXPECT_EQ(R(packed).index, 131079);
  // Both values are too large, and both are reported: the first failed check does not stop the
  // second.
  rex::Call<uint32_t>(ctx(), GraphFunctionAddress(image::GraphFunction::kPackedRegisterFactory), 65536u, 32768u,
                      context);
  EXPECT_EQ(ReportLines(), (std::vector<uint32_t>{577, 578}));
}

TEST_F(ObjectModuleRegisters, TheReservedClassClearsItsNumberBit) {
  const uint32_t reg = Make(20, 37);
  EXPECT_EQ(R(reg).index, 37);
  EXPECT_EQ(R(reg).fixed, 1u);
  EXPECT_EQ(R(reg).defined, 1u);
  EXPECT_EQ(R(reg).second, 1u);
  // Number 37 is bit 5 of word 1 (37 = 32 + 5). The words start 8 bytes into the set, so word 1
  // lies at +12.
  EXPECT_EQ(memory().Read<uint32_t>(P().numberBits + 8 + 4), ~(1u << 5));
  // Past the set's four words nothing is cleared.
  Make(20, 128);
  // The set covers 4 * 32 = 128 numbers, 0 to 127, so 128 is the first outside it and gives the
  // one report.
  EXPECT_EQ(Reports().size(), 1u);
  for (uint32_t w = 0; w < 4; ++w) {
    if (w != 1) {
      EXPECT_EQ(memory().Read<uint32_t>(P().numberBits + 8 + 4 * w), 0xFFFFFFFFu);
    }
  }
}

TEST_F(ObjectModuleRegisters, LimitedRegistersAbandonAtTheirLimit) {
  // One below file 2's limit: a definition in the entry block.
  const int32_t limit = int32_t(image::kModuleRegisterLimits[0]);
  // The limit is exclusive: limit - 1 is the last number accepted. Making it also adds a kind 117
  // node to the entry block as the register's definition.
  const uint32_t below = Make(2, limit - 1);
  EXPECT_EQ(R(below).index, limit - 1);
  EXPECT_EQ(C().limitedCount, 1u);
  const std::vector<uint32_t> nodes = BlockNodes(g.entry);
  ASSERT_EQ(nodes.size(), 1u);
  EXPECT_EQ(N(nodes[0]).kind, 117u);
  EXPECT_EQ(N(nodes[0]).registers[0], below);
  EXPECT_EQ(R(below).definitionCount, 1u);
  EXPECT_EQ(R(below).defined, 1u);

  struct Case {
    uint32_t file;
    int32_t number;
    uint32_t code;
  };
  // The limits are not stored in file order: entry 0 belongs to file 2, entry 1 to file 3 and
  // entry 2 to file 1.
  for (const Case& c : {Case{2, limit, 28}, Case{1, int32_t(image::kModuleRegisterLimits[2]), 29},
                        Case{3, int32_t(image::kModuleRegisterLimits[1]) + 5, 30}}) {
    SCOPED_TRACE(c.file);
    // Cleared for each case, so that a code left by the one before cannot pass for this one's.
    C().errorCode = 0;
    // A guarded run gives 1 when the call abandons and 0 when it returns. The table's get takes
    // the file before the number, the reverse of ModuleMakeRegister.
    EXPECT_EQ(ModuleRunGuarded(ctx(), context, GraphFunctionAddress(image::GraphFunction::kRegisterTableGet), g.table,
                               c.file, uint32_t(c.number)),
              1u);
    EXPECT_EQ(C().errorCode, c.code);
  }
  // The abandoned calls added no definition node; the one from the accepted register is still
  // alone.
  EXPECT_EQ(BlockNodes(g.entry).size(), 1u);
  // Unguarded, the abandon is a guest error of its own.
  EXPECT_THROW(Make(2, limit), ModuleAbandon);
  // After an abandon that went past no guard, a guarded call still works and returns normally.
  EXPECT_EQ(
      ModuleRunGuarded(ctx(), context, GraphFunctionAddress(image::GraphFunction::kRegisterTableGet), g.table, 2u, 0u),
      0u);
}

TEST_F(ObjectModuleRegisters, InputRegistersTakeInputEntries) {
  const uint32_t first = Make(5, 3);
  // The index is the input entry taken, not the register's number: file 5 number 3 is the first
  // input and gets 0.
  EXPECT_EQ(R(first).index, 0);
  EXPECT_EQ(R(first).fixed, 1u);
  EXPECT_EQ(P().inputs[0].reg, first);
  EXPECT_EQ(P().inputs[0].file, 5u);
  EXPECT_EQ(P().inputs[0].number, 3);
  EXPECT_EQ(P().inputs[0].words[3], 5u);
  const std::vector<uint32_t> nodes = BlockNodes(g.entry);
  ASSERT_EQ(nodes.size(), 1u);
  EXPECT_EQ(N(nodes[0]).kind, 122u);
  EXPECT_EQ(R(first).referenceCount, 1u);
  // With this byte set, the next input still takes an entry, but the entry block gains no node.
  C().inputNodeByte = 1;
  const uint32_t second = Make(33, 0);
  EXPECT_EQ(R(second).index, 1);
  EXPECT_EQ(P().inputs[1].words[0], 0u);  // file 33 keeps its words
  EXPECT_EQ(BlockNodes(g.entry).size(), 1u);
  // Fourteen more fill entries 2 to 15, so all sixteen are taken without a report.
  for (int32_t i = 2; i < 16; ++i) Make(6, i);
  EXPECT_TRUE(Reports().empty());
  // With no entry left the register is still made, but with index 0, the same as the first
  // input's, and a report.
  const uint32_t seventeenth = Make(6, 16);
  EXPECT_EQ(R(seventeenth).index, 0);
  EXPECT_EQ(ReportLines(), std::vector<uint32_t>{499});
  printed.clear();
  // Closing the inputs adds a report of its own, and the search for an entry still runs: the
  // closed check prints first, then the full table's.
  P().inputsClosed = 1;
  Make(6, 17);
  EXPECT_EQ(ReportLines(), (std::vector<uint32_t>{482, 499}));
}

TEST_F(ObjectModuleRegisters, TheTableFindsARegisterItMadeOnce) {
  const uint32_t serial = C().registerSerial;
  const uint32_t reg = Reg(4, 9);
  EXPECT_EQ(Reg(4, 9), reg);
  // Two requests raised the serial once, so the second found the register of the first. The file
  // is part of the key: number 9 in file 0 is another register.
  EXPECT_EQ(C().registerSerial, serial + 1);
  EXPECT_NE(Reg(0, 9), reg);
  const uint32_t node = Node(1);
  N(node).files[2] = 4;
  N(node).numbers[2] = 9;
  EXPECT_EQ(ModuleRegisterTableFindOperand(ctx(), g.table, node, 2), reg);
  // Slot 1 still has the default file and number of a new node, for which the table holds no
  // register.
  EXPECT_EQ(ModuleRegisterTableFindOperand(ctx(), g.table, node, 1), 0u);
  // A file without a factory makes none.
  EXPECT_EQ(Reg(image::kModuleFileCount, 0), 0u);
  EXPECT_EQ(Reports().size(), 2u);
}

TEST_F(ObjectModuleRegisters, ReferencesSkipTheNodesEarlierSources) {
  const uint32_t reg = Reg(4, 1);
  const uint32_t other = Reg(4, 2);
  const uint32_t node = Node(21);
  ModuleNodeSetOperand(ctx(), node, 1, reg);
  ModuleNodeSetOperand(ctx(), node, 2, other);
  // Slot 1 of the node already holds this register, so the reference from slot 3 is skipped. Each
  // node is thus listed once per register, by the first source slot that reads it.
  ModuleRegisterAddReference(ctx(), reg, 3, node);
  EXPECT_EQ(R(reg).referenceCount, 0u);
  ModuleRegisterAddReference(ctx(), reg, 1, node);
  ModuleRegisterAddReference(ctx(), other, 2, node);
  EXPECT_EQ(R(reg).referenceCount, 1u);
  EXPECT_EQ(R(other).referenceCount, 1u);
  EXPECT_EQ(ArrayWords(R(reg).references), std::vector<uint32_t>{node});
  ModuleRegisterAddDefinition(ctx(), reg, node);
  EXPECT_EQ(ArrayWords(R(reg).definitions), std::vector<uint32_t>{node});
}

TEST_F(ObjectModuleRegisters, DeletingGivesTheLastBlockBack) {
  const uint32_t reg = Make(0, 1);
  const uint32_t released = R(reg).released;
  // Two elements on the released list, the newest block last.
  const uint32_t e1 = ModuleAllocateObject(ctx(), context, 12);
  const uint32_t e2 = ModuleAllocateObject(ctx(), context, 12);
  memory().Write<uint32_t>(released + 4, e1);
  memory().Write<uint32_t>(e1 + 8, e2);
  memory().Write<uint32_t>(e2 + 8, 0);
  // A mark that must be gone after the delete, to show that the arena clears the bytes it takes
  // back.
  memory().Write<uint32_t>(e2, 0x5A5A5A5Au);
  const uint32_t arena = Arena(context);
  // Copied out of guest memory, since the delete changes the arena in place.
  const ModuleArena before = *memory().View<ModuleArena>(arena);
  const uint32_t last = e2 - kModuleOwnerWordSize;  // the block starts with its owner word
  // The rewind needs both: an arena that tracks its last block, and the second element as that
  // block. Without them the checks below would prove nothing.
  ASSERT_NE(before.tracking, 0u);
  ASSERT_EQ(uint32_t(before.last), last);
  // The first class operation deletes; it returns the register's address, and the record stays
  // readable, its class table set to the base class.
  EXPECT_EQ(rex::CallVirtual<uint32_t>(ctx(), reg, 0, 1u), reg);
  EXPECT_EQ(memory().Read<uint32_t>(released + 4), 0u);
  EXPECT_EQ(R(reg).classTable, RegisterClassTable(image::RegisterClass::kBase));
  // The arena took the last block back, once: the others were not its last.
  const ModuleArena after = *memory().View<ModuleArena>(arena);
  EXPECT_EQ(uint32_t(after.current), last);
  EXPECT_EQ(uint32_t(after.rewinds), before.rewinds + 1);
  // The bytes taken back run from the block's owner word to the old allocation point, not just the
  // 12 asked for.
  EXPECT_EQ(uint32_t(after.rewoundBytes), before.rewoundBytes + (before.current - last));
  EXPECT_EQ(memory().Read<uint32_t>(e2), 0u);  // its bytes cleared for the next block
}

}  // namespace
}  // namespace zt::guest::testing
