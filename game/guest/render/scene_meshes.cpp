/*
 * Places copies of the scene's kind 7, 8 and 9 batches at even spacing along point-set paths and
 * moves them with a clock that follows the music. DrawSceneMeshes first calls BeginSceneMeshes for
 * the render state and the shared view-projection, then advances the clock and hands three Group
 * rows to DrawGroup. DrawGroup builds one world matrix per instance and passes it through the
 * row's draw routine to DrawInstance, which reads that view-projection back from guest memory. The
 * instance routines therefore depend on BeginSceneMeshes having run first.
 */
#include "game/guest/render/scene_meshes.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "console/gfx/gfx.h"
#include "game/guest/core/game.h"
#include "game/guest/image_data.h"
#include "game/guest/render/frame_helpers.h"
#include "game/guest/render/render_services.h"
#include "game/guest/render/scene_data.h"
#include "game/guest/render/scene_file.h"
#include "game/guest/render/scene_shading.h"
#include "game/guest/render/screen_passes.h"
#include "game/guest/render/view_culling.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/stack.h"

namespace zt::guest::render {
namespace {

using scene::Mat4;

constexpr uint32_t kTriangleList = 4;
constexpr uint32_t kMeshShaderSet = 1;
// The same mode DrawScene uses for the main view.
constexpr uint32_t kMeshCullMode = 6;

float K(const rex::Memory& m, const image::Float& f) { return image::Read(m, f); }

// The instance draw of one model list of the scene data.
void DrawInstance(rex::PPCContext& ctx, const Mat4& instance, uint32_t list_entry) {
  const rex::Memory& m = *ctx.memory;
  const uint32_t device = FrameDevice(m);
  const Mat4 view_projection = scene::LoadMatrix(m, image::Read(image::kSceneMeshViewProjection));
  // Points are row vectors, so the instance matrix comes first and the view-projection second;
  // swapping them would give a different transform.
  UploadColumns(ctx, device, 0, scene::Multiply4x4(instance, view_projection));
  UploadColumns(ctx, device, 4, instance);
  const SceneDraw& d = *m.View<SceneDraw>(Scene(m)->draws + list_entry * uint32_t(sizeof(SceneDraw)));
  console::GfxSetTexture(ctx, device, 0, SceneDrawTexture(m, d), SamplerMask(0));
  // The record counts triangles and the draw takes indices, three to a triangle: firstTriangle 10
  // with triangleCount 4 starts at index 30 and draws 12.
  console::GfxDrawIndexedVertices(ctx, device, kTriangleList, 0, 3 * uint32_t(d.firstTriangle),
                                  3 * uint32_t(d.triangleCount));
}

uint32_t SceneAddress() { return image::Read(image::kSceneDataGlobal); }

// Entry `slot` (a byte) of a model list of the scene data.
uint32_t ModelListEntry(const rex::Memory& m, size_t list, uint32_t slot) {
  // `list` is the byte offset of the array inside SceneData: kind8Draws at 140 with slot 2 reads
  // the word at 148.
  return m.Read<uint32_t>(SceneAddress() + uint32_t(list) + 4 * (slot & 0xFF));
}

using InstanceDraw = void (*)(rex::PPCContext&, const Mat4&, uint32_t);

// One row of the pass's table. `spacing` is the number of path points between neighbouring
// instances and must not be zero, since DrawGroup divides by it.
struct Group {
  uint32_t pointSets;  // the console address of the point-set index list
  int32_t pointSetCount;
  int32_t modelCount;
  uint32_t spacing;
  float head;       // the head parameter, in points
  float lookAhead;  // the look-ahead parameter
  bool lifted;
  InstanceDraw draw;
};

// A whole part and its fraction.
struct Split {
  int32_t whole;
  float fraction;
};
// Splits a path parameter into a point index and the way to the next point: 7.25 gives 7 and 0.25.
Split SplitParameter(float v) {
  const int32_t whole = TruncateToInt32(v);
  return {whole, v - float(whole)};
}

scene::Vec4 Point(const rex::Memory& m, uint32_t points, uint32_t first, uint32_t index) {
  const ScenePoint& p = *m.View<ScenePoint>(points + (first + index) * uint32_t(sizeof(ScenePoint)));
  return scene::Vec4{{p.x, p.y, p.z, 0.0f}};
}

// The position `at` points along the path (indices wrap around the loop).
scene::Vec4 PathPosition(const rex::Memory& m, uint32_t points, uint32_t first, uint32_t n, uint32_t at,
                  const Split& s) {
  // The wrap is applied to both ends, so the last segment joins the last point to the first. With
  // n = 48, at = 45 and whole = 4, i is 49 and the position lies between points 1 and 2. `n` must
  // not be zero.
  const uint32_t i = at + uint32_t(s.whole);
  const scene::Vec4 a = Point(m, points, first, i % n);
  const scene::Vec4 b = Point(m, points, first, (i + 1) % n);
  scene::Vec4 r{};
  // A fraction of 0 gives point a exactly; w stays 0.
  for (int k = 0; k < 3; ++k) r[k] = std::fma(s.fraction, b[k] - a[k], a[k]);
  return r;
}

scene::Vec4 Cross(const scene::Vec4& a, const scene::Vec4& b) {
  return scene::Vec4{{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0], 0.0f}};
}

void DrawGroup(rex::PPCContext& ctx, const Group& group, const scene::Vec4& up, float lift_y) {
  const rex::Memory& m = *ctx.memory;
  // Also keeps the modulo at the draw call from dividing by zero.
  if (group.modelCount <= 0) return;
  const float one = K(m, image::kMeshConstantA), zero = K(m, image::kMeshConstantB);
  const SceneData* scene = Scene(m);
  const uint32_t points = scene->points, sets = scene->pointSets;
  const Split head = SplitParameter(group.head), ahead = SplitParameter(group.lookAhead);
  for (int32_t k = 0; k < group.pointSetCount; ++k) {
    const uint32_t index = m.Read<uint32_t>(group.pointSets + 4 * uint32_t(k));
    const ScenePointSet& set = *m.View<ScenePointSet>(sets + index * uint32_t(sizeof(ScenePointSet)));
    const uint32_t n = set.pointCount, first = set.firstPoint;
    // Rounds down: 50 points at spacing 16 give three instances, at 0, 16 and 32, and a wider gap
    // where the loop closes. A set with fewer points than the spacing draws nothing, so an empty
    // set never reaches the modulo in PathPosition.
    const uint32_t instances = n / group.spacing;
    for (uint32_t u = 0; u < instances; ++u) {
      const uint32_t at = group.spacing * u;
      const scene::Vec4 h = PathPosition(m, points, first, n, at, head);
      const scene::Vec4 l = PathPosition(m, points, first, n, at, ahead);
      scene::Vec4 d{};
      for (int i = 0; i < 3; ++i) d[i] = l[i] - h[i];
      const float along = d[0] * up[0] + d[1] * up[1] + d[2] * up[2];
      // Takes out the part of the travel along up, so the model turns with the path but stays
      // upright on a slope.
      for (int i = 0; i < 3; ++i) d[i] = std::fma(-along, up[i], d[i]);
      float length_squared = 0.0f;
      scene::Vec4 forward = NormaliseRefined(d, &length_squared);
      scene::Vec4 right{};
      if (length_squared == 0.0f) {
        // No horizontal travel (the head and the look-ahead coincide, or
        // differ only along up): the instance faces the forward axis.
        forward = scene::Vec4{{zero, zero, one, 0.0f}};
        right = scene::Vec4{{one, zero, zero, 0.0f}};
      } else {
        // The order of the operands sets the handedness: up (0, 1, 0) and forward (0, 0, 1) give
        // right (1, 0, 0), which matches the fallback above.
        right = NormaliseRefined(Cross(up, forward));
      }
      Mat4 frame{};
      for (int i = 0; i < 3; ++i) {
        frame.m[0][i] = right[i];
        frame.m[1][i] = up[i];
        frame.m[2][i] = forward[i];
        // Row 3 is the translation: the instance stands at its head position, and the look-ahead
        // point only sets its direction.
        frame.m[3][i] = h[i];
      }
      frame.m[0][3] = frame.m[1][3] = frame.m[2][3] = zero;
      frame.m[3][3] = one;
      if (group.lifted) {
        frame.m[3][0] = h[0] + zero;
        frame.m[3][1] = h[1] + lift_y;
        frame.m[3][2] = h[2] + zero;
      }
      // The models are dealt out in turn along each path: with modelCount 3 the slots run 0, 1, 2,
      // 0.
      group.draw(ctx, frame, u % uint32_t(group.modelCount));
    }
  }
}

}  // namespace

