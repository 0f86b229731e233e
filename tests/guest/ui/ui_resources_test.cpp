// The interface's resources from the synthetic copy: the bundle's textures
// by the registry's names, the two shader pairs at the paths their format
// and name compose, and a missing bundle ending at the disc-error screen.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "console/platform.h"
#include "game/guest/image_data_ui.h"
#include "game/guest/render/device_setup.h"
#include "game/guest/render/packed_resource.h"
#include "game/guest/render/render_services.h"
#include "game/guest/ui/ui_quads.h"
#include "game/guest/ui/ui_records.h"
#include "game/guest/ui/ui_script_entries.h"
#include "game/guest/ui/ui_services.h"
#include "runtime/rex/memory/memory.h"
#include "tests/guest/data_fixture.h"
#include "tests/support/test_support.h"
#include "tools/game_copy_writer.h"

namespace zt::guest::testing {
namespace {

class UiResourcesTest : public DataTest {
 protected:
  UiResourcesTest() {
    std::string error;
    EXPECT_TRUE(tools::WriteSyntheticGameCopy(game_folder.path(), {}, &error)) << error;
    console::VideoModeInfo mode;
    mode.width = 1280;
    mode.height = 720;
    mode.widescreen = true;
    console::platform().set_video_mode(mode);
    render::InitGraphicsDevice(ctx());
    render::PackedResourceConstruct(ctx(), image::Read(image::kPackedResourceBGlobal));
  }
  uint32_t table() const { return image::Read(image::kUiResourceBundleGlobal); }
  uint32_t device() const {
    return memory().View<render::RenderDevice>(image::Read(image::kRenderDeviceGlobal))->device;
  }
};

TEST_F(UiResourcesTest, SyntheticCopyHoldsTheTexturesAndBothShaderPairs) {
  ui::LoadUiResourceBundle(ctx(), table(), 0);
  const ui::UiTextureTable* t = memory().View<ui::UiTextureTable>(table());
  // Texture 0 is the font's atlas.
  for (uint32_t i = 0; i < ui::kUiTextureCount; ++i) EXPECT_NE(uint32_t(t->textures[i]), 0u) << i;

  const uint32_t list = image::Read(image::kUiQuadListGlobal);
  ui::UiQuadListInit(ctx(), list);
  ui::CreateUiRenderResources(ctx(), list, device());
  const ui::UiQuadList* l = memory().View<ui::UiQuadList>(list);
  for (uint32_t k = 0; k < 2; ++k) {
    EXPECT_NE(uint32_t(l->vertexShaders[k]), 0u) << k;
    EXPECT_NE(uint32_t(l->pixelShaders[k]), 0u) << k;
  }
  EXPECT_EQ(dirty_disc.load(), 0);
}

// A missing or damaged bundle ends at the disc-error screen, named first
// with what is wrong with it.
TEST_F(UiResourcesTest, AMissingOrDamagedBundleIsADiscErrorNamingIt) {
  const std::filesystem::path file = game_folder.path() / "Media" / "ui.xpr";
  const std::string good = zt::testing::ReadFile(file);
  std::string noise = good;
  uint32_t seed = 1;
  for (char& c : noise) c = char((seed = seed * 1664525u + 1013904223u) >> 24);
  const struct {
    const char* what;
    std::optional<std::string> bytes;
    std::string named;
  } cases[] = {
      {"missing", std::nullopt, "game:\\Media\\ui.xpr cannot be opened"},
      {"cut to a third", good.substr(0, good.size() / 3),
       "game:\\Media\\ui.xpr is refused: its sizes do not fit the file ("},
      {"random bytes", noise, "game:\\Media\\ui.xpr is refused: not a resource bundle (its mark is "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(file);
    if (c.bytes) zt::testing::WriteFile(file, *c.bytes);
    ExpectFatalNaming([&] { ui::LoadUiResourceBundle(ctx(), table(), 0); }, c.named);
  }
}

}  // namespace
}  // namespace zt::guest::testing
