#pragma once
// Texture records for the library's own use (the texture loads).
#include <cstdint>

namespace rex {
struct PPCContext;
}

namespace zt::console {

// A texture of `kind` (kTexture2D, kTextureVolume, kTexture1D or
// kTextureCube) with zeroed texels in physical memory; 0 when it cannot be
// made (an unknown format word is refused with a log line naming it).
uint32_t CreateTextureRecord(rex::PPCContext& ctx, uint32_t width, uint32_t height, uint32_t depth,
                             uint32_t levels, uint32_t format, uint32_t kind);

}  // namespace zt::console
