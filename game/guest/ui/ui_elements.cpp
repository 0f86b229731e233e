/*
 * Builds and destroys the interface's elements in guest memory and ties each element type to a
 * table of operations. RegisterElementTypes lays the class tables, then gives every type's
 * registry record a creator address and a name; RegisterUiElementEntries binds such addresses to
 * the functions here. A creator allocates the type's size and runs its constructor, which leaves
 * the type's table address in the element's first word. Later operations go through that table,
 * and its slot 0 takes the element apart and frees it when asked. Both registrations have to be
 * done before a creator address is called.
 */
#include "game/guest/ui/ui_elements.h"

#include <array>
#include <utility>
#include <vector>

#include "console/crt/platform_list.h"
#include "console/crt/platform_string.h"
#include "console/crt/runtime_library.h"
#include "game/guest/core/guest_call.h"
#include "game/guest/image_data_ui.h"
#include "game/guest/image_data_lists.h"
#include "game/guest/scene/math.h"
#include "game/guest/screens/list_entries.h"
#include "game/guest/screens/sweep_text_element.h"
#include "game/guest/screens/text_effects.h"
#include "game/guest/ui/element_lists.h"
#include "game/guest/ui/ui_quads.h"
#include "game/guest/ui/ui_records.h"
#include "game/guest/ui/ui_services.h"
#include "game/guest/ui/ui_sprites.h"
#include "runtime/rex/memory/memory.h"

