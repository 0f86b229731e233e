/*
 * Takes blocks from the physical region, and on a free first asks a started audio engine whether
 * it will release the block itself later.
 */
#include "console/sys/physical.h"

#include "console/audio/engine.h"
#include "console/platform.h"
#include "runtime/rex/logging.h"
#include "runtime/rex/memory/heap.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/context.h"

namespace zt::console {

uint32_t SysPhysicalAlloc(rex::PPCContext& ctx, uint32_t size, uint32_t max_address, uint32_t alignment, uint32_t) {
  if (size == 0) return 0;
  uint32_t address = ctx.memory->physical().Allocate(size, alignment);
  if (address == 0) {
    REX_CORE_ERROR("[sys] no physical memory for {} bytes", size);
    return 0;
  }
  // A block that ends above the caller's highest address is no answer.
  if (max_address != 0xFFFFFFFFu && uint64_t(address) + size - 1 > max_address) {
    // Given back here, since the caller receives 0 and could never free it.
    ctx.memory->physical().Free(address);
    return 0;
  }
  return address;
}

void SysPhysicalFree(rex::PPCContext& ctx, uint32_t address) {
  if (address == 0) return;
  audio::Engine& engine = platform().audio();
  // True means the engine has taken over the free; freeing here as well would release the block
  // twice.
  if (engine.started() && engine.DeferPhysicalFree(ctx, address)) return;
  if (!ctx.memory->physical().Free(address)) REX_CORE_ERROR("[sys] SysPhysicalFree of {:08X}: no such block", address);
}

}  // namespace zt::console
