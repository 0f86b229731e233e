#pragma once
// Reading a zero-terminated text of 16-bit units in console memory, unit by
// unit. Readers only look at a unit after every unit before it was
// non-zero, so nothing past the terminator is read.
#include <cstdint>

#include "runtime/rex/memory/memory.h"

namespace zt::guest::ui {

inline constexpr uint16_t kSpaceUnit = 0x0020;
inline constexpr uint16_t kLineFeedUnit = 0x000A;
inline constexpr uint16_t kTildeUnit = 0x007E;
inline constexpr uint16_t kNoBreakSpaceUnit = 0x00A0;

class TextUnits {
public:
  TextUnits(const rex::Memory &memory, uint32_t text)
      : memory_(memory), text_(text) {}
  uint16_t operator[](uint32_t i) const {
    return memory_.Read<uint16_t>(text_ + 2 * i);
  }
  uint32_t address(uint32_t i) const { return text_ + 2 * i; }
  // The position after the next tilde from `i`, or that of the terminator.
  uint32_t SkipPastTilde(uint32_t i) const {
    for (uint16_t u = (*this)[i]; u != 0; u = (*this)[i]) {
      ++i;
      if (u == kTildeUnit)
        break;
    }
    return i;
  }

private:
  const rex::Memory &memory_;
  uint32_t text_;
};

} // namespace zt::guest::ui
