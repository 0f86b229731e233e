#pragma once
// The state the city's batches are drawn with: samplers, textures, the
// stream and the pixel constants of the scene programs.
#include <array>
#include <cstdint>

#include "runtime/rex/graphics/graphics_controls.h"
#include "runtime/rex/ppc/context.h"

namespace rex {
class Memory;
}

namespace zt::guest::render {

struct SceneDraw;

// The cull mode of the scene's culled kinds: back faces in both views, the
// front-face winding bit only in the main view (view 0).
constexpr uint32_t SceneCullSetting(uint32_t view) { return (view & 0xFF) == 0 ? 6u : 2u; }

void SetUpSceneShading(rex::PPCContext& ctx, uint32_t view);
// The pixel-constant step of the set-up, shared with the mesh pass; also
// keeps c0 in the scene eye-position block.
void SetScenePixelConstants(rex::PPCContext& ctx);
// The eye the scene is shaded from and its water drawn from: the current
// camera's position (camera 0 while the index is out of range) and one.
std::array<float, 4> SceneEye(const rex::Memory& m);
// The console address of the eye-position block (camera x, y, z and one)
// that the water surface takes.
uint32_t SceneEyePosition();
// The burst flash values that every burst leaves for the scene programs
// (pixel constants c15, c16 and c17 of the scene and the water): console
// addresses inside the burst's flash record.
uint32_t BurstFlashVectorA();  // four floats: the burst position
uint32_t BurstFlashVectorB();  // four floats: the burst colour
uint32_t BurstFlashLevel();    // one float
// The frame's firework lights for the graphics layer: the scene's burst
// lights in use and the last burst's flash (its strength its level over
// the level it starts at), in the world space of the city's programs,
// with the mirror camera the reflection view draws with.
rex::graphics::FireworkLights FireworkLightsOf(const rex::Memory& m);

// The textures every scene draw shares (samplers 1, 2, 5 and 6) and the
// scene's vertex stream and index buffer.
void SetSceneTexturesAndStreams(rex::PPCContext& ctx);

// Samplers 0, 1 and 2 filtered for the scene (below, with the scene
// sampler value for state F).
void SetSceneSamplers(rex::PPCContext& ctx);
// Sampler 0 wrapping, samplers 1 and 2 clamped, written into the shadow.
void SetSceneSamplerAddresses(rex::PPCContext& ctx);
// One scene sampler's filtering: states A to D set to 1, the mip filter
// field to 1 (marked dirty), then state F with `f_bits`.
void SetSceneSamplerFilters(rex::PPCContext& ctx, uint32_t device, uint32_t sampler, uint32_t f_bits);
// The mip filter field of a sampler's fetch constant, marked dirty.
void WriteSamplerMipFilter(const rex::Memory& m, uint32_t device, uint32_t sampler, uint32_t filter);

// The texture a scene draw is made with: the fallback mesh texture while
// the wireframe byte is set or when the draw's own texture is missing.
uint32_t SceneDrawTexture(const rex::Memory& m, const SceneDraw& draw);

}  // namespace zt::guest::render
