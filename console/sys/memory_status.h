#pragma once
// The system's memory status record: the console's physical memory and how
// much of it the game's heap leaves.
#include <cstdint>

#include "runtime/rex/memory/be.h"

namespace rex {
struct PPCContext;
}

namespace zt::console {

struct SysMemoryStatus {
  rex::be<uint32_t> length;          // +0: the record's size
  rex::be<uint32_t> memoryLoad;      // +4: percent in use
  rex::be<uint32_t> totalPhysical;   // +8: bytes
  rex::be<uint32_t> availablePhysical;  // +12: bytes
  rex::be<uint32_t> totalPageFile;   // +16
  rex::be<uint32_t> availablePageFile;  // +20
  rex::be<uint32_t> totalVirtual;    // +24
  rex::be<uint32_t> availableVirtual;  // +28
};
static_assert(sizeof(SysMemoryStatus) == 32);

// The console's 512 MiB of physical memory.
inline constexpr uint32_t kConsolePhysicalBytes = 512u << 20;

// Fills the record at `status`: the total, and the total less what the
// guest heap has handed out.
void SysGlobalMemoryStatus(rex::PPCContext& ctx, uint32_t status);

}  // namespace zt::console
