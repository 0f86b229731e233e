/*
 * Steps two script-driven state machines, one for the current screen and one for an overlay above
 * it. ReadFrameTimer has to run first in a frame, because both machines take their time from the
 * step it stores. Controller presses and the device selector's outcome become named events in the
 * screen manager's queue, which the screen's running state empties, towards the overlay while one
 * runs. Script globals are called in protected mode, so an error comes back as a status that can
 * hold a state back. A screen change ends in ScreenManagerEnterScreen, which runs the new script
 * file and updates again at once.
 */
#include "game/guest/ui/screen_manager.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <set>
#include <string>

#include "console/crt/platform_string.h"
#include "console/exports.h"
#include "console/sys/system.h"
#include "game/guest/core/game.h"
#include "game/guest/core/globals.h"
#include "game/guest/core/guest_call.h"
#include "game/guest/gameplay/controllers.h"
#include "game/guest/image_data.h"
#include "game/guest/image_data_system_bindings.h"
#include "game/guest/image_data_ui.h"
#include "game/guest/script/lua_state.h"
#include "game/guest/script/script_archive.h"
#include "game/guest/script/script_startup.h"
#include "game/guest/script/system_ui_request.h"
#include "game/guest/ui/element_lists.h"
#include "game/guest/ui/ui_render_pass.h"
#include "game/guest/ui/ui_script_entries.h"
#include "game/guest/ui/ui_services.h"
#include "runtime/rex/ppc/function_table.h"
#include "runtime/rex/kernel/status.h"
#include "runtime/rex/logging.h"
#include "runtime/rex/memory/memory.h"