namespace zt::guest::ui {
namespace {

// The fixed offsets below assume quads of 152 bytes: the pair at 704 and 856 lies that far apart,
// and three quads from 868 end at 1324, where the next member starts.
constexpr uint32_t kQuadSize = sizeof(UiQuad);

// Members of the types beyond the base, by offset.
constexpr uint32_t kQuadElementQuad = 692;
constexpr uint32_t kTextElementEffects = 692;  // two child addresses
constexpr uint32_t kTextElementActive = 748;
// A signed index into the element's entries, not an address; BufferedElementEntryAt turns it into
// one.
constexpr uint32_t kListElementCurrent = 700;
constexpr uint32_t kListEntryValue = 4;
constexpr uint32_t kListEntryFlag = 112;
// The two list heads lie 12 bytes apart. Both need ListInit before use and ListDestroy before the
// element is freed.
constexpr uint32_t kTextListFreeList = 1452;
constexpr uint32_t kTextListActiveList = 1464;

float Zero(const rex::Memory& m) { return image::Read(m, image::kUiZero); }

// The count is in floats, not bytes: 36 floats from offset 1500 cover 144 bytes and end at 1644.
void ZeroFloats(rex::PPCContext& ctx, uint32_t address, uint32_t count) {
  const float zero = Zero(*ctx.memory);
  for (uint32_t i = 0; i < count; ++i) ctx.memory->Write<float>(address + 4 * i, zero);
}

void DefaultColour(rex::PPCContext& ctx, uint32_t address) {
  ctx.memory->WriteBytes(address, kDefaultElementColour, sizeof(kDefaultElementColour));
}

// A text look: its first byte 0, its first corner colour the default.
void TextLookConstruct(rex::PPCContext& ctx, uint32_t look) {
  // Bytes 1 to 15 of the look are not written here and keep what the memory held.
  ctx.memory->Write<uint8_t>(look, 0);
  DefaultColour(ctx, look + 16);
}

// Constructs quads that lie back to back, the first at the given address.
void Quads(rex::PPCContext& ctx, uint32_t first, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) UiQuadConstruct(ctx, first + i * kQuadSize);
}

// The table address is the element's first word, so the last call during construction decides
// which operations the element answers with.
void SetTable(rex::PPCContext& ctx, uint32_t element, uint32_t table) {
  ctx.memory->Write<uint32_t>(element, table);
}

// The base constructor, then type `type`'s table.
void BaseWithTable(rex::PPCContext& ctx, uint32_t e, int32_t type) {
  // The base has to come first: it stores the base class's own table, which would otherwise
  // replace the type's.
  ElementBaseConstructor(ctx, e);
  SetTable(ctx, e, ElementTypeClassTable(type));
}

// The unit value is read from the image, so the image data must be loaded before any element is
// built.
void WriteIdentity(const rex::Memory& m, Matrix4& out) { scene::Store(out, scene::Identity(scene::ReadUnit(m))); }

// --- Constructors --------------------------------------------------------------------

uint32_t QuadElementConstruct(rex::PPCContext& ctx, uint32_t e) {
  BaseWithTable(ctx, e, kQuadElementType);
  UiQuadConstruct(ctx, e + kQuadElementQuad);
  return e;
}

// The text element's part, shared with the text list.
void TextElementMembers(rex::PPCContext& ctx, uint32_t e) {
  // ElementBaseConstructor clears only the members before the id, so these later words would
  // otherwise hold whatever the allocation contained.
  ctx.memory->Write<uint32_t>(e + kTextElementEffects, 0);
  ctx.memory->Write<uint32_t>(e + kTextElementEffects + 4, 0);
  ctx.memory->Write<uint32_t>(e + kTextElementActive, 0);
}

// Also serves as the first step of TextListElementConstruct, which then replaces the table stored
// here.
uint32_t TextElementConstruct(rex::PPCContext& ctx, uint32_t e) {
  BaseWithTable(ctx, e, kTextElementType);
  TextElementMembers(ctx, e);
  return e;
}

uint32_t ListElementConstruct(rex::PPCContext& ctx, uint32_t e) {
  // The buffered part is constructed first and the table set after it, so that the list's own
  // operations are the ones that remain.
  CallEntry<&BufferedElementConstruct>(ctx, image::kBufferedElementConstructEntry, e);
  SetTable(ctx, e, ElementTypeClassTable(kListElementType));
  for (uint32_t block : {708u, 724u, 740u, 756u}) DefaultColour(ctx, e + block);
  for (uint32_t style : {808u, 824u, 840u, 856u, 872u}) ctx.memory->Write<uint8_t>(e + style, 0);
  // Four quads of 152 bytes take 888 to 1496, just short of the floats at 1500.
  Quads(ctx, e + 888, 4);
  ZeroFloats(ctx, e + 1500, 36);
  CallEntry<&ListElementPartConstruct>(ctx, image::kListElementPartConstructEntry, e + 1648);
  ZeroFloats(ctx, e + 3216, 3);
  return e;
}

uint32_t PanelElementConstruct(rex::PPCContext& ctx, uint32_t e) {
  BaseWithTable(ctx, e, kPanelElementType);
  // Nine quads from 692 end at 2060, so the type's size must reach at least that far.
  Quads(ctx, e + 692, 9);
  return e;
}

uint32_t ParamPanelElementConstruct(rex::PPCContext& ctx, uint32_t e) {
  BaseWithTable(ctx, e, kParamPanelElementType);
  // The 21 floats take 84 bytes and end at 780, exactly where the nine quads begin.
  ZeroFloats(ctx, e + 696, 21);
  Quads(ctx, e + 780, 9);
  return e;
}

uint32_t TextListElementConstruct(rex::PPCContext& ctx, uint32_t e) {
  TextElementConstruct(ctx, e);
  SetTable(ctx, e, ElementTypeClassTable(kTextListElementType));
  // Sixteen records of 32 bytes, from 780 to 1292. Only the first six floats of each are zeroed;
  // its last 8 bytes are left alone.
  for (uint32_t i = 0; i < 16; ++i) ZeroFloats(ctx, e + 780 + 32 * i, 6);
  for (uint32_t i = 0; i < 7; ++i) ctx.memory->Write<uint8_t>(e + 1312 + 16 * i, 0);
  ZeroFloats(ctx, e + 1424, 6);
  // TextListElementDeletingDestruct destroys these two lists in the opposite order, before the
  // text element's part.
  console::ListInit(ctx, e + kTextListFreeList);
  console::ListInit(ctx, e + kTextListActiveList);
  return e;
}

uint32_t BufferedPanelElementConstruct(rex::PPCContext& ctx, uint32_t e) {
  CallEntry<&BufferedElementConstruct>(ctx, image::kBufferedElementConstructEntry, e);
  SetTable(ctx, e, ElementTypeClassTable(kBufferedPanelElementType));
  // The looks are 32 bytes apart, and the last ends at 852.
  for (uint32_t look : {724u, 756u, 788u, 820u}) TextLookConstruct(ctx, e + look);
  Quads(ctx, e + 868, 3);
  DefaultColour(ctx, e + 1324);
  return e;
}

// Gives the screen's constructor the plain signature that CreateElement takes as its template
// argument. No table is stored at this level.
uint32_t LeaderboardScreenCreate(rex::PPCContext& ctx, uint32_t e) {
  return CallEntry<&LeaderboardScreenConstruct>(ctx, image::kLeaderboardScreenConstructEntry, e);
}

// Shared by both emitters; it stores type 9's table.
uint32_t SpriteEmitterElementConstruct(rex::PPCContext& ctx, uint32_t e) {
  BaseWithTable(ctx, e, kSpriteEmitterElementType);
  ZeroFloats(ctx, e + 708, 12);
  ZeroFloats(ctx, e + 772, 9);
  return e;
}

// Builds a complete emitter of the other type and then changes only the table. The two tables
// differ in a single slot, the one at position 5.
uint32_t SpriteEmitterElementBConstruct(rex::PPCContext& ctx, uint32_t e) {
  SpriteEmitterElementConstruct(ctx, e);
  SetTable(ctx, e, ElementTypeClassTable(kSpriteEmitterElementBType));
  return e;
}

uint32_t DoubleQuadElementConstruct(rex::PPCContext& ctx, uint32_t e) {
  BaseWithTable(ctx, e, kDoubleQuadElementType);
  UiQuadConstruct(ctx, e + 704);
  UiQuadConstruct(ctx, e + 856);
  return e;
}

uint32_t SpriteGroupElementConstruct(rex::PPCContext& ctx, uint32_t e) {
  BaseWithTable(ctx, e, kSpriteGroupElementType);
  // Four parts of 388 bytes from 696: four floats, a quad at +16 and a sprite at +168. Part 1
  // starts at 1084 and the last part ends at 2248.
  for (uint32_t i = 0; i < 4; ++i) {
    const uint32_t part = e + 696 + 388 * i;
    ZeroFloats(ctx, part, 4);
    UiQuadConstruct(ctx, part + 16);
    UiSpriteConstruct(ctx, part + 168);
  }
  return e;
}

uint32_t TextPageElementConstruct(rex::PPCContext& ctx, uint32_t e) {
  BaseWithTable(ctx, e, kTextPageElementType);
  TextLookConstruct(ctx, e + 696);
  TextLookConstruct(ctx, e + 728);
  return e;
}

// --- Creators --------------------------------------------------------------------------

using Constructor = uint32_t (*)(rex::PPCContext&, uint32_t);

// Makes one creator per type, its size and constructor fixed at compile time. A failed allocation
// returns 0 before the constructor runs, which would otherwise write through address 0.
template <int32_t Type, Constructor Construct>
uint32_t CreateElement(rex::PPCContext& ctx) {
  const uint32_t e = console::OperatorNew(ctx, kElementTypeSizes[Type]);
  if (e == 0) return 0;
  return Construct(ctx, e);
}

// Indexed by type number, since RegisterUiElementEntries binds entry t to CreatorAddress(t). A new
// type needs its creator at exactly its number's place; note that emitter B comes before the plain
// emitter, which is type 9.
constexpr std::array<rex::PPCFunc*, kElementTypeCount> kCreators = {
    &rex::Thunk<&CreateElement<kQuadElementType, &QuadElementConstruct>>,
    &rex::Thunk<&CreateElement<kTextElementType, &TextElementConstruct>>,
    &rex::Thunk<&CreateElement<kListElementType, &ListElementConstruct>>,
    &rex::Thunk<&CreateElement<kPanelElementType, &PanelElementConstruct>>,
    &rex::Thunk<&CreateElement<kParamPanelElementType, &ParamPanelElementConstruct>>,
    &rex::Thunk<&CreateElement<kTextListElementType, &TextListElementConstruct>>,
    &rex::Thunk<&CreateElement<kBufferedPanelElementType, &BufferedPanelElementConstruct>>,
    &rex::Thunk<&CreateElement<kLeaderboardScreenType, &LeaderboardScreenCreate>>,
    &rex::Thunk<&CreateElement<kSpriteEmitterElementBType, &SpriteEmitterElementBConstruct>>,
    &rex::Thunk<&CreateElement<kSpriteEmitterElementType, &SpriteEmitterElementConstruct>>,
    &rex::Thunk<&CreateElement<kDoubleQuadElementType, &DoubleQuadElementConstruct>>,
    &rex::Thunk<&CreateElement<kSpriteGroupElementType, &SpriteGroupElementConstruct>>,
    &rex::Thunk<&CreateElement<kTextPageElementType, &TextPageElementConstruct>>,
};

// Creator addresses are consecutive words, so type 2 has the base plus 8. Registry records and the
// function table both use this sum and must agree on it.
uint32_t CreatorAddress(int32_t type) { return image::Read(image::kElementCreators) + 4 * uint32_t(type); }

// --- Deleting destructors (slot 0) ------------------------------------------------------

uint32_t FreeOnFlag(rex::PPCContext& ctx, uint32_t e, uint32_t flags) {
  // Only bit 0 matters: flags of 1 or 3 free the element, 0 or 2 leave the memory to the caller.
  // After a free the returned address must not be read.
  if ((flags & 1) != 0) console::OperatorDelete(ctx, e);
  return e;
}

// Shared by the types whose members need no release of their own here: quad, both panels built on
// the plain base, both emitters, double quad, sprite group and text page. Going back to the base
// table means the type's operations no longer answer for the element.
uint32_t UiElementDeletingDestruct(rex::PPCContext& ctx, uint32_t e, uint32_t flags) {
  SetTable(ctx, e, UiElementClassTable());
  return FreeOnFlag(ctx, e, flags);
}

// The text part is taken apart before the free, because its destructor still works on the
// element's memory.
uint32_t TextElementDeletingDestruct(rex::PPCContext& ctx, uint32_t e, uint32_t flags) {
  CallEntry<&SweepTextElementDestruct>(ctx, image::kSweepTextElementDestructEntry, e);
  return FreeOnFlag(ctx, e, flags);
}

uint32_t ListElementDeletingDestruct(rex::PPCContext& ctx, uint32_t e, uint32_t flags) {
  CallEntry<&ListElementDestruct>(ctx, image::kListElementDestructEntry, e);
  return FreeOnFlag(ctx, e, flags);
}

uint32_t BufferedElementDeletingDestruct(rex::PPCContext& ctx, uint32_t e, uint32_t flags) {
  CallEntry<&BufferedElementDestruct>(ctx, image::kBufferedElementDestructEntry, e);
  return FreeOnFlag(ctx, e, flags);
}

uint32_t TextListElementDeletingDestruct(rex::PPCContext& ctx, uint32_t e, uint32_t flags) {
  // Undoes TextListElementConstruct backwards: the lists go first, then the text element they were
  // added to, and the memory last.
  console::ListDestroy(ctx, e + kTextListActiveList);
  console::ListDestroy(ctx, e + kTextListFreeList);
  CallEntry<&SweepTextElementDestruct>(ctx, image::kSweepTextElementDestructEntry, e);
  return FreeOnFlag(ctx, e, flags);
}

uint32_t LeaderboardScreenDeletingDtor(rex::PPCContext& ctx, uint32_t e, uint32_t flags) {
  CallEntry<&LeaderboardScreenDestruct>(ctx, image::kLeaderboardScreenDestructEntry, e);
  return FreeOnFlag(ctx, e, flags);
}

// The operation of every slot a class leaves empty.
uint32_t ElementNoOperation(rex::PPCContext&) { return 0; }

// --- Class tables ----------------------------------------------------------------------

using SlotMap = std::array<const image::Address*, kElementSlotCount>;

// The slots a type fills beyond the no operation, by type number.
SlotMap TypeSlots(int32_t type) {
  // Starts with every slot null, which LayTable turns into the no operation, so a case lists only
  // what its type really does.
  SlotMap s{};
  switch (type) {
    case kQuadElementType:
      s[kSlotDeletingDestruct] = &image::kUiElementDeletingDestructEntry;
      s[kSlotDraw] = &image::kDrawQuadElementEntry;
      break;
    case kTextElementType:
      // In this positional form the place in the list is the slot number: the sixth entry is slot
      // 5 and lands at table + 20. Each nullptr holds a place, and removing one would shift all
      // later operations; places left off the end stay null.
      s = {&image::kTextElementDeletingDestructEntry, nullptr, &image::kConfigureTextElementEntry,
           &image::kSweepTextElementUpdateEntry, nullptr, &image::kDrawSweepTextElementEntry};
      break;
    case kListElementType:
      // The accessors for the current entry's value and flag sit at positions 9 and 11.
      s = {&image::kListElementDeletingDestructEntry, nullptr, &image::kConfigureListElementEntry,
           &image::kUpdateListElementEntry, &image::kHandleListEventEntry, &image::kDrawListElementEntry,
           nullptr, nullptr, &image::kListSelectByNumberEntry, &image::kListElementCurrentEntryValueEntry,
           &image::kBufferedElementSetEntryEnabledEntry, &image::kListElementCurrentEntryFlagEntry};
      break;
    case kPanelElementType:
      s[kSlotDeletingDestruct] = &image::kUiElementDeletingDestructEntry;
      s[kSlotConfigure] = &image::kReadPanelBordersEntry;
      s[kSlotDraw] = &image::kDrawNineQuadPanelEntry;
      break;
    case kParamPanelElementType:
      s[kSlotDeletingDestruct] = &image::kUiElementDeletingDestructEntry;
      s[kSlotConfigure] = &image::kConfigureParamPanelElementEntry;
      s[kSlotDraw] = &image::kDrawPlayerSlotsElementEntry;
      break;
    case kTextListElementType:
      s = {&image::kTextListElementDeletingDestructEntry, nullptr, &image::kConfigureTextListElementEntry,
           &image::kUpdateParticleListEntry, &image::kStartTextListRecordEntry, &image::kDrawTextListElementEntry};
      break;
    case kBufferedPanelElementType:
      // Position 9 reuses the list element's value accessor, so this type must also keep its
      // selected index at offset 700.
      s = {&image::kBufferedPanelElementDeletingDestructEntry, nullptr, &image::kConfigureBufferedPanelElementEntry,
           nullptr, &image::kSelectorHandleEventEntry, &image::kDrawBufferedPanelElementEntry, nullptr,
           &image::kSelectorSetEnabledEntry, &image::kSelectorSelectByNumberEntry,
           &image::kListElementCurrentEntryValueEntry, &image::kBufferedElementSetEntryEnabledEntry};
      break;
    case kLeaderboardScreenType:
      s = {&image::kLeaderboardScreenDeletingDtorEntry, nullptr, &image::kConfigureLeaderboardScreenEntry,
           &image::kUpdateLeaderboardScreenEntry, nullptr, &image::kDrawLeaderboardScreenEntry};
      break;
    case kSpriteEmitterElementBType:
    case kSpriteEmitterElementType:
      // Both emitters share everything but the entry at position 5, which is picked by type.
      s = {&image::kUiElementDeletingDestructEntry, nullptr, &image::kConfigureSpriteEmitterEntry,
           &image::kSubtractFromSparkleAccumulatorEntry, nullptr,
           type == kSpriteEmitterElementBType ? &image::kEmitDueUiSpritesEntry : &image::kEmitElementSparklesEntry};
      break;
    case kDoubleQuadElementType:
      s = {&image::kUiElementDeletingDestructEntry, nullptr, &image::kConfigureTwoQuadElementEntry,
           &image::kUpdateTwoQuadElementEntry, &image::kDoubleQuadElementEventEntry,
           &image::kDrawTwoQuadElementEntry};
      break;
    case kSpriteGroupElementType:
      s = {&image::kUiElementDeletingDestructEntry, nullptr, &image::kConfigureSpriteSlotElementEntry,
           &image::kDecaySpriteSlotScalesEntry, &image::kSpriteGroupElementEventEntry,
           &image::kDrawSpriteGroupElementEntry};
      break;
    case kTextPageElementType:
      s = {&image::kUiElementDeletingDestructEntry, nullptr, &image::kImpulseElementConfigureEntry,
           &image::kUpdateTextPageScrollEntry, &image::kHandleImpulseEventEntry, &image::kDrawTextPageEntry};
      break;
    // An unknown type gets an empty map and thus a table made entirely of no operations.
    default:
      break;
  }
  return s;
}

// Writes all kElementSlotCount slots, so a call through any of them finds an entry. What is stored
// is the guest address read from the image, not a host pointer, and it has to be bound in the
// function table to be callable.
void LayTable(const rex::Memory& m, uint32_t table, const SlotMap& slots) {
  for (uint32_t i = 0; i < kElementSlotCount; ++i) {
    const image::Address* entry = slots[i] != nullptr ? slots[i] : &image::kElementNoOperation;
    m.Write<uint32_t>(table + 4 * i, image::Read(*entry));
  }
}

// The registration order of the types.
constexpr int32_t kRegistrationOrder[kElementTypeCount] = {0, 1, 2, 6, 3, 4, 5, 7, 9, 8, 10, 11, 12};

}  // namespace

