/*
 * Draws the full-screen passes that turn the main view into the finished frame. A pass binds its
 * target and textures, writes its pixel constants and draws one quad of the target's size; the
 * targets and sizes are read through globals in guest memory, so the device set-up must have
 * filled them. Order matters: the downsample fills the blur texture, the blur reads and replaces
 * it, and the combine samples the result. In the same way the glow extraction fills the glow
 * texture that the composite adds to its inputs.
 */
#include "game/guest/render/blur_glow.h"

#include <cmath>

#include "console/gfx/gfx.h"
#include "game/guest/image_data.h"
#include "game/guest/render/frame_helpers.h"
#include "game/guest/render/render_services.h"
#include "game/guest/render/screen_passes.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/stack.h"

namespace zt::guest::render {
namespace {

float K(const rex::Memory& m, const image::Float& f) { return image::Read(m, f); }

const RenderTargets& Targets(const rex::Memory& m) {
  return *m.View<RenderTargets>(image::Read(image::kRenderTargetsGlobal));
}
const RenderConfig& Config(const rex::Memory& m) { return *m.View<RenderConfig>(image::Read(image::kRenderConfigGlobal)); }
float Width(const TargetDesc& d) { return float(uint32_t(d.width)); }
float Height(const TargetDesc& d) { return float(uint32_t(d.height)); }
float Level(const rex::Memory& m, const image::Address& a) { return m.Read<float>(image::Read(a)); }

// Puts one scalar in all four components, so the shader may read it from whichever it likes.
void Splat(const rex::Memory& m, uint32_t device, uint32_t reg, float v) { WritePixelConstant(m, device, reg, {v, v, v, v}); }

// Target `surface` without depth, `texture` on sampler 0, the tap shader set, opaque.
void BeginTapPass(rex::PPCContext& ctx, uint32_t surface, uint32_t texture) {
  const uint32_t device = FrameDevice(*ctx.memory);
  console::GfxSetRenderTarget(ctx, device, 0, surface);
  console::GfxSetDepthStencilSurface(ctx, device, 0);
  console::GfxSetTexture(ctx, device, 0, texture, SamplerMask(0));
  BindShaderSlot(ctx, kBlurShaderSet);
  SetBlendOpaque(ctx);
}

// The two blocks of 16 registers: offsets from c0, weights from c16.
void UploadTaps(rex::PPCContext& ctx, const TapTable& t) {
  // The registers are laid out in guest memory as big-endian floats, the form the constant upload
  // reads. All 16 slots are sent whatever the tap count, so unused ones must hold zeros.
  rex::StackRecord<rex::be<float>[2][kTapSlots][4]> data(ctx);
  auto& d = *data.get();
  for (uint32_t n = 0; n < kTapSlots; ++n) {
    for (int i = 0; i < 4; ++i) {
      d[0][n][i] = t.offsets[n][size_t(i)];
      d[1][n][i] = t.weights[n][size_t(i)];
    }
  }
  const uint32_t device = FrameDevice(*ctx.memory);
  console::GfxSetShaderConstantsFB(ctx, device, 0, data.address(), kTapSlots);
  // A register is four floats, 16 bytes, so the weights start 256 bytes into the record.
  console::GfxSetShaderConstantsFB(ctx, device, kTapSlots, data.address() + kTapSlots * 16, kTapSlots);
}

}  // namespace

// Computes exp(-(x² + y²) / (a s²)) / sqrt(b s²). At x = 1, y = 2, s = 1 and a = 2 the exponent is
// -2.5. The factors a and s must not be zero and b must be positive.
float BlurWeight(float x, float y, float s, float a, float b) {
  const float d = std::fma(x, x, y * y);
  const float q = d / (a * s * s);
  const float e = float(std::exp(-double(q)));
  return e / std::sqrt(b * s * s);
}

float ComputeBlurWeights(rex::PPCContext& ctx, float x, float y, float s) {
  return BlurWeight(x, y, s, K(*ctx.memory, image::kBlurA), K(*ctx.memory, image::kBlurB));
}

// Here a does two jobs: it bounds the diamond and sets the Gaussian's width. The factor b scales
// all weights alike, so the normalisation cancels it but for rounding.
TapTable BlurTaps(float a, float b, float width, float height, float one, float zero) {
  TapTable t;
  for (auto& o : t.offsets) o = {zero, zero, zero, zero};
  for (auto& w : t.weights) w = {zero, zero, zero, zero};
  float sum = zero;
  // With a = 2 the columns give 1, 3, 5, 3 and 1 taps, 13 in all. With a = 3 they would give 21;
  // the limit stops after the third tap of column x = 1, and the kernel is then lopsided.
  for (int x = -2; x <= 2; ++x) {
    for (int y = -2; y <= 2; ++y) {
      // A wider diamond than the constant ranges hold keeps its first 16 taps.
      if (float(std::abs(x) + std::abs(y)) > a || t.taps == kTapSlots) continue;
      const float w = BlurWeight(float(x), float(y), one, a, b);
      // Dividing by the source size turns whole texel steps into texture coordinates.
      t.offsets[t.taps] = {float(x) / width, float(y) / height, zero, zero};
      t.weights[t.taps] = {w, w, w, w};
      sum = sum + w;
      ++t.taps;
    }
  }
  // A negative a admits not even the centre tap; the sum is then zero and must not be divided by.
  if (t.taps > 0) {
    // Scaling by the sum of the taps really taken keeps the brightness unchanged even when the
    // diamond was cut short.
    const float scale = one / sum;
    for (uint32_t n = 0; n < t.taps; ++n) {
      const float w = t.weights[n][0] * scale;
      t.weights[n] = {w, w, w, w};
    }
  }
  return t;
}

// The 4 x 4 box fills all 16 slots with one shared weight. The tap count stays zero, which does no
// harm because UploadTaps does not read it.
void DrawDownsamplePass(rex::PPCContext& ctx) {
  const rex::Memory& m = *ctx.memory;
  BeginTapPass(ctx, Targets(m).blurSurface, Targets(m).mainColour);
  const float centre = K(m, image::kBoxCentre), weight = K(m, image::kBoxWeight);
  const float zero = K(m, image::kMeshConstantB);
  const TargetDesc& main = Config(m).mainDesc;
  TapTable t;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      const size_t n = size_t(4 * i + j);
      // Steps are in texels of the main view, the source, not of the smaller target. Tap 6 is row
      // 1, column 2.
      t.offsets[n] = {(float(j) - centre) / Width(main), (float(i) - centre) / Height(main), zero, zero};
      t.weights[n] = {weight, weight, weight, weight};
    }
  }
  UploadTaps(ctx, t);
  DrawScreenQuad(ctx, 0, Width(Config(m).blurDesc), Height(Config(m).blurDesc));
  ResolveInto(ctx, 0x100, Targets(m).blurTexture);
}

