#pragma once
// The program graph's tests: a context with a program, its blocks and its
// register table built as a caller of the module builds them (see
// module_graph_builder.h), a state table for the special registers, and
// views and shorthands for nodes, registers, instructions and the report
// lines.
#include <array>
#include <cstdint>
#include <vector>

#include "game/guest/objects/module_nodes.h"
#include "game/guest/objects/module_program.h"
#include "game/guest/objects/module_registers.h"
#include "tests/guest/objects/module_graph_builder.h"
#include "tests/guest/objects/object_fixture.h"

namespace zt::guest::testing {

class ObjectModuleGraphTest : public ObjectModuleTest {
 protected:
  static constexpr uint32_t kInstructions = 8;

  ObjectModuleGraphTest();

  objects::ModuleNode& N(uint32_t node) const { return *memory().View<objects::ModuleNode>(node); }
  objects::ModuleRegister& R(uint32_t reg) const { return *memory().View<objects::ModuleRegister>(reg); }
  objects::ModuleProgram& P() const { return *memory().View<objects::ModuleProgram>(g.program); }
  objects::ModuleContext& C() const { return *memory().View<objects::ModuleContext>(context); }

  uint32_t Node(uint32_t kind);
  uint32_t Reg(uint32_t file, int32_t number);
  // A node of `kind` whose slot 0 reads `file` and `number`, to stand as a
  // producer.
  uint32_t Producer(uint32_t file, int32_t number, uint32_t kind = 31);
  void SetSelectors(uint32_t node, uint32_t slot, std::array<uint8_t, 4> s);
  std::array<uint8_t, 4> Selectors(uint32_t node, uint32_t slot) const;
  // The nodes of a block's list other than its four markers, in order.
  std::vector<uint32_t> BlockNodes(uint32_t block) const;
  std::vector<uint32_t> ArrayWords(uint32_t array) const;
  // The report lines' numbers, in order.
  std::vector<uint32_t> ReportLines() const;

  // Instruction i of the output and its owner entry.
  uint32_t Instruction(uint32_t i) const { return instructions + 12 * i; }
  std::array<uint32_t, 3> Words(uint32_t i) const;
  void SetWords(uint32_t i, std::array<uint32_t, 3> w);
  std::array<uint32_t, 2> Owners(uint32_t i) const;

  uint32_t context = 0;
  uint32_t state = 0;
  GraphProgram g;
  uint32_t output = 0;
  uint32_t instructions = 0;
  uint32_t owners = 0;
};

}  // namespace zt::guest::testing
