// The scene mesh pass and its drawing: instances per path and group, the
// model cycle, the clock (whole numbers, music time going back, no step
// from a not-a-number), the frame of an instance that does not travel
// horizontally, and each instance draw's constants, texture and range.
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "console/gfx/gfx.h"
#include "game/guest/render/scene_meshes.h"
#include "runtime/rex/memory/memory.h"
#include "tests/guest/scene_passes/scene_render_fixture.h"

namespace zt::guest::testing {
namespace {

using console::RecordedDraw;
using console::RecordedFrame;
using scene::Mat4;
using scene::Vec3;

class DrawSceneMeshesTest : public SceneRenderTest {
 protected:
  static float K(const rex::Memory& m, const image::Float& f) { return image::Read(m, f); }
  float Clock() const { return memory().Read<float>(image::Read(image::kSceneMeshClock)); }
  float LastMusicTime() const { return memory().Read<float>(image::Read(image::kSceneMeshLastMusicTime)); }
  // A straight path along x: point i at (16 i, y, z) (lengths whose
  // normalisation is exact).
  static std::vector<Vec3> Line(uint32_t n, float y = 0.0f, float z = 0.0f) {
    std::vector<Vec3> out;
    for (uint32_t i = 0; i < n; ++i) out.push_back({16.0f * float(i), y, z});
    return out;
  }
  // The first index of each indexed draw (3 x the draw's first triangle).
  std::vector<uint32_t> DrawStarts() const {
    std::vector<uint32_t> out;
    for (const console::GfxCall& c : CallsOf("GfxDrawIndexedVertices")) out.push_back(uint32_t(c.ints[3]));
    return out;
  }
  // The instance frame (c4-c7 are its columns) a draw saw, as rows.
  static Mat4 InstanceFrame(const RecordedFrame& f, const RecordedDraw& d) {
    Mat4 m{};
    for (int j = 0; j < 4; ++j) {
      const std::array<float, 4> column = VsReg(f, d, 4 + uint32_t(j));
      for (int i = 0; i < 4; ++i) m.m[i][j] = column[size_t(i)];
    }
    return m;
  }
  static std::array<float, 4> Row(const Mat4& m, int r) { return {m.m[r][0], m.m[r][1], m.m[r][2], m.m[r][3]}; }
};

TEST_F(DrawSceneMeshesTest, InstancesPerPathByGroup) {
  // A stored count of 47: 15 instances in group A, 2 in B and C; a path of
  // 15 points gives none in B; a group without models draws nothing.
  AddPath('A', Line(47));
  AddPath('B', Line(47));
  AddPath('B', Line(15));
  AddPath('C', Line(47));
  SetModels(7, {1});
  SetModels(8, {2});
  SetModels(9, {3});
  render::DrawSceneMeshes(ctx());
  std::vector<uint32_t> expected(15, 30);
  expected.insert(expected.end(), {60, 60, 90, 90});
  EXPECT_EQ(DrawStarts(), expected) << "group A, then B, then C";

  SetModels(8, {});
  ClearCalls();
  render::DrawSceneMeshes(ctx());
  expected = std::vector<uint32_t>(15, 30);
  expected.insert(expected.end(), {90, 90});
  EXPECT_EQ(DrawStarts(), expected);
  EXPECT_EQ(CallsOf("GfxSetCullMode").back().ints[1], 6u) << "the pass ends with cull mode 6";
}

TEST_F(DrawSceneMeshesTest, ModelsRepeatInListOrderAlongEveryPath) {
  AddPath('A', Line(15));
  AddPath('A', Line(7));
  SetModels(7, {4, 5, 6});
  render::DrawSceneMeshes(ctx());
  EXPECT_EQ(DrawStarts(), (std::vector<uint32_t>{120, 150, 180, 120, 150, 120, 150}));
}

TEST_F(DrawSceneMeshesTest, WholeClockPutsTheHeadOnAPoint) {
  AddPath('A', Line(30, 0.0f, 5.0f));
  AddPath('B', Line(32, 1.0f, 0.0f));
  SetModels(7, {0});
  SetModels(8, {0});
  memory().Write<float>(image::Read(image::kReflectionPlaneTerm), -4.0f);
  SetMusicTime(2.0f);
  render::DrawSceneMeshes(ctx());
  EXPECT_EQ(Clock(), 2.0f);
  const RecordedFrame f = Present();
  ASSERT_EQ(f.draws.size(), 10u + 2u);
  const float rate = K(memory(), image::kPathRateB);
  // Group A: instance u's head at point 3u + 2 exactly, facing +x, upright.
  for (uint32_t u = 0; u < 10; ++u) {
    const Mat4 frame = InstanceFrame(f, f.draws[u]);
    const uint32_t i = (3 * u + 2) % 30;
    EXPECT_EQ(Row(frame, 3), (std::array<float, 4>{16.0f * float(i), 0.0f, 5.0f, 1.0f})) << u;
    if (i + uint32_t(rate) < 30) {
      EXPECT_EQ(Row(frame, 2), (std::array<float, 4>{1, 0, 0, 0})) << u;
      EXPECT_EQ(Row(frame, 0), (std::array<float, 4>{0, 0, -1, 0})) << u;
    }
    EXPECT_EQ(Row(frame, 1), (std::array<float, 4>{0, 1, 0, 0})) << u;
  }
  // Group B: head at rate x clock points, lifted to the water plus the lift.
  const uint32_t head = uint32_t(rate * 2.0f);
  const float lift = -4.0f + K(memory(), image::kPathLiftB);
  for (uint32_t u = 0; u < 2; ++u) {
    const Mat4 frame = InstanceFrame(f, f.draws[10 + u]);
    EXPECT_EQ(Row(frame, 3), (std::array<float, 4>{16.0f * float(16 * u + head), 1.0f + lift, 0.0f, 1.0f})) << u;
  }
}

TEST_F(DrawSceneMeshesTest, ClockNeverGoesBack) {
  struct Step {
    float music_time, clock;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // A not-a-number music time adds no step, nor does the frame after it.
  const Step steps[] = {{5.0f, 5.0f}, {1.0f, 5.0f}, {2.5f, 6.5f}, {nan, 6.5f}, {3.0f, 6.5f}, {4.0f, 7.5f}};
  for (const Step& s : steps) {
    SetMusicTime(s.music_time);
    render::DrawSceneMeshes(ctx());
    EXPECT_EQ(Clock(), s.clock) << s.music_time;
    if (!std::isnan(s.music_time)) {
      EXPECT_EQ(LastMusicTime(), s.music_time);
    }
  }
}

TEST_F(DrawSceneMeshesTest, NoHorizontalTravelFacesTheForwardAxis) {
  // Points that differ only along up, and points that do not differ at all.
  AddPath('A', {{7, 0, 9}, {7, 1, 9}, {7, 2, 9}, {7, 3, 9}, {7, 4, 9}, {7, 5, 9}});
  AddPath('C', std::vector<Vec3>(16, Vec3{1, 2, 3}));
  SetModels(7, {0});
  SetModels(9, {0});
  SetMusicTime(0.25f);
  render::DrawSceneMeshes(ctx());
  const RecordedFrame f = Present();
  ASSERT_EQ(f.draws.size(), 3u);
  for (const RecordedDraw& d : f.draws) {
    const Mat4 frame = InstanceFrame(f, d);
    EXPECT_EQ(Row(frame, 0), (std::array<float, 4>{1, 0, 0, 0}));
    EXPECT_EQ(Row(frame, 1), (std::array<float, 4>{0, 1, 0, 0}));
    EXPECT_EQ(Row(frame, 2), (std::array<float, 4>{0, 0, 1, 0}));
  }
  EXPECT_EQ(Row(InstanceFrame(f, f.draws[2]), 3), (std::array<float, 4>{1, 2, 3, 1}));
}

TEST_F(DrawSceneMeshesTest, WholePartsSaturate) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    float v;
    int32_t whole;
  } cases[] = {{2.75f, 2}, {-2.75f, -2}, {3.0e9f, INT32_MAX}, {-3.0e9f, INT32_MIN}, {nan, INT32_MIN},
               {2147483520.0f, 2147483520}};
  for (const auto& c : cases) EXPECT_EQ(render::TruncateToInt32(c.v), c.whole) << c.v;
  // A clock far past the 32-bit range still draws every instance from
  // points of its own path.
  AddPath('A', Line(9));
  SetModels(7, {0});
  memory().Write<float>(image::Read(image::kSceneMeshClock), 1.0e12f);
  render::DrawSceneMeshes(ctx());
  EXPECT_EQ(DrawStarts().size(), 3u);
}

class DrawSceneMeshInstanceTest : public DrawSceneMeshesTest {};

TEST_F(DrawSceneMeshInstanceTest, IdentityInstanceGivesTheTransposedViewProjection) {
  const Mat4 view = Counting(1.0f), projection = Counting(-8.0f);
  SetTransform(4, view);
  SetTransform(3, projection);
  render::BeginSceneMeshes(ctx());
  const Mat4 vp = scene::Multiply4x4(view, projection);
  const Mat4 stored = scene::LoadMatrix(memory(), image::Read(image::kSceneMeshViewProjection));
  EXPECT_EQ(std::memcmp(&stored, &vp, sizeof vp), 0) << "view first, then projection";
  SetModels(7, {2});
  Mat4 moved = IdentityMat();
  moved.m[3][0] = 5.0f;
  moved.m[3][2] = -2.0f;
  render::DrawSceneMeshInstanceA(ctx(), IdentityMat(), 0);
  render::DrawSceneMeshInstanceA(ctx(), moved, 0);
  const RecordedFrame f = Present();
  ASSERT_EQ(f.draws.size(), 2u);
  const Mat4 moved_vp = scene::Multiply4x4(moved, vp);
  for (uint32_t j = 0; j < 4; ++j) {
    EXPECT_EQ(VsReg(f, f.draws[0], j), (std::array<float, 4>{vp.m[0][j], vp.m[1][j], vp.m[2][j], vp.m[3][j]}));
    EXPECT_EQ(VsReg(f, f.draws[1], j),
              (std::array<float, 4>{moved_vp.m[0][j], moved_vp.m[1][j], moved_vp.m[2][j], moved_vp.m[3][j]}));
  }
  EXPECT_EQ(Row(InstanceFrame(f, f.draws[0]), 2), (std::array<float, 4>{0, 0, 1, 0}));
  EXPECT_EQ(Row(InstanceFrame(f, f.draws[1]), 3), (std::array<float, 4>{5, 0, -2, 1}));
  // The model's own range of the index buffer, from base vertex 0.
  EXPECT_EQ(f.draws[0].draw.primitive, 4u);
  EXPECT_EQ(f.draws[0].draw.start, 60u);
  EXPECT_EQ(f.draws[0].draw.count, 3u);
  EXPECT_EQ(f.draws[0].draw.base, 0);
}

TEST_F(DrawSceneMeshInstanceTest, BeginSetsTheMeshStateOnly) {
  for (uint32_t r : {32u, 33u}) {
    for (int i = 0; i < 4; ++i) shadow().constants[console::kPixelConstantBase + r][i] = 77.0f;
  }
  shadow().pixelConstantDirty = uint64_t(shadow().pixelConstantDirty) | (uint64_t(1) << (63 - 8));
  render::BeginSceneMeshes(ctx());
  SetModels(8, {0});
  render::DrawSceneMeshInstanceB(ctx(), IdentityMat(), 0);
  const RecordedFrame f = Present();
  ASSERT_EQ(f.draws.size(), 1u);
  const RecordedDraw& d = f.draws[0];
  EXPECT_EQ(ShaderSetsBound(), (std::vector<uint32_t>{1}));
  EXPECT_EQ(d.State(console::kRsAlphaFunc), 3u);
  EXPECT_EQ(d.State(console::kRsAlphaRef), 128u);
  EXPECT_EQ(d.State(console::kRsCullMode), 6u);
  EXPECT_EQ(d.State(console::kRsBlendControl), 0x00010001u);
  EXPECT_TRUE(CallsOf("GfxSetStencilEnable").empty());
  EXPECT_TRUE(CallsOf("GfxSetSamplerStateE").empty());
  for (const console::GfxCall& c : CallsOf("GfxSetSamplerStateA")) EXPECT_LT(c.ints[1], 3u);
  EXPECT_EQ(f.Constant(d, 1, 32), Splat(77.0f)) << "c32 and c33 are not written";
  EXPECT_EQ(f.Constant(d, 1, 33), Splat(77.0f));
  EXPECT_EQ(f.Constant(d, 1, 18), Splat(K(memory(), image::kMeshConstantC)));
  EXPECT_EQ(d.Sampler(1)->texture.address, targets().mainColour);
  EXPECT_EQ(d.Sampler(6)->texture.address, targets().reflectionDepth);
  EXPECT_EQ(d.Sampler(0)->AddressU(), 0u);
  EXPECT_EQ(d.Sampler(1)->AddressU(), 2u);
  EXPECT_EQ(d.stream_stride, 20u);
}

TEST_F(DrawSceneMeshInstanceTest, TextureFallbackAndEmptyDraws) {
  // Draw 0 has its texture, draw 1's failed to load (0); draw 3 has no
  // triangles.
  Draw(3).triangleCount = 0;
  SetModels(9, {0, 1, 3});
  struct Case {
    uint8_t wireframe;
    uint32_t slot;
    uint32_t texture;
  };
  const Case cases[] = {
      {0, 0, Texture(0)}, {0, 1, Fallback()}, {1, 0, Fallback()}, {1, 1, Fallback()}, {0, 2, Texture(3)},
  };
  render::BeginSceneMeshes(ctx());
  for (const Case& c : cases) {
    memory().View<render::RenderDevice>(image::Read(image::kRenderDeviceGlobal))->wireframe = c.wireframe;
    ClearCalls();
    render::DrawSceneMeshInstanceC(ctx(), IdentityMat(), c.slot);
    const std::vector<console::GfxCall> textures = CallsOf("GfxSetTexture");
    ASSERT_EQ(textures.size(), 1u);
    EXPECT_EQ(textures[0].ints[1], 0u);
    EXPECT_EQ(textures[0].ints[2], c.texture) << int(c.wireframe) << " " << c.slot;
    const std::vector<console::GfxCall> draws = CallsOf("GfxDrawIndexedVertices");
    ASSERT_EQ(draws.size(), 1u) << "a draw is issued even with no triangles";
    EXPECT_EQ(draws[0].ints[4], c.slot == 2 ? 0u : 3u);
  }
}

}  // namespace
}  // namespace zt::guest::testing
