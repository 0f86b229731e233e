/*
 * Builds a small scene by hand in console memory, so that a pass under test finds its buffers,
 * draw records and textures through the same globals and structures it reads in the game. The
 * constructor lays out the fixed part and fills the model lists with an invalid index. Tests then
 * add paths and model lists, which write into the same scene structure. Points and point sets are
 * appended to two shared blocks, and the running counts kept in the fixture decide where the next
 * ones go.
 */
#include "tests/guest/scene_passes/scene_render_fixture.h"

#include "console/gfx/gfx.h"
#include "game/guest/image_data.h"
#include "game/guest/render/prerender_views.h"
#include "game/guest/render/scene_file.h"
#include "runtime/rex/memory/memory.h"

namespace zt::guest::testing {
namespace {

// AddPath does not check these limits, so all paths of one test together must stay within 1024
// points and 48 sets.
constexpr uint32_t kPointRoom = 1024;
constexpr uint32_t kSetRoom = 48;

}  // namespace

scene::Mat4 Counting(float base) {
  // Rows are filled in order: Counting(70) runs from 70 to 85, with row 1 starting at 74.
  scene::Mat4 m{};
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) m.m[r][c] = base + float(4 * r + c);
  }
  return m;
}

scene::Mat4 IdentityMat() {
  scene::Mat4 m{};
  for (int i = 0; i < 4; ++i) m.m[i][i] = 1.0f;
  return m;
}

SceneRenderTest::SceneRenderTest() {
  rex::Memory& m = memory();
  render::SceneData& s = S();
  // 160 vertices, 80 triangles of 32-bit indices.
  vertexBuffer = console::GfxCreateBuffer(ctx(), 160 * 20, 0, 0);
  indexBuffer = console::GfxCreateIndexBuffer(ctx(), kTriangles * 3 * 4, 0, 6, 0);
  // The indices go to the data address held in the resource, not to the resource itself.
  const uint32_t indices = m.View<console::GfxResource>(indexBuffer)->data;
  // There are 240 indices for 160 vertices, so the remainder keeps them in range: index 160 refers
  // to vertex 0 again.
  for (uint32_t i = 0; i < kTriangles * 3; ++i) m.Write<uint32_t>(indices + 4 * i, i % 160);
  s.vertexBuffer = vertexBuffer;
  s.indexBuffer = indexBuffer;
  s.drawCount = kDraws;
  s.draws = Block(kDraws * sizeof(render::SceneDraw));
  for (uint32_t i = 0; i < kDraws; ++i) {
    render::SceneDraw& d = Draw(i);
    d.kind = 7;
    d.textureIndex = i;
    // The last draw starts at triangle 70, inside the 80 that the index buffer holds.
    d.firstTriangle = 10 * i;
    d.triangleCount = 1;
  }
  const std::array<uint32_t, kDraws> table = {targets().spriteTexture, 0, targets().flashTexture,
                                              targets().blurTexture,   targets().glowTexture,
                                              targets().spriteTexture, targets().flashTexture,
                                              targets().blurTexture};
  textureTable = Block(4 * kDraws);
  for (uint32_t i = 0; i < kDraws; ++i) m.Write<uint32_t>(textureTable + 4 * i, table[i]);
  m.Write<uint32_t>(image::Read(image::kSceneTexturesGlobal), textureTable);
  m.Write<uint32_t>(image::Read(image::kFallbackMeshTextureGlobal), targets().reflectionColour);
  m.Write<uint32_t>(image::Read(image::kSceneFileTextureGlobal), targets().mainColour);
  // The glow texture is in entry 1 alone, which the index written below selects, so a pass taking
  // another entry binds the blur texture.
  for (uint32_t i = 0; i < 3; ++i) {
    m.Write<uint32_t>(image::Read(image::kColourHistoryTexturesGlobal) + 4 * i,
                      i == 1 ? targets().glowTexture : targets().blurTexture);
  }
  m.Write<int32_t>(image::Read(image::kColourTextureIndexGlobal), 1);
  m.View<render::PrerenderTarget>(image::Read(image::kPrerenderTargetA))->texture = targets().mainDepth;
  m.View<render::PrerenderTarget>(image::Read(image::kPrerenderTargetB))->texture = targets().reflectionDepth;
  // An entry no test has filled holds an index far beyond the eight draws.
  for (uint32_t k = 0; k < render::kKind7DrawLimit; ++k) s.kind7Draws[k] = 0xFFFFFFFF;
  for (uint32_t k = 0; k < render::kKind89DrawLimit; ++k) s.kind8Draws[k] = s.kind9Draws[k] = 0xFFFFFFFF;
  pointsBlock = Block(kPointRoom * sizeof(render::ScenePoint));
  setsBlock = Block(kSetRoom * sizeof(render::ScenePointSet));
  s.points = pointsBlock;
  s.pointSets = setsBlock;
  SetTransform(3, IdentityMat());
  SetTransform(4, IdentityMat());
}

void SceneRenderTest::SetTransform(uint32_t index, const scene::Mat4& m) const {
  scene::Store(G().transforms[index], m);
}

// Sets are numbered across all three lists. Three points added to 'A' make set 0 with first point
// 0; two points then added to 'B' make set 1 with first point 3.
void SceneRenderTest::AddPath(char list, const std::vector<scene::Vec3>& points) {
  rex::Memory& m = memory();
  render::ScenePointSet& set = m.View<render::ScenePointSet>(setsBlock)[setCount];
  set.firstPoint = uint32_t(pointsLaid.size());
  set.pointCount = uint32_t(points.size());
  for (const scene::Vec3& p : points) {
    render::ScenePoint& out = m.View<render::ScenePoint>(pointsBlock)[pointsLaid.size()];
    out.x = p.x;
    out.y = p.y;
    out.z = p.z;
    pointsLaid.push_back(p);
  }
  render::SceneData& s = S();
  rex::be<uint32_t>& count = list == 'A' ? s.pointSetCountA : list == 'B' ? s.pointSetCountB : s.pointSetCountC;
  rex::be<uint32_t>* entries = list == 'A' ? s.pointSetsA : list == 'B' ? s.pointSetsB : s.pointSetsC;
  // The old count is the slot to fill, so it is raised only afterwards.
  entries[uint32_t(count)] = setCount++;
  count = uint32_t(count) + 1;
}

// Replaces the list from its start, unlike AddPath. Entries beyond the new count keep their old
// values.
void SceneRenderTest::SetModels(uint32_t kind, const std::vector<uint32_t>& draws) const {
  render::SceneData& s = S();
  rex::be<uint32_t>& count = kind == 7 ? s.kind7DrawCount : kind == 8 ? s.kind8DrawCount : s.kind9DrawCount;
  rex::be<uint32_t>* entries = kind == 7 ? s.kind7Draws : kind == 8 ? s.kind8Draws : s.kind9Draws;
  count = uint32_t(draws.size());
  for (size_t i = 0; i < draws.size(); ++i) entries[i] = draws[i];
}

}  // namespace zt::guest::testing
