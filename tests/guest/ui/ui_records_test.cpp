// The interface's records stand at their places with their sizes, and the
// quad list's static initialiser builds its quads.
#include <gtest/gtest.h>

#include "game/guest/image_data_ui.h"
#include "game/guest/ui/ui_quads.h"
#include "game/guest/ui/ui_records.h"
#include "game/guest/ui/ui_services.h"
#include "runtime/rex/memory/memory.h"
#include "tests/guest/core_fixture.h"

namespace zt::guest::testing {
namespace {

using UiRecordsTest = CoreTest;

// Compares the sizes the image data gives for the interface's globals with the C++ records laid
// over them, then runs the quad list's initialiser on its global. A field added to a record or
// taken out changes its sizeof and fails here. The texture table is one record over two
// neighbouring globals, its words and then its bundle object, so it is checked by offset and by
// remainder.
TEST_F(UiRecordsTest, RecordsFillTheirPlaces) {
  EXPECT_EQ(image::kScreenManager.size, sizeof(ui::ScreenManager));
  EXPECT_EQ(image::kUiRootGlobal.size, sizeof(ui::UiRoot));
  EXPECT_EQ(image::kUiFrameFlags.size, sizeof(ui::UiFrameFlags));
  EXPECT_EQ(image::kUiFrameTimer.size, sizeof(ui::UiFrameTimer));
  EXPECT_EQ(image::kUiQuadListGlobal.size, sizeof(ui::UiQuadList));
  EXPECT_EQ(image::kElementTypeRegistry.size, sizeof(ui::ElementTypeRegistry));
  // The texture table's words, then its bundle object.
  EXPECT_EQ(image::kUiResourceBundleGlobal.size, offsetof(ui::UiTextureTable, bundle));
  EXPECT_EQ(image::Read(image::kPackedResourceBGlobal),
            image::Read(image::kUiResourceBundleGlobal) + offsetof(ui::UiTextureTable, bundle));
  EXPECT_EQ(image::kPackedResourceBGlobal.size, sizeof(ui::UiTextureTable) - offsetof(ui::UiTextureTable, bundle));
}

TEST_F(UiRecordsTest, QuadListInitBuildsEveryQuad) {
  const uint32_t list = image::Read(image::kUiQuadListGlobal);
  ui::UiQuadList* l = memory().View<ui::UiQuadList>(list);
  // A nonzero value beforehand, so that the 0 read afterwards must come from the initialiser.
  l->defaultStyle.control = 0x5A;
  ui::UiQuadListInit(ctx(), list);
  ASSERT_NE(uint32_t(l->quads), 0u);
  EXPECT_EQ(l->defaultStyle.control, 0);
  const ui::UiQuad* quads = memory().View<ui::UiQuad>(l->quads);
  // The first two quads and the last of the 512, so a loop that stops early is noticed.
  for (uint32_t i : {0u, 1u, 511u}) {
    EXPECT_EQ(quads[i].style.control, 0);
    EXPECT_EQ(int32_t(quads[i].textures[0]), 0);
    EXPECT_EQ(int32_t(quads[i].textures[1]), 0);
    for (const ui::UiQuadVertex& v : quads[i].vertices) EXPECT_EQ(float(v.x) + float(v.y) + float(v.z), 0.0f);
  }
}

}  // namespace
}  // namespace zt::guest::testing
