// Fuzzes the scene data loader: any bytes as the scene data file. A load
// either succeeds with every draw inside the index buffer and every index
// inside the vertex buffer, or gives 0 with no draws; the next reset frees
// everything the load made.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "console/gfx/gfx.h"
#include "fuzz/guest_console.h"
#include "game/guest/render/packed_resource.h"
#include "game/guest/render/scene_data.h"
#include "game/guest/render/scene_tables.h"
#include "tools/bundle_writer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace render = zt::guest::render;
  namespace image = zt::guest::image;
  static zt::fuzzing::GuestConsole console;
  static const bool prepared = [] {
    const std::vector<uint8_t> bundle = zt::tools::WriteBundle({});
    console.WriteFile("Media/Scene/city.xpr", std::string_view(reinterpret_cast<const char*>(bundle.data()), bundle.size()));
    render::PackedResourceConstruct(console.ctx(), image::Read(image::kSceneTextureBundle));
    render::ResetSceneData(console.ctx());
    return true;
  }();
  (void)prepared;
  rex::PPCContext& ctx = console.ctx();
  rex::Memory& m = console.memory();
  console.WriteFile("Media/Scene/city.scn", std::string_view(reinterpret_cast<const char*>(data), size));
  const uint64_t blocks = m.heap().live_blocks();
  const uint32_t path = console.Text(image::kSceneDataFile.text);
  const uint32_t result = render::LoadSceneData(ctx, path);
  const render::SceneData s = *render::Scene(m);
  if (result == 0) {
    if (s.drawCount != 0) std::abort();
  } else {
    const auto* ib = m.View<zt::console::GfxResource>(s.indexBuffer);
    const auto* vb = m.View<zt::console::GfxResource>(s.vertexBuffer);
    const uint32_t triangles = ib->size / 12, vertices = vb->size / 20;
    for (uint32_t d = 0; d < s.drawCount; ++d) {
      const auto* draw = m.View<render::SceneDraw>(s.draws + 48 * d);
      if (uint64_t(draw->firstTriangle) + draw->triangleCount > triangles) std::abort();
    }
    for (uint32_t i = 0; i < 3 * triangles; ++i) {
      if (m.Read<uint32_t>(ib->data + 4 * i) >= vertices) std::abort();
    }
  }
  m.heap().Free(path);
  render::ResetSceneData(ctx);
  render::PackedResourceRelease(ctx, image::Read(image::kSceneTextureBundle));
  if (m.heap().live_blocks() != blocks) std::abort();
  return 0;
}
