#pragma once
// The screen manager with its event queue, and the interface frame driver:
// the frame timer, controller input as events, the overlay script's state
// machine and the per-frame order of the interface's work.
#include <cstdint>
#include <initializer_list>
#include <string>

#include "runtime/rex/ppc/context.h"

namespace rex {
class FunctionTable;
class Memory;
}  // namespace rex

namespace zt::guest::ui {

// One frame of the screen's state machine (0 start, 1 entering, 2 running,
// 3 leaving, 4 switching).
void ScreenManagerUpdate(rex::PPCContext& ctx, uint32_t manager);
// State 0, the current screen = the pending one, its script file runs,
// then an update at once.
void ScreenManagerEnterScreen(rex::PPCContext& ctx, uint32_t manager);
// Reads the tick count and sets the frame step.
void ReadFrameTimer(rex::PPCContext& ctx, uint32_t timer);
// Controller presses as events, while the screen runs.
void UiInputAndRumble(rex::PPCContext& ctx, uint32_t flags);
// One frame of the overlay's state machine, while an overlay runs.
void ScriptFrame(rex::PPCContext& ctx, uint32_t root);
// Once the storage-device selector that a binding opened has finished:
// queues the no-device event (device id 0) or the device-chosen event and
// marks the selector closed.
void PollDeviceSelector(rex::PPCContext& ctx, uint32_t request);

// Screen entries nested deeper than this (a screen's script that enters a
// screen at once, whose script does the same ...) are refused.
inline constexpr int kMaxNestedScreenEntries = 8;

// Whose calls a global's failure is reported under: the current screen's,
// or the overlay's.
enum class ScriptOwner { kScreen, kOverlay };

// What CallScriptGlobal answers when there is no script state.
inline constexpr int32_t kNoScriptState = -1;

// Calls the global `name` in protected mode with the text `text` (when not
// null) and then `numbers` as its arguments, no results. With
// `only_function` a global that is not a function is not called (0). The
// stack top is as it was afterwards. The Lua status comes back (0 ran); a
// failure of a global that exists is logged once per entry of its owner.
int32_t CallScriptGlobal(rex::PPCContext& ctx, ScriptOwner owner, const std::string& name, const char* text,
                         std::initializer_list<double> numbers, bool only_function = false);
// The next failure of each global is logged again (a new screen or overlay).
void ResetScriptFailureLog(ScriptOwner owner);

// Runs the script file named by the platform string `name` on the script
// state; the stack top is as it was afterwards. The Lua status.
int32_t RunScriptFileNamed(rex::PPCContext& ctx, uint32_t name);
// The platform string at `s` = the text at `text`, the string made first
// when no constructor has run on it (capacity 0: the record is still
// zeroed).
void AssignPlatformName(rex::PPCContext& ctx, uint32_t s, uint32_t text);
// The text of the platform string at `s` ("" while it was never made).
std::string PlatformName(const rex::Memory& memory, uint32_t s);

// The screen entries under way (nested through ScreenManagerSetScreenNow).
int ScreenEntryDepth();

// The string pool's lock that guards the script state (the interface
// lock), entered once it was made: true when entered.
bool EnterUiLock(rex::PPCContext& ctx);
void LeaveUiLock(rex::PPCContext& ctx);

// In debug builds, logs once per `what` when called on a thread other than
// the main console thread.
void NoteOffMainThread(rex::PPCContext& ctx, const char* what);

// Puts the screen manager's and the frame driver's own entries into the
// table.
void RegisterUiScreenEntries(rex::FunctionTable& table);

}  // namespace zt::guest::ui
