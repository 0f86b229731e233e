#pragma once
// The registry's entries for the interface elements: the element types'
// class tables and creators, the operations their slots hold, the list
// passes reached by address, and the animation's constants.
// Included by image_data_ui.h; the rules of image_data.h hold.
#include <cstddef>
#include <cstdint>
#include <iterator>

namespace zt::guest::image {

// The element list draw, which the presentation layer may take over.
inline constexpr Address kDrawElementList{"DrawElementList", 0x8208B648, 4};

// --- Class tables -------------------------------------------------------------------
// One per class, 12 slots each, laid by RegisterElementTypes: the base, the
// buffered element, then the 13 types by type number.
inline constexpr uint32_t kElementClassTableSize = 12 * 4;
inline constexpr uint32_t kElementClassTableStride = 0x40;
inline constexpr Address kUiElementClassTable{"UiElement class table", kUiClassTables + 0x000,
                                              kElementClassTableSize};
inline constexpr Address kBufferedElementClassTable{"BufferedElement class table", kUiClassTables + 0x040,
                                                    kElementClassTableSize};
// Type t's table at + 0x80 + 0x40 t.
inline constexpr Address kElementTypeClassTables{"element type class tables", kUiClassTables + 0x080,
                                                 13 * kElementClassTableStride};

// --- The element types' own functions ------------------------------------------------
// The operation of every slot a class does not implement: does nothing,
// answers 0.
inline constexpr Address kElementNoOperation{"element no operation", kUiElementFunctions + 0x000, 4};
// The 13 creators, by type number.
inline constexpr Address kElementCreators{"element type creators", kUiElementFunctions + 0x040, 13 * 4};
// The deleting destructors (slot 0).
inline constexpr Address kUiElementDeletingDestructEntry{"UiElementDeletingDestruct", kUiElementFunctions + 0x080, 4};
inline constexpr Address kTextElementDeletingDestructEntry{"TextElementDeletingDestruct",
                                                           kUiElementFunctions + 0x084, 4};
inline constexpr Address kListElementDeletingDestructEntry{"ListElementDeletingDestruct",
                                                           kUiElementFunctions + 0x088, 4};
inline constexpr Address kBufferedElementDeletingDestructEntry{"BufferedElementDeletingDestruct",
                                                               kUiElementFunctions + 0x08C, 4};
inline constexpr Address kTextListElementDeletingDestructEntry{"TextListElementDeletingDestruct",
                                                               kUiElementFunctions + 0x090, 4};
inline constexpr Address kLeaderboardScreenDeletingDtorEntry{"LeaderboardScreenDeletingDtor",
                                                             kUiElementFunctions + 0x094, 4};
// The list element's current-entry accessors (slots 9 and 11).
inline constexpr Address kListElementCurrentEntryValueEntry{"ListElementCurrentEntryValue",
                                                            kUiElementFunctions + 0x0A0, 4};
inline constexpr Address kListElementCurrentEntryFlagEntry{"ListElementCurrentEntryFlag",
                                                           kUiElementFunctions + 0x0A4, 4};

// Constructor and destructor bodies that the menu screens' work completes in
// place; the element types reach them here.
inline constexpr Address kBufferedElementConstructEntry{"BufferedElementConstruct", kUiElementFunctions + 0x100, 4};
inline constexpr Address kBufferedElementDestructEntry{"BufferedElementDestruct", kUiElementFunctions + 0x104, 4};
inline constexpr Address kSweepTextElementDestructEntry{"SweepTextElementDestruct", kUiElementFunctions + 0x108, 4};
inline constexpr Address kListElementDestructEntry{"ListElementDestruct", kUiElementFunctions + 0x10C, 4};
inline constexpr Address kListElementPartConstructEntry{"ListElementPartConstruct", kUiElementFunctions + 0x110, 4};
inline constexpr Address kLeaderboardScreenConstructEntry{"LeaderboardScreenConstruct",
                                                          kUiElementFunctions + 0x114, 4};
inline constexpr Address kLeaderboardScreenDestructEntry{"LeaderboardScreenDestruct", kUiElementFunctions + 0x118, 4};

// --- Slots the menu screens fill ------------------------------------------------------
// Each class-table slot of a type's own operation holds the address of that
// operation's entry, which the menu screens register. The list's draw is
// at the game's own address.
inline constexpr Address kDrawListElementEntry{"DrawListElement", 0x82094D40, 4};
#define ZT_UI_SLOT_ENTRY(name, offset) \
  inline constexpr Address k##name##Entry{#name, kUiElementFunctions + 0x200 + (offset), 4};
ZT_UI_SLOT_ENTRY(ConfigureTextElement, 0x00)
ZT_UI_SLOT_ENTRY(SweepTextElementUpdate, 0x04)
ZT_UI_SLOT_ENTRY(DrawSweepTextElement, 0x08)
ZT_UI_SLOT_ENTRY(ConfigureListElement, 0x0C)
ZT_UI_SLOT_ENTRY(UpdateListElement, 0x10)
ZT_UI_SLOT_ENTRY(HandleListEvent, 0x14)
ZT_UI_SLOT_ENTRY(ListSelectByNumber, 0x18)
ZT_UI_SLOT_ENTRY(BufferedElementSetEntryEnabled, 0x1C)
ZT_UI_SLOT_ENTRY(ReadPanelBorders, 0x20)
ZT_UI_SLOT_ENTRY(DrawNineQuadPanel, 0x24)
ZT_UI_SLOT_ENTRY(ConfigureParamPanelElement, 0x28)
ZT_UI_SLOT_ENTRY(DrawPlayerSlotsElement, 0x2C)
ZT_UI_SLOT_ENTRY(ConfigureTextListElement, 0x30)
ZT_UI_SLOT_ENTRY(UpdateParticleList, 0x34)
ZT_UI_SLOT_ENTRY(StartTextListRecord, 0x38)
ZT_UI_SLOT_ENTRY(DrawTextListElement, 0x3C)
ZT_UI_SLOT_ENTRY(ConfigureBufferedPanelElement, 0x40)
ZT_UI_SLOT_ENTRY(SelectorHandleEvent, 0x44)
ZT_UI_SLOT_ENTRY(DrawBufferedPanelElement, 0x48)
ZT_UI_SLOT_ENTRY(SelectorSetEnabled, 0x4C)
ZT_UI_SLOT_ENTRY(SelectorSelectByNumber, 0x50)
ZT_UI_SLOT_ENTRY(ConfigureLeaderboardScreen, 0x54)
ZT_UI_SLOT_ENTRY(UpdateLeaderboardScreen, 0x58)
ZT_UI_SLOT_ENTRY(DrawLeaderboardScreen, 0x5C)
ZT_UI_SLOT_ENTRY(ConfigureSpriteEmitter, 0x60)
ZT_UI_SLOT_ENTRY(SubtractFromSparkleAccumulator, 0x64)
ZT_UI_SLOT_ENTRY(EmitDueUiSprites, 0x68)
ZT_UI_SLOT_ENTRY(EmitElementSparkles, 0x6C)
ZT_UI_SLOT_ENTRY(ConfigureTwoQuadElement, 0x70)
ZT_UI_SLOT_ENTRY(UpdateTwoQuadElement, 0x74)
ZT_UI_SLOT_ENTRY(DoubleQuadElementEvent, 0x78)
ZT_UI_SLOT_ENTRY(DrawTwoQuadElement, 0x7C)
ZT_UI_SLOT_ENTRY(ConfigureSpriteSlotElement, 0x80)
ZT_UI_SLOT_ENTRY(DecaySpriteSlotScales, 0x84)
ZT_UI_SLOT_ENTRY(SpriteGroupElementEvent, 0x88)
ZT_UI_SLOT_ENTRY(DrawSpriteGroupElement, 0x8C)
ZT_UI_SLOT_ENTRY(UpdateTextPageScroll, 0x90)
ZT_UI_SLOT_ENTRY(HandleImpulseEvent, 0x94)
ZT_UI_SLOT_ENTRY(DrawTextPage, 0x98)
#undef ZT_UI_SLOT_ENTRY
// The text page's configure, whose own name ends in "Entry".
inline constexpr Address kImpulseElementConfigureEntry{"ImpulseElementConfigureEntry", kUiElementFunctions + 0x29C,
                                                       4};

// The slot entries above that the menu screens' operations fill (the text
// element's three are listed with the element entries).
inline constexpr const Address* kElementSlotEntries[] = {
    &kDrawListElementEntry, &kConfigureListElementEntry, &kUpdateListElementEntry, &kHandleListEventEntry,
    &kListSelectByNumberEntry, &kBufferedElementSetEntryEnabledEntry, &kReadPanelBordersEntry,
    &kDrawNineQuadPanelEntry, &kConfigureParamPanelElementEntry, &kDrawPlayerSlotsElementEntry,
    &kConfigureTextListElementEntry, &kUpdateParticleListEntry, &kStartTextListRecordEntry,
    &kDrawTextListElementEntry, &kConfigureBufferedPanelElementEntry, &kSelectorHandleEventEntry,
    &kDrawBufferedPanelElementEntry, &kSelectorSetEnabledEntry, &kSelectorSelectByNumberEntry,
    &kConfigureLeaderboardScreenEntry, &kUpdateLeaderboardScreenEntry, &kDrawLeaderboardScreenEntry,
    &kConfigureSpriteEmitterEntry, &kSubtractFromSparkleAccumulatorEntry, &kEmitDueUiSpritesEntry,
    &kEmitElementSparklesEntry, &kConfigureTwoQuadElementEntry, &kUpdateTwoQuadElementEntry,
    &kDoubleQuadElementEventEntry, &kDrawTwoQuadElementEntry, &kConfigureSpriteSlotElementEntry,
    &kDecaySpriteSlotScalesEntry, &kSpriteGroupElementEventEntry, &kDrawSpriteGroupElementEntry,
    &kImpulseElementConfigureEntry, &kUpdateTextPageScrollEntry, &kHandleImpulseEventEntry, &kDrawTextPageEntry,
};

inline constexpr const Value* kUiElementOwnValues[] = {
    &kDrawElementList, &kUiElementClassTable, &kBufferedElementClassTable, &kElementTypeClassTables,
    &kElementNoOperation, &kElementCreators, &kUiElementDeletingDestructEntry, &kTextElementDeletingDestructEntry,
    &kListElementDeletingDestructEntry, &kBufferedElementDeletingDestructEntry,
    &kTextListElementDeletingDestructEntry, &kLeaderboardScreenDeletingDtorEntry,
    &kListElementCurrentEntryValueEntry, &kListElementCurrentEntryFlagEntry, &kBufferedElementConstructEntry,
    &kBufferedElementDestructEntry, &kSweepTextElementDestructEntry, &kListElementDestructEntry,
    &kListElementPartConstructEntry, &kLeaderboardScreenConstructEntry, &kLeaderboardScreenDestructEntry,
    &kConfigureTextElementEntry, &kSweepTextElementUpdateEntry, &kDrawSweepTextElementEntry,
};
// The list the registry joins: the entries above, then the slot entries.
struct UiElementValueList {
  const Value* values[std::size(kUiElementOwnValues) + std::size(kElementSlotEntries)];
};
inline constexpr UiElementValueList kUiElementValueList = [] {
  UiElementValueList list{};
  size_t n = 0;
  for (const Value* v : kUiElementOwnValues) list.values[n++] = v;
  for (const Address* a : kElementSlotEntries) list.values[n++] = a;
  return list;
}();
inline constexpr const auto& kUiElementValues = kUiElementValueList.values;

}  // namespace zt::guest::image
