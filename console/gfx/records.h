#pragma once
// The graphics library's records in console memory, laid out once here:
// the device with its shadow of the GPU's registers (game code writes
// constants and fetch words straight into it and sets the dirty bits; the
// library sends the changes with the next draw), and the resource records
// whose addresses are the handles the game holds.
#include <cstddef>
#include <cstdint>

#include "runtime/rex/graphics/gpu_records.h"
#include "runtime/rex/memory/be.h"

namespace zt::console {

using rex::be;

// The records a back-end reads too live in the runtime's GPU header.
using rex::graphics::kSamplers;
using rex::graphics::kFetchWords;
using rex::graphics::GfxRenderState;
using rex::graphics::kFetchWord0SamplerMask;
using rex::graphics::kFetchWord3SamplerMask;
using rex::graphics::kAddressUShift;
using rex::graphics::kAddressVShift;
using rex::graphics::kAddressWShift;
using rex::graphics::kMagFilterShift;
using rex::graphics::kMinFilterShift;
using rex::graphics::kMipFilterShift;
using rex::graphics::kAnisoShift;
using rex::graphics::GfxFetchConstant;
using rex::graphics::kResourceBuffer;
using rex::graphics::kResourceTexture;
using rex::graphics::kResourceSurface;
using rex::graphics::kResourceDeclaration;
using rex::graphics::kResourceVertexShader;
using rex::graphics::kResourcePixelShader;
using rex::graphics::kResourceIndexBuffer;
using rex::graphics::GfxResource;
using rex::graphics::kBufferOwned;
using rex::graphics::kTexture2D;
using rex::graphics::kTextureVolume;
using rex::graphics::kTextureCube;
using rex::graphics::kTexture1D;
using rex::graphics::GfxTextureHeader;
using rex::graphics::kFetchBaseWord;
using rex::graphics::kFetchMipWord;
using rex::graphics::kFetchFlagBits;
using rex::graphics::GfxSurface;
using rex::graphics::kShaderStreams;
using rex::graphics::kShaderInputSlots;
using rex::graphics::kShaderInterpolatorSlots;
using rex::graphics::kShaderUnmatched;
using rex::graphics::GfxShader;
using rex::graphics::GfxDeclaration;
using rex::graphics::kElementSize;
using rex::graphics::kEndElementStream;
using rex::graphics::GfxFormatRole;
using rex::graphics::GfxTexelLayout;
using rex::graphics::GfxFormat;
using rex::graphics::kGfxFormats;
using rex::graphics::FindGfxFormat;
using rex::graphics::TextureBytes;
using enum rex::graphics::GfxRenderState;

inline constexpr uint32_t kConstantRegisters = 512;  // 0-255 vertex, 256-511 pixel
inline constexpr uint32_t kPixelConstantBase = 256;

struct GfxDevice {
  be<uint64_t> vertexConstantDirty;  // +0: register n marks bit 63 - n/4
  be<uint64_t> pixelConstantDirty;   // +8: pixel register n (0-255) marks bit 63 - n/4
  be<uint64_t> fetchConstantDirty;   // +16: sampler s marks bit 31 - s
  be<float> constants[kConstantRegisters][4];  // +24
  GfxFetchConstant fetch[kSamplers];           // +8216
  be<uint32_t> renderState[kRenderStateWords];  // +8984
  be<uint32_t> samplerStateC[kSamplers];        // recorded only
  be<uint32_t> samplerStateD[kSamplers];
  be<uint32_t> magic;  // kDeviceMagic while the device lives
};
static_assert(offsetof(GfxDevice, pixelConstantDirty) == 8);
static_assert(offsetof(GfxDevice, fetchConstantDirty) == 16);
static_assert(offsetof(GfxDevice, constants) == 24);
static_assert(offsetof(GfxDevice, fetch) == 24 + 512 * 16);
static_assert(offsetof(GfxDevice, renderState) == 24 + 512 * 16 + 32 * 24);
inline constexpr uint32_t kDeviceMagic = 0x47465844;

}  // namespace zt::console
