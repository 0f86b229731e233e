// The water surface: the height it stores, when it does nothing, the states
// and constants of its draw, and the polygon it cuts from the view's
// pyramid. The camera's field of view makes tan(half angle) exactly 1 and
// its aspect is 1, so the far corners are 2000 x (-1 or 1, -1 or 1, 1) in
// view space; shear views (an inverse with column 1 the plane) give any
// view-space plane with exact arithmetic.
#include <algorithm>
#include <cmath>
#include <vector>

#include "game/guest/render/screen_passes.h"
#include "game/guest/render/water_surface.h"
#include "game/guest/scene/view_projection.h"
#include "tests/guest/scene_passes/water_pass_fixture.h"

namespace zt::guest::testing {
namespace {

using scene::Mat4;
using scene::Vec3;

class WaterSurfaceTest : public WaterPassTest {
 protected:
  WaterSurfaceTest() {
    Camera().fov = 1.57079637f;
    Camera().aspectRatio = 1.0f;
    SetGlobalFloat(image::kSharedOptionEffectLevel, 2.0f);  // height 2 x 1 - 2 = 0
    SetGlobalFloat(image::kOptionEffectLevel, 0.25f);
    textures_ = Block(16);
    memory().Write<uint32_t>(textures_ + 4, targets().flashTexture);
    SetGlobal(image::kGeneratedTexturesPtr, textures_);
    eye_ = Block(16);
    for (uint32_t i = 0; i < 4; ++i) memory().Write<float>(eye_ + 4 * i, 5.0f + float(i));
    for (int r = 0; r < 4; ++r) {
      for (int c = 0; c < 4; ++c) vp_.m[r][c] = float(10 * r + c);
    }
  }
  // The inverse view whose row j has plane component j in column 1 (with
  // the height 0), and the view it inverts.
  static Mat4 InverseView(float a, float c, float d) {
    Mat4 inv = scene::Identity({});
    inv.m[0][1] = a;
    inv.m[2][1] = c;
    inv.m[3][1] = d;
    return inv;
  }
  void Draw(const Mat4& inverse_view, uint32_t view_index = 0) {
    render::DrawWaterSurface(ctx(), view_index, scene::Inverse(inverse_view, nullptr), vp_, eye_);
  }
  void SetEnabled(uint8_t on) { memory().Write<uint8_t>(image::kWaterSurfaceEnabledByte, on); }
  // The polygon back from the fan: point 0, then the second vertex of every
  // triangle and the last one's third. Empty when nothing was drawn.
  static std::vector<Vec3> Polygon(const console::RecordedFrame& f) {
    if (f.draws.empty()) return {};
    const std::vector<float> v = VertexFloats(f.draws[0]);
    std::vector<Vec3> out;
    for (size_t t = 0; t * 9 < v.size(); ++t) {
      if (t == 0) out.push_back({v[0], v[1], v[2]});
      out.push_back({v[9 * t + 3], v[9 * t + 4], v[9 * t + 5]});
      if ((t + 1) * 9 == v.size()) out.push_back({v[9 * t + 6], v[9 * t + 7], v[9 * t + 8]});
    }
    return out;
  }
  uint32_t textures_ = 0, eye_ = 0;
  Mat4 vp_{};
};

TEST_F(WaterSurfaceTest, TheReflectionViewAndTheSwitchLeaveEverythingAsItWas) {
  SetGlobalFloat(image::kWaterSurfaceHeight, 3.5f);
  Draw(InverseView(0, 0, 0), 1);
  EXPECT_TRUE(Calls().empty());
  SetEnabled(0);
  Draw(InverseView(0, 0, 0), 0);
  EXPECT_TRUE(Calls().empty());
  EXPECT_EQ(GlobalFloat(image::kWaterSurfaceHeight), 3.5f) << "the height keeps its value";
  SetEnabled(1);
  SetGlobalFloat(image::kSharedOptionEffectLevel, 0.75f);
  Draw(InverseView(0, 0, 0), 0);
  EXPECT_EQ(GlobalFloat(image::kWaterSurfaceHeight), 0.75f * 1.0f - 2.0f);
}

TEST_F(WaterSurfaceTest, FivePointsDrawThreeTrianglesWithTheWaterStates) {
  // Two sentinels the pass must not touch, and clamped sampler 1.
  render::WritePixelConstant(memory(), device(), 14, Splat(77.0f));
  render::WritePixelConstant(memory(), device(), 8, Splat(66.0f));
  render::WriteSamplerAddress(memory(), device(), 1, render::kAddressClamp);
  const uint32_t flash = image::Read(image::kBurstFlash);
  for (uint32_t i = 0; i < 10; ++i) memory().Write<float>(flash + 4 * i, 100.0f + float(i));
  ClearCalls();
  // The plane x + y + 1.5 z - 1000 = 0 leaves only corner 4 and the eye on
  // its negative side.
  Draw(InverseView(1.0f, 1.5f, -1000.0f));
  EXPECT_EQ(ShaderSetsBound(), (std::vector<uint32_t>{6}));
  const console::RecordedFrame f = Present();
  ASSERT_EQ(f.draws.size(), 1u);
  const console::RecordedDraw& d = f.draws[0];
  EXPECT_EQ(d.draw.primitive, 4u);
  EXPECT_EQ(d.draw.count, 9u);
  EXPECT_EQ(d.vertex_bytes.size(), 108u);
  for (const Vec3& p : Polygon(f)) EXPECT_NEAR(p.y, 0.0f, 1e-3f) << "every point on the world's water plane";
  EXPECT_EQ(d.State(console::kRsBlendControl), 0x00010001u);
  for (uint32_t j = 0; j < 4; ++j) {
    for (uint32_t i = 0; i < 4; ++i) {
      EXPECT_EQ(Reg(f, d, 0, j)[i], vp_.m[i][j]) << "c" << j << " is column " << j;
      EXPECT_EQ(Reg(f, d, 0, 4 + j)[i], i == j ? 1.0f : 0.0f);
    }
  }
  auto vec = [&](size_t first) {
    std::array<float, 4> v;
    for (size_t i = 0; i < 4; ++i) v[i] = image::Read(memory(), image::kSceneShadingVectors[first + i]);
    return v;
  };
  const float one = 1.0f;
  EXPECT_EQ(Reg(f, d, 1, 0), (std::array<float, 4>{5, 6, 7, 8}));
  EXPECT_EQ(Reg(f, d, 1, 1), vec(0));
  EXPECT_EQ(Reg(f, d, 1, 2), vec(4));
  EXPECT_EQ(Reg(f, d, 1, 4), vec(8));
  EXPECT_EQ(Reg(f, d, 1, 5), vec(12));
  EXPECT_EQ(Reg(f, d, 1, 3), Splat(image::Read(memory(), image::kSceneShadingValues[0])));
  EXPECT_EQ(Reg(f, d, 1, 11), Splat(0.25f));
  EXPECT_EQ(Reg(f, d, 1, 12), Splat(one - 0.25f));
  EXPECT_EQ(Reg(f, d, 1, 13), Splat(one - 2.0f));
  EXPECT_EQ(Reg(f, d, 1, 15), (std::array<float, 4>{102, 103, 104, 105})) << "the flash position";
  EXPECT_EQ(Reg(f, d, 1, 16), (std::array<float, 4>{106, 107, 108, 109})) << "the flash colour";
  EXPECT_EQ(Reg(f, d, 1, 17), Splat(100.0f)) << "the flash level";
  EXPECT_EQ(Reg(f, d, 1, 14), Splat(77.0f));
  EXPECT_EQ(Reg(f, d, 1, 8), Splat(66.0f));
  EXPECT_EQ(d.Sampler(0)->texture.address, targets().reflectionColour);
  EXPECT_EQ(d.Sampler(1)->texture.address, targets().flashTexture);
  EXPECT_EQ(d.Sampler(1)->AddressU(), 0u);
  EXPECT_EQ(d.Sampler(1)->AddressV(), 0u);
}

// The main view culls back faces and the water pass leaves the cull mode
// as it finds it, so every triangle of the fan must run clockwise on
// screen: seen from the eye, x right and y up, the signed area of its
// projected corners is negative.
TEST_F(WaterSurfaceTest, EveryTriangleRunsClockwiseOnScreen) {
  // The five-point cut, and a camera 10 above the water pitched 0.3 down.
  const float c = std::cos(0.3f), s = std::sin(0.3f);
  Mat4 pitched = scene::Identity({});
  pitched.m[1][1] = c, pitched.m[1][2] = s;
  pitched.m[2][1] = -s, pitched.m[2][2] = c;
  pitched.m[3][1] = 10.0f;
  for (const Mat4& inverse_view : {InverseView(1.0f, 1.5f, -1000.0f), pitched}) {
    ClearCalls();
    Draw(inverse_view);
    const console::RecordedFrame f = Present();
    ASSERT_EQ(f.draws.size(), 1u);
    const Mat4 view = scene::Inverse(inverse_view, nullptr);
    const std::vector<float> v = VertexFloats(f.draws[0]);
    ASSERT_GE(v.size(), 9u);
    for (size_t t = 0; t + 9 <= v.size(); t += 9) {
      float sx[3], sy[3];
      for (size_t i = 0; i < 3; ++i) {
        const scene::Vec4 p = scene::RowTimesMatrix({{v[t + 3 * i], v[t + 3 * i + 1], v[t + 3 * i + 2], 1.0f}}, view);
        ASSERT_GT(p[2], 0.0f) << "in front of the eye";
        sx[i] = p[0] / p[2], sy[i] = p[1] / p[2];
      }
      const float area = (sx[1] - sx[0]) * (sy[2] - sy[0]) - (sx[2] - sx[0]) * (sy[1] - sy[0]);
      EXPECT_LT(area, 0.0f) << "triangle " << t / 9;
    }
  }
}

TEST_F(WaterSurfaceTest, NoRoomForThePolygonSkipsTheDrawAndItsClose) {
  FillInlineRegion();
  Draw(InverseView(1.0f, 1.5f, -1000.0f));
  EXPECT_EQ(CallsOf("GfxDrawVertices").size(), 1u);
  EXPECT_TRUE(CallsOf("GfxDrawPrologue").empty());
  EXPECT_EQ(CallsOf("GfxSetTexture").size(), 2u) << "the states before the draw are set";
}

TEST_F(WaterSurfaceTest, LookingStraightUpSetsTheStatesAndDrawsNothing) {
  // A camera at height 10 whose forward axis is the world's up.
  Mat4 frame = scene::Identity({});
  frame.m[1][1] = 0.0f;
  frame.m[1][2] = -1.0f;
  frame.m[2][1] = 1.0f;
  frame.m[2][2] = 0.0f;
  frame.m[3][1] = 10.0f;
  Draw(frame);
  EXPECT_EQ(ShaderSetsBound(), (std::vector<uint32_t>{6}));
  EXPECT_EQ(CallsOf("GfxSetTexture").size(), 2u);
  EXPECT_TRUE(CallsOf("GfxDrawVertices").empty());
  EXPECT_EQ(shadow().renderState[console::kRsBlendControl], 0x00010001u);
  EXPECT_EQ(float(shadow().constants[256 + 0][1]), 6.0f) << "the pixel constants are written";
}

TEST_F(WaterSurfaceTest, APlaneThroughTheEyeKeepsTheEyeFromEverySideEdge) {
  // The water at 0.5 and the eye on it, looking along the world's z.
  SetGlobalFloat(image::kSharedOptionEffectLevel, 2.5f);
  Draw(InverseView(0.0f, 0.0f, 0.5f));
  const std::vector<Vec3> expected{{0, 0.5f, 0},     {-2000, 0.5f, 2000}, {0, 0.5f, 0},
                                   {0, 0.5f, 0},     {2000, 0.5f, 2000},  {0, 0.5f, 0}};
  const console::RecordedFrame f = Present();
  ASSERT_EQ(f.draws.size(), 1u);
  EXPECT_EQ(f.draws[0].draw.count, 12u) << "four triangles, two of no area, still drawn";
  EXPECT_EQ(Polygon(f), expected);
}

TEST_F(WaterSurfaceTest, APlaneThroughAFarCornerKeepsItOnlyFromTheEdgesStartingThere) {
  struct Case {
    int corner;
    float sx, sy;
    size_t kept;
  };
  // Corner 4 starts two edges, 5 and 7 one each, 6 none.
  for (const Case& c : {Case{4, -1, -1, 2}, Case{5, -1, 1, 1}, Case{6, 1, 1, 0}, Case{7, 1, -1, 1}}) {
    SCOPED_TRACE(c.corner);
    ClearCalls();
    // a x + y + d = 0 through the corner, cutting through the pyramid.
    const float a = -0.5f * c.sx * c.sy, d = -1000.0f * c.sy;
    Draw(InverseView(a, 0.0f, d));
    const std::vector<Vec3> polygon = Polygon(Present());
    const Vec3 corner{2000.0f * c.sx, 0.0f, 2000.0f};
    EXPECT_EQ(size_t(std::count(polygon.begin(), polygon.end(), corner)), c.kept);
    if (c.corner == 6) {
      EXPECT_TRUE(polygon.empty()) << "two points left: nothing drawn";
    }
  }
}

}  // namespace
}  // namespace zt::guest::testing
