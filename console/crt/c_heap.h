#pragma once
// The C runtime's malloc and free over the console heap. Unlike operator
// new, malloc reports an exhausted heap with 0 and the caller decides.
#include <cstdint>

namespace rex {
struct PPCContext;
}

namespace zt::console {

// A block of `size` bytes (at least one), or 0 when the heap has no room.
uint32_t CrtMalloc(rex::PPCContext& ctx, uint32_t size);
// Frees a block of CrtMalloc; 0 is ignored.
void CrtFree(rex::PPCContext& ctx, uint32_t block);

}  // namespace zt::console