uint32_t UiElementClassTable() { return image::Read(image::kUiElementClassTable); }
uint32_t BufferedElementClassTable() { return image::Read(image::kBufferedElementClassTable); }
// The type tables lie in one block at a fixed stride; type 2 starts two strides past its base. The
// type is not range-checked.
uint32_t ElementTypeClassTable(int32_t type) {
  return image::Read(image::kElementTypeClassTables) + image::kElementClassTableStride * uint32_t(type);
}

// Besides the table of each type, this lays those of the two base classes. ElementBaseConstructor
// stores the plain one, and UiElementDeletingDestruct puts it back.
void LayElementClassTables(const rex::Memory& memory) {
  LayTable(memory, UiElementClassTable(), {&image::kUiElementDeletingDestructEntry});
  SlotMap buffered{&image::kBufferedElementDeletingDestructEntry};
  buffered[kSlotSetValue] = &image::kBufferedElementSelectByNumberEntry;
  buffered[kSlotSetValueWithFlag] = &image::kBufferedElementSetEntryEnabledEntry;
  LayTable(memory, BufferedElementClassTable(), buffered);
  for (int32_t t = 0; t < kElementTypeCount; ++t) LayTable(memory, ElementTypeClassTable(t), TypeSlots(t));
  LayTextEffectClassTables(memory);
}

