/*
 * Draws the water plane for view 0 as a polygon computed afresh on each call. The height comes
 * from an option level and is published to a global; the plane is then taken into view space, cut
 * against the edges of the view pyramid, and the points are brought back to world space. Shader,
 * constants and textures are set before the point count is checked, so they change even when no
 * water is in sight. The polygon goes out as a triangle list fanned from its first point.
 */
#include "game/guest/render/water_surface.h"

#include <bit>
#include <cmath>

#include "console/gfx/gfx.h"
#include "game/guest/core/game.h"
#include "game/guest/image_data.h"
#include "game/guest/render/frame_helpers.h"
#include "game/guest/render/generated_textures.h"
#include "game/guest/render/render_services.h"
#include "game/guest/render/scene_shading.h"
#include "game/guest/render/screen_passes.h"
#include "game/guest/scene/camera.h"
#include "game/guest/scene/view_projection.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/stack.h"

namespace zt::guest::render {
namespace {

using scene::Mat4;
using scene::Vec4;

constexpr uint32_t kWaterShaderSet = 6;
constexpr uint32_t kTriangleList = 4;
constexpr uint32_t kWaterVertexStride = 12;  // x, y, z
// Corners 0 to 3 all lie at the eye and 4 to 7 at the far distance, so the volume is a pyramid.
constexpr int kCorners = 8;
// Four side edges and four far edges; the near end has none because its corners coincide.
constexpr int kEdges = 8;
// Side edge, far edge, side edge, ...: the kept points come out in order
// around the polygon.
constexpr int kEdge[kEdges][2] = {{0, 4}, {4, 5}, {1, 5}, {5, 6}, {2, 6}, {7, 6}, {3, 7}, {4, 7}};
constexpr float kParallelEpsilon = 1.1920929e-7f;  // 2^-23

float K(const rex::Memory& m, const image::Float& f) { return image::Read(m, f); }
// Two steps: the image entry gives an address and the float is read from there, whereas K reads
// the constant itself.
float Global(const rex::Memory& m, const image::Address& a) { return m.Read<float>(image::Read(a)); }

// The fused steps round once each, so the order of the terms affects the last bits of the result.
float Dot3(const Vec4& a, const Vec4& b) { return std::fma(a[2], b[2], std::fma(a[1], b[1], a[0] * b[0])); }
float Dot4(const Vec4& a, const Vec4& b) { return std::fma(a[3], b[3], Dot3(a, b)); }
bool AnyNaN(const Vec4& v) { return std::isnan(v[0]) || std::isnan(v[1]) || std::isnan(v[2]) || std::isnan(v[3]); }

Vec4 SplatVec(float v) { return Vec4{{v, v, v, v}}; }
Vec4 Floats(const rex::Memory& m, uint32_t address) { return scene::LoadVector4(m, address); }
Vec4 Registry(const rex::Memory& m, const image::Float* f) {
  return Vec4{{K(m, f[0]), K(m, f[1]), K(m, f[2]), K(m, f[3])}};
}

// The water polygon in world space: the plane `plane` (view space) cut
// against the view's pyramid, each kept point taken back through
// `inverse_view`. Answers the count (at most eight).
int WaterPolygon(const rex::Memory& m, const Vec4& plane, const Mat4& inverse_view, Vec4 (&out)[kEdges]) {
  const float zero = K(m, image::kMeshConstantB), one = K(m, image::kMeshConstantA);
  const scene::CameraRecord* camera = scene::CurrentCamera(m, image::Read(image::kGame));
  const float far = K(m, image::kWaterFarDistance);
  const float angle = K(m, image::kMeshConstantE) * float(camera->fov);
  // The tangent is an extent per unit of distance. Multiplying by `far` gives the extent at the
  // far end, and the aspect ratio widens it for x: t = 0.5, far = 100 and aspect 2 give s = 50 and
  // x = 100.
  const float t = float(std::tan(double(angle)));
  const float s = t * far;
  const float x = s * float(camera->aspectRatio);
  const float ya = s * K(m, image::kWaterHeightFactorA);
  const float yb = s * K(m, image::kWaterHeightFactorB);

  Vec4 corner[kCorners];
  for (int i = 0; i < 4; ++i) corner[i] = Vec4{{zero, zero, zero, one}};
  corner[4] = Vec4{{-x, ya, far, one}};
  corner[5] = Vec4{{-x, yb, far, one}};
  corner[6] = Vec4{{x, yb, far, one}};
  corner[7] = Vec4{{x, ya, far, one}};

  // Every edge's meeting with the plane first; a parallel edge gives NaN.
  Vec4 candidate[kEdges];
  for (int k = 0; k < kEdges; ++k) {
    const Vec4& l1 = corner[kEdge[k][0]];
    const Vec4& l2 = corner[kEdge[k][1]];
    // The plane's fourth component cancels in this difference, so three components suffice. With
    // signed distances 2 at l1 and -6 at l2, d = 8 and q = 2 / 8 = 0.25, a quarter of the way
    // along the edge. A q outside 0..1 meets the edge's extension and is sorted out in the next
    // loop.
    const float d = Dot3(plane, l1) - Dot3(plane, l2);
    if (std::fabs(d) <= kParallelEpsilon) {
      candidate[k] = SplatVec(std::bit_cast<float>(0x7FC00000u));
      continue;
    }
    const float v = Dot4(plane, Vec4{{l1[0], l1[1], l1[2], one}});
    const float q = v / d;
    for (int i = 0; i < 4; ++i) candidate[k][i] = l1[i] + (l2[i] - l1[i]) * q;
  }

  const float threshold = K(m, image::kWaterAxisThreshold);
  int n = 0;
  for (int k = 0; k < kEdges; ++k) {
    if (AnyNaN(candidate[k])) continue;
    const Vec4& a = corner[kEdge[k][0]];
    const Vec4& b = corner[kEdge[k][1]];
    // Takes the first axis on which the edge is long enough to divide by. An edge shorter than the
    // threshold on all three axes contributes no point.
    int axis = -1;
    for (int i = 0; i < 3 && axis < 0; ++i) {
      if (std::fabs(b[i] - a[i]) >= threshold) axis = i;
    }
    if (axis < 0) continue;
    // Recovers the position along the edge from the point itself, 0 at the first corner and 1 at
    // the second.
    const float along = (candidate[k][axis] - a[axis]) / (b[axis] - a[axis]);
    // The edge's first corner counts as on it, its second does not.
    if (!(along >= zero && along < one)) continue;
    // Each edge adds at most one point, so n cannot pass the eight places of `out`.
    out[n++] = scene::RowTimesMatrix(candidate[k], inverse_view);
  }
  return n;
}

}  // namespace

void DrawWaterSurface(rex::PPCContext& ctx, uint32_t viewIndex, const scene::Mat4& view,
                      const scene::Mat4& viewProjection, uint32_t eyePosition) {
  // Just the low byte is tested, so 256 passes as view 0 as well.
  if ((viewIndex & 0xFF) != 0) return;
  rex::Memory& m = *ctx.memory;
  if (m.Read<uint8_t>(image::kWaterSurfaceEnabledByte) == 0) return;
  const Mat4 view_projection = viewProjection;
  const float zero = K(m, image::kMeshConstantB), one = K(m, image::kMeshConstantA);

  const float level = Global(m, image::kSharedOptionEffectLevel);
  const float height = std::fma(level, K(m, image::kWaterHeightScale), -K(m, image::kWaterHeightOffset));
  // Written before any clipping, so other readers of the global get the new height even when
  // nothing is drawn. A disabled surface returns earlier and leaves the old value.
  m.Write<float>(image::Read(image::kWaterSurfaceHeight), height);

  const Mat4 inverse_view = scene::Inverse(view, nullptr);
  // The plane y = height. World points are view points times the inverse view, so the plane moves
  // to view space by dotting it with that matrix's rows. For an unrotated camera at height 5 over
  // water at 2, the result is (0, 1, 0, 3), which is y = -3 as seen from the camera.
  const Vec4 world_plane{{zero, one, zero, -height}};
  // Component j: the world plane dotted with row j of the inverse view.
  const Vec4 plane = scene::RowTimesMatrix(world_plane, scene::Transpose(inverse_view));
  Vec4 polygon[kEdges];
  const int n = WaterPolygon(m, plane, inverse_view, polygon);

  const uint32_t device = FrameDevice(m);
  console::GfxSetBlendControl(ctx, device, 0, kBlendOpaque);
  BindShaderSlot(ctx, kWaterShaderSet);
  UploadColumns(ctx, device, 0, view_projection);
  // The polygon is already in world space, so the world transform is the identity.
  UploadColumns(ctx, device, 4, scene::Identity(scene::ReadUnit(m)));

  const float option = Global(m, image::kOptionEffectLevel);
  const float shared = Global(m, image::kSharedOptionEffectLevel);
  auto put = [&](uint32_t reg, const Vec4& v) { WritePixelConstant(m, device, reg, {v[0], v[1], v[2], v[3]}); };
  put(0, Floats(m, eyePosition));
  // Each register takes four consecutive floats of the table, so offsets 0, 4, 8 and 12 go to
  // registers 1, 2, 4 and 5.
  put(1, Registry(m, &image::kSceneShadingVectors[0]));
  put(5, Registry(m, &image::kSceneShadingVectors[12]));
  put(4, Registry(m, &image::kSceneShadingVectors[8]));
  put(2, Registry(m, &image::kSceneShadingVectors[4]));
  put(3, SplatVec(K(m, image::kSceneShadingValues[0])));
  put(11, SplatVec(option));
  // Registers 11 and 12 hold a level and its complement; register 13 gets only the complement of
  // the shared level.
  put(12, SplatVec(one - option));
  put(13, SplatVec(one - shared));
  put(15, Floats(m, BurstFlashVectorA()));
  put(16, Floats(m, BurstFlashVectorB()));
  put(17, SplatVec(m.Read<float>(BurstFlashLevel())));

  WriteSamplerAddress(m, device, 1, kAddressWrap);
  const RenderTargets* targets = m.View<RenderTargets>(RenderTargetsAddress());
  console::GfxSetTexture(ctx, device, 0, targets->reflectionColour, SamplerMask(0));
  const uint32_t textures = m.Read<uint32_t>(image::Read(image::kGeneratedTexturesPtr));
  // Until the generated textures exist their pointer is 0, and slot 1 is then given texture 0
  // instead of a read through a null block.
  const uint32_t pre_pass = textures != 0 ? uint32_t(m.View<GeneratedTextures>(textures)->prePassTexture) : 0;
  console::GfxSetTexture(ctx, device, 1, pre_pass, SamplerMask(1));

  // Fewer than three points enclose no area, and n - 2 would not be a valid triangle count.
  if (n <= 2) return;
  const uint32_t triangles = uint32_t(n - 2);
  const uint32_t at = console::GfxDrawVertices(ctx, device, kTriangleList, 3 * triangles, kWaterVertexStride);
  // Without a vertex address there is nowhere to write, so the draw ends here.
  if (at == 0) return;
  rex::be<float>* out = m.View<rex::be<float>>(at);
  // The fan relies on the points being in order around a convex polygon. Four points give (0, 1,
  // 2) and (0, 2, 3). The loop writes 9 floats per triangle, exactly the 3 * 12 bytes requested
  // for it.
  for (int i = 1; i + 1 < n; ++i) {
    for (const Vec4* p : {&polygon[0], &polygon[i], &polygon[i + 1]}) {
      for (int c = 0; c < 3; ++c) *out++ = (*p)[c];
    }
  }
  console::GfxDrawPrologue(ctx, device);
}

}  // namespace zt::guest::render
