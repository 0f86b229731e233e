/*
 * Draws what the game object holds beyond the scene data, in two passes that each set up their own
 * device state. The scene pass picks a camera matrix, stores the beat pulse, draws the point
 * sprites with depth writes off and blending on, and then puts most of that state back. The
 * overlay pass draws the heads-up list when a play session has one, counts the frame and hands
 * over to the interface. Shaders, textures and object addresses are read from the game record at
 * the moment of use, and the draws go through guest entries.
 */
#include "game/guest/render/game_passes.h"

#include <bit>

#include "console/gfx/gfx.h"
#include "game/guest/core/game.h"
#include "game/guest/core/guest_call.h"
#include "game/guest/core/startup_resources.h"
#include "game/guest/fireworks/rocket_pool.h"
#include "game/guest/fireworks/spark_draw.h"
#include "game/guest/fireworks/trail_sprites.h"
#include "game/guest/gameplay/hud_arrows.h"
#include "game/guest/gameplay/play_geometry.h"
#include "game/guest/gameplay/play_records.h"
#include "game/guest/image_data.h"
#include "game/guest/render/frame_helpers.h"
#include "game/guest/render/render_services.h"
#include "game/guest/render/screen_passes.h"
#include "game/guest/render/shader_files.h"
#include "game/guest/ui/ui_services.h"
#include "runtime/rex/memory/memory.h"

