#pragma once
// The full-screen passes: the pre-pass image drawn first every frame, and
// the one screen-sized quad that every image pass of the frame draws over
// its bound target. Also the frame's common steps: the device word, its
// fixed resolve, and the writes the passes make straight into the device
// shadow (sampler address modes, shader constants) with their dirty bits.
#include <array>
#include <cstdint>

#include "game/guest/scene/math.h"
#include "runtime/rex/ppc/context.h"

namespace rex {
class Memory;
}

namespace zt::guest::render {

inline constexpr uint32_t kAddressWrap = 0;
inline constexpr uint32_t kAddressClamp = 2;
inline constexpr uint32_t kQuadList = 13;
inline constexpr uint32_t kScreenVertexStride = 24;  // x, y, z, w, u, v
inline constexpr uint32_t kPrePassVertexStride = 8;  // x, y
inline constexpr uint32_t kPrePassShaderSet = 8;

// Binds shader set `slot` of the table.
void BindShaderSlot(rex::PPCContext& ctx, uint32_t slot);
// The device of RenderDevice.
uint32_t FrameDevice(const rex::Memory& m);
// The horizontal and vertical (and, with `w`, the depth) address modes of
// a sampler's fetch constant, marked dirty.
void WriteSamplerAddress(const rex::Memory& m, uint32_t device, uint32_t sampler, uint32_t mode, bool w = false);
// A pixel (0-255) or vertex shader register of the shadow, marked dirty.
void WritePixelConstant(const rex::Memory& m, uint32_t device, uint32_t reg, const std::array<float, 4>& v);
void WriteVertexConstant(const rex::Memory& m, uint32_t device, uint32_t reg, const std::array<float, 4>& v);
// One value in all four components of a register.
inline std::array<float, 4> Splat(float v) { return {v, v, v, v}; }
// A matrix into four vertex registers from `first`, register j holding
// column j (a shader forms clip coordinates as four dot products).
void UploadColumns(rex::PPCContext& ctx, uint32_t device, uint32_t first, const scene::Mat4& m);
// The mask GfxSetTexture takes for a sampler.
constexpr uint64_t SamplerMask(uint32_t sampler) { return uint64_t(0x80000000u >> sampler); }
// The frame's resolve of the bound target into `texture`: clear colour
// (0, 0, 0, 0), depth one, stencil 255.
void ResolveInto(rex::PPCContext& ctx, uint32_t flags, uint32_t texture);

// Draws the pre-pass image of the generated textures record into its own
// surface and resolves it into its texture; the clock goes to pixel
// constant 0.
void DrawPrePass(rex::PPCContext& ctx, uint32_t textures);
// One quad over a target of width x height pixels with the viewport
// transform off; point-sampled when `point_sampling` is nonzero. Leaves
// samplers 0 and 1 wrapping and sampler 0 filtering linearly.
void DrawScreenQuad(rex::PPCContext& ctx, uint32_t point_sampling, float width, float height);

}  // namespace zt::guest::render
