// The screen module (screen changes over the screen manager and the
// interface root) and the interface module (run a script file, the quad
// list's wide-screen flag, the text records, the sprite pool). A string
// argument must have the string type; a failed check does nothing and
// returns no values.
#include "console/crt/platform_string.h"
#include "game/guest/core/guest_call.h"
#include "game/guest/image_data.h"
#include "game/guest/script/binding_args.h"
#include "game/guest/script/script_bindings.h"
#include "game/guest/script/script_startup.h"
#include "game/guest/script/table_glue.h"
#include "game/guest/ui/ui_script_entries.h"
#include "game/guest/ui/ui_services.h"
#include "runtime/rex/memory/memory.h"

namespace zt::guest::script {
namespace {

using namespace ui;

// The address is looked up again on each call and nothing here keeps it, so a binding works with
// whatever the image holds at that moment.
uint32_t Manager() { return image::Read(image::kScreenManager); }
uint32_t Root() { return image::Read(image::kUiRootGlobal); }
// Gives the guest address of the string's own bytes, not a copy, so it is good only while Lua
// keeps the string alive; here the argument's stack slot does that for the length of the call.
// Callers check the type first, because lua_tostring rewrites a number in its slot and returns
// null for other types.
uint32_t StringArg(rex::PPCContext& ctx, lua_State* L, int i) {
  return GuestAddressOf(*ctx.memory, lua_tostring(L, i));
}

int ScriptSetScreenNow(rex::PPCContext& ctx, lua_State* L) {
  if (!IsString(L, 1)) return 0;
  CallEntry<&ScreenManagerSetScreenNow>(ctx, image::kScreenManagerSetScreenNowEntry, Manager(), StringArg(ctx, L, 1));
  return 0;
}

// Takes the same manager and name as ScriptSetScreenNow but goes through the entry that requests a
// change.
int ScriptChangeScreen(rex::PPCContext& ctx, lua_State* L) {
  if (!IsString(L, 1)) return 0;
  CallEntry<&RequestScreenChange>(ctx, image::kRequestScreenChangeEntry, Manager(), StringArg(ctx, L, 1));
  return 0;
}

// The entry and leave durations of the record at `record`.
int SetDurations(rex::PPCContext& ctx, lua_State* L, uint32_t record, uint32_t enter_field, uint32_t leave_field) {
  // Both arguments are checked before either write, so a bad call cannot leave one duration new
  // and the other old: (0.5, nil) changes nothing.
  if (!IsNumber(L, 1) || !IsNumber(L, 2)) return 0;
  ctx.memory->Write<float>(record + enter_field, Single(L, 1));
  ctx.memory->Write<float>(record + leave_field, Single(L, 2));
  return 0;
}

int ScriptSetScreenManagerValue(rex::PPCContext& ctx, lua_State* L) {
  return SetDurations(ctx, L, Manager(), kScreenEnterTime, kScreenLeaveTime);
}

// Same argument rules as the manager's version, applied to the interface root with the root's own
// field offsets.
int ScriptSetUiRootValue(rex::PPCContext& ctx, lua_State* L) {
  return SetDurations(ctx, L, Root(), kRootEnterTime, kRootLeaveTime);
}

int ScriptLoadScreenScript(rex::PPCContext& ctx, lua_State* L) {
  if (!IsString(L, 1)) return 0;
  // The script must be set as pending before the second call, which takes no name and runs what
  // the root has pending.
  CallEntry<&UiRootSetPendingScript>(ctx, image::kUiRootSetPendingScriptEntry, Root(), StringArg(ctx, L, 1));
  CallEntry<&UiRootRunPendingScript>(ctx, image::kUiRootRunPendingScriptEntry, Root());
  return 0;
}

int ScriptSetPendingScreen(rex::PPCContext& ctx, lua_State* L) {
  // lua_type gives LUA_TNONE for a missing argument, so a call with nothing and a call with nil
  // both pass. A number is refused, although Lua could convert it.
  int type = lua_type(L, 1);
  if (type != LUA_TSTRING && type != LUA_TNIL && type != LUA_TNONE) return 0;
  // Nil and a missing argument are passed on as address 0 in place of a name.
  uint32_t name = type == LUA_TSTRING ? StringArg(ctx, L, 1) : 0;
  CallEntry<&UiRootSetPendingScreen>(ctx, image::kUiRootSetPendingScreenEntry, Root(), name);
  return 0;
}

// Pushes the platform string at `s` (empty while it was never made).
void PushPlatformString(rex::PPCContext& ctx, lua_State* L, uint32_t s) {
  rex::Memory& m = *ctx.memory;
  // This test comes before the length and text are asked for, so they are read only from a string
  // that has been made.
  if (m.Read<uint32_t>(s + 24) == 0) {
    lua_pushliteral(L, "");
    return;
  }
  uint32_t length = console::StringLength(m, s);
  // The range covers the terminator too, so a length of 5 translates 6 bytes and pushes 5. Lua
  // makes its own copy, so the script's value stays the same when the console string later
  // changes.
  lua_pushlstring(L, reinterpret_cast<const char*>(m.Translate(console::StringText(m, s), length + 1)), length);
}

int ScriptGetScreenName(rex::PPCContext& ctx, lua_State* L) {
  PushPlatformString(ctx, L, Manager() + kScreenCurrentName);
  return 1;
}

int ScriptRunFile(rex::PPCContext& ctx, lua_State* L) {
  if (!IsString(L, 1)) return 0;
  // The outcome of the run is not handed to the calling script, which gets no values either way.
  CallEntry<&RunScriptFile>(ctx, image::kRunScriptFileEntry, image::Read(image::kScriptStateHolderGlobal),
                            StringArg(ctx, L, 1));
  return 0;
}

int ScriptGetUiQuadFlag(rex::PPCContext& ctx, lua_State* L) {
  // Any nonzero byte becomes true, so the script sees a real boolean and not the stored number.
  lua_pushboolean(L, ctx.memory->Read<uint8_t>(image::Read(image::kUiQuadListGlobal) + kUiQuadListWide) != 0);
  return 1;
}

int ScriptGetTextRecord(rex::PPCContext& ctx, lua_State* L) {
  if (!IsNumber(L, 1)) return 0;
  uint32_t index = Wrapping(L, 1);
  uint32_t record =
      CallEntry<&TextRecordAt>(ctx, image::kTextRecordAtEntry, image::Read(image::kTextRecords), index);
  // A missing record gives nil, which a script can tell from an existing but empty record, which
  // gives "".
  if (record == 0) {
    lua_pushnil(L);
    return 1;
  }
  // A record holds at most its 256 bytes, terminated or not.
  const char* text = reinterpret_cast<const char*>(ctx.memory->Translate(record, kTextRecordSize));
  // The bound is tested before the byte is read, so a record with no zero byte stops at 256 and
  // nothing past it is touched. A record starting with 'O', 'K', 0 gives length 2.
  size_t length = 0;
  while (length < kTextRecordSize && text[length] != 0) ++length;
  lua_pushlstring(L, text, length);
  return 1;
}

int ScriptClearUiSprites(rex::PPCContext& ctx, lua_State* L) {
  if (!NoArgument(L)) return 0;
  CallEntry<&ClearUiSprites>(ctx, image::kClearUiSpritesEntry, image::Read(image::kUiSpritePoolGlobal));
  return 0;
}

// Each row ties a binding's image entry to the trampoline around its handler. A handler without a
// row is not part of what OpenModule is given.
const ModuleFunction kScreenFunctions[] = {
    {&image::kBindSetScreenNow, &Trampoline<&ScriptSetScreenNow>},
    {&image::kBindChangeScreen, &Trampoline<&ScriptChangeScreen>},
    {&image::kBindSetScreenManagerValue, &Trampoline<&ScriptSetScreenManagerValue>},
    {&image::kBindSetUiRootValue, &Trampoline<&ScriptSetUiRootValue>},
    {&image::kBindLoadScreenScript, &Trampoline<&ScriptLoadScreenScript>},
    {&image::kBindSetPendingScreen, &Trampoline<&ScriptSetPendingScreen>},
    {&image::kBindGetScreenName, &Trampoline<&ScriptGetScreenName>},
};

const ModuleFunction kUiFunctions[] = {
    {&image::kBindRunFile, &Trampoline<&ScriptRunFile>},
    {&image::kBindGetUiQuadFlag, &Trampoline<&ScriptGetUiQuadFlag>},
    {&image::kBindGetTextRecord, &Trampoline<&ScriptGetTextRecord>},
    {&image::kBindClearUiSprites, &Trampoline<&ScriptClearUiSprites>},
};

}  // namespace

// The two modules differ only in the table handed over, and the count OpenModule returns is passed
// back unchanged.
int OpenScreenBindings(rex::PPCContext& ctx, lua_State* L) { return OpenModule(ctx, L, kScreenFunctions); }
int OpenUiBindings(rex::PPCContext& ctx, lua_State* L) { return OpenModule(ctx, L, kUiFunctions); }

}  // namespace zt::guest::script
