/*
 * Draws the kind-0 items of the scene's draw array under a world matrix that moves with the
 * camera, then, for selector 0, a buffer of additively blended points. Both passes take the view
 * and projection from the game record and switch culling and depth writing off while they draw.
 * RestoreViewStates then puts those two states back to the view's values. Blending, shader slot,
 * stream and constants stay as the last pass left them, so the code that draws next has to set its
 * own.
 */
#include "game/guest/render/scene_prepass.h"

#include "console/gfx/gfx.h"
#include "game/guest/core/game.h"
#include "game/guest/image_data.h"
#include "game/guest/render/frame_helpers.h"
#include "game/guest/render/render_services.h"
#include "game/guest/render/renderer_startup.h"
#include "game/guest/render/scene_data.h"
#include "game/guest/render/scene_shading.h"
#include "game/guest/render/screen_passes.h"
#include "game/guest/scene/camera.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/stack.h"

namespace zt::guest::render {
namespace {

using core::Game;
using scene::Mat4;

constexpr uint32_t kBackdropShaderSet = 9;
constexpr uint32_t kPointFieldShaderSet = 10;
constexpr uint32_t kBackdropKind = 0;
constexpr uint32_t kPointList = 1;
constexpr uint32_t kTriangleList = 4;
// The backdrop reads the same vertex buffer that SetSceneTexturesAndStreams binds with
// sizeof(SceneVertex), so the two strides must agree.
constexpr uint32_t kSceneVertexStride = 20;
constexpr uint32_t kPointFieldStride = 32;
constexpr uint64_t kStream0Dirty = 1;

float K(const rex::Memory& m, const image::Float& f) { return image::Read(m, f); }
uint32_t GlobalWord(const rex::Memory& m, const image::Address& a) { return m.Read<uint32_t>(image::Read(a)); }

const Game* GameRecord(const rex::Memory& m) { return m.View<Game>(image::Read(image::kGame)); }

// The view of the selector (0 the main view, else the reflection) and the
// projection, from the camera block.
Mat4 View(const rex::Memory& m, uint32_t selector) {
  return scene::Load(GameRecord(m)->transforms[selector == 0 ? scene::kCameraView : scene::kReflectedView]);
}
Mat4 Projection(const rex::Memory& m) { return scene::Load(GameRecord(m)->transforms[scene::kProjectionMatrix]); }

// Linear filtering and wrapping on sampler 0.
void WrapSampler0(rex::PPCContext& ctx, uint32_t device) {
  console::GfxSetSamplerStateA(ctx, device, 0, 1);
  console::GfxSetSamplerStateB(ctx, device, 0, 1);
  WriteSamplerAddress(*ctx.memory, device, 0, kAddressWrap);
}

void RestoreViewStates(rex::PPCContext& ctx, uint32_t device, uint32_t selector) {
  // The two views cull differently, so the selector must be the one the pass was drawn with.
  console::GfxSetCullMode(ctx, device, selector == 0 ? 6 : 2);
  console::GfxSetDepthWriteEnable(ctx, device, 1);
}

}  // namespace

void DrawScenePrePass(rex::PPCContext& ctx, uint32_t view) {
  const rex::Memory& m = *ctx.memory;
  // The low byte alone decides, so a view of 0x100 selects the main view just as 0 does.
  const uint32_t selector = view & 0xFF;
  const uint32_t device = FrameDevice(m);
  const Mat4 v = View(m, selector);
  const Mat4 p = Projection(m);
  const scene::CameraRecord* camera = scene::CurrentCamera(m, image::Read(image::kGame));
  const float scale = K(m, image::kBackdropScale);
  const float zero = K(m, image::kMeshConstantB), one = K(m, image::kMeshConstantA);
  // Scaled object space, carried under the camera in x and z at a fixed height.
  Mat4 w;
  for (auto& row : w.m) {
    for (float& e : row) e = zero;
  }
  w.m[0][0] = w.m[1][1] = w.m[2][2] = scale;
  // With the camera at x 10 and z -3, zero = 0 and one = 1, the object point (1, 2, 3) lands at
  // (10 + scale, 2 x scale, -3 + 3 x scale); the camera's height does not enter.
  w.m[3][0] = camera->frame.m[3][0];
  w.m[3][1] = zero;
  w.m[3][2] = camera->frame.m[3][2];
  w.m[3][3] = one;

  SetBlendOpaque(ctx);
  WrapSampler0(ctx, device);
  BindShaderSlot(ctx, kBackdropShaderSet);
  console::GfxSetStreamSource(ctx, device, 0, Scene(m)->vertexBuffer, 0, kSceneVertexStride, kStream0Dirty);
  console::GfxSetStreamSourceB(ctx, device, Scene(m)->indexBuffer);
  console::GfxSetCullMode(ctx, device, 0);
  // Without depth writes the backdrop leaves nothing in the depth buffer that could hide what is
  // drawn after it.
  console::GfxSetDepthWriteEnable(ctx, device, 0);
  WritePixelConstant(m, device, 11, Splat(m.Read<float>(image::Read(image::kOptionEffectLevel))));
  // SetUpSceneShading stores the reflection plane term in this same register, so the song time is
  // written again for each backdrop.
  WritePixelConstant(m, device, 33, Splat(GameRecord(m)->songTime));
  UploadColumns(ctx, device, 0, scene::Multiply4x4(scene::Multiply4x4(w, v), p));
  UploadColumns(ctx, device, 4, w);
  console::GfxSetTexture(ctx, device, 4, GlobalWord(m, image::kScenePassTextureGlobal), SamplerMask(4));

  for (uint32_t i = 0; i < Scene(m)->drawCount; ++i) {
    const SceneDraw& d = m.View<SceneDraw>(Scene(m)->draws)[i];
    if (d.kind != kBackdropKind) continue;
    console::GfxSetTexture(ctx, device, 0, SceneDrawTexture(m, d), SamplerMask(0));
    // Triangles become indices here: firstTriangle 10 with triangleCount 4 draws 12 indices
    // starting at index 30.
    console::GfxDrawIndexedVertices(ctx, device, kTriangleList, 0, 3 * uint32_t(d.firstTriangle),
                                    3 * uint32_t(d.triangleCount));
  }

  console::GfxSetTexture(ctx, device, 4, 0, SamplerMask(4));
  RestoreViewStates(ctx, device, selector);
  // The point field sets and restores its own states, so it can follow the restore above.
  if (selector == 0) DrawScenePointField(ctx, selector);
}

void DrawScenePointField(rex::PPCContext& ctx, uint32_t view) {
  const rex::Memory& m = *ctx.memory;
  const uint32_t selector = view & 0xFF;
  const uint32_t device = FrameDevice(m);
  const Mat4 v = View(m, selector);
  const Mat4 p = Projection(m);

  SetBlendAdditive(ctx);
  WrapSampler0(ctx, device);
  console::GfxSetCullMode(ctx, device, 0);
  console::GfxSetDepthWriteEnable(ctx, device, 0);
  console::GfxSetRenderStateM(ctx, device, 1);
  BindShaderSlot(ctx, kPointFieldShaderSet);
  console::GfxSetTexture(ctx, device, 0, GlobalWord(m, image::kPointFieldTextureGlobal), SamplerMask(0));
  // World positions: no world matrix.
  UploadColumns(ctx, device, 0, scene::Multiply4x4(v, p));
  WriteVertexConstant(m, device, 11, Splat(m.Read<float>(image::Read(image::kOptionEffectLevel))));
  console::GfxSetStreamSource(ctx, device, 0, GlobalWord(m, image::kPointFieldBufferGlobal), 0, kPointFieldStride,
                              kStream0Dirty);
  console::GfxDrawVerticesB(ctx, device, kPointList, 0, kPointFieldPoints);
  // State M was raised for the points and is not covered by RestoreViewStates, so it is lowered
  // here.
  console::GfxSetRenderStateM(ctx, device, 0);
  RestoreViewStates(ctx, device, selector);
}

}  // namespace zt::guest::render
