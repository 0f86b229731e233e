// Fuzzes the statistics page reader: any bytes as a page in a buffer of
// their size; the first byte is the most rows to copy, the next four the
// view id. The page ends where committed memory ends, so a read past its
// end is refused (and aborts here), as is any other refused access; the
// reader copies at most the rows asked for.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz/guest_console.h"
#include "game/guest/script/stats_rows.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static zt::fuzzing::GuestConsole console;
  constexpr uint32_t kRegion = 0x60000000;
  constexpr uint32_t kRegionSize = 0x10000;
  constexpr uint32_t kMaxRows = 8;
  rex::PPCContext& ctx = console.ctx();
  rex::Memory& m = console.memory();
  static const bool committed = m.Commit(kRegion, kRegionSize);
  static const uint32_t rows = m.heap().Allocate(kMaxRows * sizeof(zt::guest::script::StatsRow));
  if (!committed || size < 5 || size - 5 > kRegionSize) return 0;
  const uint32_t max_rows = data[0] % (kMaxRows + 1);
  const uint32_t view = uint32_t(data[1]) << 24 | uint32_t(data[2]) << 16 | uint32_t(data[3]) << 8 | data[4];
  const uint32_t page_size = uint32_t(size - 5);
  const uint32_t buffer = kRegion + kRegionSize - page_size;
  if (page_size != 0) m.WriteBytes(buffer, data + 5, page_size);
  try {
    const uint32_t n = zt::guest::script::CopyPageRows(ctx, buffer, page_size, view, rows, max_rows, 0);
    if (n > max_rows) std::abort();
  } catch (const rex::GuestError&) {
    std::abort();
  }
  return 0;
}
