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
  // A unit inside the page of the last checked read is read through that
  // page's host pointer; any other takes the checked read, which then
  // holds its page.
  uint16_t operator[](uint32_t i) const {
    const uint32_t at = text_ + 2 * i;
    if (page_ != nullptr && at - page_address_ <= kLastInPage)
      return rex::load_be<uint16_t>(page_ + (at - page_address_));
    return ReadChecked(at);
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
  static constexpr uint32_t kLastInPage = rex::layout::kPageSize - 2;
  uint16_t ReadChecked(uint32_t at) const {
    const uint16_t u = memory_.Read<uint16_t>(at);
    const uint32_t in_page = at % rex::layout::kPageSize;
    if (in_page <= kLastInPage) {
      page_address_ = at - in_page;
      page_ = memory_.Translate(page_address_, rex::layout::kPageSize);
    }
    return u;
  }

  const rex::Memory &memory_;
  uint32_t text_;
  mutable const uint8_t *page_ = nullptr;
  mutable uint32_t page_address_ = 0;
};

} // namespace zt::guest::ui
