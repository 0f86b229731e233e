/*
 * Fills the guest's memory record from the heap's live byte count.
 */
#include "console/sys/memory_status.h"

#include <algorithm>

#include "runtime/rex/memory/heap.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/context.h"

namespace zt::console {

void SysGlobalMemoryStatus(rex::PPCContext& ctx, uint32_t status) {
  rex::Memory& m = *ctx.memory;
  // Capped at the total, so the subtractions below cannot wrap.
  const uint64_t used = std::min<uint64_t>(m.heap().live_bytes(), kConsolePhysicalBytes);
  SysMemoryStatus* s = m.View<SysMemoryStatus>(status);
  *s = SysMemoryStatus{};
  s->length = sizeof(SysMemoryStatus);
  // Multiplied in 64 bits: with 128 MiB live, 134217728 * 100 / 536870912 gives 25.
  s->memoryLoad = uint32_t(used * 100 / kConsolePhysicalBytes);
  s->totalPhysical = kConsolePhysicalBytes;
  s->availablePhysical = uint32_t(kConsolePhysicalBytes - used);
  s->totalVirtual = kConsolePhysicalBytes;
  s->availableVirtual = uint32_t(kConsolePhysicalBytes - used);
}

}  // namespace zt::console