// Takes the address of the block inside the element, not of the element, and steps back to find
// the element. Passing an element's own address would shift every write.
uint32_t ElementBlockConstruct(rex::PPCContext& ctx, uint32_t block) {
  // The block starts at the element's position (+4).
  const uint32_t e = block - offsetof(UiElement, position);
  UiElement* el = ctx.memory->View<UiElement>(e);
  // Nine floats from +4 cover the bytes up to +40.
  ZeroFloats(ctx, block, 9);
  WriteIdentity(*ctx.memory, el->local);
  WriteIdentity(*ctx.memory, el->second);
  DefaultColour(ctx, e + offsetof(UiElement, colours));
  el->textureFlags = 0;
  el->uvSets[0].used = 0;
  el->uvSets[1].used = 0;
  // The (u, v) pairs' own constructor sets nothing.
  return block;
}

// Sets up the part shared by the element types. The id is not assigned here, and members after it
// are left to each type's constructor.
uint32_t ElementBaseConstructor(rex::PPCContext& ctx, uint32_t element) {
  const rex::Memory& m = *ctx.memory;
  SetTable(ctx, element, UiElementClassTable());
  const uint32_t block = element + offsetof(UiElement, position);
  ElementBlockConstruct(ctx, block);
  // Clears from the position up to the id, wiping what ElementBlockConstruct wrote in that range.
  // The identity matrices and the non-zero members therefore have to be written after this line.
  m.Fill(block, 0, offsetof(UiElement, id) - offsetof(UiElement, position));
  UiElement* e = m.View<UiElement>(element);
  WriteIdentity(m, e->local);
  WriteIdentity(m, e->second);
  e->textureFlags = 0;
  // Marks everything as changed from the start.
  e->changeMask = kChangeAll;
  e->trackCount = 0;
  e->stepCount = 0;
  // A new element starts out enabled and visible, without tracks or steps.
  e->enabled = 1;
  e->visible = 1;
  return element;
}