namespace zt::guest::render {
namespace {

using core::Game;

float K(const rex::Memory& m, const image::Float& f) { return image::Read(m, f); }
// Some render states take a float as its raw bits, not as a converted integer: 1.0 is passed as
// 0x3F800000.
uint32_t Bits(const rex::Memory& m, const image::Float& f) { return std::bit_cast<uint32_t>(K(m, f)); }
const Game* GameAt(const rex::Memory& m, uint32_t game) { return m.View<Game>(game); }

}  // namespace

uint32_t RenderScenePass(rex::PPCContext& ctx, uint32_t game, uint32_t reflection) {
  const rex::Memory& m = *ctx.memory;
  const uint32_t device = FrameDevice(m);
  // Only the low byte decides, so 0x100 still means the main view.
  const bool reflected = (reflection & 0xFF) != 0;
  // Matrices are 64 bytes each: the reflection's is number 6, at transforms + 384, and the main
  // view's is number 7, at transforms + 448. Four constant registers take the whole matrix.
  const uint32_t matrix = game + uint32_t(offsetof(Game, transforms)) + (reflected ? 6u : 7u) * 64u;
  auto shader = [&](uint32_t slot) -> uint32_t { return GameAt(m, game)->loadedShaders[slot]; };

  console::GfxSetRenderStateM(ctx, device, 0);
  console::GfxSetDepthWriteEnable(ctx, device, 1);
  console::GfxSetAlphaBlendEnable(ctx, device, 0);
  const float pulse = gameplay::BeatPulse(ctx, GameAt(m, game)->songPosition, K(m, image::kMeshConstantB),
                                          K(m, image::kChartTimeOffset), K(m, image::kChartBeatRate));
  // The image word holds a pointer, so the pulse goes to the float it points at. It is written
  // even when the particle draws are switched off.
  m.Write<float>(image::Read(image::kColourTargetScale), pulse);
  CallEntry<&SetPixelShaderCached>(ctx, image::kSetPixelShaderCachedEntry, device, shader(core::kPixelShaderA));
  CallEntry<&SetDeclarationCached>(ctx, image::kSetDeclarationCachedEntry, device, shader(core::kDeclarationA));
  CallEntry<&SetVertexShaderCached>(ctx, image::kSetVertexShaderCachedEntry, device, shader(core::kVertexShaderA));
  console::GfxSetShaderConstantsF(ctx, device, 0, matrix, 4);
  console::GfxSetDepthEnable(ctx, device, 1);
  console::GfxSetCullMode(ctx, device, 6);
  // Sprites are still tested against the scene's depth but no longer write their own, so blended
  // sprites do not hide each other whatever order they are drawn in.
  console::GfxSetDepthWriteEnable(ctx, device, 0);
  console::GfxSetAlphaBlendEnable(ctx, device, 1);
  console::GfxSetRenderStateM(ctx, device, 1);
  CallEntry<&SetDeclarationCached>(ctx, image::kSetDeclarationCachedEntry, device, shader(core::kDeclarationB));
  CallEntry<&SetVertexShaderCached>(ctx, image::kSetVertexShaderCachedEntry, device, shader(core::kVertexShaderB));
  // Read once and kept, so that the restore at the end runs exactly when the sizes were set here,
  // even if a guest call changes the flag in between.
  const bool point_sizes = GameAt(m, game)->sceneFlag != 0;
  if (point_sizes) {
    console::GfxSetRenderStateJ(ctx, device, Bits(m, image::kSpritePointSizeMin));
    console::GfxSetRenderStateK(ctx, device, Bits(m, image::kSpritePointSizeMax));
  }
  const bool particles = m.Read<uint8_t>(image::Read(image::kParticleDrawsEnabled)) != 0;
  if (particles) {
    console::GfxSetVertexDeclaration(ctx, device, shader(core::kDeclarationB));
    console::GfxSetPixelShader(ctx, device, shader(core::kPixelShaderB1));
    console::GfxSetVertexShader(ctx, device, shader(core::kVertexShaderB));
    SetBlendAdditive(ctx);
    console::GfxSetShaderConstantsF(ctx, device, 0, matrix, 4);
    auto params = [&](int i) { return K(m, image::kSpriteShaderParams[size_t(i)]); };
    const Game* g = GameAt(m, game);
    // The two stages take overlapping windows of one table: the vertex shader's c4 gets entries 1
    // to 4, the pixel shader's c6 gets entries 0 to 3.
    WriteVertexConstant(m, device, 4, {params(1), params(2), params(3), params(4)});
    WriteVertexConstant(m, device, 5, {g->playVectors[2], g->playVectors[3], g->playVectors[4], g->playVectors[5]});
    WritePixelConstant(m, device, 6, {params(0), params(1), params(2), params(3)});
    WriteVertexConstant(m, device, 7,
                        {K(m, image::kSpriteShaderVector[0]), K(m, image::kSpriteShaderVector[1]),
                         K(m, image::kSpriteShaderVector[2]), K(m, image::kSpriteShaderVector[3])});
    // Each sprite draw uses the texture bound to sampler 0 just before it, so every bind has to
    // stay next to its draw.
    console::GfxSetTexture(ctx, device, 0, GameAt(m, game)->sceneTextures[0], SamplerMask(0));
    CallEntry<&fireworks::DrawRocketSprites>(ctx, image::kDrawRocketSpritesEntry, GameAt(m, game)->objectSprites);
    console::GfxSetTexture(ctx, device, 0, GameAt(m, game)->sceneTextures[1], SamplerMask(0));
    CallEntry<&fireworks::DrawRandomSprites>(ctx, image::kDrawRandomSpritesEntry, GameAt(m, game)->randomSprites);
    if (!reflected) {
      CallEntry<&fireworks::DrawSparkBuffers>(ctx, image::kDrawSparkBuffersEntry, GameAt(m, game)->textureHolder);
    }
  }
  // Leaves no pixel shader set, then turns depth writes back on and blending off. Cull mode, the
  // depth test and the additive blend word are not put back here, so a later pass must set what it
  // needs.
  CallEntry<&SetPixelShaderCached>(ctx, image::kSetPixelShaderCachedEntry, device, 0u);
  console::GfxSetRenderStateM(ctx, device, 0);
  console::GfxSetDepthWriteEnable(ctx, device, 1);
  console::GfxSetAlphaBlendEnable(ctx, device, 0);
  if (point_sizes) {
    // Both point size limits go back to one and the same value, which gives later points a fixed
    // size.
    console::GfxSetRenderStateJ(ctx, device, Bits(m, image::kMeshConstantA));
    console::GfxSetRenderStateK(ctx, device, Bits(m, image::kMeshConstantA));
  }
  return 0;
}

uint32_t DrawOverlayPass(rex::PPCContext& ctx, uint32_t game) {
  const rex::Memory& m = *ctx.memory;
  const uint32_t device = FrameDevice(m);
  console::GfxSetAlphaBlendEnable(ctx, device, 0);
  console::GfxSetTexture(ctx, device, 0, GameAt(m, game)->overlayTexture, SamplerMask(0));
  SetBlendAlpha(ctx);
  BindShaderSlot(ctx, kOverlayShaderSet);
  // Outside play there is no holder (or no list yet): nothing to draw.
  const uint32_t holder = GameAt(m, game)->playSession;
  const uint32_t list = holder != 0 ? uint32_t(m.View<gameplay::PlayHolder>(holder)->arrowList) : 0u;
  if (list != 0) CallEntry<&gameplay::DrawHudList>(ctx, image::kDrawHudListEntry, list);
  Game* g = m.View<Game>(game);
  // Counts every call, with or without a heads-up list, and before the interface pass runs.
  g->timer.overlayCounter = g->timer.overlayCounter + 1;
  CallEntry<&ui::UiRenderPassEntry>(ctx, image::kUiRenderPassEntryEntry, image::Read(image::kUiFrameFlags));
  return 0;
}

}  // namespace zt::guest::render
