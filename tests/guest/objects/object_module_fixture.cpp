/*
 * Builds a program graph for a test and reads it back in plain host values. The constructor
 * installs the sinks, makes a context and a state table, and builds the program from them; the
 * helpers then create nodes and registers in that graph or turn guest lists, arrays and
 * instructions into vectors and arrays that can be compared.
 */
#include "tests/guest/objects/object_module_fixture.h"

#include <string>

namespace zt::guest::testing {

using namespace objects;

ObjectModuleGraphTest::ObjectModuleGraphTest() {
  InstallSinks();
  RegisterGraphBuilder(env().functions());
  context = NewContext();
  state = NewTable();
  g = GraphNewProgram(ctx(), context, state);
  // Drops whatever was printed while building, so a test's reports start from its own calls.
  printed.clear();
  // An instruction takes three words and an owner entry two, giving 96 and 64 bytes for the 8
  // instructions.
  instructions = Block(12 * kInstructions);
  owners = Block(8 * kInstructions);
  output = Block(sizeof(ModuleCodeOutput));
  *memory().View<ModuleCodeOutput>(output) = {instructions, owners};
}

uint32_t ObjectModuleGraphTest::Node(uint32_t kind) { return ModuleCreateNode(ctx(), kind, context); }

uint32_t ObjectModuleGraphTest::Reg(uint32_t file, int32_t number) {
  // Asking again for the same file and number gives the same register, which lets tests compare a
  // bound slot with Reg.
  return ModuleRegisterTableGet(ctx(), g.table, file, number);
}

uint32_t ObjectModuleGraphTest::Producer(uint32_t file, int32_t number, uint32_t kind) {
  const uint32_t node = Node(kind);
  N(node).files[0] = file;
  N(node).numbers[0] = number;
  return node;
}

void ObjectModuleGraphTest::SetSelectors(uint32_t node, uint32_t slot, std::array<uint8_t, 4> s) {
  for (uint32_t c = 0; c < 4; ++c) N(node).selectors[slot][c] = s[c];
}

std::array<uint8_t, 4> ObjectModuleGraphTest::Selectors(uint32_t node, uint32_t slot) const {
  const uint8_t* s = N(node).selectors[slot];
  return {s[0], s[1], s[2], s[3]};
}

std::vector<uint32_t> ObjectModuleGraphTest::BlockNodes(uint32_t block) const {
  const ModuleBlock b = *memory().View<ModuleBlock>(block);
  // The first marker lies inside the list, so the walk goes back to the head before reading
  // forward.
  uint32_t head = b.firstMarker;
  while (N(head).previous != 0u) head = N(head).previous;
  std::vector<uint32_t> nodes;
  // The head is skipped by starting after it and the tail by stopping where next is 0; the two
  // inner markers are filtered by address. A list of head, x, first, second, y, tail gives x, y.
  for (uint32_t n = N(head).next; n != 0 && N(n).next != 0u; n = N(n).next) {
    if (n != b.firstMarker && n != b.secondMarker) nodes.push_back(n);
  }
  return nodes;
}

std::vector<uint32_t> ObjectModuleGraphTest::ArrayWords(uint32_t array) const {
  const ModuleArray a = *memory().View<ModuleArray>(array);
  std::vector<uint32_t> words;
  for (uint32_t i = 0; i < a.count; ++i) words.push_back(memory().Read<uint32_t>(a.data + 4 * i));
  return words;
}

std::vector<uint32_t> ObjectModuleGraphTest::ReportLines() const {
  std::vector<uint32_t> lines;
  for (const std::string& r : Reports()) {
    // The report prefix contains colons too, so the line number is taken after the last one. stoul
    // skips leading spaces and stops at the first character that is not a digit.
    const size_t colon = r.rfind(':');
    lines.push_back(uint32_t(std::stoul(r.substr(colon + 1))));
  }
  return lines;
}

std::array<uint32_t, 3> ObjectModuleGraphTest::Words(uint32_t i) const {
  return {memory().Read<uint32_t>(Instruction(i)), memory().Read<uint32_t>(Instruction(i) + 4),
          memory().Read<uint32_t>(Instruction(i) + 8)};
}

void ObjectModuleGraphTest::SetWords(uint32_t i, std::array<uint32_t, 3> w) {
  for (uint32_t k = 0; k < 3; ++k) memory().Write<uint32_t>(Instruction(i) + 4 * k, w[k]);
}

std::array<uint32_t, 2> ObjectModuleGraphTest::Owners(uint32_t i) const {
  return {memory().Read<uint32_t>(owners + 8 * i), memory().Read<uint32_t>(owners + 8 * i + 4)};
}

}  // namespace zt::guest::testing