// The least bodies: what the element types rely on until the menu screens'
// work completes them. Nothing of ours allocates in these members.

// The current entry's address is 0 while the selected index names no entry
// (a list not configured yet, or one without entries), which the accessors
// answer with 0.
uint32_t ListElementCurrentEntryValue(rex::PPCContext& ctx, uint32_t element) {
  const uint32_t entry = BufferedElementEntryAt(ctx, element, ctx.memory->Read<int32_t>(element + kListElementCurrent));
  // A result of 0 can mean either no current entry or an entry whose value is 0; callers cannot
  // tell them apart.
  return entry != 0 ? ctx.memory->Read<uint32_t>(entry + kListEntryValue) : 0;
}

// Works like the value accessor but reads a single byte, so the result lies between 0 and 255.
uint32_t ListElementCurrentEntryFlag(rex::PPCContext& ctx, uint32_t element) {
  const uint32_t entry = BufferedElementEntryAt(ctx, element, ctx.memory->Read<int32_t>(element + kListElementCurrent));
  return entry != 0 ? ctx.memory->Read<uint8_t>(entry + kListEntryFlag) : 0;
}

// Works in two passes: the first brings every record to a known empty state, the second fills the
// records in registration order. It resets the whole registry, so a second call would discard the
// names without releasing them through the string routines.
void RegisterElementTypes(rex::PPCContext& ctx, uint32_t registry) {
  const rex::Memory& m = *ctx.memory;
  LayElementClassTables(m);
  ElementTypeRegistry* r = m.View<ElementTypeRegistry>(registry);
  for (uint32_t t = 0; t < uint32_t(kElementTypeCount); ++t) {
    // A creator of 0 marks a record as unregistered, which the second pass tests.
    r->types[t].creator = 0;
    // The name must be a valid empty string before StringAssign works on it below.
    console::StringInit(ctx, registry + t * uint32_t(sizeof(ElementTypeRecord)) + offsetof(ElementTypeRecord, name));
  }
  // The lists' sentinels; their next ids keep their load-time value.
  console::ListInit(ctx, registry + uint32_t(offsetof(ElementTypeRegistry, screenList)));
  console::ListInit(ctx, registry + uint32_t(offsetof(ElementTypeRegistry, overlayList)));
  // The order sets only the sequence of the work: each record is found by type number, so type 6
  // still fills record 6 although it comes fourth.
  for (int32_t t : kRegistrationOrder) {
    ElementTypeRecord& record = r->types[t];
    // Should a number appear twice in the order, its first registration stands.
    if (record.creator != 0) continue;
    record.word4 = 0;
    record.creator = CreatorAddress(t);
    // The name is the image's characters, of the length the image gives.
    const image::String& name = *image::kElementTypeNames[t];
    // The size counts the terminator, which is dropped here: a size of 5 gives 4 characters.
    std::vector<char> text(name.size - 1);
    m.ReadBytes(name.address, text.data(), uint32_t(text.size()));
    console::StringAssign(ctx, registry + uint32_t(t) * uint32_t(sizeof(ElementTypeRecord)) +
                                   offsetof(ElementTypeRecord, name),
                          std::string_view(text.data(), text.size()));
  }
}

