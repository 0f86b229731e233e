#pragma once
// A console for the scene tests: the data fixture's game folder, the scene
// bundle constructed, and helpers that write a scene file and its bundle
// where the registry names them and load them.
#include <string>
#include <vector>

#include "console/gfx/gfx.h"
#include "game/guest/image_data.h"
#include "runtime/rex/logging.h"
#include "game/guest/render/packed_resource.h"
#include "game/guest/render/scene_data.h"
#include "game/guest/render/scene_file.h"
#include "game/guest/render/scene_tables.h"
#include "tests/guest/data_fixture.h"
#include "tools/bundle_writer.h"
#include "tools/scene_file_writer.h"

namespace zt::guest::testing {

class SceneTest : public DataTest {
 protected:
  SceneTest() {
    rex::RegisterLogCategory("core");
    render::PackedResourceConstruct(ctx(), image::Read(image::kSceneTextureBundle));
    render::ResetSceneData(ctx());
  }

  // A game path "game:\a\b" as the fixture's relative path "a\b".
  static std::string Relative(const image::String& path) { return std::string(path.text.substr(6)); }

  void WriteBundle(const std::vector<std::string>& names) {
    std::vector<tools::BundleEntry> entries;
    for (const std::string& n : names) {
      tools::BundleEntry e;
      e.name = n;
      e.texels.assign(4, 0x80);
      entries.push_back(e);
    }
    const std::vector<uint8_t> bytes = tools::WriteBundle(entries);
    WriteGameFile(Relative(image::kSceneTextureBundleFile), std::string(bytes.begin(), bytes.end()));
  }
  void WriteScene(const tools::SceneFileSpec& spec) {
    const std::vector<uint8_t> bytes = tools::WriteSceneFile(spec);
    WriteGameFile(Relative(image::kSceneDataFile), std::string(bytes.begin(), bytes.end()));
  }
  uint32_t Load() { return render::LoadSceneData(ctx(), GuestString(std::string(image::kSceneDataFile.text))); }
  // Writes the bundle (when not yet written), the scene, and loads it.
  uint32_t Load(const tools::SceneFileSpec& spec) {
    if (!bundle_written_) WriteBundle({});
    WriteScene(spec);
    return Load();
  }
  void UseBundle(const std::vector<std::string>& names) {
    WriteBundle(names);
    bundle_written_ = true;
  }

  render::SceneData& S() { return *render::Scene(memory()); }
  uint32_t Word(uint32_t a) { return memory().Read<uint32_t>(a); }
  float F(uint32_t a) { return memory().Read<float>(a); }
  uint32_t Global(const image::Address& a) { return memory().Read<uint32_t>(image::Read(a)); }
  const render::SceneDraw& Draw(uint32_t i) { return *memory().View<render::SceneDraw>(S().draws + 48 * i); }
  const render::SceneVertex& Vertex(uint32_t i) {
    const uint32_t data = memory().View<console::GfxResource>(S().vertexBuffer)->data;
    return *memory().View<render::SceneVertex>(data + 20 * i);
  }
  uint32_t Index(uint32_t i) {
    return Word(memory().View<console::GfxResource>(S().indexBuffer)->data + 4 * i);
  }

 private:
  bool bundle_written_ = false;
};

}  // namespace zt::guest::testing
