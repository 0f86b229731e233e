// Scene geometry batching: copies per placement, skipped parts, the draw
// records and kind lists, the packed vertex, and the buffers' life.
#include <cmath>
#include <limits>

#include "console/gfx/recorder.h"
#include "console/platform.h"
#include "tests/guest/scene_data/scene_fixture.h"

namespace zt::guest::testing {
namespace {

using tools::SceneFileSpec;

// Each loading test describes a small scene in a SceneFileSpec, runs it through the fixture's
// Load, and reads back what the loader left in guest memory: packed vertices, indices and draw
// records. A quad part brings 4 vertices and 2 triangles, so the expected buffer sizes follow from
// the number of placements. Placements share a draw when texture, kind and reference-point group
// agree. The last two tests load nothing and call the packing functions directly.
class SceneBatchingTest : public SceneTest {};

TEST_F(SceneBatchingTest, TwoPlacementsGiveTwoTransformedCopiesWithAbsoluteIndices) {
  SceneFileSpec s;
  s.textures = {"t"};
  s.AddQuadMesh({0}, 2);
  s.objects.push_back({"GROUND_a", 0, tools::SceneTranslation(0, 0, 0)});
  s.objects.push_back({"GROUND_b", 0, tools::SceneTranslation(100, 0, 0)});
  ASSERT_EQ(Load(s), 1u);
  const auto* ib = memory().View<console::GfxResource>(S().indexBuffer);
  const auto* vb = memory().View<console::GfxResource>(S().vertexBuffer);
  // Two copies of 2 triangles make 12 indices of 4 bytes, and two copies of 4 vertices make 8
  // vertices of 20 bytes.
  EXPECT_EQ(ib->size, 12u * 4);
  EXPECT_EQ(ib->format, 6u);
  EXPECT_EQ(vb->size, 20u * 8);
  EXPECT_EQ(ib->locked, 0u);  // unlocked once filled
  EXPECT_EQ(vb->locked, 0u);
  // The second copy's indices point at its own vertices.
  EXPECT_EQ(Index(0), 0u);
  // Index 6 opens the second copy: source corners 0 and 2 become 4 and 6 because the first copy
  // took vertices 0 to 3.
  EXPECT_EQ(Index(6), 4u);
  EXPECT_EQ(Index(7), 6u);
  EXPECT_EQ(float(Vertex(0).position[0]), -0.5f);
  // The loader halves the placement matrix, translation included: (-1 + 100) * 0.5 = 49.5.
  EXPECT_EQ(float(Vertex(4).position[0]), 49.5f);
  uint32_t draws_triangles = 0;
  // Summing over the draws keeps the check independent of how the two placements were grouped.
  for (uint32_t d = 0; d < S().drawCount; ++d) draws_triangles += Draw(d).triangleCount;
  EXPECT_EQ(draws_triangles, 4u);
}

TEST_F(SceneBatchingTest, OutOfRangeTexturesAndEmptyGroupsMakeNoDraws) {
  SceneFileSpec s;
  s.textures = {"t"};
  s.AddQuadMesh({-1, 1}, 2);  // both parts out of range
  s.objects.push_back({"GROUND", 0});
  // Only texture index 0 exists here. A part with any other index adds neither vertices nor
  // indices, yet the load succeeds and both buffers are still created, with size 0.
  ASSERT_EQ(Load(s), 1u);
  EXPECT_EQ(S().drawCount, 0u);
  EXPECT_EQ(memory().View<console::GfxResource>(S().indexBuffer)->size, 0u);
  EXPECT_EQ(memory().View<console::GfxResource>(S().vertexBuffer)->size, 0u);

  SceneFileSpec z;
  z.textures = {"t"};
  z.AddQuadMesh({0}, 2);
  // The texture is valid, so the part's 4 vertices are written (4 * 20 = 80 bytes), but a group
  // without triangles gets no draw record.
  z.parts[0].triangleCount = 0;
  z.objects.push_back({"GROUND", 0});
  ASSERT_EQ(Load(z), 1u);
  EXPECT_EQ(S().drawCount, 0u);
  EXPECT_EQ(memory().View<console::GfxResource>(S().vertexBuffer)->size, 80u);  // its vertices are written
}

TEST_F(SceneBatchingTest, KindZeroStaysInObjectSpace) {
  SceneFileSpec s;
  s.textures = {"t"};
  s.AddQuadMesh({0}, 2, 1.0f);
  s.vertices[0].normal = {0, 0, -1};
  s.objects.push_back({"DOME", 0, tools::SceneTranslation(50, 50, 50)});
  ASSERT_EQ(Load(s), 1u);
  // With the placement applied this would be (-1 + 50) * 0.5 = 24.5; kind 0 skips both the
  // translation and the scale.
  EXPECT_EQ(float(Vertex(0).position[0]), -1.0f);
  EXPECT_EQ(float(Vertex(0).position[1]), 1.0f);
  EXPECT_EQ(uint32_t(Vertex(0).normal), 0x201u << 22);
}

TEST_F(SceneBatchingTest, DrawsComeByTextureKindAndGroupAndKindListsKeepTheirLimits) {
  SceneFileSpec s;
  s.textures = {"t0", "t1"};
  s.AddQuadMesh({1}, 2);
  s.AddQuadMesh({0}, 2);
  // Kind-7 objects lose their translation: all seventeen join one group.
  for (int i = 0; i < 17; ++i) s.objects.push_back({"BOAT_MODEL_" + std::to_string(i), 1});
  s.objects.push_back({"GROUND", 0});
  s.objects.push_back({"CARS", 1});
  ASSERT_EQ(Load(s), 1u);
  // The draws are texture 0 with kinds 7 and 8, then texture 1 with kind 1, so the keys below run
  // 7, 8, 11.
  ASSERT_EQ(S().drawCount, 3u);
  uint32_t previous = 0;
  for (uint32_t d = 0; d < S().drawCount; ++d) {
    const uint32_t key = 10 * Draw(d).textureIndex + Draw(d).kind;
    EXPECT_GE(key, previous);
    previous = key;
  }
  EXPECT_EQ(Draw(0).textureIndex, 0u);
  EXPECT_EQ(Draw(0).kind, 7u);
  EXPECT_EQ(S().kind7DrawCount, 1u);
  // The list holds draw indices, not object indices, and an unused kind-7 slot reads 0xFFFFFFFF.
  EXPECT_EQ(S().kind7Draws[0], 0u);
  EXPECT_EQ(S().kind7Draws[1], 0xFFFFFFFFu);
  EXPECT_EQ(S().kind8DrawCount, 1u);
  EXPECT_EQ(S().kind9Draws[0], 0u);
}

TEST_F(SceneBatchingTest, APartJoinsTheFirstGroupWhoseReferenceDotStaysBelowTheThreshold) {
  SceneFileSpec s;
  s.textures = {"t"};
  s.AddQuadMesh({0}, 2);
  // Reference points (x 0.5 / 64): 1.5625, 1.5625, -1.5625 on x. The second
  // meets the first at 2.44 (a new group); the third at -2.44 (joins the first).
  for (float x : {200.0f, 200.0f, -200.0f}) s.objects.push_back({"GROUND", 0, tools::SceneTranslation(x, 0, 0)});
  ASSERT_EQ(Load(s), 1u);
  // A group's triangles lie together in the index buffer, so the third placement's two come before
  // the second's and draw 1 starts at triangle 4.
  ASSERT_EQ(S().drawCount, 2u);
  EXPECT_EQ(Draw(0).triangleCount, 4u);
  EXPECT_EQ(Draw(0).firstTriangle, 0u);
  EXPECT_EQ(Draw(1).triangleCount, 2u);
  EXPECT_EQ(Draw(1).firstTriangle, 4u);
  // The halved translations put the quads at 100 and -100 with a half width of 0.5, so draw 0
  // begins at -100.5 and draw 1 at 99.5.
  EXPECT_EQ(float(Draw(0).boundsMin[0]), -100.5f);
  EXPECT_EQ(float(Draw(1).boundsMin[0]), 99.5f);
}

TEST_F(SceneBatchingTest, TheSeventeenthKindSevenDrawIsNotListed) {
  SceneFileSpec s;
  for (int i = 0; i < 17; ++i) {
    // A texture per object keeps the seventeen from merging into one draw.
    s.textures.push_back("t" + std::to_string(i));
    s.AddQuadMesh({i}, 2);
    s.objects.push_back({"BOAT_MODEL", uint32_t(i)});
  }
  ASSERT_EQ(Load(s), 1u);
  ASSERT_EQ(S().drawCount, 17u);
  // The list stops at 16 entries, while the seventeenth draw record is still made and keeps its
  // kind.
  EXPECT_EQ(S().kind7DrawCount, 16u);
  for (uint32_t i = 0; i < 16; ++i) EXPECT_EQ(S().kind7Draws[i], i);
  EXPECT_EQ(Draw(16).kind, 7u);
}

TEST_F(SceneBatchingTest, HalfFloatsTruncateAndSaturate) {
  struct Case {
    float in;
    uint16_t out;
  };
  // Magnitudes past 65504 (0x7BFF), infinity and NaN end at 0x7FFF, with the sign bit added for
  // negative input. Below the normal range the result is a multiple of 2^-24: 2^-15 gives 512, or
  // 0x0200, and 2^-30 gives 0.
  const Case cases[] = {
      {65536.0f, 0x7FFF},  {-65536.0f, 0xFFFF}, {65504.0f, 0x7BFF}, {1.0f, 0x3C00},
      {0.0f, 0},           {-0.0f, 0x8000},     {0.5f, 0x3800},     {std::numeric_limits<float>::infinity(), 0x7FFF},
      {std::nanf(""), 0x7FFF}, {1.0f + 1.0f / 4096, 0x3C00},  // truncated, not rounded
      {std::ldexp(1.0f, -15), 0x0200},  {std::ldexp(1.0f, -30), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(render::HalfFromFloat(c.in), c.out) << c.in;
}

TEST_F(SceneBatchingTest, NormalsPackIntoTheirFieldsAndSaturate) {
  struct Case {
    float x, y, z;
    uint32_t out;
  };
  // x takes bits 0 to 10, y bits 11 to 21 and z bits 22 to 31, each in two's complement. x and y
  // scale by 1023 and z by 511, so y = -1 packs as 2048 - 1023 = 0x401 and z = -1 as 1024 - 511 =
  // 0x201. An over-long negative x stops at -1024 (0x400), one step below what -1 gives.
  const Case cases[] = {
      {1, 0, 0, 0x3FF},
      {0, 0, -1, 0x201u << 22},
      {0, -1, 0, 0x401u << 11},
      {0.5f / 1023, 0, 0, 0},       // a tie rounds to even
      {1.5f / 1023, 0, 0, 2},
      {4, 0, 0, 0x3FF},             // over-long: held to the field's top
      {-4, 0, 8, 0x400 | (0x1FFu << 22)},
  };
  for (const Case& c : cases) EXPECT_EQ(render::PackSceneNormal(c.x, c.y, c.z), c.out) << c.x << " " << c.z;
}

}  // namespace
}  // namespace zt::guest::testing
