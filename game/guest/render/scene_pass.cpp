#include "game/guest/render/scene_pass.h"

#if defined(__x86_64__) || defined(__i386__)
#define ZT_COLLECT_AVX2 1
#include <immintrin.h>
#endif

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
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

// What both host paths of the collect read: the scene's records through
// one checked host view, the planes, the box-centre factor E, the key's
// scale and range, and column 2 of the view-projection.
struct CollectInput {
  const SceneDraw* draws;
  uint32_t count;
  uint32_t address;  // the console address of draws[0]
  bool main;
  const FrustumPlanes* planes;
  float e, scale, range;
  float z[4];
};

// Both paths write {draw address, key} of every visible batch of a sorted
// kind to `out` in the scene's order and return their number. Every batch
// is tested and written; only a kept one advances the count, so `out` has
// room for count + 7. Each lane takes the products and sums of
// BoxOutsideFrustum and of the depth in their order, so every answer is
// the same bit for bit as the scalar test and SceneDepthKey.

// Four batches side by side over host floats, lane l holding batch i + l.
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

uint32_t CollectFourLanes(const CollectInput& in, SortKeyRecord* out) {
  const HostPlanes p(*in.planes);
  const float e = in.e;
  struct Visible {
    uint32_t draw;
    float z;
  };
  std::unique_ptr<Visible[]> visible(new Visible[in.count]);
  uint32_t stored = 0;
  for (uint32_t i = 0; i < in.count; i += 4) {
    const uint32_t lanes = std::min<uint32_t>(4, in.count - i);
    const SceneDraw* d[4];
    for (uint32_t l = 0; l < 4; ++l) d[l] = l < lanes ? &in.draws[i + l] : &kNoDraw;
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
    const Lanes z = centre[0] * in.z[0] + centre[1] * in.z[1] + centre[2] * in.z[2] + centre[3] * in.z[3];
    for (uint32_t l = 0; l < lanes; ++l) {
      visible[stored] = {in.address + (i + l) * uint32_t(sizeof(SceneDraw)), z[l]};
      stored += Sorted(d[l]->kind, in.main) && outside[l] == 0 ? 1 : 0;
    }
  }
  for (uint32_t k = 0; k < stored; ++k) out[k] = {visible[k].draw, SceneDepthKey(visible[k].z, in.scale, in.e, in.range)};
  return stored;
}

#if ZT_COLLECT_AVX2
// Eight batches side by side where the processor has AVX2: each record's
// eight bounds come in as one 32-byte load, byte-swapped in one shuffle
// and transposed eight by eight; the keys are converted eight at a time.
#define ZT_AVX2 __attribute__((target("avx2")))

struct WidePlanes {
  __m256 a[6], b[6], c[6], d[6], na[6], nb[6], nc[6];
};

// The bytes of each 32-bit lane reversed: console order to host order.
ZT_AVX2 inline __m256i SwapBytes32(__m256i x) {
  const __m256i order = _mm256_setr_epi8(3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12,  //
                                         3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12);
  return _mm256_shuffle_epi8(x, order);
}

// Lanes whose double sum s = p + offset lies on a midpoint of two singles
// and is not exact (the TwoSum error is not zero): those FusedMultiplyAdd
// hands to the library's fma. An exact s rounds to the fma's result.
ZT_AVX2 inline int InexactMidpoints(__m256d product, __m256d sum, __m256d offset) {
  const __m256i low = _mm256_and_si256(_mm256_castpd_si256(sum), _mm256_set1_epi64x(0x1FFFFFFF));
  const __m256d midpoint = _mm256_castsi256_pd(_mm256_cmpeq_epi64(low, _mm256_set1_epi64x(0x10000000)));
  const __m256d back = _mm256_sub_pd(sum, product);
  const __m256d error = _mm256_add_pd(_mm256_sub_pd(product, _mm256_sub_pd(sum, back)), _mm256_sub_pd(offset, back));
  return _mm256_movemask_pd(_mm256_and_pd(midpoint, _mm256_cmp_pd(error, _mm256_setzero_pd(), _CMP_NEQ_UQ)));
}