// The range is tested before the cast because converting a not-a-number or an out-of-range float
// to an integer is undefined in C++.
int32_t TruncateToInt32(float v) {
  if (std::isnan(v)) return std::numeric_limits<int32_t>::min();
  // 2^31 is exact as a float while the largest int32_t is not, so the test is against 2^31 itself;
  // the next float below it, 2147483520, still converts.
  if (v >= 2147483648.0f) return std::numeric_limits<int32_t>::max();
  if (v <= -2147483648.0f) return std::numeric_limits<int32_t>::min();
  return int32_t(v);
}

float AdvanceSceneMeshClock(rex::PPCContext& ctx, float music_time) {
  const rex::Memory& m = *ctx.memory;
  const uint32_t clock = image::Read(image::kSceneMeshClock), last = image::Read(image::kSceneMeshLastMusicTime);
  const float zero = K(m, image::kMeshConstantB);
  const float delta = music_time - m.Read<float>(last);
  // A not-a-number step counts as none, like a step back.
  const float step = delta > zero ? delta : zero;
  // Stored even when the step was dropped, so counting resumes from the new time. If the music
  // goes from 10.5 back to 0, the clock holds for that call, and a next time of 0.5 adds 0.5.
  m.Write<float>(last, music_time);
  const float c = m.Read<float>(clock) + step;
  m.Write<float>(clock, c);
  return c;
}

