#pragma once
// Console memory for host code that runs outside a call from the game
// (script commands, host threads, per-frame steps), the text records that
// host modules write for the interface scripts, and the checked reading of
// console addresses found in game memory.
#include <cstdint>
#include <string_view>

namespace rex {
class Memory;
}

namespace ztr {

// Bytes of one text record, its terminating zero included.
inline constexpr uint32_t kTextRecordSize = 256;
// Game-memory addresses below this are no object.
inline constexpr uint32_t kLowestObjectAddress = 0x10000;

// The console memory of the running game, once its first frame has shown
// its base (GuestMemoryBase); null before, and when the base is not the
// kernel state's memory.
const rex::Memory* TextMemory();

// Writes `text`, cut to 255 bytes, into text record `record` of the game's
// TextRecords. A record outside console memory is logged and left.
void WriteTextRecord(const rex::Memory& memory, uint32_t record, std::string_view text);
// The same through TextMemory(); false when there is no memory yet.
bool WriteTextRecord(uint32_t record, std::string_view text);

// `address` as found in a record field or argument: 0 (no object) when it
// is below 0x10000 or when its `size` bytes are not readable console
// memory, so that a stale pointer never faults.
uint32_t CheckedObjectAddress(const rex::Memory& memory, uint32_t address, uint32_t size);
// The 32-bit address stored at `at`, checked as above; 0 when `at` itself
// cannot be read.
uint32_t ReadObjectAddress(const rex::Memory& memory, uint32_t at, uint32_t size);

}  // namespace ztr
