#pragma once
// The console GPU's records as they lie in console memory, shared by the
// console's graphics library (which lays them out) and the host back-ends
// (which read them inside Submit): the render-state words, the fetch
// constant, the resource records whose addresses are the handles, and the
// texel and surface formats.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "runtime/rex/memory/be.h"

namespace rex::graphics {

inline constexpr uint32_t kSamplers = 32;  // sampler 16 is the first vertex sampler
inline constexpr uint32_t kFetchWords = 6;

// Render-state words of the device, by index.
enum GfxRenderState : uint16_t {
  kRsBlendControl,  // packed: colour src 0-4, op 5-7, dst 8-12; alpha src 16-20, op 21-23, dst 24-28
  kRsBlendEnable,
  kRsAlphaTestEnable,
  kRsAlphaFunc,  // comparison 0-7: never, less, equal, less-equal, greater, not-equal, greater-equal, always
  kRsAlphaRef,   // render state F: 0..255
  kRsDepthEnable,
  kRsDepthWriteEnable,
  kRsDepthFunc,
  kRsCullMode,  // bits 0-1 culled faces (2 back), bit 2 front-face winding
  kRsFillMode,  // 0 solid, else wireframe
  kRsStencilEnable,
  kRsStencilFunc,
  kRsStencilPassOp,  // 2 replace
  kRsStencilRef,     // the render-state flag byte
  kRsViewportEnable,
  kRsViewportControl,  // 1: draws are clipped to the rectangle below
  kRsClipLeft,
  kRsClipTop,
  kRsClipRight,
  kRsClipBottom,
  kRsStateD,
  kRsStateE,
  kRsStateI,
  kRsPointSizeMin,  // render state J: float bits
  kRsPointSizeMax,  // render state K: float bits
  kRsStateL,        // a 7-bit field of the colour-control word
  kRsPointSprite,   // render state M
  kRsVertexGprs,
  kRsPixelGprs,
  kRenderStateWords,
};

// Sampler fields of a fetch constant; the other bits describe the texture
// and are replaced when a texture is bound.
inline constexpr uint32_t kFetchWord0SamplerMask = 0x0007FC00;  // address modes U 10-12, V 13-15, W 16-18
inline constexpr uint32_t kFetchWord3SamplerMask = 0x1FF80000;  // mag 19-20, min 21-22, mip 23-24, aniso 25-28
inline constexpr int kAddressUShift = 10, kAddressVShift = 13, kAddressWShift = 16;
inline constexpr int kMagFilterShift = 19, kMinFilterShift = 21, kMipFilterShift = 23, kAnisoShift = 25;
// Word 4 is the level-of-detail bias (float bits), a sampler field too.

struct GfxFetchConstant {
  be<uint32_t> words[kFetchWords];
};
static_assert(sizeof(GfxFetchConstant) == 24);

// Record kinds: the first word of every resource record.
inline constexpr uint32_t kResourceBuffer = 1;
inline constexpr uint32_t kResourceTexture = 2;
inline constexpr uint32_t kResourceSurface = 3;
inline constexpr uint32_t kResourceDeclaration = 4;
inline constexpr uint32_t kResourceVertexShader = 5;
inline constexpr uint32_t kResourcePixelShader = 6;
inline constexpr uint32_t kResourceIndexBuffer = 7;

// A vertex or index buffer; also the header the game makes itself over its
// own physical memory (XgrInitResourceHeader).
struct GfxResource {
  be<uint32_t> kind;      // +0: kResourceBuffer or kResourceIndexBuffer
  be<uint32_t> refs;      // +4: references; freed at 0
  be<uint32_t> data;      // +8: the bytes (physical memory)
  be<uint32_t> size;      // +12: their length
  be<uint32_t> usage;     // +16
  be<uint32_t> format;    // +20: an index buffer's format (6: 32-bit indices, else 16-bit)
  be<uint32_t> locked;    // +24: 1 while locked
  be<uint32_t> version;   // +28: kBufferOwned for the library's own buffers, plus a count of locks and unlocks
};
static_assert(sizeof(GfxResource) == 32);
// A back-end uploads a library buffer again when its version changed; a
// header the game made itself (bit 31 clear) counts as changed every frame.
inline constexpr uint32_t kBufferOwned = 0x80000000u;
static_assert(offsetof(GfxResource, data) == 8);

// Texture dimensions (the kind argument of GfxCreateTexture; cube is ours).
inline constexpr uint8_t kTexture2D = 3;
inline constexpr uint8_t kTextureVolume = 17;
inline constexpr uint8_t kTextureCube = 18;
inline constexpr uint8_t kTexture1D = 20;  // 128 x 1, sampled one-dimensional

// The 52-byte texture header. Fetch word 1 is the base address of the
// texels and word 5 the address of the levels after the first; the low 12
// bits of both are flags. Texels are linear and contiguous: level after
// level, slice after slice (cube faces are slices), row after row.
struct GfxTextureHeader {
  be<uint32_t> kind;    // +0: kResourceTexture
  be<uint32_t> refs;    // +4
  be<uint32_t> format;  // +8: the library's format word
  be<uint16_t> width;   // +12
  be<uint16_t> height;  // +14
  be<uint16_t> depth;   // +16: slices of a volume, 6 for a cube, else 1
  uint8_t levels;       // +18
  uint8_t dimension;    // +19
  be<uint32_t> pitch;   // +20: bytes of a row of level 0
  be<uint32_t> size;    // +24: bytes of every level together
  GfxFetchConstant fetch;  // +28
};
static_assert(sizeof(GfxTextureHeader) == 52);
static_assert(offsetof(GfxTextureHeader, fetch) == 28);
inline constexpr uint32_t kFetchBaseWord = 1;
inline constexpr uint32_t kFetchMipWord = 5;
inline constexpr uint32_t kFetchFlagBits = 0xFFF;

// A render surface in embedded memory (colour or depth-stencil). The back
// end gives each its own storage; the base tile is recorded only.
struct GfxSurface {
  be<uint32_t> kind;  // +0: kResourceSurface
  be<uint32_t> refs;
  be<uint32_t> format;
  be<uint32_t> width;
  be<uint32_t> height;
  be<uint32_t> multisample;  // 0 none, 1 two samples, 2 four
  be<uint32_t> baseTile;
  be<uint32_t> hiZ;
};
static_assert(sizeof(GfxSurface) == 32);

// A vertex or pixel shader: copies of its container's two parts, its key
// (the program's tag, or a hash of the container), the input and
// interpolator words its program declares and, for a vertex shader, what
// its last link found: the stride of each stream, the declaration element
// of each input word and the vertex interpolator of each pixel one.
inline constexpr uint32_t kShaderStreams = 16;
inline constexpr uint32_t kShaderInputSlots = 64;
inline constexpr uint32_t kShaderInterpolatorSlots = 32;
inline constexpr uint16_t kShaderUnmatched = 0xFFFF;
struct GfxShader {
  be<uint32_t> kind;  // +0: kResourceVertexShader or kResourcePixelShader
  be<uint32_t> refs;
  be<uint32_t> keyHigh;  // +8
  be<uint32_t> keyLow;
  be<uint32_t> container;  // +16: the virtual part's copy (heap)
  be<uint32_t> containerSize;
  be<uint32_t> declaration;  // +24: vertex shaders: the declaration linked last
  be<uint32_t> pixelShader;  // +28: vertex shaders: the pixel shader linked last
  be<uint32_t> physical;     // +32: the physical part's copy (physical memory)
  be<uint32_t> physicalSize;
  be<uint32_t> microcodeOffset;  // +40: within the physical part
  be<uint32_t> microcodeSize;
  be<uint32_t> inputCount;  // +48
  be<uint32_t> interpolatorCount;
  be<uint32_t> linked;       // +56: 1 once linked
  be<uint32_t> streamCount;  // +60: streams the linked declaration uses
  be<uint32_t> strides[kShaderStreams];                      // +64
  be<uint32_t> inputs[kShaderInputSlots];                    // +128
  be<uint32_t> interpolators[kShaderInterpolatorSlots];      // +384
  be<uint16_t> inputElement[kShaderInputSlots];              // +512: element index, or kShaderUnmatched
  be<uint16_t> pixelInputSource[kShaderInterpolatorSlots];   // +640: per pixel interpolator
};
static_assert(offsetof(GfxShader, keyHigh) == 8);
static_assert(offsetof(GfxShader, physical) == 32);
static_assert(offsetof(GfxShader, strides) == 64);
static_assert(offsetof(GfxShader, inputElement) == 512);
static_assert(sizeof(GfxShader) == 704);

// A vertex declaration: its elements (12 bytes each, the game's layout)
// follow the record: stream (16 bits, 0xFF ends the list), byte offset
// (16 bits), element type word, method, usage, usage index, a pad byte.
struct GfxDeclaration {
  be<uint32_t> kind;  // +0: kResourceDeclaration
  be<uint32_t> refs;
  be<uint32_t> count;  // elements before the end element
  be<uint32_t> reserved;
};
static_assert(sizeof(GfxDeclaration) == 16);
inline constexpr uint32_t kElementSize = 12;
inline constexpr uint32_t kEndElementStream = 0xFF;

// What a texel or surface format word stands for.
enum class GfxFormatRole : uint8_t { kColour, kDepthStencil };
enum class GfxTexelLayout : uint8_t {
  kRgba8,   // four 8-bit channels (the loaders' block formats are decoded to it)
  kRgba16,  // four 16-bit channels
  kDepth24Stencil8,
};
struct GfxFormat {
  uint32_t word;
  GfxFormatRole role;
  GfxTexelLayout layout;
  uint32_t bytes_per_texel;
};
inline constexpr GfxFormat kGfxFormats[] = {
    {0x18280106, GfxFormatRole::kColour, GfxTexelLayout::kRgba8, 4},  // render targets
    {0x18280186, GfxFormatRole::kColour, GfxTexelLayout::kRgba8, 4},  // depth read as colour, texture loads
    {0x18280086, GfxFormatRole::kColour, GfxTexelLayout::kRgba8, 4},  // the noise volume
    {0x2D200196, GfxFormatRole::kDepthStencil, GfxTexelLayout::kDepth24Stencil8, 4},
    {0x1A20005A, GfxFormatRole::kColour, GfxTexelLayout::kRgba16, 8},  // the colour history
    {0x1A200154, GfxFormatRole::kColour, GfxTexelLayout::kRgba8, 4},   // texture loads: blocks decoded
    {0x1A200153, GfxFormatRole::kColour, GfxTexelLayout::kRgba8, 4},
};

// The format of a word the game passes; null for one the library does not know.
constexpr const GfxFormat* FindGfxFormat(uint32_t word) {
  for (const GfxFormat& f : kGfxFormats) {
    if (f.word == word) return &f;
  }
  return nullptr;
}

// Bytes of a texture of that layout: every level, every slice.
// Levels halve width and height (and a volume's depth) down to 1.
constexpr uint64_t TextureBytes(uint32_t bytes_per_texel, uint32_t width, uint32_t height, uint32_t depth,
                                uint32_t levels, bool volume) {
  uint64_t total = 0;
  for (uint32_t l = 0; l < levels; ++l) {
    total += uint64_t(width) * height * depth * bytes_per_texel;
    if (width == 1 && height == 1 && (!volume || depth == 1)) break;
    width = std::max(1u, width / 2);
    height = std::max(1u, height / 2);
    if (volume) depth = std::max(1u, depth / 2);
  }
  return total;
}

}  // namespace rex::graphics
