// The class tables the element types are laid with: every slot that the
// thirteen element types and the three text-effect kinds fill holds its
// operation's entry, and the table function there is that operation, not the
// shared do-nothing one; every other slot holds the do-nothing one.
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "game/guest/image_data_lists.h"
#include "game/guest/image_data_text_element.h"
#include "game/guest/screens/text_effects.h"
#include "tests/guest/menus/menus_fixture.h"

namespace zt::guest::testing {
namespace {

using ElementClassTableTest = MenusTest;

// One expectation about one slot: the word at table + 4 * slot must be the address that entry
// names. A null entry means the slot is expected to hold the do-nothing function.
struct Row {
  std::string what;
  uint32_t table;
  uint32_t slot;
  const image::Address* entry;
};

// One row per filled slot of a table: (slot, entry) pairs.
using Slots = std::vector<std::pair<uint32_t, const image::Address*>>;

// Turns the sparse map below into a dense list, with a row for each slot of each type from 0 to
// kElementTypeCount - 1. Slots the map leaves out get a null entry, so a slot filled unexpectedly
// fails the test just as a missing operation does.
std::vector<Row> TypeRows() {
  using namespace ui;
  // Keyed by type number, so the order of the lines does not matter. Types may share entries: both
  // sprite emitter types configure and update through the same functions and differ in their draw.
  const std::map<int32_t, Slots> types = {
      {kQuadElementType,
       {{kSlotDeletingDestruct, &image::kUiElementDeletingDestructEntry}, {kSlotDraw, &image::kDrawQuadElementEntry}}},
      {kTextElementType,
       {{kSlotDeletingDestruct, &image::kTextElementDeletingDestructEntry},
        {kSlotConfigure, &image::kConfigureTextElementEntry},
        {kSlotUpdate, &image::kSweepTextElementUpdateEntry},
        {kSlotDraw, &image::kDrawSweepTextElementEntry}}},
      {kListElementType,
       {{kSlotDeletingDestruct, &image::kListElementDeletingDestructEntry},
        {kSlotConfigure, &image::kConfigureListElementEntry},
        {kSlotUpdate, &image::kUpdateListElementEntry},
        {kSlotEvent, &image::kHandleListEventEntry},
        {kSlotDraw, &image::kDrawListElementEntry},
        {kSlotSetValue, &image::kListSelectByNumberEntry},
        {kSlotGetValue, &image::kListElementCurrentEntryValueEntry},
        {kSlotSetValueWithFlag, &image::kBufferedElementSetEntryEnabledEntry},
        {kSlotGetFlag, &image::kListElementCurrentEntryFlagEntry}}},
      {kPanelElementType,
       {{kSlotDeletingDestruct, &image::kUiElementDeletingDestructEntry},
        {kSlotConfigure, &image::kReadPanelBordersEntry},
        {kSlotDraw, &image::kDrawNineQuadPanelEntry}}},
      {kParamPanelElementType,
       {{kSlotDeletingDestruct, &image::kUiElementDeletingDestructEntry},
        {kSlotConfigure, &image::kConfigureParamPanelElementEntry},
        {kSlotDraw, &image::kDrawPlayerSlotsElementEntry}}},
      {kTextListElementType,
       {{kSlotDeletingDestruct, &image::kTextListElementDeletingDestructEntry},
        {kSlotConfigure, &image::kConfigureTextListElementEntry},
        {kSlotUpdate, &image::kUpdateParticleListEntry},
        {kSlotEvent, &image::kStartTextListRecordEntry},
        {kSlotDraw, &image::kDrawTextListElementEntry}}},
      {kBufferedPanelElementType,
       {{kSlotDeletingDestruct, &image::kBufferedPanelElementDeletingDestructEntry},
        {kSlotConfigure, &image::kConfigureBufferedPanelElementEntry},
        {kSlotEvent, &image::kSelectorHandleEventEntry},
        {kSlotDraw, &image::kDrawBufferedPanelElementEntry},
        {kSlotSetFlag, &image::kSelectorSetEnabledEntry},
        {kSlotSetValue, &image::kSelectorSelectByNumberEntry},
        {kSlotGetValue, &image::kListElementCurrentEntryValueEntry},
        {kSlotSetValueWithFlag, &image::kBufferedElementSetEntryEnabledEntry}}},
      {kLeaderboardScreenType,
       {{kSlotDeletingDestruct, &image::kLeaderboardScreenDeletingDtorEntry},
        {kSlotConfigure, &image::kConfigureLeaderboardScreenEntry},
        {kSlotUpdate, &image::kUpdateLeaderboardScreenEntry},
        {kSlotDraw, &image::kDrawLeaderboardScreenEntry}}},
      {kSpriteEmitterElementBType,
       {{kSlotDeletingDestruct, &image::kUiElementDeletingDestructEntry},
        {kSlotConfigure, &image::kConfigureSpriteEmitterEntry},
        {kSlotUpdate, &image::kSubtractFromSparkleAccumulatorEntry},
        {kSlotDraw, &image::kEmitDueUiSpritesEntry}}},
      {kSpriteEmitterElementType,
       {{kSlotDeletingDestruct, &image::kUiElementDeletingDestructEntry},
        {kSlotConfigure, &image::kConfigureSpriteEmitterEntry},
        {kSlotUpdate, &image::kSubtractFromSparkleAccumulatorEntry},
        {kSlotDraw, &image::kEmitElementSparklesEntry}}},
      {kDoubleQuadElementType,
       {{kSlotDeletingDestruct, &image::kUiElementDeletingDestructEntry},
        {kSlotConfigure, &image::kConfigureTwoQuadElementEntry},
        {kSlotUpdate, &image::kUpdateTwoQuadElementEntry},
        {kSlotEvent, &image::kDoubleQuadElementEventEntry},
        {kSlotDraw, &image::kDrawTwoQuadElementEntry}}},
      {kSpriteGroupElementType,
       {{kSlotDeletingDestruct, &image::kUiElementDeletingDestructEntry},
        {kSlotConfigure, &image::kConfigureSpriteSlotElementEntry},
        {kSlotUpdate, &image::kDecaySpriteSlotScalesEntry},
        {kSlotEvent, &image::kSpriteGroupElementEventEntry},
        {kSlotDraw, &image::kDrawSpriteGroupElementEntry}}},
      {kTextPageElementType,
       {{kSlotDeletingDestruct, &image::kUiElementDeletingDestructEntry},
        {kSlotConfigure, &image::kImpulseElementConfigureEntry},
        {kSlotUpdate, &image::kUpdateTextPageScrollEntry},
        {kSlotEvent, &image::kHandleImpulseEventEntry},
        {kSlotDraw, &image::kDrawTextPageEntry}}},
  };
  std::vector<Row> rows;
  for (int32_t t = 0; t < kElementTypeCount; ++t) {
    // at throws std::out_of_range for a type number that has no line in the map, so raising
    // kElementTypeCount needs a new line above.
    const Slots& filled = types.at(t);
    for (uint32_t s = 0; s < kElementSlotCount; ++s) {
      const image::Address* entry = nullptr;
      // Runs through all pairs and keeps the earlier result when the slot differs: entry stays
      // null if nothing matches, and the last pair would win if a slot were listed twice.
      for (const auto& [slot, e] : filled) entry = slot == s ? e : entry;
      rows.push_back({"type " + std::to_string(t) + " slot " + std::to_string(s), ElementTypeClassTable(t), s, entry});
    }
  }
  return rows;
}

// Gives three rows for each text-effect kind: delete, apply and update. No row here has a null
// entry, so all nine count towards the filled total in the test.
std::vector<Row> EffectRows() {
  using namespace ui;
  // Kinds are numbered from 1 but the arrays are indexed from 0, so k = 0 stands for kind 1. The
  // three arrays run in parallel: a further kind needs a value at the same index in each and a
  // higher loop bound.
  const std::pair<int, const image::Address*> kinds[] = {{1, &image::kTextEffectKind1ClassTable},
                                                         {2, &image::kTextEffectKind2ClassTable},
                                                         {3, &image::kTextEffectKind3ClassTable}};
  const image::Address* applies[] = {&image::kScaleGlyphsEffectApplyEntry, &image::kStretchGlyphsEffectApplyEntry,
                                     &image::kPulseQuadListEntry};
  // Kinds 1 and 2 share their update and differ in their apply; kind 3 has its own of both.
  const image::Address* updates[] = {&image::kRevealEffectUpdateEntry, &image::kRevealEffectUpdateEntry,
                                     &image::kUpdateTextEffectEntry};
  std::vector<Row> rows;
  for (int k = 0; k < 3; ++k) {
    const uint32_t table = image::Read(*kinds[k].second);
    const std::string what = "text effect kind " + std::to_string(kinds[k].first);
    rows.push_back({what + " delete", table, kEffectSlotDelete, &image::kTextEffectDeletingDestructEntry});
    rows.push_back({what + " apply", table, kEffectSlotApply, applies[k]});
    rows.push_back({what + " update", table, kEffectSlotUpdate, updates[k]});
  }
  return rows;
}

TEST_F(ElementClassTableTest, EverySlotOfTheThirteenTypesAndTheThreeEffectKindsHoldsItsOperation) {
  // The do-nothing function is fetched both as a guest address and as a bound function, because
  // the loop compares both.
  const uint32_t no_operation = image::Read(image::kElementNoOperation);
  const rex::PPCFunc* nothing = env().functions().Find(no_operation);
  ASSERT_NE(nothing, nullptr);
  std::vector<Row> rows = TypeRows();
  for (Row& r : EffectRows()) rows.push_back(std::move(r));
  size_t filled = 0;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // Guest pointers are 4 bytes, so slot 3 lies 12 bytes into the table.
    const uint32_t address = memory().Read<uint32_t>(r.table + 4 * r.slot);
    const rex::PPCFunc* f = env().functions().Find(address);
    // ASSERT ends the test at the first address with no function behind it, while the EXPECT lines
    // below let the loop go on to the remaining rows.
    ASSERT_NE(f, nullptr);
    if (r.entry == nullptr) {
      EXPECT_EQ(address, no_operation);
      continue;
    }
    ++filled;
    EXPECT_EQ(address, image::Read(*r.entry));
    // The address can be right while the function bound to it is still the do-nothing one, so the
    // functions are compared as well.
    EXPECT_NE(f, nothing);
  }
  // In the map's order the types fill 2 + 4 + 9 + 3 + 3 + 5 + 8 + 4 + 4 + 4 + 5 + 5 + 5 = 61
  // slots, and the effects 3 * 3 = 9. The number must move with the lists above.
  EXPECT_EQ(filled, 70u);
  // The list's draw stands at the game's own address.
  EXPECT_EQ(memory().Read<uint32_t>(ui::ElementTypeClassTable(ui::kListElementType) + 4 * ui::kSlotDraw), 0x82094D40u);
}

}  // namespace
}  // namespace zt::guest::testing
