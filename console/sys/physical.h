#pragma once
// The system interface's physical memory: page-granular, zeroed blocks of
// the physical region (audio sample data, graphics buffers).
#include <cstdint>

namespace rex {
struct PPCContext;
}

namespace zt::console {

// A block of `size` bytes at an alignment of `alignment` (0 = a page); 0
// when the region cannot serve it or the block would end above
// `highest_address`. The protection is not used: the whole region is
// readable and writable.
uint32_t SysPhysicalAlloc(rex::PPCContext& ctx, uint32_t size, uint32_t highest_address, uint32_t alignment,
                          uint32_t protection);
// Frees a block; 0 is ignored. A block that a voice still reads is freed
// when the last such voice has retired.
void SysPhysicalFree(rex::PPCContext& ctx, uint32_t address);

}  // namespace zt::console
