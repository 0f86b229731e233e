#pragma once
// The system interface's general allocator: an attribute word chooses the
// memory. Bit 31 set asks for physical memory (page aligned, zeroed, as
// graphics data needs); otherwise the block comes from the console heap.
#include <cstdint>

namespace rex {
struct PPCContext;
}

namespace zt::console {

inline constexpr uint32_t kMemPhysical = 0x80000000;

// A block of `size` bytes, or 0 when `size` is 0 or there is no room.
uint32_t SysMemAlloc(rex::PPCContext& ctx, uint32_t size, uint32_t attributes);
// Frees a block of SysMemAlloc made with the same memory bit; 0 is ignored.
void SysMemFree(rex::PPCContext& ctx, uint32_t block, uint32_t attributes);

}  // namespace zt::console
