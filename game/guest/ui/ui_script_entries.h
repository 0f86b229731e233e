#pragma once
// The interface functions that the script start-up and the script bindings
// reach through their table entries, and the record fields they share with
// the bindings. Where the interface's own code is still to come, the body
// here is the least that keeps the scripts going (each says so); the
// interface's work gives those entries their real bodies in place.
#include <cstddef>
#include <cstdint>

#include "game/guest/screens/sweep_text_element.h"
#include "game/guest/ui/font_file.h"
#include "game/guest/ui/text_draw.h"
#include "game/guest/ui/text_ids.h"
#include "game/guest/ui/ui_records.h"
#include "runtime/rex/ppc/context.h"

namespace rex {
class FunctionTable;
}

namespace zt::guest::ui {

// ScreenManager fields.
inline constexpr uint32_t kScreenEventCount = offsetof(ScreenManager, eventCount);
inline constexpr uint32_t kScreenState = offsetof(ScreenManager, state);
inline constexpr uint32_t kScreenResetTracks = offsetof(ScreenManager, resetTracks);
inline constexpr uint32_t kScreenPhaseTimer = offsetof(ScreenManager, phaseTimer);
inline constexpr uint32_t kScreenEnterTime = offsetof(ScreenManager, enterTime);
inline constexpr uint32_t kScreenLeaveTime = offsetof(ScreenManager, leaveTime);
inline constexpr uint32_t kScreenPendingName = offsetof(ScreenManager, pendingScreen);
inline constexpr uint32_t kScreenCurrentName = offsetof(ScreenManager, currentScreen);
// UiRoot fields (its two names: kUiRootPendingScript, kUiRootPendingScreen).
inline constexpr uint32_t kRootState = offsetof(UiRoot, state);
inline constexpr uint32_t kRootResetTracks = offsetof(UiRoot, resetTracks);
inline constexpr uint32_t kRootScriptPending = offsetof(UiRoot, scriptPending);
inline constexpr uint32_t kRootPhaseTimer = offsetof(UiRoot, phaseTimer);
inline constexpr uint32_t kRootEnterTime = offsetof(UiRoot, enterTime);
inline constexpr uint32_t kRootLeaveTime = offsetof(UiRoot, leaveTime);
// UiElement fields the bindings use.
inline constexpr uint32_t kElementVtable = offsetof(UiElement, vtable);
inline constexpr uint32_t kElementPosition = offsetof(UiElement, position);
inline constexpr uint32_t kElementSize = offsetof(UiElement, size);
inline constexpr uint32_t kElementColours = offsetof(UiElement, colours);
inline constexpr uint32_t kElementUvSets = offsetof(UiElement, uvSets);
inline constexpr uint32_t kElementUvSetSize = sizeof(ElementUvSet);
inline constexpr uint32_t kElementUvSetCount = 2;
inline constexpr uint32_t kElementId = offsetof(UiElement, id);
inline constexpr uint32_t kElementType = offsetof(UiElement, type);
inline constexpr uint32_t kElementChangeMask = offsetof(UiElement, changeMask);
inline constexpr uint32_t kElementVisible = offsetof(UiElement, visible);
// The sweep text element (type 1).
inline constexpr uint32_t kSweepTextType = 1;
inline constexpr uint32_t kSweepEffects = 692;  // two effect addresses, slots 0 and 1
inline constexpr uint32_t kSweepTextId = 700;
inline constexpr uint32_t kSweepTextIdSize = 48;
inline constexpr uint32_t kSweepActive = 748;
inline constexpr uint32_t kSweepTextIndex = 752;
// Text records.
inline constexpr uint32_t kTextRecordCount = 128;
inline constexpr uint32_t kTextRecordSize = 256;

void CreateUiRenderResources(rex::PPCContext& ctx, uint32_t quad_list, uint32_t device);
void LoadUiResourceBundle(rex::PPCContext& ctx, uint32_t bundle, uint32_t device);
void ScreenManagerInit(rex::PPCContext& ctx, uint32_t manager);
void PublishUiEnums(rex::PPCContext& ctx, uint32_t element_set, uint32_t state);
void PublishUiEnumsB(rex::PPCContext& ctx, uint32_t quad_list, uint32_t state);
void PublishUiEnumsC(rex::PPCContext& ctx, uint32_t bundle, uint32_t state);
// Splits the text-lines file `name` into the TextLinesHolder at `holder`
// (screens/text_lines.cpp).
void LoadTextLinesFile(rex::PPCContext& ctx, uint32_t holder, uint32_t name);

uint32_t FindElementById(rex::PPCContext& ctx, uint32_t element_set, int32_t id);
uint32_t AddElementToRoot(rex::PPCContext& ctx, uint32_t element_set, int32_t type);
void ConfigureElementFromTable(rex::PPCContext& ctx, uint32_t element, uint32_t state, int32_t type);
void ReadElementParamsFromTable(rex::PPCContext& ctx, uint32_t record, uint32_t state);
void ReadElementStyleFromTable(rex::PPCContext& ctx, uint32_t element, uint32_t state);
void ParseColourWrapper(rex::PPCContext& ctx, uint32_t out, uint32_t text);


void ScreenManagerSetScreenNow(rex::PPCContext& ctx, uint32_t manager, uint32_t name);
void RequestScreenChange(rex::PPCContext& ctx, uint32_t manager, uint32_t name);
void UiRootSetPendingScript(rex::PPCContext& ctx, uint32_t root, uint32_t name);
void UiRootRunPendingScript(rex::PPCContext& ctx, uint32_t root);
void UiRootSetPendingScreen(rex::PPCContext& ctx, uint32_t root, uint32_t name);
uint32_t TextRecordAt(rex::PPCContext& ctx, uint32_t records, uint32_t index);
void ClearUiSprites(rex::PPCContext& ctx, uint32_t pool);

void RegisterUiScriptEntries(rex::FunctionTable& table);

}  // namespace zt::guest::ui
