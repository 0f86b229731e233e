/*
 * Sets the blend word of render target 0, advances a clock kept in guest memory and runs the
 * full-screen pass that reworks a drawn scene view in place. The device, the render targets, the
 * view sizes and the constants are looked up in guest memory at each call, so nothing is cached
 * here between calls. The composite takes two of its shader values from CompositePlayerSplit,
 * draws one quad to the view's surface, and then resolves that into the colour texture it has just
 * sampled.
 */
#include "game/guest/render/frame_helpers.h"

#include "console/gfx/gfx.h"
#include "game/guest/core/game_setup.h"
#include "game/guest/core/guest_call.h"
#include "game/guest/image_data.h"
#include "game/guest/render/game_passes.h"
#include "game/guest/render/render_services.h"
#include "game/guest/render/screen_passes.h"
#include "runtime/rex/memory/memory.h"

namespace zt::guest::render {
namespace {

// Has to equal the offset of `clock` in GeneratedTextures; moving that field means changing this
// number too.
constexpr uint32_t kClockOffset = 12;  // the generated textures record's clock

void SetBlend(rex::PPCContext& ctx, uint32_t word) {
  console::GfxSetBlendControl(ctx, FrameDevice(*ctx.memory), 0, word);
}

float K(const rex::Memory& m, const image::Float& f) { return image::Read(m, f); }

// Only the low byte of the guest's answer counts, so 0x100 would read as off.
uint32_t Option(rex::PPCContext& ctx, uint32_t player) {
  return CallEntry<&core::PlayerOptionByIndex>(ctx, image::kPlayerOptionByIndexEntry, player) & 0xFF;
}

}  // namespace

void SetBlendOpaque(rex::PPCContext& ctx) { SetBlend(ctx, kBlendOpaque); }
void SetBlendAdditive(rex::PPCContext& ctx) { SetBlend(ctx, kBlendAdditive); }
void SetBlendAlpha(rex::PPCContext& ctx) { SetBlend(ctx, kBlendAlpha); }

void DrawOverlayPassEntry(rex::PPCContext& ctx) { DrawOverlayPass(ctx, image::Read(image::kGame)); }

float AdvanceClock(rex::PPCContext& ctx, uint32_t textures, float step) {
  const float sum = ctx.memory->Read<float>(textures + kClockOffset) + step;
  ctx.memory->Write<float>(textures + kClockOffset, sum);
  return sum;
}

std::array<float, 2> CompositePlayerSplit(rex::PPCContext& ctx) {
  const rex::Memory& m = *ctx.memory;
  const float one = K(m, image::kMeshConstantA), zero = K(m, image::kMeshConstantB);
  const float split = K(m, image::kMeshConstantE);
  // The split applies only when exactly one player has the option on: player 0 gets {zero, split},
  // player 1 gets {split, one}. Variant -1, both on and both off all fall to the whole range
  // {zero, one}.
  if (m.View<core::GameSetup>(image::Read(image::kGameSetup))->twoPlayerVariant == -1) return {zero, one};
  if (Option(ctx, 0) != 0 && Option(ctx, 1) == 0) return {zero, split};
  if (Option(ctx, 1) != 0 && Option(ctx, 0) == 0) return {split, one};
  return {zero, one};
}

void DrawViewComposite(rex::PPCContext& ctx, uint32_t view) {
  const rex::Memory& m = *ctx.memory;
  const uint32_t device = FrameDevice(m);
  const RenderTargets* t = m.View<RenderTargets>(image::Read(image::kRenderTargetsGlobal));
  const RenderConfig* c = m.View<RenderConfig>(image::Read(image::kRenderConfigGlobal));
  const bool reflection = view != 0;
  const TargetDesc& desc = reflection ? c->reflectionDesc : c->mainDesc;
  const uint32_t surface = reflection ? t->reflectionSurface : t->mainSurface;
  const uint32_t colour = reflection ? t->reflectionColour : t->mainColour;
  const uint32_t depth = reflection ? t->reflectionDepth : t->mainDepth;
  const uint32_t depth_colour = reflection ? t->reflectionDepthAsColour : t->mainDepthAsColour;
  const float width = float(uint32_t(desc.width)), height = float(uint32_t(desc.height));

  console::GfxSetRenderTarget(ctx, device, 0, surface);
  // The view's depth is an input here, read as textures 1 and 2, so the quad is drawn with no
  // depth surface bound.
  console::GfxSetDepthStencilSurface(ctx, device, 0);
  console::GfxSetTexture(ctx, device, 0, colour, SamplerMask(0));
  console::GfxSetTexture(ctx, device, 1, depth, SamplerMask(1));
  console::GfxSetTexture(ctx, device, 2, depth_colour, SamplerMask(2));
  BindShaderSlot(ctx, kCompositeShaderSet);
  SetBlendOpaque(ctx);
  // Clamped so that a sample past an edge does not come from the opposite one; the loop after the
  // quad puts back wrap and 1 for later draws.
  for (uint32_t s : {1u, 2u}) {
    WriteSamplerAddress(m, device, s, kAddressClamp);
    console::GfxSetSamplerStateB(ctx, device, s, 0);
    console::GfxSetSamplerStateA(ctx, device, s, 0);
  }
  const float one = K(m, image::kMeshConstantA), zero = K(m, image::kMeshConstantB);
  const float tint = K(m, image::kCompositeTintLane);
  const float level = m.Read<float>(image::Read(image::kOptionEffectLevel));
  const std::array<float, 2> split = CompositePlayerSplit(ctx);
  // The size of one texel in texture coordinates: a view 1280 wide gives 1 / 1280 = 0.00078125.
  WritePixelConstant(m, device, 0, {one / width, one / height, zero, zero});
  WritePixelConstant(m, device, 1, {tint, tint, tint, tint});
  WritePixelConstant(m, device, 2,
                     {K(m, image::kCompositeTint[0]), K(m, image::kCompositeTint[1]),
                      K(m, image::kCompositeTint[2]), K(m, image::kCompositeTint[3])});
  WritePixelConstant(m, device, 3, {level, level, level, level});
  WritePixelConstant(m, device, 4, {split[0], split[1], zero, zero});
  DrawScreenQuad(ctx, 1, width, height);
  for (uint32_t s : {1u, 2u}) {
    WriteSamplerAddress(m, device, s, kAddressWrap);
    console::GfxSetSamplerStateB(ctx, device, s, 1);
    console::GfxSetSamplerStateA(ctx, device, s, 1);
  }
  // Must come last: until this resolve the colour texture still holds the picture the quad reads.
  ResolveInto(ctx, 0x100, colour);
}

}  // namespace zt::guest::render
