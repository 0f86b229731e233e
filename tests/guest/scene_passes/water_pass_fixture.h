#pragma once
// The render fixture with a small scene of batches laid straight into the
// scene data (one vertex and one 32-bit index buffer, a draw record per
// batch, a texture table), scene lights, and the camera records.
#include <cstdint>
#include <vector>

#include "console/gfx/gfx.h"
#include "game/guest/core/game.h"
#include "game/guest/render/scene_data.h"
#include "runtime/rex/memory/memory.h"
#include "tests/guest/frame_passes/render_fixture.h"

namespace zt::guest::testing {

struct Batch {
  uint32_t kind;
  uint32_t firstTriangle = 0;
  uint32_t triangleCount = 1;
  uint32_t textureIndex = 0;
};

class WaterPassTest : public RenderTest {
 protected:
  core::Game* G() const { return memory().View<core::Game>(game()); }
  render::SceneData& S() const { return *render::Scene(memory()); }

  // Four triangles of vertices and indices, and one draw per batch.
  void SetBatches(const std::vector<Batch>& batches) {
    const uint32_t vb = console::GfxCreateBuffer(ctx(), 12 * 20, 0, 0);
    const uint32_t ib = console::GfxCreateIndexBuffer(ctx(), 12 * 4, 0, 6, 0);
    ASSERT_NE(vb, 0u);
    ASSERT_NE(ib, 0u);
    const uint32_t indices = memory().Read<uint32_t>(ib + 8);
    for (uint32_t i = 0; i < 12; ++i) memory().Write<uint32_t>(indices + 4 * i, i);
    const uint32_t draws = Block(uint32_t(batches.size() * sizeof(render::SceneDraw)) + 16);
    for (size_t i = 0; i < batches.size(); ++i) {
      render::SceneDraw* d = memory().View<render::SceneDraw>(draws + uint32_t(i * sizeof(render::SceneDraw)));
      d->kind = batches[i].kind;
      d->firstTriangle = batches[i].firstTriangle;
      d->triangleCount = batches[i].triangleCount;
      d->textureIndex = batches[i].textureIndex;
    }
    S().vertexBuffer = vb;
    S().indexBuffer = ib;
    S().draws = draws;
    S().drawCount = uint32_t(batches.size());
  }
  // The scene texture table: entry i the given handle (0 for none).
  void SetSceneTextures(const std::vector<uint32_t>& handles) {
    const uint32_t table = Block(uint32_t(4 * handles.size()) + 4);
    for (size_t i = 0; i < handles.size(); ++i) memory().Write<uint32_t>(table + uint32_t(4 * i), handles[i]);
    memory().Write<uint32_t>(image::Read(image::kSceneTexturesGlobal), table);
  }
  void SetLights(const std::vector<render::SceneLight>& lights) {
    const uint32_t data = Block(uint32_t(20 * lights.size()) + 4);
    for (size_t i = 0; i < lights.size(); ++i) *memory().View<render::SceneLight>(data + uint32_t(20 * i)) = lights[i];
    S().lights.data = data;
    S().lights.capacity = int32_t(lights.size());
    S().lights.size = int32_t(lights.size());
  }
  // The current camera record.
  core::CameraRecord& Camera() const { return G()->cameras[G()->cameraIndex]; }
  void SetGlobal(const image::Address& a, uint32_t value) { memory().Write<uint32_t>(image::Read(a), value); }
  void SetGlobalFloat(const image::Address& a, float value) { memory().Write<float>(image::Read(a), value); }
  float GlobalFloat(const image::Address& a) const { return memory().Read<float>(image::Read(a)); }
  // Fills the frame's inline region so that the next inline draw finds no
  // room.
  void FillInlineRegion() {
    ASSERT_NE(console::GfxDrawVertices(ctx(), device(), 1, 1u << 20, 4), 0u);
    console::GfxDrawPrologue(ctx(), device());
    ASSERT_EQ(console::GfxDrawVertices(ctx(), device(), 1, 1, 4), 0u);
    ClearCalls();
  }
  // The integer arguments (after the device) of every call of one name.
  std::vector<std::vector<uint64_t>> ArgsOf(const std::string& name) const {
    std::vector<std::vector<uint64_t>> out;
    for (const console::GfxCall& c : CallsOf(name)) out.emplace_back(c.ints.begin() + 1, c.ints.end());
    return out;
  }
};

}  // namespace zt::guest::testing
