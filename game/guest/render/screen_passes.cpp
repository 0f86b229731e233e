/*
 * Draws the full-screen quads of a frame and holds the small helpers that put state into the
 * device. Some state goes through library calls, while sampler address modes and shader constants
 * are written straight into the device record, where each write must also set its dirty bit. Both
 * draws ask the library for vertex space, fill it and then call GfxDrawPrologue. They put back
 * fixed states afterwards, not the ones they found, so a pass that needs other settings must make
 * them again.
 */
#include "game/guest/render/screen_passes.h"

#include "console/gfx/gfx.h"
#include "console/gfx/records.h"
#include "game/guest/image_data.h"
#include "game/guest/render/render_services.h"
#include "game/guest/render/shader_sets.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/stack.h"

namespace zt::guest::render {
namespace {

// The generated textures record the pre-pass draws from and into.
struct PrePassFields {
  // The fields are big-endian words in console memory, so their order and sizes must stay as they
  // are.
  rex::be<uint32_t> noiseVolume;     // +0
  rex::be<uint32_t> prePassTexture;  // +4
  rex::be<uint32_t> prePassSurface;  // +8
  rex::be<float> clock;              // +12
};
static_assert(sizeof(PrePassFields) == 16);

float K(const rex::Memory& m, const image::Float& f) { return image::Read(m, f); }

console::GfxDevice* Shadow(const rex::Memory& m, uint32_t device) { return m.View<console::GfxDevice>(device); }

// Writes the values one after another without a bound: the caller must have room for all of them.
void WriteFloats(rex::be<float>* out, std::initializer_list<float> values) {
  for (float v : values) *out++ = v;
}

}  // namespace

// The slot is turned into an address without a range check, so it must lie within the table.
void BindShaderSlot(rex::PPCContext& ctx, uint32_t slot) { BindShaderSet(ctx, ShaderSetSlot(slot)); }

uint32_t FrameDevice(const rex::Memory& m) {
  return m.View<RenderDevice>(image::Read(image::kRenderDeviceGlobal))->device;
}

void WriteSamplerAddress(const rex::Memory& m, uint32_t device, uint32_t sampler, uint32_t mode, bool w) {
  console::GfxDevice* d = Shadow(m, device);
  // Each mode is a three-bit field. The old bits are cleared first, since a plain OR would mix the
  // old mode with the new, and the other bits of the word are kept.
  uint32_t mask = (7u << console::kAddressUShift) | (7u << console::kAddressVShift);
  uint32_t bits = (mode << console::kAddressUShift) | (mode << console::kAddressVShift);
  if (w) {
    mask |= 7u << console::kAddressWShift;
    bits |= mode << console::kAddressWShift;
  }
  rex::be<uint32_t>& word = d->fetch[sampler].words[0];
  word = (uint32_t(word) & ~mask) | bits;
  // Dirty bits count down from bit 31: sampler 0 is bit 31, sampler 1 is bit 30. SamplerMask uses
  // the same order.
  d->fetchConstantDirty = uint64_t(d->fetchConstantDirty) | (uint64_t(1) << (31 - sampler));
}

void WritePixelConstant(const rex::Memory& m, uint32_t device, uint32_t reg, const std::array<float, 4>& v) {
  console::GfxDevice* d = Shadow(m, device);
  for (int i = 0; i < 4; ++i) d->constants[console::kPixelConstantBase + reg][i] = v[i];
  // One dirty bit stands for four registers, counted down from bit 63: registers 0 to 3 set bit
  // 63, register 5 sets bit 62 and register 255 sets bit 0. A larger register would make the shift
  // count negative.
  d->pixelConstantDirty = uint64_t(d->pixelConstantDirty) | (uint64_t(1) << (63 - reg / 4));
}

void WriteVertexConstant(const rex::Memory& m, uint32_t device, uint32_t reg, const std::array<float, 4>& v) {
  console::GfxDevice* d = Shadow(m, device);
  // Vertex registers begin at the start of the constant array, pixel registers at
  // kPixelConstantBase, so the two setters are not interchangeable.
  for (int i = 0; i < 4; ++i) d->constants[reg][i] = v[i];
  d->vertexConstantDirty = uint64_t(d->vertexConstantDirty) | (uint64_t(1) << (63 - reg / 4));
}

void UploadColumns(rex::PPCContext& ctx, uint32_t device, uint32_t first, const scene::Mat4& m) {
  rex::StackRecord<scene::Matrix4> record(ctx);
  // Storing the transpose puts column j of the matrix into row j of the record, and so into
  // register first + j.
  scene::Store(*record.get(), scene::Transpose(m));
  console::GfxSetShaderConstantsF(ctx, device, first, record.address(), 4);
}

void ResolveInto(rex::PPCContext& ctx, uint32_t flags, uint32_t texture) {
  const rex::Memory& m = *ctx.memory;
  // The library takes the clear colour by console address, so it has to lie on the console stack
  // and not in a host array.
  rex::StackRecord<rex::be<float>[4]> colour(ctx);
  const float zero = K(m, image::kMeshConstantB);
  for (auto& c : *colour.get()) c = zero;
  console::GfxResolve(ctx, FrameDevice(m), flags, 0, texture, 0, 0, 0, colour.address(),
                      K(m, image::kMeshConstantA), 255, 0);
}

void DrawPrePass(rex::PPCContext& ctx, uint32_t textures) {
  const rex::Memory& m = *ctx.memory;
  const uint32_t device = FrameDevice(m);
  const PrePassFields* t = m.View<PrePassFields>(textures);
  // This target and the missing depth surface stay bound on return, so the next pass has to set
  // its own.
  console::GfxSetRenderTarget(ctx, device, 0, t->prePassSurface);
  console::GfxSetDepthStencilSurface(ctx, device, 0);
  console::GfxSetDepthEnable(ctx, device, 0);
  console::GfxSetCullMode(ctx, device, 0);
  console::GfxSetAlphaBlendEnable(ctx, device, 0);
  SetBlendOpaque(ctx);
  const float zero = K(m, image::kMeshConstantB);
  WritePixelConstant(m, device, 0, {m.View<PrePassFields>(textures)->clock, zero, zero, zero});
  // The noise is a volume, so the depth coordinate needs its address mode set as well.
  WriteSamplerAddress(m, device, 0, kAddressWrap, true);
  console::GfxSetSamplerStateA(ctx, device, 0, 1);
  console::GfxSetSamplerStateB(ctx, device, 0, 1);
  BindShaderSlot(ctx, kPrePassShaderSet);
  console::GfxSetTexture(ctx, device, 0, m.View<PrePassFields>(textures)->noiseVolume, SamplerMask(0));
  const uint32_t at = console::GfxDrawVertices(ctx, device, kQuadList, 4, kPrePassVertexStride);
  if (at != 0) {
    const float l = K(m, image::kMeshConstantD), u = K(m, image::kMeshConstantA);
    // Four corners of two floats each, in order round the quad: (l, l), (l, u), (u, u), (u, l).
    // That is 32 bytes, or four times kPrePassVertexStride.
    WriteFloats(m.View<rex::be<float>>(at), {l, l, l, u, u, u, u, l});
    console::GfxDrawPrologue(ctx, device);
  }
  // Runs even when no vertex space was given; the texture then receives the surface as it stands.
  console::GfxResolve(ctx, device, 0, 0, m.View<PrePassFields>(textures)->prePassTexture, 0, 0, 0, 0,
                      K(m, image::kMeshConstantA), 0, 0);
  console::GfxSetCullMode(ctx, device, 6);
  console::GfxSetDepthEnable(ctx, device, 1);
}

// Shaders, texture 0 and the render target must be bound by the caller; only the states the quad
// itself needs are set here.
void DrawScreenQuad(rex::PPCContext& ctx, uint32_t point_sampling, float width, float height) {
  const rex::Memory& m = *ctx.memory;
  const uint32_t device = FrameDevice(m);
  console::GfxSetViewportEnable(ctx, device, 0);
  console::GfxSetDepthEnable(ctx, device, 0);
  console::GfxSetRenderStateI(ctx, device, 1);
  // Only the low byte counts: 0x100 is taken as 0 and gives linear filtering.
  const uint32_t filter = (point_sampling & 0xFF) == 0 ? 1 : 0;
  console::GfxSetSamplerStateB(ctx, device, 0, filter);
  console::GfxSetSamplerStateA(ctx, device, 0, filter);
  // Clamping keeps filtering at the borders from mixing in texels of the opposite edge.
  WriteSamplerAddress(m, device, 0, kAddressClamp);
  const uint32_t at = console::GfxDrawVertices(ctx, device, kQuadList, 4, kScreenVertexStride);
  if (at != 0) {
    const float o = K(m, image::kMeshConstantB), u = K(m, image::kMeshConstantA);
    const float w = width, h = height;
    // Positions are in pixels. For 1280 x 720 the corners are (0, 0), (1280, 0), (1280, 720) and
    // (0, 720), with texture coordinates running from 0 to 1 across the quad.
    WriteFloats(m.View<rex::be<float>>(at), {o, o, o, u, o, o,  //
                                             w, o, o, u, u, o,  //
                                             w, h, o, u, u, u,  //
                                             o, h, o, u, o, u});
    console::GfxDrawPrologue(ctx, device);
  }
  if ((point_sampling & 0xFF) != 0) {
    console::GfxSetSamplerStateB(ctx, device, 0, 1);
    console::GfxSetSamplerStateA(ctx, device, 0, 1);
  }
  WriteSamplerAddress(m, device, 0, kAddressWrap);
  // Sampler 1 is not clamped here, but a caller that clamped it for its own pass gets it back
  // wrapping.
  WriteSamplerAddress(m, device, 1, kAddressWrap);
  console::GfxSetViewportEnable(ctx, device, 1);
  console::GfxSetDepthEnable(ctx, device, 1);
  console::GfxSetRenderStateI(ctx, device, 0);
}

}  // namespace zt::guest::render
