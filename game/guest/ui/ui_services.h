#pragma once
// What the game core uses of the interface framework and text: the driver
// state block, the screen manager's event queue, the global script
// functions, and the interface's static objects with their constructors
// and destructors. The bodies here do the least the core relies on; the
// subsystem's own work replaces them in place.
#include <cstddef>
#include <cstdint>

#include "runtime/rex/memory/be.h"
#include "runtime/rex/ppc/context.h"

namespace rex {
class FunctionTable;
}

namespace zt::guest::ui {

using rex::be;

// The interface driver's state block: four flag bytes and a player mask.
struct UiDriverState {
  uint8_t flags[4];      // +1: a sign-in changed; +3: input devices changed
  be<uint32_t> playerMask;  // +4: bit n, player n's online state changed
};
static_assert(sizeof(UiDriverState) == 8);
inline constexpr uint32_t kSignInChangedFlag = 1;
inline constexpr uint32_t kInputDevicesChangedFlag = 3;

// The interface's static records that hold platform strings (their exit
// functions destroy them): the root's pending script and screen names, and
// the second record's two names.
inline constexpr uint32_t kUiRootPendingScript = 20;
inline constexpr uint32_t kUiRootPendingScreen = 48;
inline constexpr uint32_t kUiSecondRecordFirst = 0;
inline constexpr uint32_t kUiSecondRecordSecond = 28;
// The sprite pool's and the quad list's arrays (deleted at exit).
inline constexpr uint32_t kUiSpritePoolArray = 0;
inline constexpr uint32_t kUiQuadListArray = 0;
// The quad list's wide-screen byte, copied at start-up.
inline constexpr uint32_t kUiQuadListWide = 8;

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