// The key constants, eight times over.
struct WideKeyConstants {
  __m256d scale, offset;
  __m256 range;
  float s, o, r;
  ZT_AVX2 WideKeyConstants(float scale_, float offset_, float range_)
      : scale(_mm256_set1_pd(scale_)), offset(_mm256_set1_pd(offset_)), range(_mm256_set1_ps(range_)),
        s(scale_), o(offset_), r(range_) {}
};

// SceneDepthKey of eight depths into `key`: the double sum rounded once to
// single, times the range, truncated. A lane is converted here when
// FusedMultiplyAdd rounds its sum directly (no inexact midpoint, and |sum|
// strictly within 2^-126..2^126, so within its normal range) and t lies in
// [-2^31, 2^31), where truncation gives the low 32 bits; other lanes (NaN,
// the ends of the range) take SceneDepthKey itself.
ZT_AVX2 inline void DepthKeysEight(__m256 z, const WideKeyConstants& k, uint32_t (&key)[8]) {
  const __m256d low = _mm256_mul_pd(_mm256_cvtps_pd(_mm256_castps256_ps128(z)), k.scale);
  const __m256d high = _mm256_mul_pd(_mm256_cvtps_pd(_mm256_extractf128_ps(z, 1)), k.scale);
  const __m256d low_sum = _mm256_add_pd(low, k.offset), high_sum = _mm256_add_pd(high, k.offset);
  const int midpoints = InexactMidpoints(low, low_sum, k.offset) | InexactMidpoints(high, high_sum, k.offset) << 4;
  const __m256 sum = _mm256_set_m128(_mm256_cvtpd_ps(high_sum), _mm256_cvtpd_ps(low_sum));
  const __m256 t = _mm256_mul_ps(sum, k.range);
  const __m256 magnitude = _mm256_andnot_ps(_mm256_set1_ps(-0.0f), sum);
  const __m256 normal = _mm256_and_ps(_mm256_cmp_ps(magnitude, _mm256_set1_ps(0x1p-126f), _CMP_GT_OQ),
                                      _mm256_cmp_ps(magnitude, _mm256_set1_ps(0x1p126f), _CMP_LT_OQ));
  const __m256 fits = _mm256_and_ps(_mm256_cmp_ps(t, _mm256_set1_ps(-0x1p31f), _CMP_GE_OQ),
                                    _mm256_cmp_ps(t, _mm256_set1_ps(0x1p31f), _CMP_LT_OQ));
  const int converted = _mm256_movemask_ps(_mm256_and_ps(normal, fits)) & ~midpoints;
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(key), _mm256_cvttps_epi32(t));
  if (converted != 0xFF) {
    alignas(32) float depth[8];
    _mm256_store_ps(depth, z);
    for (int l = 0; l < 8; ++l) {
      if ((converted >> l & 1) == 0) key[l] = SceneDepthKey(depth[l], k.s, k.o, k.r);
    }
  }
}

