#include "game/guest/render/scene_pass.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <memory>

#include "console/crt/runtime_library.h"
#include "console/gfx/gfx.h"
#include "console/gfx/records.h"
#include "game/guest/core/game.h"
#include "game/guest/image_data.h"
#include "game/guest/render/prerender_views.h"
#include "game/guest/render/render_services.h"
#include "game/guest/render/scene_data.h"
#include "game/guest/render/scene_meshes.h"
#include "game/guest/render/scene_prepass.h"
#include "game/guest/render/scene_shading.h"
#include "game/guest/render/screen_passes.h"
#include "game/guest/render/water_surface.h"
#include "game/guest/scene/camera.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/stack.h"

namespace zt::guest::render {
namespace {

using scene::Mat4;

// Blend words and shader sets of the two blend classes of the sorted draws.
inline constexpr uint32_t kBlendAlphaTestedScene = 0x00000001;  // colour one/zero, alpha zero/zero
inline constexpr uint32_t kOpaqueSetMain = 0, kOpaqueSetReflection = 2, kAlphaTestedSet = 16;
// The set of the kind-1 batches in the main view (the reflection keeps 2).
inline constexpr uint32_t kGroundSetMain = 1;
inline constexpr uint32_t kTriangleList = 4;
inline constexpr uint32_t kStencilFlagWater = 255, kStencilFlagScene = 0;

// The render state of a sorted kind (2 to 6).
struct KindState {
  bool alphaTest;
  bool culled;    // CullSetting, else no culling
  bool c18Zero;   // c18 = MeshConstantB, else MeshConstantC
  bool alphaTested;  // the blend class
};
constexpr KindState kKindStates[5] = {
    {false, true, false, false},  // 2
    {false, true, false, false},  // 3
    {false, true, true, false},   // 4
    {true, false, false, true},   // 5
    {true, false, false, true},   // 6
};

bool Sorted(uint32_t kind, bool main) {
  if (kind < 2 || kind > 6) return false;
  return main || (kind != 2 && kind != 5);
}

float K(const rex::Memory& m, const image::Float& f) { return image::Read(m, f); }

// (min + max) x E and (max - min) x E over all four components.
void BoxOf(const SceneDraw& d, float e, scene::Vec4& centre, scene::Vec4& half) {
  for (int i = 0; i < 4; ++i) {
    const float lo = d.boundsMin[i], hi = d.boundsMax[i];
    centre[i] = (lo + hi) * e;
    half[i] = (hi - lo) * e;
  }
}

// The collect step tests four batches side by side over host floats, lane
// l holding batch i + l. Each lane takes the products and sums of
// BoxOutsideFrustum and of the depth in their order, so every answer is
// the same bit for bit.
typedef float Lanes __attribute__((vector_size(16)));
typedef int32_t LaneMask __attribute__((vector_size(16)));

// What lanes past the end of the scene read: kind 0, never kept.
const SceneDraw kNoDraw{};

// The planes as host scalars: (a, b, c, d) and (-|a|, -|b|, -|c|).
struct HostPlanes {
  float a[6], b[6], c[6], d[6], na[6], nb[6], nc[6];
  explicit HostPlanes(const FrustumPlanes& f) {
    for (int k = 0; k < 6; ++k) {
      a[k] = f.planes[k][0], b[k] = f.planes[k][1], c[k] = f.planes[k][2], d[k] = f.planes[k][3];
      na[k] = f.negatedAbsPlanes[k][0], nb[k] = f.negatedAbsPlanes[k][1], nc[k] = f.negatedAbsPlanes[k][2];
    }
  }
};

void WriteMipFilter(const rex::Memory& m, uint32_t device, uint32_t sampler, uint32_t filter) {
  console::GfxDevice* d = m.View<console::GfxDevice>(device);
  rex::be<uint32_t>& word = d->fetch[sampler].words[3];
  word = (uint32_t(word) & ~(3u << console::kMipFilterShift)) | (filter << console::kMipFilterShift);
  d->fetchConstantDirty = uint64_t(d->fetchConstantDirty) | (uint64_t(1) << (31 - sampler));
}

void StoreColumns(const rex::Memory& m, uint32_t out, const Mat4& r) {
  scene::StoreMatrix(m, out, scene::Transpose(r));
}

void DrawBatch(rex::PPCContext& ctx, uint32_t device, const SceneDraw& d) {
  const uint32_t texture = SceneDrawTexture(*ctx.memory, d.textureIndex);
  const uint32_t first = d.firstTriangle, count = d.triangleCount;
  console::GfxSetTexture(ctx, device, 0, texture, SamplerMask(0));
  console::GfxDrawIndexedVertices(ctx, device, kTriangleList, 0, 3 * first, 3 * count);
}

// The pass's frame beside the draw list: the vertex constants c0-c15 and
// the eye position handed to the water.
struct ScenePassFrame {
  SceneDrawList list;
  rex::be<float> constants[4][16];  // R's columns, identity, pre-render A, pre-render B
  rex::be<float> eye[4];
};

}  // namespace

uint32_t SceneDrawTexture(const rex::Memory& m, uint32_t textureIndex) {
  const uint32_t fallback = m.Read<uint32_t>(image::Read(image::kFallbackMeshTextureGlobal));
  if (m.View<RenderDevice>(RenderDeviceAddress())->wireframe != 0) return fallback;
  // A scene whose texture table could not be had draws every batch with the fallback.
  const uint32_t table = m.Read<uint32_t>(image::Read(image::kSceneTexturesGlobal));
  const uint32_t texture = table == 0 ? 0 : m.Read<uint32_t>(table + 4 * textureIndex);
  return texture == 0 ? fallback : texture;
}

void CollectSceneDraws(rex::PPCContext& ctx, uint32_t view, const Mat4& vp, uint32_t list) {
  rex::Memory& m = *ctx.memory;
  const bool main = (view & 0xFF) == 0;
  const uint32_t items = list + offsetof(SceneDrawList, items);
  const uint32_t scratch = list + offsetof(SceneDrawList, scratch);
  const uint32_t pushed = list + offsetof(SceneDrawList, pushed);
  FrustumFromMatrix(m.View<SceneDrawList>(list)->planes, vp, K(m, image::kMeshConstantB));
  SortKeyArrayInit(ctx, items, 0);
  SortKeyArrayInit(ctx, scratch + offsetof(RadixSortScratch, buffer), 0);

  const float e = K(m, image::kMeshConstantE);
  const float scale = K(m, image::kScenePassDepthKeyScale), range = K(m, image::kScenePassDepthKeyRange);
  const uint32_t count = Scene(m)->drawCount, draws = Scene(m)->draws;
  if (count == 0) return;
  // The records are read in place through one checked view of the whole
  // array, the planes from a host copy.
  const auto* all = reinterpret_cast<const SceneDraw*>(
      m.Translate(draws, uint32_t(std::min<uint64_t>(uint64_t(count) * sizeof(SceneDraw), UINT32_MAX))));
  const HostPlanes p(m.View<SceneDrawList>(list)->planes);
  const float z0 = vp.m[0][2], z1 = vp.m[1][2], z2 = vp.m[2][2], z3 = vp.m[3][2];
  // The visible batches are gathered on the host (every batch is tested
  // and written; only a visible one of a sorted kind advances the count),
  // then keyed into the item array, reserved once for exactly their
  // number; where that cannot be had, each item is pushed (and one that
  // finds no room is dropped).
  struct Visible {
    uint32_t draw;
    float z;
  };
  std::unique_ptr<Visible[]> visible(new Visible[count]);
  uint32_t stored = 0;
  for (uint32_t i = 0; i < count; i += 4) {
    const uint32_t lanes = std::min<uint32_t>(4, count - i);
    const SceneDraw* d[4];
    for (uint32_t l = 0; l < 4; ++l) d[l] = l < lanes ? &all[i + l] : &kNoDraw;
    // (min + max) x E and (max - min) x E over all four components.
    Lanes centre[4], half[4];
    for (int c = 0; c < 4; ++c) {
      const Lanes a = {d[0]->boundsMin[c], d[1]->boundsMin[c], d[2]->boundsMin[c], d[3]->boundsMin[c]};
      const Lanes b = {d[0]->boundsMax[c], d[1]->boundsMax[c], d[2]->boundsMax[c], d[3]->boundsMax[c]};
      centre[c] = (a + b) * e;
      half[c] = (b - a) * e;
    }
    LaneMask outside = {};
    for (int k = 0; k < 6; ++k) {
      const Lanes distance = p.a[k] * centre[0] + p.b[k] * centre[1] + p.c[k] * centre[2] + p.d[k] * centre[3];
      const Lanes reach = p.na[k] * half[0] + p.nb[k] * half[1] + p.nc[k] * half[2];
      outside |= distance < reach;
    }
    const Lanes z = centre[0] * z0 + centre[1] * z1 + centre[2] * z2 + centre[3] * z3;
    for (uint32_t l = 0; l < lanes; ++l) {
      visible[stored] = {draws + (i + l) * uint32_t(sizeof(SceneDraw)), z[l]};
      stored += Sorted(d[l]->kind, main) && outside[l] == 0 ? 1 : 0;
    }
  }
  if (stored == 0) return;
  if (SortKeyArrayReserve(ctx, items, int32_t(stored), 0) != 0) {
    SortKeyRecord* out = reinterpret_cast<SortKeyRecord*>(
        m.Translate(m.View<SortKeyArray>(items)->data, stored * uint32_t(sizeof(SortKeyRecord))));
    for (uint32_t k = 0; k < stored; ++k) out[k] = {visible[k].draw, SceneDepthKey(visible[k].z, scale, e, range)};
    m.View<SortKeyArray>(items)->count = int32_t(stored);
  } else {
    for (uint32_t k = 0; k < stored; ++k) {
      *m.View<SortKeyRecord>(pushed) = {visible[k].draw, SceneDepthKey(visible[k].z, scale, e, range)};
      SortKeyArrayPush(ctx, items, pushed);
    }
  }
  SortKeyArrayRadixSort(ctx, scratch, items);
}

void ReleaseSceneDrawList(rex::PPCContext& ctx, uint32_t list) {
  rex::Memory& m = *ctx.memory;
  SceneDrawList* l = m.View<SceneDrawList>(list);
  const uint32_t buffer = l->scratch.buffer.data, items = l->items.data;
  console::OperatorDeleteArray(ctx, buffer);
  console::OperatorDeleteArray(ctx, items);
  l = m.View<SceneDrawList>(list);
  l->scratch.buffer = SortKeyArray{};
  l->items = SortKeyArray{};
}

void DrawScene(rex::PPCContext& ctx, uint32_t view) {
  rex::Memory& m = *ctx.memory;
  const uint32_t selector = view & 0xFF;
  const bool main = selector == 0;
  const uint32_t device = FrameDevice(m);
  const uint32_t game = image::Read(image::kGame);
  const core::Game* g = m.View<core::Game>(game);
  const Mat4 v = scene::Load(g->transforms[main ? scene::kCameraView : scene::kReflectedView]);
  const Mat4 p = scene::Load(g->transforms[scene::kProjectionMatrix]);
  const Mat4 r = scene::Multiply4x4(v, p);
  const uint32_t cull = main ? 6 : 2;
  const float zero = K(m, image::kMeshConstantB), c = K(m, image::kMeshConstantC);

  rex::StackRecord<ScenePassFrame> frame(ctx);
  const uint32_t list = frame.address() + offsetof(ScenePassFrame, list);
  const uint32_t constants = frame.address() + offsetof(ScenePassFrame, constants);
  const uint32_t eye = frame.address() + offsetof(ScenePassFrame, eye);
  {
    // The camera position and one: the eye the water is drawn from.
    const core::CameraRecord* camera = scene::CurrentCamera(m, game);
    ScenePassFrame* f = frame.get();
    for (int i = 0; i < 3; ++i) f->eye[i] = float(camera->frame.m[3][i]);
    f->eye[3] = K(m, image::kMeshConstantA);
  }

  if (!main) DrawScenePrePass(ctx, selector);
  SetUpSceneShading(ctx, selector);
  CollectSceneDraws(ctx, selector, r, list);

  StoreColumns(m, constants, r);
  scene::StoreMatrix(m, constants + 64, scene::Identity({zero, K(m, image::kMeshConstantA)}));
  CopyPrerenderMatrixA(ctx, constants + 128);
  CopyPrerenderMatrixB(ctx, constants + 192);
  for (uint32_t k = 0; k < 4; ++k) console::GfxSetShaderConstantsF(ctx, device, 4 * k, constants + 64 * k, 4);
  const uint32_t opaque_set = main ? kOpaqueSetMain : kOpaqueSetReflection;
  BindShaderSlot(ctx, opaque_set);

  // Sorted draws: state changes only where the kind, then the blend class, changes.
  uint32_t current_kind = 3;
  bool alpha_tested = false;
  const int32_t count = m.View<SceneDrawList>(list)->items.count;
  for (int32_t i = 0; i < count; ++i) {
    const uint32_t data = m.View<SceneDrawList>(list)->items.data;
    const SceneDraw d = *m.View<SceneDraw>(m.View<SortKeyRecord>(data + 8 * uint32_t(i))->value);
    const uint32_t kind = d.kind;
    if (kind != current_kind) {
      current_kind = kind;
      const KindState& s = kKindStates[kind - 2];
      console::GfxSetAlphaTestEnable(ctx, device, s.alphaTest ? 1 : 0);
      console::GfxSetCullMode(ctx, device, s.culled ? cull : 0);
      WritePixelConstant(m, device, 18, {s.c18Zero ? zero : c, s.c18Zero ? zero : c, s.c18Zero ? zero : c,
                                         s.c18Zero ? zero : c});
      if (s.alphaTested != alpha_tested) {
        alpha_tested = s.alphaTested;
        console::GfxSetBlendControl(ctx, device, 0, alpha_tested ? kBlendAlphaTestedScene : kBlendOpaque);
        BindShaderSlot(ctx, alpha_tested ? kAlphaTestedSet : opaque_set);
      }
    }
    DrawBatch(ctx, device, d);
  }

  console::GfxSetAlphaTestEnable(ctx, device, 0);
  console::GfxSetCullMode(ctx, device, cull);
  console::GfxSetTexture(ctx, device, 6, GetPrerenderTextureB(ctx), SamplerMask(6));
  WritePixelConstant(m, device, 18, {c, c, c, c});
  CopyPrerenderMatrixB(ctx, constants + 192);
  console::GfxSetShaderConstantsF(ctx, device, 12, constants + 192, 4);
  BindShaderSlot(ctx, main ? kGroundSetMain : kOpaqueSetReflection);

  // Kind 1 in the scene's order, culled but not sorted; the blend word
  // stays as the last sorted draw left it.
  const float e = K(m, image::kMeshConstantE);
  for (uint32_t i = 0; i < Scene(m)->drawCount; ++i) {
    const SceneDraw d = *m.View<SceneDraw>(Scene(m)->draws + i * uint32_t(sizeof(SceneDraw)));
    if (d.kind != 1) continue;
    scene::Vec4 centre, half;
    BoxOf(d, e, centre, half);
    if (BoxOutsideFrustum(m.View<SceneDrawList>(list)->planes, centre, half)) continue;
    DrawBatch(ctx, device, d);
  }
  console::GfxSetAlphaTestEnable(ctx, device, 0);
  console::GfxSetCullMode(ctx, device, cull);

  const uint32_t zero_bits = std::bit_cast<uint32_t>(zero);
  for (uint32_t s = 0; s < 4; ++s) {
    console::GfxSetSamplerStateA(ctx, device, s, 1);
    console::GfxSetSamplerStateB(ctx, device, s, 1);
    console::GfxSetSamplerStateC(ctx, device, s, 1);
    console::GfxSetSamplerStateD(ctx, device, s, 1);
    WriteMipFilter(m, device, s, 1);
    console::GfxSetSamplerStateF(ctx, device, s, zero_bits);
  }
  console::GfxSetSamplerStateE(ctx, device, 0, 1);

  if (main) DrawSceneMeshes(ctx);
  console::GfxSetRenderStateFlagByte(ctx, device, kStencilFlagWater);
  DrawWaterSurface(ctx, selector, v, r, eye);
  if (main) {
    console::GfxSetRenderStateFlagByte(ctx, device, kStencilFlagScene);
    DrawScenePrePass(ctx, selector);
  }
  console::GfxSetStencilEnable(ctx, device, 0);
  ReleaseSceneDrawList(ctx, list);
}

}  // namespace zt::guest::render