void DrawSceneMeshes(rex::PPCContext& ctx) {
  const rex::Memory& m = *ctx.memory;
  BeginSceneMeshes(ctx);
  const float music_time = m.View<core::Game>(image::Read(image::kGame))->songTime;
  const float c = AdvanceSceneMeshClock(ctx, music_time);
  const float rate = K(m, image::kPathRateB), speed_c = K(m, image::kMeshConstantE);
  const float one = K(m, image::kMeshConstantA), zero = K(m, image::kMeshConstantB);
  // Head and look-ahead come from the same clock value, a fixed `rate` apart, so an instance faces
  // the way it is about to move.
  const float ahead = c + rate;
  const scene::Vec4 up{{zero, one, zero, 0.0f}};
  const float lift_y = m.Read<float>(image::Read(image::kReflectionPlaneTerm)) + K(m, image::kPathLiftB);

  const SceneData* s = Scene(m);
  const uint32_t at = SceneAddress();
  // Each row scales the clock to its own speed in path points: the first moves one point per clock
  // unit, the second `rate` points and the third `speed_c`. Only the second is lifted.
  const Group groups[] = {
      {at + uint32_t(offsetof(SceneData, pointSetsA)), int32_t(s->pointSetCountA), int32_t(s->kind7DrawCount), 3,
       c, ahead, false, &DrawSceneMeshInstanceA},
      {at + uint32_t(offsetof(SceneData, pointSetsB)), int32_t(s->pointSetCountB), int32_t(s->kind8DrawCount), 16,
       rate * c, rate * ahead, true, &DrawSceneMeshInstanceB},
      {at + uint32_t(offsetof(SceneData, pointSetsC)), int32_t(s->pointSetCountC), int32_t(s->kind9DrawCount), 16,
       speed_c * c, speed_c * ahead, false, &DrawSceneMeshInstanceC},
  };
  for (const Group& g : groups) DrawGroup(ctx, g, up, lift_y);
  console::GfxSetCullMode(ctx, FrameDevice(m), kMeshCullMode);
}

void BeginSceneMeshes(rex::PPCContext& ctx) {
  const rex::Memory& m = *ctx.memory;
  const uint32_t device = FrameDevice(m);
  const core::Game* g = m.View<core::Game>(image::Read(image::kGame));
  // Stored once per pass for every DrawInstance call. The transform at index 4 is applied before
  // the one at index 3.
  scene::StoreMatrix(m, image::Read(image::kSceneMeshViewProjection),
                     scene::Multiply4x4(scene::Load(g->transforms[4]), scene::Load(g->transforms[3])));
  SetSceneSamplers(ctx);
  SetSceneSamplerAddresses(ctx);
  console::GfxSetAlphaTestEnable(ctx, device, 0);
  // Needed because the sorted draws in DrawScene can end on an alpha-tested kind and leave its
  // blend word set.
  SetBlendOpaque(ctx);
  BindShaderSlot(ctx, kMeshShaderSet);
  SetScenePixelConstants(ctx);
  SetSceneTexturesAndStreams(ctx);
  console::GfxSetAlphaFunc(ctx, device, 3);
  console::GfxSetRenderStateF(ctx, device, 128);
  console::GfxSetAlphaTestEnable(ctx, device, 0);
  console::GfxSetCullMode(ctx, device, kMeshCullMode);
}

void DrawSceneMeshInstanceA(rex::PPCContext& ctx, const Mat4& instance, uint32_t slot) {
  DrawInstance(ctx, instance, ModelListEntry(*ctx.memory, offsetof(SceneData, kind7Draws), slot));
}
void DrawSceneMeshInstanceB(rex::PPCContext& ctx, const Mat4& instance, uint32_t slot) {
  DrawInstance(ctx, instance, ModelListEntry(*ctx.memory, offsetof(SceneData, kind8Draws), slot));
}
void DrawSceneMeshInstanceC(rex::PPCContext& ctx, const Mat4& instance, uint32_t slot) {
  DrawInstance(ctx, instance, ModelListEntry(*ctx.memory, offsetof(SceneData, kind9Draws), slot));
}

}  // namespace zt::guest::render
