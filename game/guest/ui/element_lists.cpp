/*
 * Keeps the interface's elements in two lists of the registry, one for the screen and one for the
 * overlay, and runs them through their lives. AddElementToRoot creates an element by type, and the
 * list functions then update, draw, send events to, reset and finally delete what a list holds.
 * While `scriptPending` is set, new elements and lookups go to the overlay, so
 * DiscardPendingElements can drop them without touching the screen. A list owns its elements:
 * removing them through these functions also destroys them.
 */
#include "game/guest/ui/element_lists.h"

#include <atomic>
#include <cstddef>

#include "console/crt/platform_list.h"
#include "console/crt/platform_string.h"
#include "console/sys/system.h"
#include "game/guest/core/globals.h"
#include "game/guest/core/guest_call.h"
#include "game/guest/image_data_ui.h"
#include "game/guest/ui/element_animation.h"
#include "game/guest/ui/ui_records.h"
#include "game/guest/ui/ui_script_entries.h"
#include "game/guest/ui/ui_services.h"
#include "runtime/rex/logging.h"
#include "runtime/rex/memory/memory.h"

namespace zt::guest::ui {

rex::HookPoint kElementCountHook{"element count"};

namespace {

constexpr uint32_t kScreenList = offsetof(ElementTypeRegistry, screenList);
constexpr uint32_t kOverlayList = offsetof(ElementTypeRegistry, overlayList);

// The lists belong to the main console thread; a debug build says once
// when one is used from another.
void CheckThread([[maybe_unused]] rex::PPCContext& ctx) {
#ifndef NDEBUG
  static std::atomic<bool> reported{false};
  const uint32_t main = core::MainThreadId(*ctx.memory);
  // A main thread id of 0 gives nothing to compare with, so no warning is made.
  if (main == 0 || console::SysGetCurrentThreadId(ctx) == main) return;
  // `exchange` returns the old flag, so just one caller gets to log even if several threads arrive
  // together.
  if (!reported.exchange(true)) REX_CORE_WARN("[ui] an element list was used off the main thread");
#endif
}

uint8_t ScriptPending(const rex::Memory& m) {
  return m.View<UiRoot>(image::Read(image::kUiRootGlobal))->scriptPending;
}

// The list that new elements join and lookups search.
uint32_t ActiveList(const rex::Memory& m, uint32_t registry) {
  return registry + (ScriptPending(m) != 0 ? kOverlayList : kScreenList);
}

UiElement* Element(const rex::Memory& m, uint32_t element) { return m.View<UiElement>(element); }

// Runs `visit` on each element of `list` in order (the next node is read
// after the visit).
template <typename Visit>
void ForEach(rex::PPCContext& ctx, uint32_t list, Visit visit) {
  const rex::Memory& m = *ctx.memory;
  const uint32_t end = console::ListEnd(m, list);
  // As the next node is read after the visit, a visit must not erase its own node. Elements it
  // appends are reached in the same pass.
  for (uint32_t node = console::ListBegin(m, list); node != end; node = console::ListNext(m, node)) {
    visit(console::ListValue(m, node));
  }
}

}  // namespace

uint32_t AddElementToRoot(rex::PPCContext& ctx, uint32_t registry, int32_t type) {
  CheckThread(ctx);
  // Only the registered types: another number would index past the
  // registry's records.
  if (type < 0 || type >= kElementTypeCount) return 0;
  const rex::Memory& m = *ctx.memory;
  const uint32_t creator = m.View<ElementTypeRegistry>(registry)->types[type].creator;
  // A type without a creator gives 0, the same result as a type out of range or a failed creation.
  if (creator == 0) return 0;
  const uint32_t element = rex::Call<uint32_t>(ctx, creator);
  if (element == 0) return 0;
  // The created call comes before the element has its id or a place in a list, so a lookup made
  // from it cannot find the element.
  rex::CallVirtual(ctx, element, kSlotCreated);
  const uint32_t list = ActiveList(m, registry);
  console::ListPushBack(ctx, list, element);
  ElementList* l = m.View<ElementList>(list);
  // Ids count up separately in each list: with nextId 5 the element gets 5 and the next one 6. The
  // same id can therefore exist in both lists.
  Element(m, element)->id = l->nextId;
  l->nextId = l->nextId + 1;
  return element;
}

uint32_t FindElementInList(rex::PPCContext& ctx, uint32_t list, int32_t id) {
  CheckThread(ctx);
  const rex::Memory& m = *ctx.memory;
  const uint32_t end = console::ListEnd(m, list);
  for (uint32_t node = console::ListBegin(m, list); node != end; node = console::ListNext(m, node)) {
    const uint32_t element = console::ListValue(m, node);
    if (Element(m, element)->id == id) return element;
  }
  return 0;
}

// Only the active list is searched: while a script is pending, an element on the screen list is
// not found.
uint32_t FindElementById(rex::PPCContext& ctx, uint32_t registry, int32_t id) {
  return FindElementInList(ctx, ActiveList(*ctx.memory, registry), id);
}

void DrawElementList(rex::PPCContext& ctx, uint32_t list) {
  CheckThread(ctx);
  ForEach(ctx, list, [&](uint32_t element) {
    if (Element(*ctx.memory, element)->visible == 0) return;
    kElementCountHook.Run(ctx);
    rex::CallVirtual(ctx, element, kSlotDraw);
  });
}

void DrawRootElements(rex::PPCContext& ctx, uint32_t registry) {
  // Through the table, where the presentation layer may stand its own.
  CallEntry<&DrawElementList>(ctx, image::kDrawElementList, registry + kScreenList);
  // The overlay is drawn second, after all of the screen's elements.
  CallEntry<&DrawElementList>(ctx, image::kDrawElementList, registry + kOverlayList);
}

void UpdateElementLayer(rex::PPCContext& ctx, uint32_t list, int32_t phase) {
  CheckThread(ctx);
  const rex::Memory& m = *ctx.memory;
  const float step = m.View<UiFrameTimer>(image::Read(image::kUiFrameTimer))->frameStep;
  ForEach(ctx, list, [&](uint32_t element) {
    UiElement* e = Element(m, element);
    // A hidden element is passed over entirely, so its clocks stand still and go on from the same
    // value once it is visible.
    if (e->visible == 0) return;
    for (uint32_t k = 0; k < e->trackCount; ++k) {
      StepElementAnimation(ctx, element + uint32_t(offsetof(UiElement, tracks) + k * sizeof(ElementTrack)));
    }
    // The tracks have just been advanced, so the steps see this frame's values, and the element's
    // own update runs on the finished transform.
    UpdateElementTransform(ctx, element, phase);
    rex::CallVirtual(ctx, element, kSlotUpdate, step);
  });
}

void DispatchEventToElements(rex::PPCContext& ctx, uint32_t list, uint32_t event) {
  CheckThread(ctx);
  ForEach(ctx, list, [&](uint32_t element) {
    if (Element(*ctx.memory, element)->visible != 0) rex::CallVirtual(ctx, element, kSlotEvent, event);
  });
}

void ResetElementTracks(rex::PPCContext& ctx, uint32_t list) {
  CheckThread(ctx);
  ForEach(ctx, list, [&](uint32_t element) {
    UiElement* e = Element(*ctx.memory, element);
    for (uint32_t k = 0; k < e->trackCount; ++k) {
      ElementTrack& t = e->tracks[k];
      // Tracks not marked resettable keep their value and direction. Hidden elements are reset
      // too.
      if (t.resettable == 0) continue;
      t.value = float(t.start);
      t.forwards = 1;
    }
  });
}

void NotifyElementsLeaving(rex::PPCContext& ctx, uint32_t list) {
  CheckThread(ctx);
  ForEach(ctx, list, [&](uint32_t element) { rex::CallVirtual(ctx, element, kSlotLeaving); });
}

void DeleteListElements(rex::PPCContext& ctx, uint32_t list) {
  CheckThread(ctx);
  const rex::Memory& m = *ctx.memory;
  while (console::ListSize(m, list) != 0) {
    const uint32_t node = console::ListBegin(m, list);
    const uint32_t element = console::ListValue(m, node);
    // The node is unlinked before the element is destroyed, so the list does not hold a dead
    // element while the destructor runs. Size and first node are read afresh each round, which
    // allows for a destructor that changes the list.
    console::CrtListErase(ctx, list, node);
    if (element != 0) rex::CallVirtual(ctx, element, kSlotDeletingDestruct, 1u);
  }
}

void ClearElementList(rex::PPCContext& ctx, uint32_t list) {
  DeleteListElements(ctx, list);
  // Numbering starts again at 0 only here; DeleteListElements alone lets it run on.
  ctx.memory->View<ElementList>(list)->nextId = 0;
}

void DiscardPendingElements(rex::PPCContext& ctx, uint32_t registry) {
  NotifyElementsLeaving(ctx, registry + kOverlayList);
  DeleteListElements(ctx, registry + kOverlayList);
  // Cleared last, so lookups made while the elements leave and are destroyed still search the
  // overlay.
  ctx.memory->View<UiRoot>(image::Read(image::kUiRootGlobal))->scriptPending = 0;
}

void ElementListsDestroy(rex::PPCContext& ctx, uint32_t registry) {
  const rex::Memory& m = *ctx.memory;
  // Lists whose sentinel is gone (destroyed, or never made) have nothing
  // to visit.
  auto live = [&](uint32_t list) { return m.View<ElementList>(registry + list)->head != 0; };
  // Each pass covers both lists before the next begins: every element hears that it is leaving
  // while all the others still exist, and the lists themselves go only once they are empty.
  for (uint32_t list : {kScreenList, kOverlayList}) {
    if (live(list)) NotifyElementsLeaving(ctx, registry + list);
  }
  for (uint32_t list : {kScreenList, kOverlayList}) {
    if (live(list)) DeleteListElements(ctx, registry + list);
  }
  for (uint32_t list : {kOverlayList, kScreenList}) {
    if (live(list)) console::ListDestroy(ctx, registry + list);
  }
  // The names are destroyed from the last type to the first; the index is signed so that the loop
  // can end at -1.
  for (int32_t t = kElementTypeCount - 1; t >= 0; --t) {
    console::StringDestroy(ctx, registry + uint32_t(t) * uint32_t(sizeof(ElementTypeRecord)) +
                                    uint32_t(offsetof(ElementTypeRecord, name)));
  }
}

}  // namespace zt::guest::ui
