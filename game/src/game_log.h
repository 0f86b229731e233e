#pragma once
// The game's own debug prints as lines of the program's log. The game's
// printf-style print is an empty function; with game_debug_log on, calls
// whose format lies in the image's constant data become "[game] ..." lines.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace rex {
class Memory;
}

namespace ztr {

// The text a debug print with the format at regs[0] (r3) and its arguments
// in regs[1..7] (r4..r10) gives, or nullopt when the format holds a byte
// that no debug message holds. Every read of console memory is checked: a
// format cut by unreadable memory ends there, a string argument that
// cannot be read prints "(bad pointer)".
std::optional<std::string> FormatGameDebugPrint(const rex::Memory& memory, const std::array<uint64_t, 8>& regs);

}  // namespace ztr
