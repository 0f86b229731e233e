#pragma once
// The records of a program that the object module works on: the program
// with its tables and blocks, a block of nodes between two marker nodes,
// the register table, and the output record of the encoders. The module's
// owner builds programs and blocks; the module reads and fills the fields
// named here.
#include <cstddef>
#include <cstdint>

#include "game/guest/image_data.h"
#include "runtime/rex/memory/be.h"

namespace zt::guest::objects {

using rex::be;

inline constexpr uint32_t kModuleInputCount = 16;

// An entry of the program's input table: free while its register is 0.
struct ModuleInputEntry {
  be<uint32_t> reg;       // +0
  be<uint32_t> file;      // +4
  be<int32_t> number;     // +8
  be<uint32_t> words[4];  // +12
};
static_assert(sizeof(ModuleInputEntry) == 28);

// The program's number bit set: its count of words, a spare word, then
// the words, bit n of the set in bit n mod 32 of word n / 32.
struct ModuleNumberBits {
  be<uint32_t> count;  // +0
  be<uint32_t> spare;  // +4
  // be<uint32_t> words[count] from +8
};

struct ModuleProgram {
  be<uint32_t> context;        // +0 the ModuleContext
  be<uint32_t> registerTable;  // +4 the ModuleRegisterTable
  be<uint32_t> valueArray;     // +8 ModuleArray of the nodes held as values (flag 0x2)
  be<uint32_t> nodeArray;      // +12 ModuleArray of the nodes joined at construction
  uint8_t baseSelect;          // +16 selects constant base A and the file mapping
  uint8_t pad17[3];
  be<uint32_t> constantBaseA;  // +20
  be<uint32_t> constantBaseB;  // +24
  be<uint32_t> feederBlock;    // +28 the ModuleBlock that receives feeder nodes
  uint8_t file18Flag;          // +32 set when the file-18 register is used
  uint8_t pad33[3];
  be<int32_t> file18Index;  // +36 that register's index
  uint8_t feederFlag;       // +40 set when a kind-62 feeder was made
  uint8_t pad41[3];
  be<uint32_t> numberBits;                     // +44 the ModuleNumberBits
  ModuleInputEntry inputs[kModuleInputCount];  // +48
  uint8_t inputsClosed;                        // +496 set: no more inputs expected
  uint8_t pad497[3];
  be<uint32_t> specialSources[image::kModuleSpecialInputCount];  // +500 DefineNode118 per special input, or 0
  be<uint32_t> file5Node;                                        // +532 the source nodes of the files 5 to 8
  be<uint32_t> file6Node;                                        // +536
  be<uint32_t> file7Node;                                        // +540
  be<uint32_t> file8Node;                                        // +544
  uint8_t file6Byte;                                             // +548 set when the file-6 node exists
  uint8_t pad549[3];
  be<uint32_t> entryBlock;   // +552
  be<uint32_t> secondBlock;  // +556
};
static_assert(sizeof(ModuleProgram) == 560);
static_assert(offsetof(ModuleProgram, baseSelect) == 16);
static_assert(offsetof(ModuleProgram, feederBlock) == 28);
static_assert(offsetof(ModuleProgram, file18Index) == 36);
static_assert(offsetof(ModuleProgram, numberBits) == 44);
static_assert(offsetof(ModuleProgram, inputs) == 48);
static_assert(offsetof(ModuleProgram, inputsClosed) == 496);
static_assert(offsetof(ModuleProgram, specialSources) == 500);
static_assert(offsetof(ModuleProgram, file5Node) == 532);
static_assert(offsetof(ModuleProgram, file6Byte) == 548);
static_assert(offsetof(ModuleProgram, entryBlock) == 552);

// A block's list runs through its two marker nodes, which stay in it;
// nodes go in before the first marker or after the second. Class slot 11
// adds a node to the block.
struct ModuleBlock {
  be<uint32_t> classTable;    // +0
  be<uint32_t> firstMarker;   // +4
  be<uint32_t> secondMarker;  // +8
};
static_assert(sizeof(ModuleBlock) == 12);

struct ModuleRegisterTable {
  be<uint32_t> context;       // +0
  be<uint32_t> mainSet;       // +4 ModuleHashSet of every register, by (file, number)
  be<uint32_t> sizedSets[4];  // +8 set k: file-11 nodes with k + 1 key words
  be<uint32_t> probe;         // +24 a ModuleRegister whose number and file a search overwrites
};
static_assert(sizeof(ModuleRegisterTable) == 28);
static_assert(offsetof(ModuleRegisterTable, probe) == 24);

// The encoders' output: consecutive 12-byte instructions, and per
// instruction an owner entry of two node words.
struct ModuleCodeOutput {
  be<uint32_t> instructions;  // +0
  be<uint32_t> owners;        // +4
};
static_assert(sizeof(ModuleCodeOutput) == 8);

inline constexpr uint32_t kModuleInstructionSize = 12;

}  // namespace zt::guest::objects