// Samples the blur texture while drawing to the separate blur surface; the texture is replaced by
// the resolve after the quad, so the taps read the unblurred image throughout.
void DrawBlurPass(rex::PPCContext& ctx) {
  const rex::Memory& m = *ctx.memory;
  BeginTapPass(ctx, Targets(m).blurSurface, Targets(m).blurTexture);
  const TargetDesc& blur = Config(m).blurDesc;
  UploadTaps(ctx, BlurTaps(K(m, image::kBlurA), K(m, image::kBlurB), Width(blur), Height(blur),
                           K(m, image::kMeshConstantA), K(m, image::kMeshConstantB)));
  DrawScreenQuad(ctx, 0, Width(Config(m).blurDesc), Height(Config(m).blurDesc));
  ResolveInto(ctx, 0x100, Targets(m).blurTexture);
}

void DrawFinalCombinePass(rex::PPCContext& ctx) {
  const rex::Memory& m = *ctx.memory;
  const uint32_t device = FrameDevice(m);
  const RenderTargets& t = Targets(m);
  console::GfxSetRenderTarget(ctx, device, 0, t.frameSurface);
  console::GfxSetDepthStencilSurface(ctx, device, 0);
  // The array index is the sampler number, so this order must match what the combine shaders
  // expect.
  const uint32_t textures[6] = {t.mainColour, t.mainDepth, t.blurTexture, t.spriteTexture,
                                m.Read<uint32_t>(image::Read(image::kCombineFileTexture)), t.flashTexture};
  for (uint32_t s = 0; s < 6; ++s) console::GfxSetTexture(ctx, device, s, textures[s], SamplerMask(s));
  BindShaderSlot(ctx, kCombineShaderSet);
  SetBlendOpaque(ctx);
  // Samplers 1 and 2 clamp for this pass, so reads past an edge do not fetch from the opposite
  // side; both go back to wrap after the quad.
  WriteSamplerAddress(m, device, 1, kAddressClamp);
  WriteSamplerAddress(m, device, 2, kAddressClamp);
  for (uint32_t s = 1; s <= 4; ++s) {
    console::GfxSetSamplerStateB(ctx, device, s, 1);
    console::GfxSetSamplerStateA(ctx, device, s, 1);
  }
  const float start = K(m, image::kDepthBlendStart), end = K(m, image::kDepthBlendEnd);
  const float span = end - start;
  // Register 0 gets scale / (end - start) and register 1 gets one - start * bias. With start 10,
  // end 60, scale 100 and bias 0.02 these are 2 and 0.8. Start and end must differ.
  Splat(m, device, 0, K(m, image::kCombineDepthScale) / span);
  Splat(m, device, 1, std::fma(-start, K(m, image::kCombineDepthBias), K(m, image::kMeshConstantA)));
  Splat(m, device, 2, Level(m, image::kOptionEffectLevel));
  Splat(m, device, 3, Level(m, image::kSharedOptionEffectLevel));
  DrawScreenQuad(ctx, 0, Width(Config(m).frameDesc), Height(Config(m).frameDesc));
  WriteSamplerAddress(m, device, 1, kAddressWrap);
  WriteSamplerAddress(m, device, 2, kAddressWrap);
}

