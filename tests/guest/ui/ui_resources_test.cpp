// The interface's resources from the synthetic copy: the bundle's textures
// by the registry's names, the two shader pairs at the paths their format
// and name compose, and a missing bundle ending at the disc-error screen.
#include <gtest/gtest.h>

#include <filesystem>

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

TEST_F(UiResourcesTest, MissingBundleIsADiscError) {
  std::filesystem::remove(game_folder.path() / "Media" / "ui.xpr");
  ExpectFatal([&] { ui::LoadUiResourceBundle(ctx(), table(), 0); });
}

}  // namespace
}  // namespace zt::guest::testing
