// The scene sprites pass: every sprite a camera-facing quad turned about the
// viewing axis by its angle, sized and coloured by its life, all drawn with
// one quad-list call from the next of the three vertex buffers; the six
// burst lights go to the vertex shader.
#include "game/guest/scene/scene_sprites_pass.h"

#include <cmath>
#include <cstddef>

#include "console/gfx/gfx.h"
#include "game/guest/core/game.h"
#include "game/guest/core/guest_call.h"
#include "game/guest/image_data.h"
#include "game/guest/render/render_services.h"
#include "game/guest/scene/camera.h"
#include "game/guest/scene/colour_pack.h"
#include "game/guest/scene/scene_state.h"
#include "game/guest/scene/sincos.h"
#include "game/guest/scene/view_projection.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/function_table.h"
#include "runtime/rex/ppc/stack.h"

namespace zt::guest::scene {
namespace {

constexpr uint32_t kQuadList = 13;
constexpr uint64_t kSampler0Dirty = 0x80000000u;
constexpr uint64_t kStream0Dirty = 1;
// The ranges must stay apart: the view projection fills registers 0 to 3, the levels 4, the light
// places 8 to 13 and the light colours 16 to 21.
constexpr uint32_t kCameraRegister = 0;
constexpr uint32_t kLevelRegister = 4;
constexpr uint32_t kLightPlaceRegister = 8;
constexpr uint32_t kLightColourRegister = 16;

Vec3 Normalised(Vec3 v) {
  const float length_squared = std::fma(v.z, v.z, std::fma(v.y, v.y, v.x * v.x));
  // The test is negated so that a NaN length takes this branch along with zero; the result is then
  // a zero vector instead of a division by zero.
  if (!(length_squared > 0.0f)) return {0.0f, 0.0f, 0.0f};
  const float k = 1.0f / std::sqrt(length_squared);
  return {v.x * k, v.y * k, v.z * k};
}

// The six burst lights as (position, fade rate) and (colour, strength);
// zeros beyond the lights in use.
void SetLightConstants(rex::PPCContext& ctx, uint32_t device, const SceneState& s) {
  // The block holds two runs of six 16-byte vectors, 192 bytes in all. Light 2, for example, has
  // its place at byte 32 and its colour at byte 96 + 32 = 128.
  rex::StackScope block(ctx, 2 * kBurstLightSlots * 16);
  rex::Memory& m = *ctx.memory;
  // Slots past the light count keep these zeros, so the shader sees them with zero colour and
  // strength.
  m.Fill(block.address(), 0, 2 * kBurstLightSlots * 16);
  const uint32_t used = s.burstLightCount;
  for (uint32_t i = 0; i < kBurstLightSlots && i < used; ++i) {
    const BurstLight& light = s.burstLights[i];
    const float place[4] = {light.position[0], light.position[1], light.position[2], light.fadeRate};
    const float colour[4] = {light.colour[0], light.colour[1], light.colour[2], light.strength};
    for (uint32_t lane = 0; lane < 4; ++lane) {
      m.Write<float>(block.address() + 16 * i + 4 * lane, place[lane]);
      m.Write<float>(block.address() + 16 * (kBurstLightSlots + i) + 4 * lane, colour[lane]);
    }
  }
  console::GfxSetShaderConstantsF(ctx, device, kLightPlaceRegister, block.address(), kBurstLightSlots);
  console::GfxSetShaderConstantsF(ctx, device, kLightColourRegister, block.address() + 16 * kBurstLightSlots,
                                  kBurstLightSlots);
}

struct QuadFrame {
  Vec3 axis;         // the viewing axis F
  Vec3 corners[4];   // -(R+U), U-R, R+U, R-U
};

QuadFrame CameraQuad(rex::PPCContext& ctx, uint32_t game) {
  rex::StackScope scratch(ctx, 64 + 16);
  MatrixInverse(ctx, scratch.address(), scratch.address() + 64,
                game + uint32_t(offsetof(core::Game, transforms)) + 64 * kCameraView);
  const Mat4 inverse = LoadMatrix(*ctx.memory, scratch.address());
  // With row vectors, the rows of the inverse view matrix are the camera's right, up and viewing
  // directions in world space. Normalising them drops any scale in the view, so it cannot change a
  // sprite's size.
  const Vec3 r = Normalised(inverse.row(0));
  const Vec3 u = Normalised(inverse.row(1));
  QuadFrame q;
  q.axis = Normalised(inverse.row(2));
  // The corners run around the edge, as a quad list needs, and match the order of the uv table in
  // the draw loop. With R = (1,0,0) and U = (0,1,0) they are (-1,-1), (-1,1), (1,1) and (1,-1), so
  // a sprite's size is half the length of its side.
  q.corners[0] = {-(r.x + u.x), -(r.y + u.y), -(r.z + u.z)};
  q.corners[1] = {u.x - r.x, u.y - r.y, u.z - r.z};
  q.corners[2] = {r.x + u.x, r.y + u.y, r.z + u.z};
  q.corners[3] = {r.x - u.x, r.y - u.y, r.z - u.z};
  return q;
}

}  // namespace

void DrawSceneSpritesPass(rex::PPCContext& ctx, uint32_t scene) {
  rex::Memory& m = *ctx.memory;
  if (m.View<SceneState>(scene)->sprites.count == 0) return;
  const uint32_t game = image::Read(image::kGame);
  const uint32_t device = m.View<render::RenderDevice>(render::RenderDeviceAddress())->device;
  const QuadFrame quad = CameraQuad(ctx, game);

  // With depth off, overlapping sprites are resolved by their order in the array alone.
  console::GfxSetDepthEnable(ctx, device, 0);
  console::GfxSetDepthWriteEnable(ctx, device, 0);
  CallEntry<&render::BindShaderSet>(ctx, image::kBindShaderSetEntry,
                                    image::Read(image::kShaderSetTable) +
                                        image::kSceneSpriteShaderSet * uint32_t(sizeof(render::ShaderSet)));
  const SceneState* s = m.View<SceneState>(scene);
  console::GfxSetTexture(ctx, device, 0, s->useTextureB != 0 ? s->spriteTextureB : s->spriteTextureA,
                         kSampler0Dirty);

  console::GfxSetShaderConstantsF(ctx, device, kCameraRegister,
                                  game + uint32_t(offsetof(core::Game, transforms)) + 64 * kSceneViewProjection, 4);
  {
    rex::StackScope level(ctx, 16);
    const float a = image::Read(m, image::kSpritePassLevel);
    StoreVector4(m, level.address(), Vec4{{a, a, a, image::Read(m, image::kSpriteEndLevel)}});
    console::GfxSetShaderConstantsF(ctx, device, kLevelRegister, level.address(), 1);
  }
  SetLightConstants(ctx, device, *m.View<SceneState>(scene));

  s = m.View<SceneState>(scene);
  const uint32_t index = s->vertexBufferIndex;
  const uint32_t buffer = s->spriteVertexBuffers[index % kSceneVertexBuffers];
  const uint32_t vertices = console::GfxLockBufferRange(ctx, buffer, 0, 0, 0);
  if (vertices != 0) {
    const float zero = image::Read(m, image::kConstZero);
    const float one = image::Read(m, image::kConstOne);
    const float period = image::Read(m, image::kAngleWrapConstants[1]);
    const float inverse_period = image::Read(m, image::kAngleWrapConstants[3]);
    const ShortPolynomials poly = ReadShortPolynomials(m);
    const ColourPackScale pack = ColourPackScale::Load(m);
    const Vec4 axis{{quad.axis.x, quad.axis.y, quad.axis.z, 0.0f}};
    const float uv[4][2] = {{zero, zero}, {zero, one}, {one, one}, {one, zero}};
    s = m.View<SceneState>(scene);
    float full[4], end[4];
    for (int lane = 0; lane < 4; ++lane) {
      full[lane] = s->spriteColourStart[lane];
      end[lane] = s->spriteColourEnd[lane];
    }
    // Each sprite takes 112 bytes and the buffers are created for the sprite limit, so the count
    // must not pass that limit.
    for (int32_t k = 0; k < m.View<SceneState>(scene)->sprites.count; ++k) {
      const SceneSprite sp = *m.View<SceneSprite>(m.View<SceneState>(scene)->sprites.data + kSceneSpriteSize * k);
      const float life = sp.life;
      // Blends from the start size at life 1 to the end size at life 0: sizes 2 and 6 at life 0.25
      // give (2 - 6) * 0.25 + 6 = 5.
      const float size = std::fma(float(sp.sizeStart) - float(sp.sizeEnd), life, float(sp.sizeEnd));
      // Wraps the angle to within half a period of zero before the short polynomials see it. An
      // angle of 2.7 periods rounds to 3 turns and leaves -0.3 of a period; 2.3 periods leaves
      // 0.3.
      const float turns = std::nearbyint(float(sp.angle) * inverse_period);
      const float a = float(sp.angle) - period * turns;
      // RotationAxis takes one angle per axis lane, so the same angle goes into every lane.
      const Mat4 rotation = RotationAxis(poly, axis, Vec4{{a, a, a, a}});
      float colour[4];
      for (int lane = 0; lane < 4; ++lane) colour[lane] = std::fma(full[lane] - end[lane], life, end[lane]);
      const uint32_t fade = PackColour(colour, pack);
      auto* out = reinterpret_cast<SceneSpriteVertex*>(
          m.Translate(vertices + kSceneSpriteVertexBytes * uint32_t(k), kSceneSpriteVertexBytes));
      for (int j = 0; j < 4; ++j) {
        // The corners lie in the plane at right angles to the axis, so turning them keeps the quad
        // facing the camera. They turn as offsets about the origin and are only then scaled and
        // moved to the sprite's position.
        const Vec3 offset = TransformDirection(rotation, quad.corners[j]);
        out[j].x = std::fma(size, offset.x, float(sp.position[0]));
        out[j].y = std::fma(size, offset.y, float(sp.position[1]));
        out[j].z = std::fma(size, offset.z, float(sp.position[2]));
        out[j].fadeColour = fade;
        out[j].lightColour = uint32_t(sp.lightColour);
        out[j].u = uv[j][0];
        out[j].v = uv[j][1];
      }
    }
  }
  console::GfxUnlockResource(ctx, buffer);

  const int32_t count = m.View<SceneState>(scene)->sprites.count;
  console::GfxSetStreamSource(ctx, device, 0, buffer, 0, sizeof(SceneSpriteVertex), kStream0Dirty);
  console::GfxDrawVerticesB(ctx, device, kQuadList, 0, 4 * uint32_t(count));
  // The index steps 0, 1, 2, 0, so the next pass writes to another buffer while the GPU may still
  // be reading this one. A pass without sprites returns early and does not step.
  m.View<SceneState>(scene)->vertexBufferIndex = (index + 1) % kSceneVertexBuffers;
  // Depth testing and writing end up on, whatever they were before the pass.
  console::GfxSetDepthEnable(ctx, device, 1);
  console::GfxSetDepthWriteEnable(ctx, device, 1);
}

void RegisterSceneSpriteFunctions(rex::FunctionTable& table) {
  RegisterEntry<&DrawSceneSpritesPass>(table, image::kDrawSceneSpritesPassEntry);
}

}  // namespace zt::guest::scene
