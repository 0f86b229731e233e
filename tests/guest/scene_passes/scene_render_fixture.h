#pragma once
// The render fixture with a small scene laid straight into console memory:
// a vertex and an index buffer, eight draw records (draw i starts at
// triangle 10 i, one triangle, texture i), a texture table whose entry 1 is
// missing, the scene's shared textures, and helpers for the camera, the
// paths of the three model groups and the model lists.
#include <array>
#include <cstdint>
#include <vector>

#include "game/guest/core/game.h"
#include "game/guest/render/scene_data.h"
#include "game/guest/scene/math.h"
#include "tests/guest/frame_passes/render_fixture.h"

namespace zt::guest::testing {

class SceneRenderTest : public RenderTest {
 protected:
  static constexpr uint32_t kDraws = 8;
  static constexpr uint32_t kTriangles = 80;

  SceneRenderTest();

  render::SceneData& S() const { return *render::Scene(memory()); }
  core::Game& G() const { return *memory().View<core::Game>(game()); }
  render::SceneDraw& Draw(uint32_t i) const { return memory().View<render::SceneDraw>(S().draws)[i]; }
  uint32_t Texture(uint32_t i) const { return memory().Read<uint32_t>(textureTable + 4 * i); }
  uint32_t Fallback() const { return memory().Read<uint32_t>(image::Read(image::kFallbackMeshTextureGlobal)); }

  // Camera matrices `index` of the game object.
  void SetTransform(uint32_t index, const scene::Mat4& m) const;
  // A point set of the given stored points, appended to list 'A', 'B' or
  // 'C' of the scene.
  void AddPath(char list, const std::vector<scene::Vec3>& points);
  // The model list of kind 7, 8 or 9: its entries (indices into the draws).
  void SetModels(uint32_t kind, const std::vector<uint32_t>& draws) const;
  void SetMusicTime(float t) const { G().songTime = t; }

  // The draws of a recorded frame, and a vertex register of one as a row.
  static std::array<float, 4> VsReg(const console::RecordedFrame& f, const console::RecordedDraw& d, uint32_t r) {
    return f.Constant(d, 0, r);
  }

  uint32_t textureTable = 0;
  uint32_t vertexBuffer = 0, indexBuffer = 0;
  std::vector<scene::Vec3> pointsLaid;
  uint32_t pointsBlock = 0, setsBlock = 0;
  uint32_t setCount = 0;
};

// A matrix of sixteen distinct values.
scene::Mat4 Counting(float base);
scene::Mat4 IdentityMat();

}  // namespace zt::guest::testing
