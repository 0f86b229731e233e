/*
 * Loads the device with what the scene's shaders read: sampler states, pixel constants, textures,
 * streams and the alpha, cull and stencil states. SetUpSceneShading runs the other setters in a
 * fixed order, because some of its own sampler writes replace values that SetSceneSamplers has
 * just stored. The constants are read from guest memory on every call, so changes to the camera,
 * the flash or the options show at the next setup. SetScenePixelConstants also hands the flash and
 * the burst lights to the graphics layer, which keeps its effects in step with the shaders.
 * SceneDrawTexture stands apart and picks the texture of a single draw.
 */
#include "game/guest/render/scene_shading.h"

#include <algorithm>
#include <array>
#include <bit>

#include "console/gfx/gfx.h"
#include "console/gfx/records.h"
#include "game/guest/core/game.h"
#include "game/guest/core/game_setup.h"
#include "game/guest/core/guest_call.h"
#include "game/guest/fireworks/burst_dispatch.h"
#include "game/guest/image_data.h"
#include "game/guest/render/frame_helpers.h"
#include "game/guest/render/prerender_views.h"
#include "game/guest/render/render_services.h"
#include "game/guest/render/scene_data.h"
#include "game/guest/render/screen_passes.h"
#include "game/guest/scene/camera.h"
#include "game/guest/scene/scene_state.h"
#include "runtime/rex/memory/memory.h"

