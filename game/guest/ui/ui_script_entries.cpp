/*
 * Changes screens and overlay scripts by writing fields of the screen manager and the overlay
 * root, and binds the interface functions to their table entries. A change is either immediate,
 * where ScreenManagerSetScreenNow enters the screen within the call, or requested, where the name
 * is stored and the state set to leaving. A requested screen change also sends the overlay into
 * leaving. For overlay scripts, UiRootSetPendingScript only records the name, and
 * UiRootRunPendingScript later resets the root and runs it.
 */
#include "game/guest/ui/ui_script_entries.h"

#include "console/crt/platform_string.h"
#include "game/guest/core/guest_call.h"
#include "game/guest/image_data.h"
#include "game/guest/image_data_ui.h"
#include "game/guest/script/script_startup.h"
#include "game/guest/ui/screen_manager.h"
#include "game/guest/ui/ui_services.h"
#include "runtime/rex/logging.h"
#include "runtime/rex/memory/memory.h"

namespace zt::guest::ui {
namespace {

void AssignName(rex::PPCContext& ctx, uint32_t s, uint32_t text) { AssignPlatformName(ctx, s, text); }

}  // namespace

// Puts the manager in its start state. An event count of 0 is enough to empty the queue, so the
// event records are not cleared; the two screen names are not touched either.
void ScreenManagerInit(rex::PPCContext& ctx, uint32_t manager) {
  rex::Memory& m = *ctx.memory;
  float reset = image::Read(m, image::kClearedFieldFloat);
  m.Write<uint32_t>(manager + kScreenEventCount, 0);
  m.Write<int32_t>(manager + kScreenState, 0);
  m.Write<uint8_t>(manager + kScreenResetTracks, 0);
  m.Write<float>(manager + kScreenPhaseTimer, reset);
  m.Write<float>(manager + kScreenEnterTime, reset);
  m.Write<float>(manager + kScreenLeaveTime, reset);
}

void ScreenManagerSetScreenNow(rex::PPCContext& ctx, uint32_t manager, uint32_t name) {
  // A screen whose script enters a screen at once nests one entry in
  // another; a chain of them (a script that enters itself) ends here.
  if (ScreenEntryDepth() >= kMaxNestedScreenEntries) {
    // The refusal comes before any write, so the manager keeps its names and state. A null name is
    // logged as empty text.
    REX_CORE_WARN("[ui] screen change to {} refused: screen entries nested {} deep",
                  name != 0 ? ctx.memory->ReadCString(name, 256) : std::string(), ScreenEntryDepth());
    return;
  }
  // Both names are set before the entry, so they already agree while the new screen's script runs.
  AssignName(ctx, manager + kScreenPendingName, name);
  AssignName(ctx, manager + kScreenCurrentName, name);
  CallEntry<&ScreenManagerEnterScreen>(ctx, image::kScreenManagerEnterScreenEntry, manager);
}

// Only the pending name changes here; the current one stays while the screen leaves. A second
// request before the switch replaces the first name.
void RequestScreenChange(rex::PPCContext& ctx, uint32_t manager, uint32_t name) {
  AssignName(ctx, manager + kScreenPendingName, name);
  // 3 is kScreenLeaving.
  ctx.memory->Write<int32_t>(manager + kScreenState, 3);
  ctx.memory->Write<uint8_t>(manager + kScreenResetTracks, 1);
  // The overlay leaves along with the screen; the null name means it has no next screen of its
  // own.
  CallEntry<&UiRootSetPendingScreen>(ctx, image::kUiRootSetPendingScreenEntry, image::Read(image::kUiRootGlobal), 0u);
}

void UiRootSetPendingScript(rex::PPCContext& ctx, uint32_t root, uint32_t name) {
  AssignName(ctx, root + kUiRootPendingScript, name);
  ctx.memory->Write<uint8_t>(root + kRootScriptPending, 1);
}

// The fields are reset before the script runs, so whatever the script sets on the root is kept.
void UiRootRunPendingScript(rex::PPCContext& ctx, uint32_t root) {
  rex::Memory& m = *ctx.memory;
  float reset = image::Read(m, image::kClearedFieldFloat);
  m.Write<float>(root + kRootPhaseTimer, reset);
  m.Write<float>(root + kRootEnterTime, reset);
  m.Write<float>(root + kRootLeaveTime, reset);
  m.Write<int32_t>(root + kRootState, 0);
  m.Write<uint8_t>(root + kRootResetTracks, 0);
  // The word at +24 is the last of the 28-byte string. When it is zero the string is initialised
  // first, so that the script runner gets a valid one.
  if (m.Read<uint32_t>(root + kUiRootPendingScript + 24) == 0) console::StringInit(ctx, root + kUiRootPendingScript);
  ResetScriptFailureLog(ScriptOwner::kOverlay);
  RunScriptFileNamed(ctx, root + kUiRootPendingScript);
}

void UiRootSetPendingScreen(rex::PPCContext& ctx, uint32_t root, uint32_t name) {
  // No name: no next screen.
  AssignName(ctx, root + kUiRootPendingScreen, name);
  // State 3 is leaving in the root's own numbering, listed at UiRoot.
  ctx.memory->Write<int32_t>(root + kRootState, 3);
  ctx.memory->Write<uint8_t>(root + kRootResetTracks, 1);
}

uint32_t TextRecordAt(rex::PPCContext&, uint32_t records, uint32_t index) {
  // Index 2 gives records + 512 and index 127 the last record; 128 and above give 0. A script's -1
  // arrives as a large unsigned number and gives 0 too.
  return index < kTextRecordCount ? records + index * kTextRecordSize : 0;
}

// Ties each function to the entry constant that callers use to reach it. RequestScreenChange calls
// UiRootSetPendingScreen through the same constant that is registered here, so the two must stay
// in step.
void RegisterUiScriptEntries(rex::FunctionTable& table) {
  RegisterEntry<&CreateUiRenderResources>(table, image::kCreateUiRenderResourcesEntry);
  RegisterEntry<&LoadUiResourceBundle>(table, image::kLoadUiResourceBundleEntry);
  RegisterEntry<&ScreenManagerInit>(table, image::kScreenManagerInitEntry);
  RegisterEntry<&PublishUiEnums>(table, image::kPublishUiEnumsEntry);
  RegisterEntry<&PublishUiEnumsB>(table, image::kPublishUiEnumsBEntry);
  RegisterEntry<&PublishUiEnumsC>(table, image::kPublishUiEnumsCEntry);
  RegisterEntry<&LoadTextLinesFile>(table, image::kLoadTextLinesFileEntry);
  RegisterEntry<&FindElementById>(table, image::kFindElementByIdEntry);
  RegisterEntry<&AddElementToRoot>(table, image::kAddElementToRootEntry);
  RegisterEntry<&ConfigureElementFromTable>(table, image::kConfigureElementFromTableEntry);
  RegisterEntry<&ReadElementParamsFromTable>(table, image::kReadElementParamsFromTableEntry);
  RegisterEntry<&ReadElementStyleFromTable>(table, image::kReadElementStyleFromTableEntry);
  RegisterEntry<&ParseColourWrapper>(table, image::kParseColourWrapperEntry);
  RegisterEntry<&ScreenManagerSetScreenNow>(table, image::kScreenManagerSetScreenNowEntry);
  RegisterEntry<&RequestScreenChange>(table, image::kRequestScreenChangeEntry);
  RegisterEntry<&UiRootSetPendingScript>(table, image::kUiRootSetPendingScriptEntry);
  RegisterEntry<&UiRootRunPendingScript>(table, image::kUiRootRunPendingScriptEntry);
  RegisterEntry<&UiRootSetPendingScreen>(table, image::kUiRootSetPendingScreenEntry);
  RegisterEntry<&TextRecordAt>(table, image::kTextRecordAtEntry);
  RegisterEntry<&ClearUiSprites>(table, image::kClearUiSpritesEntry);
}

}  // namespace zt::guest::ui