ZT_AVX2 uint32_t CollectEightLanes(const CollectInput& in, SortKeyRecord* out) {
  WidePlanes p;
  for (int k = 0; k < 6; ++k) {
    const auto& plane = in.planes->planes[k];
    const auto& negated = in.planes->negatedAbsPlanes[k];
    p.a[k] = _mm256_set1_ps(plane[0]), p.b[k] = _mm256_set1_ps(plane[1]);
    p.c[k] = _mm256_set1_ps(plane[2]), p.d[k] = _mm256_set1_ps(plane[3]);
    p.na[k] = _mm256_set1_ps(negated[0]), p.nb[k] = _mm256_set1_ps(negated[1]), p.nc[k] = _mm256_set1_ps(negated[2]);
  }
  const __m256 e = _mm256_set1_ps(in.e);
  const __m256 z0 = _mm256_set1_ps(in.z[0]), z1 = _mm256_set1_ps(in.z[1]);
  const __m256 z2 = _mm256_set1_ps(in.z[2]), z3 = _mm256_set1_ps(in.z[3]);
  const WideKeyConstants keys(in.scale, in.e, in.range);
  // The view's sorted kinds as bits.
  uint32_t sorted = 0;
  for (uint32_t kind = 0; kind < 32; ++kind) sorted |= uint32_t(Sorted(kind, in.main)) << kind;
  const auto* bytes = reinterpret_cast<const uint8_t*>(in.draws);
  SceneDraw tail[8];  // a partial last group, padded with kind 0
  uint32_t stored = 0;
  for (uint32_t i = 0; i < in.count; i += 8) {
    const uint8_t* group = bytes + i * sizeof(SceneDraw);
    if (in.count - i < 8) {
      const uint32_t lanes = in.count - i;
      std::memcpy(tail, group, lanes * sizeof(SceneDraw));
      for (uint32_t l = lanes; l < 8; ++l) tail[l] = SceneDraw{};
      group = reinterpret_cast<const uint8_t*>(tail);
    }
    uint32_t keep = 0;
    for (uint32_t l = 0; l < 8; ++l) {
      const uint32_t kind = rex::load_be<uint32_t>(group + l * sizeof(SceneDraw));
      keep |= uint32_t(kind < 32 && (sorted >> kind & 1) != 0) << l;
    }
    if (keep == 0) continue;
    // Record l's (min x, y, z, w | max x, y, z, w), then by component:
    // lo[c] and hi[c] hold component c of the eight records.
    __m256 v[8];
    for (uint32_t l = 0; l < 8; ++l) {
      const auto* bounds = group + l * sizeof(SceneDraw) + offsetof(SceneDraw, boundsMin);
      v[l] = _mm256_castsi256_ps(SwapBytes32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(bounds))));
    }
    const __m256 t0 = _mm256_unpacklo_ps(v[0], v[1]), t1 = _mm256_unpackhi_ps(v[0], v[1]);
    const __m256 t2 = _mm256_unpacklo_ps(v[2], v[3]), t3 = _mm256_unpackhi_ps(v[2], v[3]);
    const __m256 t4 = _mm256_unpacklo_ps(v[4], v[5]), t5 = _mm256_unpackhi_ps(v[4], v[5]);
    const __m256 t6 = _mm256_unpacklo_ps(v[6], v[7]), t7 = _mm256_unpackhi_ps(v[6], v[7]);
    const __m256 s[8] = {_mm256_shuffle_ps(t0, t2, 0x44), _mm256_shuffle_ps(t0, t2, 0xEE),
                         _mm256_shuffle_ps(t1, t3, 0x44), _mm256_shuffle_ps(t1, t3, 0xEE),
                         _mm256_shuffle_ps(t4, t6, 0x44), _mm256_shuffle_ps(t4, t6, 0xEE),
                         _mm256_shuffle_ps(t5, t7, 0x44), _mm256_shuffle_ps(t5, t7, 0xEE)};
    __m256 centre[4], half[3];
    for (int c = 0; c < 4; ++c) {
      const __m256 lo = _mm256_permute2f128_ps(s[c], s[c + 4], 0x20), hi = _mm256_permute2f128_ps(s[c], s[c + 4], 0x31);
      centre[c] = _mm256_mul_ps(_mm256_add_ps(lo, hi), e);
      if (c < 3) half[c] = _mm256_mul_ps(_mm256_sub_ps(hi, lo), e);
    }
    __m256 outside = _mm256_setzero_ps();
    for (int k = 0; k < 6; ++k) {
      const __m256 distance = _mm256_add_ps(
          _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(p.a[k], centre[0]), _mm256_mul_ps(p.b[k], centre[1])),
                        _mm256_mul_ps(p.c[k], centre[2])),
          _mm256_mul_ps(p.d[k], centre[3]));
      const __m256 reach = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(p.na[k], half[0]), _mm256_mul_ps(p.nb[k], half[1])),
                                         _mm256_mul_ps(p.nc[k], half[2]));
      outside = _mm256_or_ps(outside, _mm256_cmp_ps(distance, reach, _CMP_LT_OQ));
    }
    keep &= ~uint32_t(_mm256_movemask_ps(outside));
    if (keep == 0) continue;
    const __m256 z = _mm256_add_ps(
        _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(centre[0], z0), _mm256_mul_ps(centre[1], z1)), _mm256_mul_ps(centre[2], z2)),
        _mm256_mul_ps(centre[3], z3));
    uint32_t key[8];
    DepthKeysEight(z, keys, key);
    const uint32_t first = in.address + i * uint32_t(sizeof(SceneDraw));
    for (uint32_t l = 0; l < 8; ++l) {
      const SortKeyRecord record{first + l * uint32_t(sizeof(SceneDraw)), key[l]};
      std::memcpy(&out[stored], &record, sizeof record);
      stored += keep >> l & 1;
    }
  }
  return stored;
}