namespace zt::guest::render {
namespace {

using core::Game;

// The transform the reflection view's sprites are drawn with.
constexpr size_t kMirrorViewProjection = 6;

float K(const rex::Memory& m, const image::Float& f) { return image::Read(m, f); }
// Sampler state F takes a float as its raw bits, so 1.0 is passed as 0x3F800000 and not as the
// integer 1.
uint32_t Bits(const rex::Memory& m, const image::Float& f) { return std::bit_cast<uint32_t>(K(m, f)); }

std::array<float, 4> ShadingVector(const rex::Memory& m, size_t index) {
  std::array<float, 4> v{};
  // The vectors lie end to end in one float table: index 2 reads entries 8 to 11.
  for (size_t i = 0; i < 4; ++i) v[i] = K(m, image::kSceneShadingVectors[4 * index + i]);
  return v;
}
float ShadingValue(const rex::Memory& m, size_t index) { return K(m, image::kSceneShadingValues[index]); }

std::array<float, 4> FourFloats(const rex::Memory& m, uint32_t at) {
  return {m.Read<float>(at), m.Read<float>(at + 4), m.Read<float>(at + 8), m.Read<float>(at + 12)};
}

uint32_t Option(rex::PPCContext& ctx, uint32_t player) {
  return CallEntry<&core::PlayerOptionByIndex>(ctx, image::kPlayerOptionByIndexEntry, player) & 0xFF;
}

// c32: which players' halves take the option effect.
std::array<float, 4> PlayerRule(rex::PPCContext& ctx) {
  const rex::Memory& m = *ctx.memory;
  const float one = K(m, image::kMeshConstantA), zero = K(m, image::kMeshConstantB);
  const float d = K(m, image::kMeshConstantD);
  // Variant -1 skips the options and gives both halves their value, the same result as when the
  // two players' options agree.
  if (m.View<core::GameSetup>(image::Read(image::kGameSetup))->twoPlayerVariant == -1) return {d, one, zero, zero};
  // One option alone clears the other player's component: player 0 keeps d in x, player 1 keeps
  // one in y. Both on or both off fall through to the last return.
  if (Option(ctx, 0) != 0 && Option(ctx, 1) == 0) return {d, zero, zero, zero};
  if (Option(ctx, 1) != 0 && Option(ctx, 0) == 0) return {zero, one, zero, zero};
  return {d, one, zero, zero};
}

}  // namespace

// Guest address of the four floats where SetScenePixelConstants leaves a copy of the eye position.
uint32_t SceneEyePosition() { return image::Read(image::kSceneEyePosition); }

uint32_t BurstFlashVectorA() {
  return image::Read(image::kBurstFlash) + uint32_t(offsetof(fireworks::BurstFlash, position));
}
uint32_t BurstFlashVectorB() {
  return image::Read(image::kBurstFlash) + uint32_t(offsetof(fireworks::BurstFlash, colour));
}
uint32_t BurstFlashLevel() {
  return image::Read(image::kBurstFlash) + uint32_t(offsetof(fireworks::BurstFlash, intensity));
}

void WriteSamplerMipFilter(const rex::Memory& m, uint32_t device, uint32_t sampler, uint32_t filter) {
  console::GfxDevice* d = m.View<console::GfxDevice>(device);
  rex::be<uint32_t>& word = d->fetch[sampler].words[3];
  // Replaces the two-bit mip field and keeps the rest of the word, which holds other sampler
  // settings. The filter is masked to two bits so that it cannot spill into its neighbours.
  word = (uint32_t(word) & ~(3u << console::kMipFilterShift)) | ((filter & 3u) << console::kMipFilterShift);
  // The word was changed directly in the device record, so its fetch constant must be marked dirty
  // too. The bits count down from 31: sampler 0 sets bit 31 and sampler 6 sets bit 25, so sampler
  // may be at most 31.
  d->fetchConstantDirty = uint64_t(d->fetchConstantDirty) | (uint64_t(1) << (31 - sampler));
}

void SetSceneSamplerFilters(rex::PPCContext& ctx, uint32_t device, uint32_t sampler, uint32_t f_bits) {
  console::GfxSetSamplerStateA(ctx, device, sampler, 1);
  console::GfxSetSamplerStateB(ctx, device, sampler, 1);
  console::GfxSetSamplerStateC(ctx, device, sampler, 1);
  console::GfxSetSamplerStateD(ctx, device, sampler, 1);
  WriteSamplerMipFilter(*ctx.memory, device, sampler, 1);
  console::GfxSetSamplerStateF(ctx, device, sampler, f_bits);
}

void SetSceneSamplers(rex::PPCContext& ctx) {
  const rex::Memory& m = *ctx.memory;
  const uint32_t device = FrameDevice(m);
  for (uint32_t s : {0u, 1u, 2u}) SetSceneSamplerFilters(ctx, device, s, Bits(m, image::kSceneSamplerFValue));
}

void SetSceneSamplerAddresses(rex::PPCContext& ctx) {
  const rex::Memory& m = *ctx.memory;
  const uint32_t device = FrameDevice(m);
  WriteSamplerAddress(m, device, 0, kAddressWrap);
  WriteSamplerAddress(m, device, 1, kAddressClamp);
  WriteSamplerAddress(m, device, 2, kAddressClamp);
}

uint32_t SceneDrawTexture(const rex::Memory& m, const SceneDraw& draw) {
  const uint32_t fallback = m.Read<uint32_t>(image::Read(image::kFallbackMeshTextureGlobal));
  // Wireframe gives every draw the fallback texture, before the scene's table is even looked at.
  if (m.View<RenderDevice>(image::Read(image::kRenderDeviceGlobal))->wireframe != 0) return fallback;
  const uint32_t table = m.Read<uint32_t>(image::Read(image::kSceneTexturesGlobal));
  if (table == 0) return fallback;
  // Entries are 4-byte guest addresses, so textureIndex 3 is read at table + 12. A zero entry
  // means no texture and also ends in the fallback.
  const uint32_t texture = m.Read<uint32_t>(table + 4 * uint32_t(draw.textureIndex));
  return texture != 0 ? texture : fallback;
}

std::array<float, 4> SceneEye(const rex::Memory& m) {
  const core::CameraRecord* camera = scene::CurrentCamera(m, image::Read(image::kGame));
  // Row 3 of the camera's frame is its position.
  return {camera->frame.m[3][0], camera->frame.m[3][1], camera->frame.m[3][2], K(m, image::kMeshConstantA)};
}

rex::graphics::FireworkLights FireworkLightsOf(const rex::Memory& m) {
  rex::graphics::FireworkLights out;
  const Game* g = m.View<Game>(image::Read(image::kGame));
  // The scene's records are read only where they are whole in memory: this
  // is the graphics layer's view of them, not a step of the game's.
  if (const uint32_t scene = g->sceneState; scene != 0 && m.IsCommitted(scene, sizeof(scene::SceneState))) {
    const scene::SceneState& s = *m.View<scene::SceneState>(scene);
    // The stored count is capped at the number of slots, so the loop stays inside burstLights.
    // With the flash added below, out.lights needs room for kBurstLightSlots + 1 entries.
    const uint32_t used = std::min<uint32_t>(s.burstLightCount, scene::kBurstLightSlots);
    for (uint32_t i = 0; i < used; ++i) {
      const scene::BurstLight& light = s.burstLights[i];
      rex::graphics::FireworkLight& l = out.lights[out.count++];
      l.position = {light.position[0], light.position[1], light.position[2]};
      l.colour = {light.colour[0], light.colour[1], light.colour[2]};
      l.strength = light.strength;
    }
  }
  const fireworks::BurstFlash& flash = *m.View<fireworks::BurstFlash>(image::Read(image::kBurstFlash));
  const float peak = K(m, image::kBurstFlashIntensity);
  // The flash joins as one more light while it burns. Testing peak first keeps the division below
  // from dividing by zero.
  if (peak > 0 && float(flash.intensity) > 0) {
    rex::graphics::FireworkLight& l = out.lights[out.count++];
    l.position = {flash.position[0], flash.position[1], flash.position[2]};
    l.colour = {flash.colour[0], flash.colour[1], flash.colour[2]};
    // Strength is relative to the peak: an intensity of half the peak gives 0.5.
    l.strength = float(flash.intensity) / peak;
  }
  out.full_intensity = peak;
  const scene::Matrix4& mirror = g->transforms[kMirrorViewProjection];
  for (size_t r = 0; r < 4; ++r) {
    // The matrix is flattened row by row, so row 2, column 1 goes to element 9.
    for (size_t c = 0; c < 4; ++c) out.mirror_view_projection[4 * r + c] = mirror.m[r][c];
  }
  out.mirror = true;
  return out;
}

void SetScenePixelConstants(rex::PPCContext& ctx) {
  const rex::Memory& m = *ctx.memory;
  const uint32_t device = FrameDevice(m);
  const uint32_t game = image::Read(image::kGame);
  const Game* g = m.View<Game>(game);
  const core::CameraRecord& camera = *scene::CurrentCamera(m, game);
  const float one = K(m, image::kMeshConstantA), zero = K(m, image::kMeshConstantB);
  const std::array<float, 4> eye = SceneEye(m);
  const float start = m.Read<float>(image::Read(image::kSceneRangeStart));
  // Lets (x - start) x range_scale run from 0 at start to one at the range's end. With start 100,
  // end 300 and one = 1 the scale is 0.005, and x = 200 gives 0.5. The two ends must differ.
  const float range_scale = one / (ShadingValue(m, 3) - start);

  WritePixelConstant(m, device, 0, eye);
  // The same eye goes to guest memory as four consecutive floats, for readers that take it from
  // SceneEyePosition.
  for (int i = 0; i < 4; ++i) m.Write<float>(SceneEyePosition() + 4 * i, eye[size_t(i)]);
  WritePixelConstant(m, device, 1, ShadingVector(m, 0));
  WritePixelConstant(m, device, 2, ShadingVector(m, 1));
  WritePixelConstant(m, device, 3, Splat(ShadingValue(m, 0)));
  WritePixelConstant(m, device, 4, ShadingVector(m, 2));
  WritePixelConstant(m, device, 5, ShadingVector(m, 3));
  WritePixelConstant(m, device, 6, Splat(ShadingValue(m, 1)));
  WritePixelConstant(m, device, 7, ShadingVector(m, 4));
  WritePixelConstant(m, device, 10, Splat(ShadingValue(m, 2)));
  WritePixelConstant(m, device, 11, Splat(m.Read<float>(image::Read(image::kOptionEffectLevel))));
  WritePixelConstant(m, device, 12, Splat(start));
  WritePixelConstant(m, device, 13, Splat(range_scale));
  WritePixelConstant(m, device, 14, ShadingVector(m, 5));
  // All four floats from the position's address are loaded, while FireworkLightsOf takes just the
  // first three.
  WritePixelConstant(m, device, 15, FourFloats(m, BurstFlashVectorA()));
  WritePixelConstant(m, device, 16, FourFloats(m, BurstFlashVectorB()));
  WritePixelConstant(m, device, 17, Splat(m.Read<float>(BurstFlashLevel())));
  WritePixelConstant(m, device, 18, Splat(K(m, image::kMeshConstantC)));
  const scene::Matrix4& reference = g->transforms[2];
  WritePixelConstant(m, device, 19, {reference.m[3][0], reference.m[3][1], reference.m[3][2], reference.m[3][3]});
  // The fourth component is zero for this direction, where the eye position in register 0 carries
  // one.
  WritePixelConstant(m, device, 20, {camera.lookDir.x, camera.lookDir.y, camera.lookDir.z, zero});
  // The graphics layer's fireworks' effects take the same flash and lights.
  rex::graphics::SetFireworkLights(FireworkLightsOf(m));
}

void SetUpSceneShading(rex::PPCContext& ctx, uint32_t view) {
  const rex::Memory& m = *ctx.memory;
  const uint32_t device = FrameDevice(m);
  SetSceneSamplers(ctx);
  // These three must follow SetSceneSamplers, which puts states A and B of sampler 0 at 1 and
  // would undo the 4 written here.
  console::GfxSetSamplerStateE(ctx, device, 0, 4);
  console::GfxSetSamplerStateA(ctx, device, 0, 4);
  console::GfxSetSamplerStateB(ctx, device, 0, 4);
  SetSceneSamplerAddresses(ctx);
  console::GfxSetSamplerStateA(ctx, device, 5, 0);
  console::GfxSetSamplerStateB(ctx, device, 5, 0);
  WriteSamplerAddress(m, device, 5, kAddressClamp);
  console::GfxSetSamplerStateA(ctx, device, 6, 1);
  console::GfxSetSamplerStateB(ctx, device, 6, 1);
  console::GfxSetSamplerStateC(ctx, device, 6, 1);
  console::GfxSetSamplerStateD(ctx, device, 6, 1);
  WriteSamplerMipFilter(m, device, 6, 1);
  WriteSamplerAddress(m, device, 6, kAddressClamp);

  console::GfxSetAlphaTestEnable(ctx, device, 0);
  SetBlendOpaque(ctx);
  BindShaderSlot(ctx, 0);

  SetScenePixelConstants(ctx);
  WritePixelConstant(m, device, 32, PlayerRule(ctx));
  // DrawScenePrePass uses register 33 for the song time, so a backdrop drawn after this setup
  // replaces the term.
  WritePixelConstant(m, device, 33, Splat(m.Read<float>(image::Read(image::kReflectionPlaneTerm))));

  SetSceneTexturesAndStreams(ctx);

  console::GfxSetAlphaFunc(ctx, device, 6);
  console::GfxSetRenderStateF(ctx, device, 128);
  console::GfxSetAlphaTestEnable(ctx, device, 0);
  // The cull mode is the one setting here that depends on the view.
  console::GfxSetCullMode(ctx, device, SceneCullSetting(view));
  console::GfxSetStencilEnable(ctx, device, 1);
  console::GfxSetStencilFunc(ctx, device, 7);
  console::GfxSetRenderStateFlagByte(ctx, device, 0);
  console::GfxSetStencilPassOp(ctx, device, 2);
}

void SetSceneTexturesAndStreams(rex::PPCContext& ctx) {
  const rex::Memory& m = *ctx.memory;
  const uint32_t device = FrameDevice(m);
  const uint32_t colour_index = uint32_t(m.Read<int32_t>(image::Read(image::kColourTextureIndexGlobal)));
  // The textures' array starts at the address itself, with no pointer to load first, unlike the
  // table in SceneDrawTexture. Index 1 reads the word 4 bytes in.
  const uint32_t colour = m.Read<uint32_t>(image::Read(image::kColourHistoryTexturesGlobal) + 4 * colour_index);
  console::GfxSetTexture(ctx, device, 1, m.Read<uint32_t>(image::Read(image::kSceneFileTextureGlobal)),
                         SamplerMask(1));
  console::GfxSetTexture(ctx, device, 2, colour, SamplerMask(2));
  console::GfxSetTexture(ctx, device, 5, GetPrerenderTextureA(ctx), SamplerMask(5));
  console::GfxSetTexture(ctx, device, 6, GetPrerenderTextureB(ctx), SamplerMask(6));
  const SceneData* scene = Scene(m);
  // Rebinds stream 0 to the scene's vertices, which the point field's own buffer may have
  // replaced.
  console::GfxSetStreamSource(ctx, device, 0, scene->vertexBuffer, 0, sizeof(SceneVertex), 1);
  console::GfxSetStreamSourceB(ctx, device, scene->indexBuffer);
}

}  // namespace zt::guest::render
