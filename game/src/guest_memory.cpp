/*
 * Finds the running game's memory for host code, writes fixed-size text records into it and vets
 * addresses read from it. Failure comes back as null, false or 0, or as a log line when a record
 * cannot be written, so callers must test the results before use.
 */
#include "game/src/guest_memory.h"

#include "game/guest/image_data.h"
#include "game/src/widescreen.h"
#include "runtime/rex/guest_error.h"
#include "runtime/rex/logging.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/system/kernel_state.h"

namespace ztr {
namespace image = zt::guest::image;

const rex::Memory* TextMemory() {
  uint8_t* base = GuestMemoryBase();
  rex::system::KernelState* ks = rex::system::kernel_state();
  if (base == nullptr || ks == nullptr || ks->memory().base() != base) return nullptr;
  return &ks->memory();
}

void WriteTextRecord(const rex::Memory& memory, uint32_t record, std::string_view text) {
  // Records lie 256 bytes apart, so record 3 starts 768 bytes into the table.
  const uint32_t address = image::Read(image::kTextRecords) + record * kTextRecordSize;
  std::string_view cut = text.substr(0, kTextRecordSize - 1);
  try {
    memory.WriteCString(address, cut);
  } catch (const rex::GuestError& e) {
    REX_CORE_ERROR("text record {} cannot be written: {}", record, e.what());
  }
}

bool WriteTextRecord(uint32_t record, std::string_view text) {
  const rex::Memory* memory = TextMemory();
  if (memory == nullptr) return false;
  WriteTextRecord(*memory, record, text);
  return true;
}

uint32_t CheckedObjectAddress(const rex::Memory& memory, uint32_t address, uint32_t size) {
  if (address < kLowestObjectAddress) return 0;
  // A size of 0 is checked as one byte.
  return memory.IsCommitted(address, size == 0 ? 1 : size) ? address : 0;
}

// Checks the four bytes at `at` before reading them, then the address found there.
uint32_t ReadObjectAddress(const rex::Memory& memory, uint32_t at, uint32_t size) {
  if (at < kLowestObjectAddress || !memory.IsCommitted(at, 4)) return 0;
  return CheckedObjectAddress(memory, memory.Read<uint32_t>(at), size);
}

}  // namespace ztr
