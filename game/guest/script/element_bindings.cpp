// The element module: twenty bindings through which the interface scripts
// create elements from description tables and reach each one by its id.
// Every binding checks its arguments' types before converting anything; a
// wrong type, a missing element or one of the wrong type number ends it
// with no effect and no results.
#include <cstdio>
#include <cstring>

#include <fmt/format.h>

#include "console/crt/format.h"
#include "console/exports.h"
#include "game/guest/core/first_notice.h"
#include "game/guest/core/guest_call.h"
#include "game/guest/image_data.h"
#include "game/guest/script/binding_args.h"
#include "game/guest/script/script_bindings.h"
#include "game/guest/script/table_glue.h"
#include "game/guest/ui/font_records.h"
#include "game/guest/ui/ui_script_entries.h"
#include "runtime/rex/logging.h"
#include "runtime/rex/memory/memory.h"

namespace zt::guest::script {
namespace {

using namespace ui;  // the element record's fields

// Virtual slots of a UiElement that the bindings call.
constexpr uint32_t kConfigureFromScriptSlot = 2;
constexpr uint32_t kSetScriptFlagSlot = 7;
constexpr uint32_t kSetScriptValueSlot = 8;
constexpr uint32_t kGetScriptValueSlot = 9;
constexpr uint32_t kSetScriptValueExSlot = 10;
constexpr uint32_t kGetScriptFlagSlot = 11;
// In bytes: 63 characters and the closing zero.
constexpr uint32_t kDrawBufferSize = 64;
// In 16-bit units, so a block for it takes 64 bytes.
constexpr uint32_t kFormatUnits = 32;

// The console address of a script string (the state lives in console memory).
uint32_t TextArg(rex::PPCContext& ctx, lua_State* L, int i) { return GuestAddressOf(*ctx.memory, lua_tostring(L, i)); }

// The element whose id is argument 1 (a number); 0 for none.
uint32_t ElementArg(rex::PPCContext& ctx, lua_State* L) {
  // Bindings that take nothing but an id rely on this check and make none of their own.
  if (!IsNumber(L, 1)) return 0;
  return CallEntry<&FindElementById>(ctx, image::kFindElementByIdEntry, image::Read(image::kElementTypeRegistry),
                                     Saturating(L, 1));
}

int32_t TypeOf(rex::PPCContext& ctx, uint32_t element) { return ctx.memory->Read<int32_t>(element + kElementType); }
// Gates the calls to the value slots 8, 9 and 10, which the bindings make only on elements of
// these two types.
bool HasValue(rex::PPCContext& ctx, uint32_t element) {
  int32_t type = TypeOf(ctx, element);
  return type == 2 || type == 6;
}

// The table holds 4-byte console addresses, so slot 9 is read 36 bytes past its start.
uint32_t SlotOf(rex::PPCContext& ctx, uint32_t element, uint32_t slot) {
  return ctx.memory->Read<uint32_t>(ctx.memory->Read<uint32_t>(element + kElementVtable) + 4 * slot);
}

// Adds to the mask and never clears it, so changes made before the next update pile up: a move (1)
// followed by a colour (4) leaves 5.
void MarkChanged(rex::PPCContext& ctx, uint32_t element, uint8_t bits) {
  uint32_t mask = element + kElementChangeMask;
  ctx.memory->Write<uint8_t>(mask, ctx.memory->Read<uint8_t>(mask) | bits);
}

uint32_t Font() { return image::Read(image::kFont); }

// A draw binding's style index names one of the Font's faces. Outside them
// the binding draws nothing and gives 0 (a script adding up widths goes
// on), with a warning the first time a binding sees the value.
bool StyleInRange(rex::PPCContext& ctx, const image::String& binding, lua_State* L, int i) {
  // On failure the 0 is already on the Lua stack, so the caller must return 1 at once and push
  // nothing more.
  const int32_t style = Saturating(L, i);
  if (FontFaceInRange(style)) return true;
  const rex::Memory& m = *ctx.memory;
  const std::string name = image::Read(m, image::kElementModuleName) + "." + image::Read(m, binding);
  if (core::FirstNotice(fmt::format("{} style {}", name, style))) {
    REX_CORE_WARN("[ui] {} was given style {}, outside the font's styles 0 to {}: nothing is drawn", name, style,
                  kFontFaceCapacity - 1);
  }
  lua_pushnumber(L, 0);
  return false;
}
float TextScale(rex::PPCContext& ctx) { return image::Read(*ctx.memory, image::kElementTextScale); }

// Creates the element under the root, lets a shared step read the description table, then lets the
// element's own configure slot read it again for its type. The script gets the new id, or a
// fallback number when the type field is absent, out of range or yields no element. An argument
// that is not a table gives no result at all.
int ScriptCreateElement(rex::PPCContext& ctx, lua_State* L) {
  if (!IsTable(L, 1)) return 0;
  lua_settop(L, 1);  // the description table on top, for the glue
  uint32_t state = GuestAddressOf(*ctx.memory, L);
  char key[32];
  // The key is copied into a plain array because a Lua error can leave this frame without running
  // destructors.
  std::snprintf(key, sizeof(key), "%s", image::Read(*ctx.memory, image::kElementTypeKey).c_str());
  uint32_t element = 0;
  if (PushTableField(ctx, state, key) != 0) {
    // The glue writes the number to a console address, so it needs a guest block and not a local
    // variable.
    uint32_t out = PushGuestBlock(ctx, 4);
    GetTableNumberField(ctx, state, key, out);
    int32_t type = ctx.memory->Read<int32_t>(out);
    // Only registered types: a number past them would index beyond the
    // registry's creators.
    if (type >= 0 && type < kElementTypeCount) {
      uint32_t set = image::Read(image::kElementTypeRegistry);
      element = CallEntry<&AddElementToRoot>(ctx, image::kAddElementToRootEntry, set, type);
      if (element != 0) {
        // The element must exist before either step, and the shared step runs ahead of the virtual
        // one, so what the type's own code writes stands last.
        CallEntry<&ConfigureElementFromTable>(ctx, image::kConfigureElementFromTableEntry, element, state, type);
        rex::Call<void, uint32_t, uint32_t>(ctx, SlotOf(ctx, element, kConfigureFromScriptSlot), element, state);
      }
    }
  }
  if (element != 0) {
    lua_pushnumber(L, ctx.memory->Read<int32_t>(element + kElementId));
  } else {
    // Going through int32_t keeps the sign: a stored 0xFFFFFFFF reaches the script as -1.
    lua_pushnumber(L, double(int32_t(image::Read(*ctx.memory, image::kElementFallbackNumber))));
  }
  return 1;
}

// The text is named either by index or by id, and setting one cancels the other: a number stores
// the index and blanks the id, a string stores -1 as the index and then the id.
int ScriptSetElementText(rex::PPCContext& ctx, lua_State* L) {
  if (!IsNumber(L, 1) || !(IsNumber(L, 2) || IsString(L, 2))) return 0;
  uint32_t element = ElementArg(ctx, L);
  // The type check protects memory: the index and id offsets have this meaning only in a sweep
  // text record, and writing them elsewhere would overwrite other fields.
  if (element == 0 || TypeOf(ctx, element) != int32_t(kSweepTextType)) return 0;
  rex::Memory& m = *ctx.memory;
  if (IsNumber(L, 2)) {
    m.Write<int32_t>(element + kSweepTextIndex, Saturating(L, 2));
    m.Fill(element + kSweepTextId, 0, kSweepTextIdSize);
    return 0;
  }
  size_t length = 0;
  const char* text = lua_tolstring(L, 2, &length);
  m.Write<int32_t>(element + kSweepTextIndex, -1);
  m.Fill(element + kSweepTextId, 0, kSweepTextIdSize);
  // An id must be shorter than the field, so the zeros from the fill still terminate it. One that
  // is too long is not cut but dropped, leaving the id blank and the index at -1.
  if (length < kSweepTextIdSize) m.WriteBytes(element + kSweepTextId, text, uint32_t(length));
  return 0;
}

int ScriptSetElementVector3(rex::PPCContext& ctx, lua_State* L) {
  if (!IsNumber(L, 1) || !IsNumber(L, 2) || !IsNumber(L, 3)) return 0;
  uint32_t element = ElementArg(ctx, L);
  if (element == 0) return 0;
  // The fourth argument is optional, and one of another type counts as missing instead of ending
  // the binding.
  float z = IsNumber(L, 4) ? Single(L, 4) : image::Read(*ctx.memory, image::kElementDefaultFloat);
  ctx.memory->Write<float>(element + kElementPosition, Single(L, 2));
  ctx.memory->Write<float>(element + kElementPosition + 4, Single(L, 3));
  ctx.memory->Write<float>(element + kElementPosition + 8, z);
  // Direct writes to the record do not show by themselves; the bit tells the element's update that
  // its placement is out of date.
  MarkChanged(ctx, element, 1);
  return 0;
}

int ScriptSetElementVector2(rex::PPCContext& ctx, lua_State* L) {
  if (!IsNumber(L, 1) || !IsNumber(L, 2) || !IsNumber(L, 3)) return 0;
  uint32_t element = ElementArg(ctx, L);
  if (element == 0) return 0;
  ctx.memory->Write<float>(element + kElementSize, Single(L, 2));
  ctx.memory->Write<float>(element + kElementSize + 4, Single(L, 3));
  // The script has no say in the third component, which is reset to the default on each call, even
  // if it held something else.
  ctx.memory->Write<float>(element + kElementSize + 8, image::Read(*ctx.memory, image::kElementDefaultFloat));
  MarkChanged(ctx, element, 1);
  return 0;
}

int ScriptDrawPooledText(rex::PPCContext& ctx, lua_State* L) {
  for (int i = 1; i <= 4; ++i) {
    if (!IsNumber(L, i)) return 0;
  }
  // The 0 has been pushed by the check, hence one result.
  if (!StyleInRange(ctx, image::kBindDrawPooledText, L, 2)) return 1;
  float result = CallEntry<&DrawTextVariantC>(ctx, image::kDrawTextVariantCEntry, Font(), Saturating(L, 1),
                                              Saturating(L, 2), Single(L, 3), Single(L, 4), TextScale(ctx));
  lua_pushnumber(L, result);
  return 1;
}

// A number goes to the draw as it stands. A string is looked up in the text records first, and
// what is found is run through a format to make the text that is drawn.
int ScriptDrawTextById(rex::PPCContext& ctx, lua_State* L) {
  if (!(IsNumber(L, 1) || IsString(L, 1)) || !IsNumber(L, 2) || !IsNumber(L, 3)) return 0;
  if (!StyleInRange(ctx, image::kBindDrawTextById, L, 2)) return 1;
  uint32_t text;
  if (IsNumber(L, 1)) {
    text = uint32_t(Saturating(L, 1));
  } else {
    uint32_t found = CallEntry<&LookupText>(ctx, image::kLookupTextEntry, image::Read(image::kTextRecords),
                                            TextArg(ctx, L, 1));
    // The format is copied into console memory because the font's entry takes it by address.
    uint32_t format = PushGuestBlock(ctx, 2 * kFormatUnits);
    CopyImageWideText(*ctx.memory, image::kElementTextIdFormat, format, kFormatUnits);
    text = CallEntry<&FontPrepareText>(ctx, image::kFontPrepareTextEntry, Font(), format, found);
  }
  float result = CallEntry<&DrawTextVariantB>(ctx, image::kDrawTextVariantBEntry, Font(), text, Saturating(L, 2),
                                              Single(L, 3), TextScale(ctx));
  lua_pushnumber(L, result);
  return 1;
}

int ScriptDrawString(rex::PPCContext& ctx, lua_State* L) {
  // lua_isstring also accepts numbers, unlike IsString in the other bindings, so a script can draw
  // a number without converting it.
  if (!lua_isstring(L, 1) || !IsNumber(L, 2) || !IsNumber(L, 3)) return 0;
  if (!StyleInRange(ctx, image::kBindDrawString, L, 2)) return 1;
  uint32_t text = TextArg(ctx, L, 1);  // a number takes its text form in its slot
  uint32_t format = PushImageText(ctx, image::kElementStringFormat);
  uint32_t buffer = PushGuestBlock(ctx, kDrawBufferSize);
  {
    const console::FormatValue values[] = {{false, text, 0}};
    console::ValueArgs args(values);
    // The limit leaves the last byte free for the zero written below. Of a string of 100
    // characters, the first 63 are drawn.
    console::CrtSnprintf(ctx, buffer, kDrawBufferSize - 1, format, args);
  }
  ctx.memory->Write<uint8_t>(buffer + kDrawBufferSize - 1, 0);
  // The draw measures 16-bit text: each byte becomes one unit.
  uint32_t wide = PushGuestBlock(ctx, 2 * kDrawBufferSize);
  for (uint32_t i = 0; i + 1 < kDrawBufferSize; ++i) {
    // Bytes are widened one by one with no decoding, so a character stored as the two bytes C3 A9
    // becomes the two units 0x00C3 and 0x00A9.
    uint8_t c = ctx.memory->Read<uint8_t>(buffer + i);
    if (c == 0) break;
    ctx.memory->Write<uint16_t>(wide + 2 * i, c);
  }
  float result = CallEntry<&DrawTextVariantA>(ctx, image::kDrawTextVariantAEntry, Font(), wide, Saturating(L, 2),
                                              Single(L, 3), TextScale(ctx));
  lua_pushnumber(L, result);
  return 1;
}

int ScriptReadElementParams(rex::PPCContext& ctx, lua_State* L) {
  if (!IsNumber(L, 1) || !IsNumber(L, 2) || !IsTable(L, 3)) return 0;
  uint32_t element = ElementArg(ctx, L);
  if (element == 0) return 0;
  uint32_t record = Wrapping(L, 2);
  // The index is unsigned, so this single test also refuses negative numbers: -1 wraps to
  // 0xFFFFFFFF.
  if (record >= kElementUvSetCount) return 0;  // past the element's records
  // Drops extra arguments so that the table is on top, where the glue reads it.
  lua_settop(L, 3);
  CallEntry<&ReadElementParamsFromTable>(ctx, image::kReadElementParamsFromTableEntry,
                                         element + kElementUvSets + record * kElementUvSetSize,
                                         GuestAddressOf(*ctx.memory, L));
  // Bit 8 reports a changed texture record, apart from placement (1) and colour (4).
  MarkChanged(ctx, element, 8);
  return 0;
}

int ScriptGetElementState(rex::PPCContext& ctx, lua_State* L) {
  uint32_t element = ElementArg(ctx, L);
  if (element == 0 || !HasValue(ctx, element)) return 0;
  // The value is fetched through the element's own virtual slot, so each type decides what it
  // reports.
  int32_t value = rex::Call<int32_t, uint32_t>(ctx, SlotOf(ctx, element, kGetScriptValueSlot), element);
  lua_pushnumber(L, value);
  return 1;
}

int ScriptSetElementState(rex::PPCContext& ctx, lua_State* L) {
  if (!IsNumber(L, 1) || !IsNumber(L, 2)) return 0;
  uint32_t element = ElementArg(ctx, L);
  if (element == 0 || !HasValue(ctx, element)) return 0;
  rex::Call<void, uint32_t, int32_t>(ctx, SlotOf(ctx, element, kSetScriptValueSlot), element, Saturating(L, 2));
  return 0;
}

int ScriptSetElementStateFlag(rex::PPCContext& ctx, lua_State* L) {
  if (!IsNumber(L, 1) || !IsNumber(L, 2) || !IsBoolean(L, 3)) return 0;
  uint32_t element = ElementArg(ctx, L);
  if (element == 0 || !HasValue(ctx, element)) return 0;
  // The boolean is passed on as 0 or 1 beside the value; its meaning is up to the element's slot.
  rex::Call<void, uint32_t, int32_t, uint32_t>(ctx, SlotOf(ctx, element, kSetScriptValueExSlot), element,
                                               Saturating(L, 2), uint32_t(lua_toboolean(L, 3)));
  return 0;
}

// Works on elements of any type, unlike the value bindings, and returns nothing when the id finds
// no element.
int ScriptGetElementFlag(rex::PPCContext& ctx, lua_State* L) {
  uint32_t element = ElementArg(ctx, L);
  if (element == 0) return 0;
  uint32_t flag = rex::Call<uint32_t, uint32_t>(ctx, SlotOf(ctx, element, kGetScriptFlagSlot), element);
  // Only the low byte of the returned register counts as the flag, so 0x100 reads as false.
  lua_pushboolean(L, (flag & 0xFF) != 0);
  return 1;
}

int ScriptSetElementFlag(rex::PPCContext& ctx, lua_State* L) {
  if (!IsNumber(L, 1) || !IsBoolean(L, 2)) return 0;
  uint32_t element = ElementArg(ctx, L);
  if (element == 0) return 0;
  // The flag is handed to the element's virtual slot and not stored here, so the type can act on
  // the change.
  rex::Call<void, uint32_t, uint32_t>(ctx, SlotOf(ctx, element, kSetScriptFlagSlot), element,
                                      uint32_t(lua_toboolean(L, 2)));
  return 0;
}

int ScriptSetElementVisible(rex::PPCContext& ctx, lua_State* L) {
  if (!IsNumber(L, 1) || !IsBoolean(L, 2)) return 0;
  uint32_t element = ElementArg(ctx, L);
  if (element == 0) return 0;
  // Visibility is a plain byte in the record: no virtual call is made and no change bit is set.
  ctx.memory->Write<uint8_t>(element + kElementVisible, lua_toboolean(L, 2) ? 1 : 0);
  return 0;
}

int ScriptReadElementStyle(rex::PPCContext& ctx, lua_State* L) {
  if (!IsNumber(L, 1) || !IsTable(L, 2)) return 0;
  uint32_t element = ElementArg(ctx, L);
  if (element == 0) return 0;
  // The glue expects the table on top of the stack, so later arguments are removed first.
  lua_settop(L, 2);
  CallEntry<&ReadElementStyleFromTable>(ctx, image::kReadElementStyleFromTableEntry, element,
                                        GuestAddressOf(*ctx.memory, L));
  return 0;
}

// The sweep text element in argument 1 and a sweep slot of it: only slots
// 0 and 1 exist, and an operation on the effect needs one in the slot.
uint32_t SweepArg(rex::PPCContext& ctx, lua_State* L) {
  if (!IsNumber(L, 1) || !IsNumber(L, 2)) return 0;
  uint32_t element = ElementArg(ctx, L);
  if (element == 0 || TypeOf(ctx, element) != int32_t(kSweepTextType)) return 0;
  return element;
}

// The slot is checked before the effect is read, since the read is offset by 4 bytes per slot and
// a larger number would look outside the two entries.
bool SweepSlotUsable(rex::PPCContext& ctx, uint32_t element, uint32_t slot, bool needs_effect) {
  if (slot > 1) return false;
  return !needs_effect || ctx.memory->Read<uint32_t>(element + kSweepEffects + 4 * slot) != 0;
}

// Shared body of the three sweep operations; the entry and the need for an effect are fixed at
// compile time. A slot that cannot be used is skipped silently, and the script gets no result
// either way.
template <auto Operation, const image::Address& Entry, bool NeedsEffect>
int SweepCall(rex::PPCContext& ctx, lua_State* L) {
  uint32_t element = SweepArg(ctx, L);
  if (element == 0) return 0;
  // Fractions are cut off, so 1.9 selects slot 1, while -1 wraps to a huge number and is refused.
  uint32_t slot = Wrapping(L, 2);
  if (SweepSlotUsable(ctx, element, slot, NeedsEffect)) CallEntry<Operation>(ctx, Entry, element, int32_t(slot));
  return 0;
}

int ScriptElementCallA(rex::PPCContext& ctx, lua_State* L) {
  return SweepCall<&ElementChildReset, image::kElementChildResetEntry, true>(ctx, L);
}

// The one operation of the three that may run on a slot without an effect.
int ScriptElementCallB(rex::PPCContext& ctx, lua_State* L) {
  return SweepCall<&SweepTextSelectSweep, image::kSweepTextSelectSweepEntry, false>(ctx, L);
}

int ScriptElementCallC(rex::PPCContext& ctx, lua_State* L) {
  return SweepCall<&ElementChildFill, image::kElementChildFillEntry, true>(ctx, L);
}

// A slot that is out of range or has no effect reports false. A missing element or one of another
// type gives no result, which a script sees as nil.
int ScriptElementTest(rex::PPCContext& ctx, lua_State* L) {
  uint32_t element = SweepArg(ctx, L);
  if (element == 0) return 0;
  // Saturating matters here: 4294967297 would wrap to 1 and pass as a real slot, but it is held at
  // 2147483647 and fails the range check.
  int32_t slot = Saturating(L, 2);
  // The order of the tests is needed: the sign is checked before the cast to unsigned, and the
  // effect's presence before the call that uses it.
  bool done = slot >= 0 && SweepSlotUsable(ctx, element, uint32_t(slot), true) &&
              (CallEntry<&ElementChildIsDone>(ctx, image::kElementChildIsDoneEntry, element, slot) & 0xFF) != 0;
  lua_pushboolean(L, done);
  return 1;
}

int ScriptSetElementColour(rex::PPCContext& ctx, lua_State* L) {
  // Colours come as text only; a number is refused here, although Lua could convert it.
  if (!IsNumber(L, 1) || !IsString(L, 2)) return 0;
  uint32_t element = ElementArg(ctx, L);
  if (element == 0) return 0;
  // The parser writes its result straight into the element's colour block, so the change bit is
  // set after it.
  CallEntry<&ParseColourWrapper>(ctx, image::kParseColourWrapperEntry, element + kElementColours,
                                 TextArg(ctx, L, 2));
  MarkChanged(ctx, element, 4);
  return 0;
}

// Pairs each script name, read from the image, with its function. The trampoline gives back the
// guest stack that a binding pushed, which is why none of them frees its blocks. A new binding
// needs a row here to be reachable from scripts.
const ModuleFunction kElementFunctions[] = {
    {&image::kBindCreateElement, &Trampoline<&ScriptCreateElement>},
    {&image::kBindSetElementText, &Trampoline<&ScriptSetElementText>},
    {&image::kBindSetElementVector3, &Trampoline<&ScriptSetElementVector3>},
    {&image::kBindSetElementVector2, &Trampoline<&ScriptSetElementVector2>},
    {&image::kBindDrawPooledText, &Trampoline<&ScriptDrawPooledText>},
    {&image::kBindDrawTextById, &Trampoline<&ScriptDrawTextById>},
    {&image::kBindDrawString, &Trampoline<&ScriptDrawString>},
    {&image::kBindReadElementParams, &Trampoline<&ScriptReadElementParams>},
    {&image::kBindGetElementState, &Trampoline<&ScriptGetElementState>},
    {&image::kBindSetElementState, &Trampoline<&ScriptSetElementState>},
    {&image::kBindSetElementStateFlag, &Trampoline<&ScriptSetElementStateFlag>},
    {&image::kBindGetElementFlag, &Trampoline<&ScriptGetElementFlag>},
    {&image::kBindSetElementFlag, &Trampoline<&ScriptSetElementFlag>},
    {&image::kBindSetElementVisible, &Trampoline<&ScriptSetElementVisible>},
    {&image::kBindReadElementStyle, &Trampoline<&ScriptReadElementStyle>},
    {&image::kBindElementCallA, &Trampoline<&ScriptElementCallA>},
    {&image::kBindElementCallB, &Trampoline<&ScriptElementCallB>},
    {&image::kBindElementCallC, &Trampoline<&ScriptElementCallC>},
    {&image::kBindElementTest, &Trampoline<&ScriptElementTest>},
    {&image::kBindSetElementColour, &Trampoline<&ScriptSetElementColour>},
};

}  // namespace

int OpenElementBindings(rex::PPCContext& ctx, lua_State* L) { return OpenModule(ctx, L, kElementFunctions); }

}  // namespace zt::guest::script
