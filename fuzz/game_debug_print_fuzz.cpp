// Runs the game's debug-print formatter over arbitrary registers and
// console memory: the first 64 bytes are r3..r10 (each steered into one of
// the laid ranges or left as it is by its low bits), the rest fills the
// format area and a string area in the image and one page in the user
// range. The formatter never faults and never puts a control character or
// a byte above 0x7E into its text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "game/src/game_log.h"
#include "runtime/rex/memory/memory.h"

namespace {

constexpr uint32_t kFormatArea = 0x8205F000;  // the last page of the constant data
constexpr uint32_t kStringArea = 0x82100000;
constexpr uint32_t kUserArea = 0x00020000;
constexpr uint32_t kPage = 0x1000;

rex::Memory& Memory() {
  static rex::Memory* memory = [] {
    auto* m = new rex::Memory();
    if (!m->Commit(kFormatArea, kPage) || !m->Commit(kStringArea, kPage) || !m->Commit(kUserArea, kPage)) std::abort();
    return m;
  }();
  return *memory;
}

uint64_t Steer(uint64_t v) {
  const uint32_t offset = uint32_t(v >> 8) % (kPage + 64);  // can run past the page
  switch (v & 3) {
    case 0:
      return kFormatArea + offset;
    case 1:
      return kStringArea + offset;
    case 2:
      return kUserArea + offset;
    default:
      return v;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  rex::Memory& m = Memory();
  std::array<uint64_t, 8> regs{};
  for (size_t i = 0; i < 8 && (i + 1) * 8 <= size; ++i) {
    uint64_t v;
    std::memcpy(&v, data + i * 8, 8);
    regs[i] = i == 0 ? kFormatArea + uint32_t(v % kPage) : Steer(v);
  }
  const uint8_t* rest = size > 64 ? data + 64 : nullptr;
  const size_t rest_size = size > 64 ? size - 64 : 0;
  for (uint32_t area : {kFormatArea, kStringArea, kUserArea}) {
    m.Fill(area, 0, kPage);
    if (rest != nullptr) m.WriteBytes(area, rest, uint32_t(std::min<size_t>(rest_size, kPage)));
  }
  std::optional<std::string> text = ztr::FormatGameDebugPrint(m, regs);
  if (text) {
    for (char c : *text) {
      if (uint8_t(c) < 0x20 || uint8_t(c) > 0x7E) std::abort();
    }
  }
  return 0;
}
