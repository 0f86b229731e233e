// The class tables the element types are laid with: every slot that the
// menu elements fill holds its operation's entry, and the table function
// there is that operation, not the shared do-nothing one.
#include <string>

#include "game/guest/screens/text_effects.h"
#include "tests/guest/menus/menus_fixture.h"

namespace zt::guest::testing {
namespace {

using ElementClassTableTest = MenusTest;

TEST_F(ElementClassTableTest, EverySlotTheMenuElementsFillHoldsItsOperation) {
  struct Row {
    std::string what;
    uint32_t table;
    uint32_t slot;
    const image::Address* entry;
  };
  auto type = [](int32_t t) { return ui::ElementTypeClassTable(t); };
  const uint32_t kind3 = image::Read(image::kTextEffectKind3ClassTable);
  // One row per slot; each element family adds its own types' rows.
  const Row rows[] = {
      {"type 8 configure", type(ui::kSpriteEmitterElementBType), ui::kSlotConfigure,
       &image::kConfigureSpriteEmitterEntry},
      {"type 8 update", type(ui::kSpriteEmitterElementBType), ui::kSlotUpdate,
       &image::kSubtractFromSparkleAccumulatorEntry},
      {"type 8 draw", type(ui::kSpriteEmitterElementBType), ui::kSlotDraw, &image::kEmitDueUiSpritesEntry},
      {"type 9 configure", type(ui::kSpriteEmitterElementType), ui::kSlotConfigure,
       &image::kConfigureSpriteEmitterEntry},
      {"type 9 update", type(ui::kSpriteEmitterElementType), ui::kSlotUpdate,
       &image::kSubtractFromSparkleAccumulatorEntry},
      {"type 9 draw", type(ui::kSpriteEmitterElementType), ui::kSlotDraw, &image::kEmitElementSparklesEntry},
      {"type 10 configure", type(ui::kDoubleQuadElementType), ui::kSlotConfigure,
       &image::kConfigureTwoQuadElementEntry},
      {"type 10 update", type(ui::kDoubleQuadElementType), ui::kSlotUpdate, &image::kUpdateTwoQuadElementEntry},
      {"type 10 event", type(ui::kDoubleQuadElementType), ui::kSlotEvent, &image::kDoubleQuadElementEventEntry},
      {"type 10 draw", type(ui::kDoubleQuadElementType), ui::kSlotDraw, &image::kDrawTwoQuadElementEntry},
      {"type 11 configure", type(ui::kSpriteGroupElementType), ui::kSlotConfigure,
       &image::kConfigureSpriteSlotElementEntry},
      {"type 11 update", type(ui::kSpriteGroupElementType), ui::kSlotUpdate, &image::kDecaySpriteSlotScalesEntry},
      {"type 11 event", type(ui::kSpriteGroupElementType), ui::kSlotEvent, &image::kSpriteGroupElementEventEntry},
      {"type 11 draw", type(ui::kSpriteGroupElementType), ui::kSlotDraw, &image::kDrawSpriteGroupElementEntry},
      {"text effect kind 3 apply", kind3, ui::kEffectSlotApply, &image::kPulseQuadListEntry},
  };
  const rex::PPCFunc* nothing = env().functions().Find(image::Read(image::kElementNoOperation));
  ASSERT_NE(nothing, nullptr);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    const uint32_t address = memory().Read<uint32_t>(r.table + 4 * r.slot);
    EXPECT_EQ(address, image::Read(*r.entry));
    const rex::PPCFunc* f = env().functions().Find(address);
    EXPECT_NE(f, nullptr);
    EXPECT_NE(f, nothing);
  }
}

}  // namespace
}  // namespace zt::guest::testing
