/*
 * Sends each allocation and free to either the physical allocator or the console heap, deciding
 * afresh from the attribute word on each call, since these functions keep no note of where a block
 * came from.
 */
#include "console/sys/mem_alloc.h"

#include "console/sys/physical.h"
#include "runtime/rex/logging.h"
#include "runtime/rex/memory/heap.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/context.h"

namespace zt::console {

uint32_t SysMemAlloc(rex::PPCContext& ctx, uint32_t size, uint32_t attributes) {
  if (size == 0) return 0;
  // The ceiling 0xFFFFFFFF rules out no address.
  if ((attributes & kMemPhysical) != 0) return SysPhysicalAlloc(ctx, size, 0xFFFFFFFFu, 4096, 0);
  uint32_t block = ctx.memory->heap().Allocate(size);
  if (block == 0) REX_CORE_ERROR("[sys] SysMemAlloc: no heap room for {} bytes", size);
  return block;
}

void SysMemFree(rex::PPCContext& ctx, uint32_t block, uint32_t attributes) {
  if (block == 0) return;
  if ((attributes & kMemPhysical) != 0) {
    SysPhysicalFree(ctx, block);
  } else {
    ctx.memory->heap().Free(block);
  }
}

}  // namespace zt::console