// Reads the frame copy but does not fill it, so the copy must already hold the image the glow is
// taken from.
void DrawGlowExtractPass(rex::PPCContext& ctx) {
  const rex::Memory& m = *ctx.memory;
  const uint32_t device = FrameDevice(m);
  console::GfxSetRenderTarget(ctx, device, 0, Targets(m).glowSurface);
  console::GfxSetDepthStencilSurface(ctx, device, 0);
  const float zero = K(m, image::kMeshConstantB);
  WritePixelConstant(m, device, 0, {K(m, image::kGlowAspect) * float(Config(m).aspectRatio), zero, zero, zero});
  console::GfxSetTexture(ctx, device, 0, Targets(m).frameCopy, SamplerMask(0));
  BindShaderSlot(ctx, kGlowExtractShaderSet);
  SetBlendOpaque(ctx);
  DrawScreenQuad(ctx, 0, Width(Config(m).glowDesc), Height(Config(m).glowDesc));
  ResolveInto(ctx, 0x100, Targets(m).glowTexture);
}

void DrawGlowCompositePass(rex::PPCContext& ctx) {
  const rex::Memory& m = *ctx.memory;
  const uint32_t device = FrameDevice(m);
  console::GfxSetRenderTarget(ctx, device, 0, Targets(m).frameSurface);
  console::GfxSetDepthStencilSurface(ctx, device, 0);
  console::GfxSetTexture(ctx, device, 0, Targets(m).frameCopy, SamplerMask(0));
  console::GfxSetTexture(ctx, device, 1, Targets(m).glowTexture, SamplerMask(1));
  BindShaderSlot(ctx, kGlowCompositeShaderSet);
  const float level = Level(m, image::kOptionEffectLevel);
  for (uint32_t i = 0; i < 2; ++i) {
    const float start = K(m, image::kGlowParamsStart[i]), end = K(m, image::kGlowParamsEnd[i]);
    // Blends from start to end by the effect level, into registers 8 and 9: start 2, end 6 and
    // level 0.25 give 3.
    Splat(m, device, 8 + i, std::fma(level, end - start, start));
  }
  DrawScreenQuad(ctx, 0, Width(Config(m).frameDesc), Height(Config(m).frameDesc));
  SetBlendOpaque(ctx);
  // Takes the frame copy off sampler 0 so that it is no longer bound as an input after this pass.
  console::GfxSetTexture(ctx, device, 0, 0, SamplerMask(0));
}

}  // namespace zt::guest::render