#endif

SceneCollectPath collect_path = SceneCollectPath::kWidest;

#if ZT_COLLECT_AVX2
bool HasAvx2() {
  static const bool avx2 = __builtin_cpu_supports("avx2") != 0;
  return avx2;
}
ZT_AVX2 void DepthKeysEightOf(const float (&z)[8], float scale, float offset, float range, uint32_t (&out)[8]) {
  DepthKeysEight(_mm256_loadu_ps(z), WideKeyConstants(scale, offset, range), out);
}
#else
// Other processors take the four-lane path.
bool HasAvx2() { return false; }
void DepthKeysEightOf(const float (&)[8], float, float, float, uint32_t (&)[8]) {}
uint32_t CollectEightLanes(const CollectInput&, SortKeyRecord*) { return 0; }
#endif
bool CollectEightWide() { return HasAvx2() && collect_path == SceneCollectPath::kWidest; }

void StoreColumns(const rex::Memory& m, uint32_t out, const Mat4& r) {
  scene::StoreMatrix(m, out, scene::Transpose(r));
}

void DrawBatch(rex::PPCContext& ctx, uint32_t device, const SceneDraw& d) {
  const uint32_t texture = SceneDrawTexture(*ctx.memory, d);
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

void SetSceneCollectPath(SceneCollectPath path) { collect_path = path; }

void SceneDepthKeys(const float (&z)[8], float scale, float offset, float range, uint32_t (&out)[8]) {
  if (CollectEightWide()) {
    DepthKeysEightOf(z, scale, offset, range, out);
    return;
  }
  for (int l = 0; l < 8; ++l) out[l] = SceneDepthKey(z[l], scale, offset, range);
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
  // array. The visible batches are gathered on the host with their keys,
  // then copied into the item array, reserved once for exactly their
  // number; where that cannot be had, each item is pushed (and one that
  // finds no room is dropped).
  CollectInput in{};
  in.draws = reinterpret_cast<const SceneDraw*>(
      m.Translate(draws, uint32_t(std::min<uint64_t>(uint64_t(count) * sizeof(SceneDraw), UINT32_MAX))));
  in.count = count, in.address = draws, in.main = main;
  in.planes = &m.View<SceneDrawList>(list)->planes;
  in.e = e, in.scale = scale, in.range = range;
  for (int r = 0; r < 4; ++r) in.z[r] = vp.m[r][2];
  std::unique_ptr<SortKeyRecord[]> visible(new SortKeyRecord[count + 7]);
  const uint32_t stored = CollectEightWide() ? CollectEightLanes(in, visible.get()) : CollectFourLanes(in, visible.get());
  if (stored == 0) return;
  if (SortKeyArrayReserve(ctx, items, int32_t(stored), 0) != 0) {
    const uint32_t size = stored * uint32_t(sizeof(SortKeyRecord));
    std::memcpy(m.Translate(m.View<SortKeyArray>(items)->data, size), visible.get(), size);
    m.View<SortKeyArray>(items)->count = int32_t(stored);
  } else {
    for (uint32_t k = 0; k < stored; ++k) {
      *m.View<SortKeyRecord>(pushed) = visible[k];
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
    // The eye the water is drawn from, the one the scene is shaded from.
    const std::array<float, 4> e = SceneEye(m);
    ScenePassFrame* f = frame.get();
    for (size_t i = 0; i < 4; ++i) f->eye[i] = e[i];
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
    WriteSamplerMipFilter(m, device, s, 1);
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
