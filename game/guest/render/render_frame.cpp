// One frame of the game: the layers, the two scene views and their
// composites, the image passes, the overlay, and the present through the
// three front buffers.
#include "game/guest/render/render_services.h"

#include "console/gfx/gfx.h"
#include "console/sys/system.h"
#include "game/guest/core/game.h"
#include "game/guest/core/globals.h"
#include "game/guest/core/guest_call.h"
#include "game/guest/image_data.h"
#include "game/guest/render/blur_glow.h"
#include "game/guest/render/flash_list.h"
#include "game/guest/render/frame_helpers.h"
#include "game/guest/render/game_passes.h"
#include "game/guest/render/scene_pass.h"
#include "game/guest/render/screen_passes.h"
#include "game/guest/scene/scene_sprites_pass.h"
#include "runtime/rex/kernel/status.h"
#include "runtime/rex/memory/memory.h"

namespace zt::guest::render {
namespace {

constexpr uint32_t kClearColour = 15;
constexpr uint32_t kClearAll = 63;
constexpr uint32_t kResolveClearColour = 0x100;
constexpr uint32_t kResolveDepth = 0x14;            // the depth-stencil surface, sample selection 1
constexpr uint32_t kResolveClearEverything = 0x300;  // colour copied, then everything cleared
constexpr uint32_t kFillWireframe = 37;
constexpr uint32_t kFillSolid = 0;
constexpr uint32_t kFlashLayerShaderSet = 25;

const RenderTargets& Targets(const rex::Memory& m) {
  return *m.View<RenderTargets>(image::Read(image::kRenderTargetsGlobal));
}

// Binds `surface` with `depth` (0 unbinds it) and clears it.
void Begin(rex::PPCContext& ctx, uint32_t surface, uint32_t depth, uint32_t clear) {
  const uint32_t device = FrameDevice(*ctx.memory);
  console::GfxSetRenderTarget(ctx, device, 0, surface);
  console::GfxSetDepthStencilSurface(ctx, device, depth);
  console::GfxClear(ctx, device, 0, 0, clear, 0, image::Read(*ctx.memory, image::kMeshConstantA), 255);
}

void SetBlendWord(rex::PPCContext& ctx, uint32_t word) {
  console::GfxSetBlendControl(ctx, FrameDevice(*ctx.memory), 0, word);
}

// The burst flashes additively into the quarter-size flash layer, then
// that layer once more through the flash shader set.
void DrawFlashLayer(rex::PPCContext& ctx, uint32_t game) {
  const rex::Memory& m = *ctx.memory;
  const RenderTargets& t = Targets(m);
  const TargetDesc& desc = m.View<RenderConfig>(image::Read(image::kRenderConfigGlobal))->flashDesc;
  Begin(ctx, t.flashSurface, 0, kClearColour);
  SetBlendWord(ctx, kBlendAdditive);
  DrawFlashList(ctx, m.View<core::Game>(game)->flashList);
  ResolveInto(ctx, kResolveClearColour, t.flashTexture);
  BindShaderSlot(ctx, kFlashLayerShaderSet);
  console::GfxSetTexture(ctx, FrameDevice(m), 0, t.flashTexture, SamplerMask(0));
  SetBlendWord(ctx, kBlendOpaque);
  DrawScreenQuad(ctx, 0, float(uint32_t(desc.width)), float(uint32_t(desc.height)));
  ResolveInto(ctx, kResolveClearColour, t.flashTexture);
}

void DrawSpriteLayer(rex::PPCContext& ctx, uint32_t game) {
  const RenderTargets& t = Targets(*ctx.memory);
  Begin(ctx, t.spriteSurface, 0, kClearColour);
  SetBlendWord(ctx, kBlendSpriteLayer);
  CallEntry<&scene::DrawSceneSpritesPass>(ctx, image::kDrawSceneSpritesPassEntry,
                                         uint32_t(ctx.memory->View<core::Game>(game)->sceneState));
  ResolveInto(ctx, kResolveClearColour, t.spriteTexture);
}

// The particle worker sets the first event once the spark buffers of this
// frame are ready and waits for the answer before it updates the sparks.
void MeetParticleWorker(rex::PPCContext& ctx) {
  const rex::Memory& m = *ctx.memory;
  console::SysWaitForSingleObject(ctx, core::GameEventHandle(m, core::kParticlesReadyEvent), rex::kernel::kInfinite);
  console::SysSetEvent(ctx, core::GameEventHandle(m, core::kParticlesTakenEvent));
}

// One scene view into its surface, its depth and colour kept in textures;
// the colour target is left cleared for the composite.
void DrawView(rex::PPCContext& ctx, uint32_t view, uint32_t game) {
  const RenderTargets& t = Targets(*ctx.memory);
  const bool reflection = view != 0;
  Begin(ctx, reflection ? t.reflectionSurface : t.mainSurface,
        reflection ? t.reflectionDepthSurface : t.mainDepthSurface, kClearAll);
  DrawScene(ctx, view);
  if (reflection) RenderScenePass(ctx, game, 1);
  const RenderTargets& now = Targets(*ctx.memory);
  ResolveInto(ctx, kResolveDepth, reflection ? now.reflectionDepth : now.mainDepth);
  ResolveInto(ctx, kResolveClearEverything, reflection ? now.reflectionColour : now.mainColour);
}

}  // namespace

void RenderFrameSteps(rex::PPCContext& ctx, const FrameSwitches& switches) {
  const rex::Memory& m = *ctx.memory;
  const uint32_t game = image::Read(image::kGame);
  const uint32_t device = FrameDevice(m);

  console::GfxSetShaderGprAllocation(ctx, device, 0, 32, 96);
  DrawPrePass(ctx, m.Read<uint32_t>(image::Read(image::kGeneratedTexturesPtr)));
  DrawFlashLayer(ctx, game);
  DrawSpriteLayer(ctx, game);
  MeetParticleWorker(ctx);

  DrawView(ctx, 1, game);
  DrawViewComposite(ctx, 1);
  const bool wireframe = m.View<RenderDevice>(image::Read(image::kRenderDeviceGlobal))->wireframe != 0;
  if (wireframe) console::GfxSetFillMode(ctx, device, kFillWireframe);
  DrawView(ctx, 0, game);
  if (wireframe) console::GfxSetFillMode(ctx, device, kFillSolid);
  DrawViewComposite(ctx, 0);

  if (switches.postEffects) {
    DrawDownsamplePass(ctx);
    DrawBlurPass(ctx);
    DrawFinalCombinePass(ctx);
    RenderScenePass(ctx, game, 0);
    ResolveInto(ctx, kResolveClearColour, Targets(m).frameCopy);
  }
  DrawGlowExtractPass(ctx);
  DrawGlowCompositePass(ctx);
  if (switches.overlay) {
    DrawOverlayPassEntry(ctx);
    console::GfxSetAlphaTestEnable(ctx, device, 0);
  }

  console::GfxSetShaderGprAllocation(ctx, device, 0, 64, 64);
  PresentFrontBuffer(ctx);
}

void RenderFrame(rex::PPCContext& ctx) {
  const rex::Memory& m = *ctx.memory;
  RenderFrameSteps(ctx, {image::Read(m, image::kPostEffectsEnabled) != 0, image::Read(m, image::kOverlayEnabled) != 0});
}

}  // namespace zt::guest::render
