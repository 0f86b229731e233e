/*
 * Passes the guest's malloc and free straight to the heap of the context's memory and keeps no
 * state of its own.
 */
#include "console/crt/c_heap.h"

#include "runtime/rex/memory/heap.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/context.h"

namespace zt::console {

uint32_t CrtMalloc(rex::PPCContext& ctx, uint32_t size) { return ctx.memory->heap().Allocate(size); }

void CrtFree(rex::PPCContext& ctx, uint32_t block) { ctx.memory->heap().Free(block); }

}  // namespace zt::console
