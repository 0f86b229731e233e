#pragma once
// A console for the object module's tests: the module's data laid, its
// reporter's sinks and its owner's callbacks as recorders (print formats
// what it is given), a context over an arena fed by the guest heap, and
// state tables built from chosen values.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "game/guest/objects/module_state.h"
#include "tests/guest/core_fixture.h"

namespace zt::guest::testing {

class ObjectModuleTest : public CoreTest {
 protected:
  // The test's functions: the sinks, the owner's callbacks and the set's
  // hash and compare.
  static constexpr uint32_t kFunctions = 0x83F10000;
  static constexpr uint32_t kOpen = kFunctions + 0x00;
  static constexpr uint32_t kClose = kFunctions + 0x04;
  static constexpr uint32_t kWrite = kFunctions + 0x08;
  static constexpr uint32_t kPrint = kFunctions + 0x0C;
  static constexpr uint32_t kFallback = kFunctions + 0x10;
  static constexpr uint32_t kAlert = kFunctions + 0x14;
  static constexpr uint32_t kAllocate = kFunctions + 0x18;
  static constexpr uint32_t kFree = kFunctions + 0x1C;
  static constexpr uint32_t kHash = kFunctions + 0x20;
  static constexpr uint32_t kCompare = kFunctions + 0x24;
  static constexpr uint32_t kSinkUser = 0x5A5A0001;
  static constexpr uint32_t kOwnerUser = 0x5A5A0002;
  // The state tables' shape: values, and attributes of 16 elements each.
  static constexpr uint32_t kValueCount = 4096;
  static constexpr uint32_t kAttributeCount = 100;
  static constexpr uint32_t kElementCount = 16;

  ObjectModuleTest();

  // Installs every sink (print off: without the print sink).
  void InstallSinks(bool print = true);
  void SetSink(uint32_t offset, uint32_t function);
  void SetMode(int32_t channel, int32_t mode);

  // A context with an empty listing text, over a tracking arena.
  uint32_t NewContext();
  std::string Listing(uint32_t context) const;
  uint32_t Arena(uint32_t context) const;

  // A table of kValueCount zero values and kAttributeCount attributes:
  // element e of attribute a at 1100 + 16a + e (a below 100).
  uint32_t NewTable();
  void SetValue(uint32_t table, uint32_t index, uint32_t word);
  void SetElement(uint32_t table, uint32_t attribute, uint32_t element, uint32_t word);
  static uint32_t Bits(float f);

  // The texts the print sink received (its format applied), the calls'
  // user words and the allocation sizes asked.
  std::vector<std::string> printed;
  std::vector<uint32_t> print_users;
  std::vector<uint32_t> allocations;
  // The alert hook's (flag, text) pairs.
  std::vector<std::pair<uint32_t, std::string>> alerts;
  // Allocations still answered; -1 for all.
  int allocations_left = -1;
  // The printed assertion lines, and their count.
  std::vector<std::string> Reports() const;
};

}  // namespace zt::guest::testing