// Binds guest addresses to host functions. The addresses written by LayTable and
// RegisterElementTypes are plain numbers, so a deleting destructor or creator defined here must be
// registered under the same image entry that the tables use.
void RegisterUiElementEntries(rex::FunctionTable& table) {
  RegisterEntry<&ElementNoOperation>(table, image::kElementNoOperation);
  // Creator t must sit at the address that RegisterElementTypes stores for type t, or creating one
  // type would build another.
  for (int32_t t = 0; t < kElementTypeCount; ++t) table.Register(CreatorAddress(t), kCreators[size_t(t)]);
  RegisterEntry<&UiElementDeletingDestruct>(table, image::kUiElementDeletingDestructEntry);
  RegisterEntry<&TextElementDeletingDestruct>(table, image::kTextElementDeletingDestructEntry);
  RegisterEntry<&ListElementDeletingDestruct>(table, image::kListElementDeletingDestructEntry);
  RegisterEntry<&BufferedElementDeletingDestruct>(table, image::kBufferedElementDeletingDestructEntry);
  RegisterEntry<&TextListElementDeletingDestruct>(table, image::kTextListElementDeletingDestructEntry);
  RegisterEntry<&LeaderboardScreenDeletingDtor>(table, image::kLeaderboardScreenDeletingDtorEntry);
  RegisterEntry<&ListElementCurrentEntryValue>(table, image::kListElementCurrentEntryValueEntry);
  RegisterEntry<&ListElementCurrentEntryFlag>(table, image::kListElementCurrentEntryFlagEntry);
  RegisterEntry<&DrawElementList>(table, image::kDrawElementList);
}

}  // namespace zt::guest::ui
