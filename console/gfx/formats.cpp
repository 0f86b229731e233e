/*
 * Describes the known texture format words and computes how much memory a texture takes. Both
 * functions are pure lookups or arithmetic with no changing state.
 */
#include <algorithm>

#include "console/gfx/records.h"

namespace zt::console {
namespace {

constexpr GfxFormat kFormats[] = {
    {0x18280106, GfxFormatRole::kColour, GfxTexelLayout::kRgba8, 4},  // render targets
    {0x18280186, GfxFormatRole::kColour, GfxTexelLayout::kRgba8, 4},  // depth read as colour, texture loads
    {0x18280086, GfxFormatRole::kColour, GfxTexelLayout::kRgba8, 4},  // the noise volume
    {0x2D200196, GfxFormatRole::kDepthStencil, GfxTexelLayout::kDepth24Stencil8, 4},
    {0x1A20005A, GfxFormatRole::kColour, GfxTexelLayout::kRgba16, 8},  // the colour history
    {0x1A200154, GfxFormatRole::kColour, GfxTexelLayout::kRgba8, 4},   // texture loads: blocks decoded
    {0x1A200153, GfxFormatRole::kColour, GfxTexelLayout::kRgba8, 4},
};

}  // namespace

// The whole word must match. The result points into the constant table, so it stays valid and must
// not be freed; an unknown word gives null.
const GfxFormat* FindGfxFormat(uint32_t word) {
  for (const GfxFormat& f : kFormats) {
    if (f.word == word) return &f;
  }
  return nullptr;
}

uint64_t TextureBytes(uint32_t bytes_per_texel, uint32_t width, uint32_t height, uint32_t depth, uint32_t levels,
                      bool volume) {
  uint64_t total = 0;
  for (uint32_t l = 0; l < levels; ++l) {
    // The first cast makes the product 64-bit: 8192 x 8192 x 16 at 4 bytes is exactly 2^32.
    total += uint64_t(width) * height * depth * bytes_per_texel;
    // Stops at the smallest level even if more are asked for: 4 x 4 at 4 bytes with 10 levels
    // gives 64 + 16 + 4 = 84.
    if (width == 1 && height == 1 && (!volume || depth == 1)) break;
    width = std::max(1u, width / 2);
    height = std::max(1u, height / 2);
    // Without volume, depth stays a constant factor at each level.
    if (volume) depth = std::max(1u, depth / 2);
  }
  return total;
}

}  // namespace zt::console
