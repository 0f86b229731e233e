#pragma once
// What the game core uses of the interface framework and text: the driver
// state block, the screen manager's event queue, the global script
// functions, and the interface's static objects with their constructors
// and destructors. The bodies here do the least the core relies on; the
// subsystem's own work replaces them in place.
#include <cstddef>
#include <cstdint>

#include "game/guest/ui/ui_records.h"
#include "runtime/rex/memory/be.h"
#include "runtime/rex/ppc/context.h"

namespace rex {
class FunctionTable;
}

namespace zt::guest::ui {

using rex::be;

// The interface's static records that hold platform strings (their exit
// functions destroy them): the root's script and next-screen names, and
// the screen manager's pending and current screen names.
inline constexpr uint32_t kUiRootPendingScript = offsetof(UiRoot, scriptName);
inline constexpr uint32_t kUiRootPendingScreen = offsetof(UiRoot, nextScreen);
// The sprite pool's array (the holder's word) and the quad list's array,
// deleted at exit.
inline constexpr uint32_t kUiSpritePoolArray = 0;
inline constexpr uint32_t kUiQuadListArray = offsetof(UiQuadList, quads);
// The quad list's wide-screen byte, copied at start-up.
inline constexpr uint32_t kUiQuadListWide = offsetof(UiQuadList, wide);

void UiFrame(rex::PPCContext& ctx, uint32_t state);
void UiRenderPassEntry(rex::PPCContext& ctx, uint32_t state);
void QueueUiEvent(rex::PPCContext& ctx, uint32_t screen_manager, uint32_t name, float value1, float value2);
void CallGlobalScriptFunction(rex::PPCContext& ctx, uint32_t screen_manager, uint32_t index);
void RegisterElementTypes(rex::PPCContext& ctx, uint32_t registry);
void ElementListsDestroy(rex::PPCContext& ctx, uint32_t registry);
void TextObjectsStaticInit(rex::PPCContext& ctx, uint32_t text_objects);
void TextTablesDestroy(rex::PPCContext& ctx, uint32_t text_objects);
void UiSpritePoolInit(rex::PPCContext& ctx, uint32_t pool);
void UiQuadListInit(rex::PPCContext& ctx, uint32_t list);

void RegisterUiServices(rex::FunctionTable& table);

}  // namespace zt::guest::ui