namespace zt::guest::ui {
namespace {

// --- Script calls ----------------------------------------------------------------------

struct GlobalCall {
  // Borrowed from the caller's string, like the text below, so the record must not outlive the
  // CallScriptGlobal call that fills it.
  const char* name;
  const char* text;
  double numbers[3];
  int count;
  bool only_function;
  // Set by the body before the call is tried, so it survives a Lua error and tells an absent
  // global from one that failed.
  bool missing;
};

// Runs inside TryProtected, so an error raised here returns to CallScriptGlobal as a status. A nil
// global without only_function still reaches lua_call, whose error gives that non-zero status.
void GlobalCallBody(lua_State* L, void* data) {
  auto& call = *static_cast<GlobalCall*>(data);
  lua_getfield(L, LUA_GLOBALSINDEX, call.name);
  const int type = lua_type(L, -1);
  call.missing = type == LUA_TNIL;
  // Returning normally makes the status 0, so an optional hook that a script leaves out counts as
  // success. The pop removes the value lua_getfield pushed.
  if (type != LUA_TFUNCTION && call.only_function) {
    lua_pop(L, 1);
    return;
  }
  int args = 0;
  if (call.text != nullptr) {
    lua_pushstring(L, call.text);
    ++args;
  }
  for (int i = 0; i < call.count; ++i) lua_pushnumber(L, call.numbers[i]);
  // The argument count must match what was pushed: a text with two numbers gives 1 + 2 = 3,
  // numbers alone give just their own count.
  lua_call(L, args + call.count, 0);
}

// The names whose failure was logged since their owner's last entry.
std::set<std::string> g_logged[2];

// The owners have separate sets, so clearing the screen's on a screen entry leaves the overlay's
// failures noted.
std::set<std::string>& Logged(ScriptOwner owner) { return g_logged[owner == ScriptOwner::kScreen ? 0 : 1]; }

std::string OwnerName(const rex::Memory& m, ScriptOwner owner) {
  if (owner == ScriptOwner::kScreen) return PlatformName(m, image::Read(image::kScreenManager) + kScreenCurrentName);
  return PlatformName(m, image::Read(image::kUiRootGlobal) + kUiRootPendingScript);
}

int g_entry_depth = 0;

// Counts the screen entries under way on the main thread.
class EntryDepth {
 public:
  // Tied to a scope so that the count falls again however the entry returns.
  EntryDepth() { ++g_entry_depth; }
  ~EntryDepth() { --g_entry_depth; }
  // A copy would lower the count a second time for one increase.
  EntryDepth(const EntryDepth&) = delete;
  EntryDepth& operator=(const EntryDepth&) = delete;
};

// --- Records -----------------------------------------------------------------------------

uint32_t Registry() { return image::Read(image::kElementTypeRegistry); }
// The two lists lie inside the registry record, so these are addresses computed from it, not
// pointers read out of it.
uint32_t ScreenList() { return Registry() + offsetof(ElementTypeRegistry, screenList); }
uint32_t OverlayList() { return Registry() + offsetof(ElementTypeRegistry, overlayList); }
uint32_t Flags() { return image::Read(image::kUiFrameFlags); }
uint32_t Root() { return image::Read(image::kUiRootGlobal); }
uint32_t Manager() { return image::Read(image::kScreenManager); }

// Holds the value ReadFrameTimer stored last; the phase timers and the scripts' update functions
// both use it.
float FrameStep(const rex::Memory& m) {
  return m.Read<float>(image::Read(image::kUiFrameTimer) + offsetof(UiFrameTimer, frameStep));
}
float Reset(const rex::Memory& m) { return image::Read(m, image::kClearedFieldFloat); }
// The flag stays set until the overlay's state 4 clears it, so an overlay still counts as running
// while it enters and leaves.
bool OverlayRuns(const rex::Memory& m) { return m.Read<uint8_t>(Root() + kRootScriptPending) != 0; }

// Leaves only_function off, so a missing global gives a non-zero status; the start states rely on
// that to avoid moving on without their functions.
int32_t CallNamed(rex::PPCContext& ctx, ScriptOwner owner, const image::String& name,
                  std::initializer_list<double> numbers = {}) {
  return CallScriptGlobal(ctx, owner, image::Read(*ctx.memory, name), nullptr, numbers);
}

// Queues an event whose name is the image's text at `name`.
void Queue(rex::PPCContext& ctx, const image::String& name, float value1, float value2) {
  CallEntry<&QueueUiEvent>(ctx, image::kQueueUiEventEntry, Manager(), name.address, value1, value2);
}

// --- Screen states ----------------------------------------------------------------------------

// State 2: every queued event to the target list's elements and to the
// event handler, until a delivery fails. False when one failed.
bool DispatchEvents(rex::PPCContext& ctx, uint32_t manager) {
  rex::Memory& m = *ctx.memory;
  bool delivered = true;
  // The count is read again on each pass, so a change that a handler makes to it takes effect
  // within this loop.
  for (uint32_t i = 0; i < m.Read<uint32_t>(manager + kScreenEventCount); ++i) {
    // The queue stands at the very start of the manager record: event 2 is at manager + 2 *
    // sizeof(UiEvent).
    const uint32_t event = manager + i * sizeof(UiEvent);
    // Asked anew for each event, because a handler may start or end an overlay and the next event
    // then belongs to the other list.
    const bool overlay = OverlayRuns(m);
    DispatchEventToElements(ctx, overlay ? OverlayList() : ScreenList(), event);
    const UiEvent* e = m.View<UiEvent>(event);
    // The name field may be full with no terminator; the extra zeroed byte ends the copy in that
    // case.
    char name[sizeof(e->name) + 1] = {};
    for (size_t c = 0; c < sizeof(e->name) && e->name[c] != 0; ++c) name[c] = e->name[c];
    const double value1 = float(e->value1), value2 = float(e->value2);
    const image::String& handler = overlay ? image::kOverlayEventFunctionName : image::kScreenEventFunctionName;
    // A missing handler stops the delivery just as a failing one does, since both give a non-zero
    // status.
    if (CallScriptGlobal(ctx, ScriptOwner::kScreen, image::Read(m, handler), name, {value1, value2}) != 0) {
      delivered = false;
      break;
    }
  }
  // The queue is emptied after a failure too: if the second of four events fails, the last two are
  // dropped instead of being sent next frame.
  m.Write<uint32_t>(manager + kScreenEventCount, 0);
  return delivered;
}

// --- Controller input -----------------------------------------------------------------------

enum class Query { kNone, kPressed, kDown, kRepeat };

// One row of the table: the event is queued once when either query answers yes, even if both
// would.
struct ButtonCheck {
  Query query;
  int32_t button;
  Query or_query;  // asked only when the first query answers no
  int32_t or_button;
  const image::String* event;
  const image::String* second;  // queued after the first, when not null
};

// Checks 3 to 22 of the button table, each on its own.
const ButtonCheck kButtonChecks[] = {
    {Query::kPressed, 10, Query::kPressed, 0, &image::kButtonUpPressedEvent, nullptr},
    {Query::kPressed, 11, Query::kPressed, 1, &image::kButtonDownPressedEvent, nullptr},
    {Query::kRepeat, 0, Query::kPressed, 10, &image::kButtonUpStepEvent, nullptr},
    {Query::kRepeat, 1, Query::kPressed, 11, &image::kButtonDownStepEvent, nullptr},
    {Query::kRepeat, 2, Query::kPressed, 8, &image::kButtonLeftStepEvent, nullptr},
    {Query::kRepeat, 3, Query::kPressed, 9, &image::kButtonRightStepEvent, nullptr},
    {Query::kPressed, 4, Query::kNone, 0, &image::kButtonAcceptEvent, nullptr},
    {Query::kPressed, 5, Query::kNone, 0, &image::kButtonCancelEvent, nullptr},
    {Query::kPressed, 7, Query::kNone, 0, &image::kButton7Event, nullptr},
    {Query::kPressed, 6, Query::kNone, 0, &image::kButton6Event, nullptr},
    {Query::kPressed, 18, Query::kNone, 0, &image::kButton18Event, nullptr},
    {Query::kPressed, 19, Query::kNone, 0, &image::kButton19Event, nullptr},
    {Query::kPressed, 16, Query::kNone, 0, &image::kButton16Event, nullptr},
    {Query::kPressed, 17, Query::kNone, 0, &image::kButton17Event, nullptr},
    {Query::kDown, 7, Query::kNone, 0, &image::kButton7HeldEvent, nullptr},
    {Query::kDown, 6, Query::kNone, 0, &image::kButton6HeldEvent, nullptr},
    {Query::kDown, 4, Query::kNone, 0, &image::kButton4HeldEvent, nullptr},
    {Query::kDown, 5, Query::kNone, 0, &image::kButton5HeldEvent, nullptr},
    {Query::kRepeat, 22, Query::kNone, 0, &image::kButton22Event, &image::kButtonAcceptEvent},
    {Query::kPressed, 23, Query::kNone, 0, &image::kButtonCancelEvent, nullptr},
};

// kNone answers no, so a row without an alternative depends on its first query alone.
bool Ask(rex::PPCContext& ctx, uint32_t record, Query query, int32_t button) {
  switch (query) {
    case Query::kPressed:
      return CallEntry<&gameplay::WasControlPressed>(ctx, image::kWasControlPressedEntry, record, button) != 0;
    case Query::kDown:
      return CallEntry<&gameplay::IsControlDown>(ctx, image::kIsControlDownEntry, record, button) != 0;
    case Query::kRepeat:
      return CallEntry<&gameplay::WasControlPressedOrRepeated>(ctx, image::kWasControlPressedOrRepeatedEntry, record,
                                                               button) != 0;
    case Query::kNone:
      return false;
  }
  // Reached only with a value outside the enumeration.
  return false;
}

// The critical section at `lock` is entered only once it was made (before
// the static constructors there is no other thread to keep out).
bool LockMade(const rex::Memory& m, uint32_t lock) { return m.IsCommitted(lock, 28) && m.Read<uint8_t>(lock) == 1; }

}  // namespace

// --- Shared helpers -------------------------------------------------------------------------------

int32_t CallScriptGlobal(rex::PPCContext& ctx, ScriptOwner owner, const std::string& name, const char* text,
                         std::initializer_list<double> numbers, bool only_function) {
  lua_State* L = script::HolderState(ctx);
  if (L == nullptr) return kNoScriptState;
  GlobalCall call{name.c_str(), text, {}, 0, only_function, false};
  for (double n : numbers) {
    // Numbers beyond the third are dropped, because the record has room for three.
    if (call.count < int(std::size(call.numbers))) call.numbers[call.count++] = n;
  }
  // Remembered so that the error message can be taken off the stack after a failure.
  const int top = lua_gettop(L);
  const int status = script::TryProtected(ctx, L, &GlobalCallBody, &call);
  if (status != 0) {
    // Missing is tested first, so an absent global is neither logged nor noted. The insert
    // succeeds only for a name not yet in the set, which keeps a function that fails each frame to
    // one log line.
    if (!call.missing && Logged(owner).insert(name).second) {
      REX_CORE_ERROR("[ui] {} failed in {}: {}", name, OwnerName(*ctx.memory, owner), script::MessageText(L, -1));
    }
    // Has to follow the logging, which reads the message from the stack top.
    lua_settop(L, top);
  }
  return status;
}

void ResetScriptFailureLog(ScriptOwner owner) { Logged(owner).clear(); }

int32_t RunScriptFileNamed(rex::PPCContext& ctx, uint32_t name) {
  lua_State* L = script::HolderState(ctx);
  // Without a script state the file call below is still made; only the restoring of the stack is
  // skipped.
  const int top = L != nullptr ? lua_gettop(L) : 0;
  int32_t status = CallEntry<&script::RunScriptFile>(ctx, image::kRunScriptFileEntry,
                                                     image::Read(image::kScriptStateHolderGlobal),
                                                     console::StringText(*ctx.memory, name));
  // Only ever lowers the stack: lua_settop with a higher index would fill the gap with nils.
  if (L != nullptr && lua_gettop(L) > top) lua_settop(L, top);
  return status;
}

void AssignPlatformName(rex::PPCContext& ctx, uint32_t s, uint32_t text) {
  if (ctx.memory->Read<uint32_t>(s + offsetof(console::PlatformString, capacity)) == 0) console::StringInit(ctx, s);
  // A null address counts as empty text and is not read.
  if (text == 0) {
    console::StringAssign(ctx, s, "");
  } else {
    console::StringAssignCStr(ctx, s, text);
  }
}

std::string PlatformName(const rex::Memory& memory, uint32_t s) {
  if (memory.Read<uint32_t>(s + offsetof(console::PlatformString, capacity)) == 0) return {};
  return console::StringRead(memory, s);
}

void NoteOffMainThread([[maybe_unused]] rex::PPCContext& ctx, [[maybe_unused]] const char* what) {
#ifndef NDEBUG
  // Atomic because the callers of interest are on other threads; the exchange below lets just one
  // of them log.
  static std::atomic<bool> queue_noted{false}, update_noted{false}, other_noted{false};
  const uint32_t main = ctx.memory->Read<uint32_t>(image::Read(image::kMainThreadIdGlobal));
  // While no main thread id is recorded there is nothing to compare with, so nothing is logged.
  if (main == 0 || console::SysGetCurrentThreadId(ctx) == main) return;
  const std::string_view w(what);
  std::atomic<bool>& noted = w == "QueueUiEvent" ? queue_noted : w == "ScreenManagerUpdate" ? update_noted : other_noted;
  if (!noted.exchange(true)) REX_CORE_WARN("[ui] {} called off the main console thread", what);
#endif
}

// --- Screen manager ------------------------------------------------------------------------------

void ScreenManagerUpdate(rex::PPCContext& ctx, uint32_t manager) {
  NoteOffMainThread(ctx, "ScreenManagerUpdate");
  rex::Memory& m = *ctx.memory;
  // An optional hook, called in whatever state the screen is: only_function makes a script without
  // it pass quietly.
  CallScriptGlobal(ctx, ScriptOwner::kScreen, image::Read(m, image::kUiFrameFunctionName), nullptr,
                   {double(FrameStep(m))}, true);
  // The end of a phase only sets this flag. The reset happens here in the next update, before the
  // new phase first moves its elements.
  if (m.Read<uint8_t>(manager + kScreenResetTracks) != 0) {
    ResetElementTracks(ctx, ScreenList());
    m.Write<uint8_t>(manager + kScreenResetTracks, 0);
  }
  switch (m.Read<int32_t>(manager + kScreenState)) {
    case kScreenStart:
      m.Write<float>(manager + kScreenPhaseTimer, Reset(m));
      m.Write<uint8_t>(Flags() + offsetof(UiFrameFlags, inputEnabled), 1);
      // Emptied before the set-up function runs, so the old screen's elements are gone when the
      // new script starts adding its own.
      ClearElementList(ctx, ScreenList());
      // A failure returns with the state still at start, so the next update clears the list and
      // tries the set-up again. The same holds for the start function below.
      if (CallNamed(ctx, ScriptOwner::kScreen, image::kScreenSetUpFunctionName) != 0) return;
      if (CallNamed(ctx, ScriptOwner::kScreen, image::kScreenStartFunctionName) != 0) return;
      // Falls through, so the frame that starts a screen is also its first entering frame and
      // already advances the timer.
      m.Write<int32_t>(manager + kScreenState, kScreenEntering);
      [[fallthrough]];
    case kScreenEntering: {
      UpdateElementLayer(ctx, ScreenList(), 0);
      const float timer = m.Read<float>(manager + kScreenPhaseTimer) + FrameStep(m);
      m.Write<float>(manager + kScreenPhaseTimer, timer);
      // Strictly greater: with a timer starting at 0, an enter time of 0.5 and steps of 0.25, the
      // values 0.25 and 0.5 stay in this state and 0.75 leaves it.
      if (timer > m.Read<float>(manager + kScreenEnterTime)) {
        m.Write<float>(manager + kScreenPhaseTimer, Reset(m));
        m.Write<uint8_t>(manager + kScreenResetTracks, 1);
        m.Write<int32_t>(manager + kScreenState, kScreenRunning);
      }
      break;
    }
    case kScreenRunning:
      // The order matters: events go out first, and the overlay is asked about afterwards, so an
      // overlay started by a handler pauses the screen in this same frame. A failed delivery skips
      // the update for one frame only, as the state does not change.
      if (DispatchEvents(ctx, manager) && !OverlayRuns(m)) {
        CallNamed(ctx, ScriptOwner::kScreen, image::kScreenUpdateFunctionName, {double(FrameStep(m))});
        UpdateElementLayer(ctx, ScreenList(), 1);
      }
      break;
    case kScreenLeaving: {
      // The last argument follows the phase: 0 entering, 1 running, 2 leaving.
      UpdateElementLayer(ctx, ScreenList(), 2);
      const float timer = m.Read<float>(manager + kScreenPhaseTimer) + FrameStep(m);
      m.Write<float>(manager + kScreenPhaseTimer, timer);
      if (timer > m.Read<float>(manager + kScreenLeaveTime)) {
        m.Write<float>(manager + kScreenPhaseTimer, Reset(m));
        // Breaks instead of falling through, so the exit work waits for the next update.
        m.Write<int32_t>(manager + kScreenState, kScreenSwitching);
        m.Write<uint8_t>(manager + kScreenResetTracks, 1);
      }
      break;
    }
    case kScreenSwitching:
      // The elements and the exit function are told while the old screen's name and script still
      // stand; entering the new screen replaces them.
      NotifyElementsLeaving(ctx, ScreenList());
      CallNamed(ctx, ScriptOwner::kScreen, image::kScreenExitFunctionName);
      // This calls back into ScreenManagerUpdate, so by its return the new screen has had its
      // first update and the state read by this switch is out of date.
      CallEntry<&ScreenManagerEnterScreen>(ctx, image::kScreenManagerEnterScreenEntry, manager);
      break;
    default:
      break;
  }
}

void ScreenManagerEnterScreen(rex::PPCContext& ctx, uint32_t manager) {
  // Covers the script file and the update below, so an entry that either of them causes counts as
  // nested.
  EntryDepth depth;
  rex::Memory& m = *ctx.memory;
  m.Write<int32_t>(manager + kScreenState, kScreenStart);
  const std::string name = PlatformName(m, manager + kScreenPendingName);
  // Capacity 0 means that no constructor has run on the record, and it must be made before it is
  // assigned.
  if (m.Read<uint32_t>(manager + kScreenCurrentName + offsetof(console::PlatformString, capacity)) == 0) {
    console::StringInit(ctx, manager + kScreenCurrentName);
  }
  console::StringAssign(ctx, manager + kScreenCurrentName, name);
  REX_CORE_INFO("[ui] entering screen {}", name);
  NoteScreenEntered(name);
  // Cleared before the new script runs, so a function name that already failed on the last screen
  // is reported again for this one.
  ResetScriptFailureLog(ScriptOwner::kScreen);
  // Has to come before the update, whose start state calls the set-up and start globals at once.
  RunScriptFileNamed(ctx, manager + kScreenCurrentName);
  CallEntry<&ScreenManagerUpdate>(ctx, image::kScreenManagerUpdateEntry, manager);
}

// --- Frame driver -----------------------------------------------------------------------------------

void ReadFrameTimer(rex::PPCContext& ctx, uint32_t timer) {
  rex::Memory& m = *ctx.memory;
  const uint32_t now = rex::Call<uint32_t>(ctx, console::addr::kSysReadKernelDataField, console::kKernelTickCountField);
  UiFrameTimer* t = m.View<UiFrameTimer>(timer);
  // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x00000010
  // gives 0x20, that is 32 ticks.
  const uint32_t delta = now - uint32_t(t->previousTick);
  t->tick = now;
  t->previousTick = now;
  float step = float(delta) * image::Read(m, image::kUiTickSeconds);
  const float cap = image::Read(m, image::kUiFrameStepCap);
  // After a long stall, or a first reading against a zero previous tick, time moves on by the cap
  // at most, so phases are not skipped in one jump.
  if (cap < step) step = cap;
  m.View<UiFrameTimer>(timer)->frameStep = step;
}

void UiInputAndRumble(rex::PPCContext& ctx, uint32_t flags) {
  rex::Memory& m = *ctx.memory;
  // The queue is emptied only in the running state, so presses in other states are ignored instead
  // of piling up. An overlay's input depends on this too, as its events are delivered from there.
  if (m.Read<int32_t>(Manager() + kScreenState) != kScreenRunning) return;
  const float reset = Reset(m);
  const bool any = m.Read<uint8_t>(flags + offsetof(UiFrameFlags, anyController)) != 0;
  const uint32_t controllers = image::Read(image::kGame) + offsetof(core::Game, controllers);
  for (uint32_t p = 0; p < 4; ++p) {
    // The records are 64 bytes apart with the sign-in word at 56, so player 2's is at 64 * 2 + 56
    // = 184. A player with 0 there is skipped unless input from any controller is accepted.
    const uint32_t sign_in = m.Read<uint32_t>(image::Read(image::kPlayerSignInRecords) + 64 * p + 56);
    if (sign_in == 0 && !any) continue;
    const uint32_t record = controllers + p * sizeof(gameplay::ControllerRecord);
    // Button 15 acts as a modifier. With 18 or 19 newly pressed, the combination's event replaces
    // the whole table for this player, so the button's own event is not queued as well; with 15
    // held alone the table runs as usual.
    if (Ask(ctx, record, Query::kDown, 15)) {
      if (Ask(ctx, record, Query::kPressed, 18)) {
        Queue(ctx, image::kButtonComboAEvent, reset, reset);
        continue;
      }
      if (Ask(ctx, record, Query::kPressed, 19)) {
        Queue(ctx, image::kButtonComboBEvent, reset, reset);
        continue;
      }
    }
    // The rows are independent, so one press can queue several events: button 10 matches the first
    // row as a press and the third row as a step.
    for (const ButtonCheck& check : kButtonChecks) {
      if (!Ask(ctx, record, check.query, check.button) && !Ask(ctx, record, check.or_query, check.or_button)) {
        continue;
      }
      // The first value tells handlers which player pressed, 0 to 3; the combinations above carry
      // no player.
      Queue(ctx, *check.event, float(p), reset);
      if (check.second != nullptr) Queue(ctx, *check.second, float(p), reset);
    }
  }
}

void ScriptFrame(rex::PPCContext& ctx, uint32_t root) {
  rex::Memory& m = *ctx.memory;
  if (m.Read<uint8_t>(root + kRootScriptPending) == 0) return;
  // The same global that ScreenManagerUpdate calls, but a failure is reported under the overlay.
  CallScriptGlobal(ctx, ScriptOwner::kOverlay, image::Read(m, image::kUiFrameFunctionName), nullptr,
                   {double(FrameStep(m))}, true);
  if (m.Read<uint8_t>(root + kRootResetTracks) != 0) {
    ResetElementTracks(ctx, OverlayList());
    m.Write<uint8_t>(root + kRootResetTracks, 0);
  }
  switch (m.Read<int32_t>(root + kRootState)) {
    case 0:
      m.Write<uint8_t>(Flags() + offsetof(UiFrameFlags, inputEnabled), 1);
      ClearElementList(ctx, OverlayList());
      // As with a screen, a failure keeps state 0 and the next frame starts over with an emptied
      // list.
      if (CallNamed(ctx, ScriptOwner::kOverlay, image::kOverlayStartFunctionName) != 0) return;
      m.Write<int32_t>(root + kRootState, 1);
      [[fallthrough]];
    case 1: {
      // Clamped to the enter time so that the equality test below is exact: a timer of 0.375 plus
      // a step of 0.25 with an enter time of 0.5 gives 0.5, not 0.625.
      const float timer = std::min(m.Read<float>(root + kRootPhaseTimer) + FrameStep(m), float(m.Read<float>(root + kRootEnterTime)));
      m.Write<float>(root + kRootPhaseTimer, timer);
      UpdateElementLayer(ctx, OverlayList(), 0);
      if (timer == m.Read<float>(root + kRootEnterTime)) {
        m.Write<int32_t>(root + kRootState, 2);
        m.Write<uint8_t>(root + kRootResetTracks, 1);
        m.Write<float>(root + kRootPhaseTimer, Reset(m));
      }
      break;
    }
    // Nothing in this state ends it; the overlay runs until the root's state is changed from
    // outside this switch.
    case 2:
      UpdateElementLayer(ctx, OverlayList(), 1);
      CallNamed(ctx, ScriptOwner::kOverlay, image::kOverlayRunFunctionName, {double(FrameStep(m))});
      break;
    case 3: {
      const float timer = std::min(m.Read<float>(root + kRootPhaseTimer) + FrameStep(m), float(m.Read<float>(root + kRootLeaveTime)));
      m.Write<float>(root + kRootPhaseTimer, timer);
      UpdateElementLayer(ctx, OverlayList(), 2);
      // On the last leaving frame control falls through, so the overlay ends in that same frame,
      // where a screen waits for its next update.
      if (timer != m.Read<float>(root + kRootLeaveTime)) break;
      m.Write<int32_t>(root + kRootState, 4);
      m.Write<uint8_t>(root + kRootResetTracks, 1);
      m.Write<float>(root + kRootPhaseTimer, Reset(m));
      [[fallthrough]];
    }
    case 4: {
      DiscardPendingElements(ctx, Registry());
      CallNamed(ctx, ScriptOwner::kOverlay, image::kOverlayEndFunctionName);
      // Cleared after the end function, which still sees the overlay as running, and before the
      // screen request, which no longer does.
      m.Write<uint8_t>(root + kRootScriptPending, 0);
      const uint32_t next = root + kUiRootPendingScreen;
      // With no pending screen the one beneath simply carries on, receiving events and updates
      // again.
      if (!PlatformName(m, next).empty()) {
        CallEntry<&RequestScreenChange>(ctx, image::kRequestScreenChangeEntry, Manager(), console::StringText(m, next));
      }
      break;
    }
    default:
      break;
  }
}

void PollDeviceSelector(rex::PPCContext& ctx, uint32_t request) {
  const rex::Memory& m = *ctx.memory;
  const script::SystemUiRequest* r = m.View<script::SystemUiRequest>(request);
  // While the selector is pending nothing changes and a later poll asks again; a closed request
  // has nothing to report.
  if (r->open == 0 || r->block.result == rex::kernel::kErrorIoPending) return;
  // A cancelled or failed selector leaves no device.
  const image::String& name = r->deviceId == 0 ? image::kNoDeviceEventName : image::kDeviceChosenEventName;
  const float value = image::Read(m, image::kDeviceEventValue);
  {
    // The queue call takes a guest address, so the name's guest copy must last until that call
    // returns.
    core::GuestText text(ctx, image::Read(m, name));
    CallEntry<&QueueUiEvent>(ctx, image::kQueueUiEventEntry, Manager(), text.address(), value, value);
  }
  // Marks the outcome as reported, so later polls do not queue the event again.
  m.View<script::SystemUiRequest>(request)->open = 0;
}

void RegisterUiScreenEntries(rex::FunctionTable& table) {
  RegisterEntry<&ScreenManagerUpdate>(table, image::kScreenManagerUpdateEntry);
  RegisterEntry<&ScreenManagerEnterScreen>(table, image::kScreenManagerEnterScreenEntry);
  RegisterEntry<&ReadFrameTimer>(table, image::kReadFrameTimer);
  RegisterEntry<&ScriptFrame>(table, image::kScriptFrameEntry);
  RegisterEntry<&PollDeviceSelector>(table, image::kPollDeviceSelectorEntry);
  // A gameplay function, registered here with the interface's entries; Ask calls it through this
  // entry for repeat queries.
  RegisterEntry<&gameplay::WasControlPressedOrRepeated>(table, image::kWasControlPressedOrRepeatedEntry);
}

// The caller must keep the result and call LeaveUiLock only after true, because leaving does not
// check whether the lock was made or entered.
bool EnterUiLock(rex::PPCContext& ctx) {
  const uint32_t lock = image::Read(image::kStringPoolLock);
  if (!LockMade(*ctx.memory, lock)) return false;
  console::RtlEnterCriticalSection(ctx, lock);
  return true;
}

void LeaveUiLock(rex::PPCContext& ctx) { console::RtlLeaveCriticalSection(ctx, image::Read(image::kStringPoolLock)); }

// Gives 0 outside an entry, 1 while a screen's script file runs, and 2 in an entry made from that
// script.
int ScreenEntryDepth() { return g_entry_depth; }

}  // namespace zt::guest::ui
