/*
 * Runs three kinds of asynchronous statistics request for the game: a leaderboard enumeration, a
 * read for a list of XUIDs, and a write through a live session. Each task is a record in guest
 * memory that is constructed, initialised with its arrays and overlapped, filled with specs or
 * properties, started, and then polled until the platform is done. The initialised and running
 * bytes gate nearly every operation: lists change only while nothing runs, and rows are copied
 * only after a poll has cleared running. The two reading tasks keep the received page until the
 * next start, abort or cleanup, and CopyPageRows turns it into rows.
 */
#include "game/guest/script/stats_tasks.h"

#include <cstring>
#include <vector>

#include "console/exports.h"
#include "game/guest/core/guest_call.h"
#include "game/guest/image_data.h"
#include "game/guest/script/live_session.h"
#include "game/guest/script/online_tasks.h"
#include "game/guest/script/stats_rows.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/function_table.h"
#include "runtime/rex/ppc/stack.h"

namespace zt::guest::script {
namespace {

namespace addr = console::addr;

template <typename T>
T* View(rex::PPCContext& ctx, uint32_t address) {
  return ctx.memory->View<T>(address);
}

// A page buffer of exactly `size` bytes, cleared so that nothing of the
// heap's earlier contents is read as part of the page.
uint32_t NewPageBuffer(rex::PPCContext& ctx, uint32_t size) {
  const uint32_t buffer = GuestNewArray(ctx, size);
  // The fill covers the size the heap reports, because PageSize later gives that same number to
  // CopyPageRows as the bound of the page.
  if (buffer != 0) ctx.memory->Fill(buffer, 0, ctx.memory->heap().SizeOf(buffer));
  return buffer;
}

// The start functions do not store the page size in the task, so the heap is asked for it again
// when rows are copied.
uint32_t PageSize(rex::PPCContext& ctx, uint32_t buffer) { return ctx.memory->heap().SizeOf(buffer); }

// The poll of the enumeration and the read: 1 when nothing is pending any
// more, with the failed byte 0 only after a success.
uint32_t PollTask(rex::PPCContext& ctx, uint32_t task, uint8_t initialised, uint8_t running, uint32_t overlapped,
                  uint32_t failed_out, void (*abort)(rex::PPCContext&, uint32_t), uint32_t running_byte) {
  // The failed byte starts at 1 and means something only together with the result: 0 with failed 1
  // is still pending, 1 with failed 1 is a failure or nothing running, 1 with failed 0 is a
  // success.
  ctx.memory->Write<uint8_t>(failed_out, 1);
  if (initialised == 0 || running == 0) return 1;
  if (LiveOverlappedIsDone(ctx, overlapped) == 0) return 0;
  if (LiveOverlappedGetResult(ctx, overlapped) != kOnlineSuccess) {
    // The abort function of the task also frees its page, so a later row copy finds none and
    // returns 0.
    abort(ctx, task);
    return 1;
  }
  LiveOverlappedCancel(ctx, overlapped);
  // The page is kept here, since the row copy needs it and refuses while running is set. A success
  // is reported once: the next poll finds running 0 and returns 1 with the failed byte at 1.
  ctx.memory->Write<uint8_t>(running_byte, 0);
  ctx.memory->Write<uint8_t>(failed_out, 0);
  return 1;
}

}  // namespace

// --- leaderboard enumeration ---------------------------------------------------------

void LeaderboardEnumConstruct(rex::PPCContext& ctx, uint32_t task) {
  // The fill covers the whole record, so it has to come before the class table and the capacity
  // are set.
  ctx.memory->Fill(task, 0, sizeof(LeaderboardEnumTask));
  SetClassTable(ctx, task, image::kLeaderboardEnumClassTable, image::kLeaderboardEnumDeletingDtorEntry);
  View<LeaderboardEnumTask>(ctx, task)->specCapacity = kEnumSpecCapacity;
}

uint32_t LeaderboardEnumInit(rex::PPCContext& ctx, uint32_t task) {
  // A second call on an initialised task changes nothing and reports success, so the existing
  // arrays are not replaced and lost.
  if (View<LeaderboardEnumTask>(ctx, task)->initialised != 0) return 1;
  const uint32_t capacity = View<LeaderboardEnumTask>(ctx, task)->specCapacity;
  const uint32_t specs = GuestNewArray(ctx, GuardedSize(capacity, sizeof(StatsViewSpec)));
  View<LeaderboardEnumTask>(ctx, task)->specs = specs;
  const uint32_t overlapped = NewLiveOverlapped(ctx);
  LeaderboardEnumTask* t = View<LeaderboardEnumTask>(ctx, task);
  t->overlapped = overlapped;
  if (specs != 0 && overlapped != 0) {
    t->initialised = 1;
  } else {
    // Initialised is still 0 here, so the abort inside Destroy returns at once and Destroy goes on
    // to release whatever was allocated. The capacity survives, so Init can be tried again.
    LeaderboardEnumDestroy(ctx, task);
  }
  return View<LeaderboardEnumTask>(ctx, task)->initialised;
}

uint32_t LeaderboardEnumAddSpec(rex::PPCContext& ctx, uint32_t task, uint32_t view_id, uint32_t list,
                                uint32_t clear) {
  const LeaderboardEnumTask* t = View<LeaderboardEnumTask>(ctx, task);
  // The platform is given the address of this array at the start, so the list is not changed while
  // a request runs.
  if (t->initialised == 0 || t->running != 0) return 0;
  return AddViewSpec(ctx, t->specs, task + uint32_t(offsetof(LeaderboardEnumTask, specCount)), t->specCapacity,
                     view_id, list, clear);
}

namespace {

// Steps 4 to 8 of both starts: the enumerator exists; its page is
// requested.
uint32_t RequestPage(rex::PPCContext& ctx, uint32_t task, uint32_t created, uint32_t page_size) {
  // A refusal here leaves the handle word in the task; the abort that opens the next start, or
  // Destroy, closes it.
  if (created != kOnlineSuccess || page_size == 0) return 0;
  const uint32_t page = NewPageBuffer(ctx, page_size);
  // Stored in the task before the request is made, so that LeaderboardEnumAbort can free it if the
  // platform refuses.
  View<LeaderboardEnumTask>(ctx, task)->page = page;
  if (page == 0) return 0;
  const LeaderboardEnumTask* t = View<LeaderboardEnumTask>(ctx, task);
  const uint32_t answer = Platform(ctx, addr::kSysEnumerate, uint32_t(t->handle), page, page_size, 0u,
                                   LiveOverlappedPtr(ctx, t->overlapped));
  // Only a pending answer counts as started. Any other, an immediate success included, closes the
  // enumerator and frees the page.
  if (answer == kOnlinePending) {
    View<LeaderboardEnumTask>(ctx, task)->running = 1;
    return 1;
  }
  LeaderboardEnumAbort(ctx, task);
  return 0;
}

// Steps 1 to 3: 0 when the start is refused.
bool PrepareStart(rex::PPCContext& ctx, uint32_t task, uint32_t rows_wanted) {
  if (View<LeaderboardEnumTask>(ctx, task)->initialised == 0) return false;
  // Starting again drops the earlier request and its page. This happens before the spec and row
  // counts are checked, so even a refused start loses the old rows.
  LeaderboardEnumAbort(ctx, task);
  return View<LeaderboardEnumTask>(ctx, task)->specCount != 0 && rows_wanted != 0;
}

}  // namespace

uint32_t LeaderboardEnumStartByRank(rex::PPCContext& ctx, uint32_t task, uint32_t title, uint32_t first_rank,
                                    uint32_t rows_wanted) {
  if (!PrepareStart(ctx, task, rows_wanted)) return 0;
  // The platform writes the page size through a guest address, so the word lives on the guest
  // stack rather than in a host variable.
  rex::StackRecord<be<uint32_t>> size(ctx);
  const LeaderboardEnumTask* t = View<LeaderboardEnumTask>(ctx, task);
  // Ranks count from 1, so a first rank of 0 is sent as 1. The handle is written straight into the
  // task, where abort finds it even if the page request never happens.
  const uint32_t created = Platform(ctx, addr::kLiveCreateStatsEnumeratorByRank, title,
                                    first_rank == 0 ? 1u : first_rank, rows_wanted, uint32_t(t->specCount),
                                    uint32_t(t->specs), size.address(),
                                    task + uint32_t(offsetof(LeaderboardEnumTask, handle)));
  return RequestPage(ctx, task, created, *size.get());
}

uint32_t LeaderboardEnumStartByXuid(rex::PPCContext& ctx, uint32_t task, uint32_t title, uint32_t xuid_address,
                                    uint32_t rows_wanted) {
  if (!PrepareStart(ctx, task, rows_wanted)) return 0;
  rex::StackRecord<be<uint32_t>> size(ctx);
  // The caller passes the address of the XUID, while the platform call takes the 64-bit value
  // itself.
  const uint64_t xuid = ctx.memory->Read<uint64_t>(xuid_address);
  const LeaderboardEnumTask* t = View<LeaderboardEnumTask>(ctx, task);
  const uint32_t created = Platform(ctx, addr::kLiveCreateStatsEnumeratorByXuid, title, xuid, rows_wanted,
                                    uint32_t(t->specCount), uint32_t(t->specs), size.address(),
                                    task + uint32_t(offsetof(LeaderboardEnumTask, handle)));
  return RequestPage(ctx, task, created, *size.get());
}

uint32_t LeaderboardEnumPoll(rex::PPCContext& ctx, uint32_t task, uint32_t failed_out) {
  const LeaderboardEnumTask* t = View<LeaderboardEnumTask>(ctx, task);
  // The running byte goes along as an address because PollTask serves two task types whose layouts
  // it does not know.
  return PollTask(ctx, task, t->initialised, t->running, t->overlapped, failed_out, &LeaderboardEnumAbort,
                  task + uint32_t(offsetof(LeaderboardEnumTask, running)));
}

uint32_t LeaderboardEnumCopyRows(rex::PPCContext& ctx, uint32_t task, uint32_t view_id, uint32_t rows_out,
                                 uint32_t max_rows, uint32_t total_out) {
  // Cleared first, so a refusal below leaves a total of 0 instead of an old value.
  if (total_out != 0) ctx.memory->Write<uint32_t>(total_out, 0);
  const LeaderboardEnumTask* t = View<LeaderboardEnumTask>(ctx, task);
  // Running is cleared by a successful poll, so the caller has to poll before copying. The page is
  // not used up: several views can be copied from it, one call each.
  if (t->initialised == 0 || rows_out == 0 || max_rows == 0 || t->running != 0 || t->page == 0) return 0;
  return CopyPageRows(ctx, t->page, PageSize(ctx, t->page), view_id, rows_out, max_rows, total_out);
}

void LeaderboardEnumAbort(rex::PPCContext& ctx, uint32_t task) {
  if (View<LeaderboardEnumTask>(ctx, task)->initialised == 0) return;
  // The order matters: a pending request may still write into the page, so it is cancelled and its
  // enumerator closed before the page is freed. Specs and overlapped stay, so the task can be
  // started again without a new Init.
  LiveOverlappedCancel(ctx, View<LeaderboardEnumTask>(ctx, task)->overlapped);
  CloseEnumerator(ctx, task + uint32_t(offsetof(LeaderboardEnumTask, handle)));
  GuestDeleteArray(ctx, View<LeaderboardEnumTask>(ctx, task)->page);
  LeaderboardEnumTask* t = View<LeaderboardEnumTask>(ctx, task);
  t->page = 0;
  t->running = 0;
}

void LeaderboardEnumDestroy(rex::PPCContext& ctx, uint32_t task) {
  // Has to run first, while initialised and the overlapped are still set; with initialised at 0 it
  // would return early and leave the handle and the page behind.
  LeaderboardEnumAbort(ctx, task);
  DeleteLiveOverlapped(ctx, View<LeaderboardEnumTask>(ctx, task)->overlapped);
  View<LeaderboardEnumTask>(ctx, task)->overlapped = 0;
  GuestDeleteArray(ctx, View<LeaderboardEnumTask>(ctx, task)->specs);
  LeaderboardEnumTask* t = View<LeaderboardEnumTask>(ctx, task);
  t->specs = 0;
  t->specCount = 0;
  // With this at 0 the other operations refuse the task, and Init may allocate afresh using the
  // capacity, which is left as it was.
  t->initialised = 0;
  t->running = 0;
}

uint32_t LeaderboardEnumDeletingDtor(rex::PPCContext& ctx, uint32_t task, uint32_t flags) {
  View<LeaderboardEnumTask>(ctx, task)->classTable = image::Read(image::kLeaderboardEnumClassTable);
  LeaderboardEnumDestroy(ctx, task);
  // Bit 0 of the flags asks for the record itself to be freed; without it the storage stays with
  // the caller. The address returned is then only a value and must not be read through after a
  // delete.
  if (flags & 1) GuestDelete(ctx, task);
  return task;
}

// --- statistics read -------------------------------------------------------------------

void StatsReadTaskConstruct(rex::PPCContext& ctx, uint32_t task) {
  // Clears the whole record, so the class table and both capacities must be written after it.
  ctx.memory->Fill(task, 0, sizeof(StatsReadTask));
  SetClassTable(ctx, task, image::kStatsReadTaskClassTable, image::kStatsReadTaskDeletingDtorEntry);
  StatsReadTask* t = View<StatsReadTask>(ctx, task);
  t->specCapacity = kReadSpecCapacity;
  t->xuidCapacity = kReadXuidCapacity;
}

uint32_t StatsReadTaskInit(rex::PPCContext& ctx, uint32_t task) {
  if (View<StatsReadTask>(ctx, task)->initialised != 0) return 1;
  // Each XUID takes 8 bytes.
  const uint32_t xuids = GuestNewArray(ctx, GuardedSize(View<StatsReadTask>(ctx, task)->xuidCapacity, 8));
  View<StatsReadTask>(ctx, task)->xuids = xuids;
  const uint32_t specs =
      GuestNewArray(ctx, GuardedSize(View<StatsReadTask>(ctx, task)->specCapacity, sizeof(StatsViewSpec)));
  View<StatsReadTask>(ctx, task)->specs = specs;
  const uint32_t overlapped = NewLiveOverlapped(ctx);
  StatsReadTask* t = View<StatsReadTask>(ctx, task);
  t->overlapped = overlapped;
  // All three allocations are needed. If one fails, Cleanup releases the others and the function
  // returns 0.
  if (xuids != 0 && specs != 0 && overlapped != 0) {
    t->initialised = 1;
  } else {
    StatsReadTaskCleanup(ctx, task);
  }
  return View<StatsReadTask>(ctx, task)->initialised;
}

uint32_t StatsReadTaskSetXuids(rex::PPCContext& ctx, uint32_t task, uint32_t xuids, uint32_t count) {
  StatsReadTask* t = View<StatsReadTask>(ctx, task);
  // The bound on count also limits the temporary copy below, so a huge count is refused before any
  // memory is taken for it.
  if (t->initialised == 0 || t->running != 0 || xuids == 0 || count == 0 || count > t->xuidCapacity) return 0;
  // Going through a host copy keeps the result right even if the source overlaps the task's own
  // array. The new list replaces the old one; it is not appended.
  std::vector<uint8_t> bytes(size_t(count) * 8);
  ctx.memory->ReadBytes(xuids, bytes.data(), uint32_t(bytes.size()));
  ctx.memory->WriteBytes(t->xuids, bytes.data(), uint32_t(bytes.size()));
  t->xuidCount = count;
  return 1;
}

uint32_t StatsReadTaskAddSpec(rex::PPCContext& ctx, uint32_t task, uint32_t view_id, uint32_t list, uint32_t clear) {
  const StatsReadTask* t = View<StatsReadTask>(ctx, task);
  // Same rule as for the enumeration: the array belongs to the request while one runs.
  if (t->initialised == 0 || t->running != 0) return 0;
  return AddViewSpec(ctx, t->specs, task + uint32_t(offsetof(StatsReadTask, specCount)), t->specCapacity, view_id,
                     list, clear);
}

uint32_t StatsReadTaskStart(rex::PPCContext& ctx, uint32_t task, uint32_t title) {
  if (View<StatsReadTask>(ctx, task)->initialised == 0) return 0;
  // Cancels a running read and frees its buffer before the lists are checked, so a start refused
  // below has already dropped the earlier rows.
  StatsReadTaskAbort(ctx, task);
  const StatsReadTask* t = View<StatsReadTask>(ctx, task);
  if (t->specCount == 0 || t->xuidCount == 0) return 0;
  rex::StackRecord<be<uint32_t>> size(ctx);
  // The first of two calls only asks for the size: it passes no buffer and no overlapped, and the
  // expected answer is that the buffer is too small. Any other answer, success included, ends the
  // start.
  const uint32_t query = Platform(ctx, addr::kLiveReadStats, title, uint32_t(t->xuidCount), uint32_t(t->xuids),
                                  uint32_t(t->specCount), uint32_t(t->specs), size.address(), 0u, 0u);
  if (query != kOnlineBufferTooSmall) return 0;
  const uint32_t needed = *size.get();
  if (needed == 0) return 0;
  const uint32_t buffer = NewPageBuffer(ctx, needed);
  // Stored before the second call so that StatsReadTaskAbort can free it if that call does not go
  // pending.
  View<StatsReadTask>(ctx, task)->buffer = buffer;
  if (buffer == 0) return 0;
  t = View<StatsReadTask>(ctx, task);
  // The second call repeats the same lists and passes the size word, which now holds the needed
  // size, with a real buffer and the overlapped to wait on.
  const uint32_t answer = Platform(ctx, addr::kLiveReadStats, title, uint32_t(t->xuidCount), uint32_t(t->xuids),
                                   uint32_t(t->specCount), uint32_t(t->specs), size.address(), buffer,
                                   LiveOverlappedPtr(ctx, t->overlapped));
  if (answer == kOnlinePending) {
    View<StatsReadTask>(ctx, task)->running = 1;
    return 1;
  }
  StatsReadTaskAbort(ctx, task);
  return 0;
}

uint32_t StatsReadTaskPoll(rex::PPCContext& ctx, uint32_t task, uint32_t failed_out) {
  const StatsReadTask* t = View<StatsReadTask>(ctx, task);
  // On failure PollTask calls StatsReadTaskAbort, which frees the buffer but keeps the XUIDs and
  // specs, so the same read can be started again.
  return PollTask(ctx, task, t->initialised, t->running, t->overlapped, failed_out, &StatsReadTaskAbort,
                  task + uint32_t(offsetof(StatsReadTask, running)));
}

uint32_t StatsReadTaskCopyRows(rex::PPCContext& ctx, uint32_t task, uint32_t view_id, uint32_t rows_out,
                               uint32_t max_rows) {
  const StatsReadTask* t = View<StatsReadTask>(ctx, task);
  if (t->initialised == 0 || rows_out == 0 || max_rows == 0 || t->running != 0 || t->buffer == 0) return 0;
  // This read has no total to give, so 0 is passed and CopyPageRows skips writing one.
  return CopyPageRows(ctx, t->buffer, PageSize(ctx, t->buffer), view_id, rows_out, max_rows, 0);
}

void StatsReadTaskAbort(rex::PPCContext& ctx, uint32_t task) {
  if (View<StatsReadTask>(ctx, task)->initialised == 0) return;
  // Cancelled before the buffer is freed, since the pending read may still be writing into it.
  // Unlike the enumeration there is no handle to close.
  LiveOverlappedCancel(ctx, View<StatsReadTask>(ctx, task)->overlapped);
  GuestDeleteArray(ctx, View<StatsReadTask>(ctx, task)->buffer);
  StatsReadTask* t = View<StatsReadTask>(ctx, task);
  t->buffer = 0;
  t->running = 0;
}

void StatsReadTaskCleanup(rex::PPCContext& ctx, uint32_t task) {
  // Runs while initialised is still set, so that a pending read is cancelled before its overlapped
  // and the arrays it was given are released.
  StatsReadTaskAbort(ctx, task);
  DeleteLiveOverlapped(ctx, View<StatsReadTask>(ctx, task)->overlapped);
  View<StatsReadTask>(ctx, task)->overlapped = 0;
  GuestDeleteArray(ctx, View<StatsReadTask>(ctx, task)->specs);
  View<StatsReadTask>(ctx, task)->specs = 0;
  GuestDeleteArray(ctx, View<StatsReadTask>(ctx, task)->xuids);
  StatsReadTask* t = View<StatsReadTask>(ctx, task);
  t->xuids = 0;
  // The counts go back to 0 with the arrays, but both capacities stay, so a later Init allocates
  // the same sizes again.
  t->specCount = 0;
  t->xuidCount = 0;
  t->initialised = 0;
  t->running = 0;
}

void StatsReadTaskReset(rex::PPCContext& ctx, uint32_t task) {
  // Tears the task down without freeing the record; the deleting destructor uses it and then
  // decides on the storage.
  View<StatsReadTask>(ctx, task)->classTable = image::Read(image::kStatsReadTaskClassTable);
  StatsReadTaskCleanup(ctx, task);
}

uint32_t StatsReadTaskDeletingDtor(rex::PPCContext& ctx, uint32_t task, uint32_t flags) {
  StatsReadTaskReset(ctx, task);
  if (flags & 1) GuestDelete(ctx, task);
  return task;
}

// --- statistics write ---------------------------------------------------------------------

void StatsWriteTaskConstruct(rex::PPCContext& ctx, uint32_t task) {
  // Both capacities stay 0 until StatsWriteTaskInit chooses them, unlike the read tasks, which get
  // theirs when constructed.
  ctx.memory->Fill(task, 0, sizeof(StatsWriteTask));
  SetClassTable(ctx, task, image::kStatsWriteTaskClassTable, image::kStatsWriteTaskDeletingDtorEntry);
}

uint32_t StatsWriteTaskInit(rex::PPCContext& ctx, uint32_t task, uint32_t view_capacity, uint32_t property_capacity) {
  if (View<StatsWriteTask>(ctx, task)->initialised != 0) return 1;
  // A capacity of 0 selects a default: 5 views and 20 properties, the properties being shared by
  // all views of the task.
  const uint32_t views_wanted = view_capacity != 0 ? view_capacity : 5;
  const uint32_t properties_wanted = property_capacity != 0 ? property_capacity : 20;
  View<StatsWriteTask>(ctx, task)->viewCapacity = views_wanted;
  View<StatsWriteTask>(ctx, task)->propertyCapacity = properties_wanted;
  const uint32_t properties = GuestNewArray(ctx, GuardedSize(properties_wanted, sizeof(StatsWriteProperty)));
  View<StatsWriteTask>(ctx, task)->properties = properties;
  const uint32_t views = GuestNewArray(ctx, GuardedSize(views_wanted, sizeof(StatsWriteView)));
  View<StatsWriteTask>(ctx, task)->views = views;
  const uint32_t overlapped = NewLiveOverlapped(ctx);
  StatsWriteTask* t = View<StatsWriteTask>(ctx, task);
  t->overlapped = overlapped;
  if (properties != 0 && views != 0 && overlapped != 0) {
    t->initialised = 1;
  } else {
    // Cleanup zeroes the record apart from its class table, so the initialised byte read below is
    // 0 and the capacities are chosen again on the next Init.
    StatsWriteTaskCleanup(ctx, task);
  }
  return View<StatsWriteTask>(ctx, task)->initialised;
}

uint32_t StatsWriteTaskClear(rex::PPCContext& ctx, uint32_t task) {
  if (task == 0 || View<StatsWriteTask>(ctx, task)->initialised == 0) return 0;
  // Cancels whatever is pending before the lists are emptied. The arrays and the overlapped are
  // kept, so building can begin again at once.
  LiveOverlappedCancel(ctx, View<StatsWriteTask>(ctx, task)->overlapped);
  StatsWriteTask* t = View<StatsWriteTask>(ctx, task);
  t->viewCount = 0;
  t->propertyCount = 0;
  t->running = 0;
  return 1;
}

uint32_t StatsWriteTaskBuild(rex::PPCContext& ctx, uint32_t task, uint32_t view_id, uint32_t records, uint32_t count) {
  const rex::Memory& m = *ctx.memory;
  const StatsWriteTask* t = View<StatsWriteTask>(ctx, task);
  // The sum in 64 bits: a count near 2^32 does not wrap below the capacity.
  if (t->initialised == 0 || t->running != 0 || records == 0 || count == 0 || t->viewCount == t->viewCapacity ||
      uint64_t(t->propertyCount) + count > t->propertyCapacity) {
    return 0;
  }
  // The properties of all views lie in one array, and each view points at its own run. With 3
  // properties stored and count 2, the new view starts at index 3 and the total becomes 5.
  const uint32_t first = t->properties + t->propertyCount * uint32_t(sizeof(StatsWriteProperty));
  StatsWriteView* view = m.View<StatsWriteView>(t->views + t->viewCount * uint32_t(sizeof(StatsWriteView)));
  view->viewId = view_id;
  view->propertyCount = count;
  view->properties = first;
  // The view is counted before its properties have been checked, which is why a bad type code
  // further down has to clear the lists.
  View<StatsWriteTask>(ctx, task)->viewCount = t->viewCount + 1;
  for (uint32_t i = 0; i < count; ++i) {
    const StatsSourceProperty* s = m.View<StatsSourceProperty>(records + i * uint32_t(sizeof(StatsSourceProperty)));
    t = View<StatsWriteTask>(ctx, task);
    StatsWriteProperty* p =
        m.View<StatsWriteProperty>(t->properties + t->propertyCount * uint32_t(sizeof(StatsWriteProperty)));
    p->id = uint32_t(s->id);
    // Maps the game's type code to the platform's, the reverse of ColumnType in the page reader:
    // code 3 (float) becomes type 5 with 4 bytes.
    static constexpr uint8_t kTypes[] = {1, 2, 3, 5, 7};
    static constexpr uint32_t kWidths[] = {4, 8, 8, 4, 8};
    const uint32_t code = s->typeCode;
    if (code >= 5) {
      // One unknown type code empties the whole task, including views built by earlier calls, so
      // the caller has to build them all again.
      StatsWriteTaskClear(ctx, task);
      return 0;
    }
    p->type = kTypes[code];
    std::memcpy(p->value, s->value, kWidths[code]);
    // Raised one at a time, so propertyCount is also the index of the next free property in this
    // loop.
    View<StatsWriteTask>(ctx, task)->propertyCount = t->propertyCount + 1;
  }
  return 1;
}

uint32_t StatsWriteTaskStart(rex::PPCContext& ctx, uint32_t task, uint32_t xuid_address, uint32_t session) {
  const StatsWriteTask* t = View<StatsWriteTask>(ctx, task);
  // A running write is refused here rather than aborted, unlike the starts of the reading tasks.
  if (t->initialised == 0 || t->running != 0 || t->viewCount == 0 || session == 0) return 0;
  const LiveSession* s = View<LiveSession>(ctx, session);
  // The session must be in its started state, as the write goes out through the session's handle.
  if (s->state != kSessionStarted) return 0;
  const uint32_t answer = Platform(ctx, addr::kLiveSessionWriteStats, uint32_t(s->handle),
                                   ctx.memory->Read<uint64_t>(xuid_address), uint32_t(t->viewCount),
                                   uint32_t(t->views), LiveOverlappedPtr(ctx, t->overlapped));
  // On any other answer the views and properties stay in place, so the start can be tried again
  // without building them anew.
  if (answer != kOnlinePending) return 0;
  View<StatsWriteTask>(ctx, task)->running = 1;
  return 1;
}

uint32_t StatsWriteTaskUpdate(rex::PPCContext& ctx, uint32_t task, uint32_t failed_out, uint32_t word_out) {
  ctx.memory->Write<uint8_t>(failed_out, 1);
  // All 64 bits are set on every call, whatever the outcome, so word_out must have room for 8
  // bytes.
  ctx.memory->Write<uint64_t>(word_out, ~0ull);
  const StatsWriteTask* t = View<StatsWriteTask>(ctx, task);
  if (t->initialised == 0 || t->running == 0) return 1;
  if (LiveOverlappedIsDone(ctx, t->overlapped) == 0) return 0;
  // The result has to be read before StatsWriteTaskClear, which cancels the overlapped.
  if (LiveOverlappedGetResult(ctx, View<StatsWriteTask>(ctx, task)->overlapped) == kOnlineSuccess) {
    ctx.memory->Write<uint8_t>(failed_out, 0);
  }
  // Empties the lists after success and failure alike, so each write is built from nothing. It
  // also clears running, so a success is reported by one call only; the next returns 1 with the
  // failed byte at 1.
  StatsWriteTaskClear(ctx, task);
  return 1;
}

void StatsWriteTaskCleanup(rex::PPCContext& ctx, uint32_t task) {
  const uint32_t overlapped = View<StatsWriteTask>(ctx, task)->overlapped;
  DeleteLiveOverlapped(ctx, overlapped);
  GuestDeleteArray(ctx, View<StatsWriteTask>(ctx, task)->properties);
  GuestDeleteArray(ctx, View<StatsWriteTask>(ctx, task)->views);
  // The fill would wipe the class table too, so it is saved and put back. Zeroing the pointers
  // keeps a second cleanup from freeing the same arrays twice.
  const uint32_t table = View<StatsWriteTask>(ctx, task)->classTable;
  ctx.memory->Fill(task, 0, sizeof(StatsWriteTask));
  View<StatsWriteTask>(ctx, task)->classTable = table;
}

uint32_t StatsWriteTaskDeletingDtor(rex::PPCContext& ctx, uint32_t task, uint32_t flags) {
  // Cleanup does not cancel anything itself, so a pending write is cancelled here, while its
  // overlapped and views still exist.
  StatsWriteTaskClear(ctx, task);
  StatsWriteTaskCleanup(ctx, task);
  if (flags & 1) GuestDelete(ctx, task);
  return task;
}

void RegisterStatsTasks(rex::FunctionTable& table) {
  // Binds functions to the guest entry addresses through which game code calls them. The deleting
  // destructor entries are the same ones the constructors pass to SetClassTable, so the two must
  // stay in step.
  RegisterEntry<&LeaderboardEnumDeletingDtor>(table, image::kLeaderboardEnumDeletingDtorEntry);
  RegisterEntry<&LeaderboardEnumAddSpec>(table, image::kLeaderboardEnumAddSpecEntry);
  RegisterEntry<&LeaderboardEnumStartByRank>(table, image::kLeaderboardEnumStartByRankEntry);
  RegisterEntry<&LeaderboardEnumStartByXuid>(table, image::kLeaderboardEnumStartByXuidEntry);
  RegisterEntry<&LeaderboardEnumPoll>(table, image::kLeaderboardEnumPollEntry);
  RegisterEntry<&LeaderboardEnumCopyRows>(table, image::kLeaderboardEnumCopyRowsEntry);
  RegisterEntry<&LeaderboardEnumAbort>(table, image::kLeaderboardEnumAbortEntry);
  RegisterEntry<&StatsReadTaskDeletingDtor>(table, image::kStatsReadTaskDeletingDtorEntry);
  RegisterEntry<&StatsReadTaskSetXuids>(table, image::kStatsReadTaskSetXuidsEntry);
  RegisterEntry<&StatsReadTaskAddSpec>(table, image::kStatsReadTaskAddSpecEntry);
  RegisterEntry<&StatsReadTaskStart>(table, image::kStatsReadTaskStartEntry);
  RegisterEntry<&StatsReadTaskPoll>(table, image::kStatsReadTaskPollEntry);
  RegisterEntry<&StatsReadTaskCopyRows>(table, image::kStatsReadTaskCopyRowsEntry);
  RegisterEntry<&StatsReadTaskAbort>(table, image::kStatsReadTaskAbortEntry);
  RegisterEntry<&StatsWriteTaskDeletingDtor>(table, image::kStatsWriteTaskDeletingDtorEntry);
  RegisterEntry<&StatsRowConstruct>(table, image::kStatsRowConstructEntry);
  RegisterEntry<&StatsColumnConstruct>(table, image::kStatsColumnConstructEntry);
}

}  // namespace zt::guest::script
