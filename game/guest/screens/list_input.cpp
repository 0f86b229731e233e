// The list's events: one step up or down, the wraps from one end to the
// other (which make the list busy for the rest of the frame), and the snap
// events; every move plays the menu sound.
#include <cstring>
#include <string>

#include "game/guest/core/guest_call.h"
#include "game/guest/gameplay/game_sounds.h"
#include "game/guest/gameplay/play_records.h"
#include "game/guest/image_data_list_element.h"
#include "game/guest/image_data_ui_elements.h"
#include "game/guest/screens/list_element.h"
#include "game/guest/screens/list_parts.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/function_table.h"

namespace zt::guest::ui {
namespace {

// Turns a named interface event into moves of the list's selection. HandleListEvent drops the
// event while the element is disabled or busy, or when the player filter does not match, then
// tries the wraps first, the single steps next and the snaps last. Moves go one entry at a time
// through ListSelectNext and ListSelectPrevious, so the row offset and pixel scroll keep pace with
// the selected index.
constexpr uint32_t kMoveSound = 64;

void PlayMoveSound(rex::PPCContext& ctx) {
  CallEntry<&gameplay::PlayGameSound>(ctx, image::kPlayGameSoundEntry, image::Read(image::kGame), kMoveSound,
                                      gameplay::ProfileVolume(*ctx.memory), 0u, 0u, 0u);
}

}  // namespace

void HandleListEvent(rex::PPCContext& ctx, uint32_t list, uint32_t event) {
  const rex::Memory& m = *ctx.memory;
  ListElement* l = m.View<ListElement>(list);
  if (l->buffered.base.enabled == 0 || l->busy != 0) return;
  const UiEvent* e = m.View<UiEvent>(event);
  const int32_t filter = l->playerFilter;
  if (filter != -1 && float(e->value1) != float(filter)) return;

  // The length is bounded by the field's size, so a name that fills it without a terminator does
  // not run on.
  const std::string name(e->name, strnlen(e->name, sizeof(e->name)));
  const int32_t n = l->buffered.entryCount;
  const int32_t last = n - 1;
  // The wraps need an entry to land on.
  if (n > 0 && l->buffered.selectedIndex == 0 && name == image::Read(m, image::kListWrapToLastEvent)) {
    while (l->buffered.selectedIndex < last) ListSelectNext(ctx, list);
    PlayMoveSound(ctx);
    // Stays set until UpdateListElement clears it; events arriving in between, single steps
    // included, are dropped.
    l->busy = 1;
    return;
  }
  if (n > 0 && l->buffered.selectedIndex == last && name == image::Read(m, image::kListWrapToFirstEvent)) {
    while (l->buffered.selectedIndex > 0) ListSelectPrevious(ctx, list);
    PlayMoveSound(ctx);
    l->busy = 1;
    return;
  }
  if (name == image::Read(m, image::kListPreviousEvent)) {
    if (l->buffered.selectedIndex < 1) return;
    ListSelectPrevious(ctx, list);
    PlayMoveSound(ctx);
    return;
  }
  if (name == image::Read(m, image::kListNextEvent)) {
    // An empty list has last = -1, so an index of 0 or -1 returns here with no move and no sound.
    if (l->buffered.selectedIndex >= last) return;
    ListSelectNext(ctx, list);
    PlayMoveSound(ctx);
    return;
  }
  if (name == image::Read(m, image::kListSnapEvent) || name == image::Read(m, image::kListSnapAllEvent)) {
    // Mode 2 makes FollowNeighbourOffset copy the neighbour's x, so the next update lines up the
    // whole chain at once.
    l->slideMode = 2;
  }
}

void RegisterListElementFunctions(rex::FunctionTable& table) {
  RegisterEntry<&ListSelectPrevious>(table, image::kListSelectPreviousEntry);
  RegisterEntry<&ListSelectNext>(table, image::kListSelectNextEntry);
  RegisterEntry<&ListFadeValue>(table, image::kListFadeValueEntry);
  RegisterEntry<&FollowNeighbourOffset>(table, image::kFollowNeighbourOffsetEntry);
  RegisterEntry<&ListSelectByNumber>(table, image::kListSelectByNumberEntry);
  RegisterEntry<&UpdateListElement>(table, image::kUpdateListElementEntry);
  RegisterEntry<&HandleListEvent>(table, image::kHandleListEventEntry);
  RegisterEntry<&DrawListElement>(table, image::kDrawListElementEntry);
}

}  // namespace zt::guest::ui
