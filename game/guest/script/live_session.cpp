/*
 * Runs an online session as queued asynchronous platform requests on records in guest memory.
 * Create, add-player, start and end steps move from free list 1 to busy list 1 and back, while
 * deletes use a second pair of lists. Requests A to D check the state and queue a step;
 * LiveSessionUpdate, called repeatedly, completes the head step and sends the next. Initialisation
 * comes first, and a create must have completed before players, a start or an end are accepted. A
 * failure blocks all steps until LiveSessionRequest tears the session down and makes a new create
 * possible.
 */
#include "game/guest/script/live_session.h"

#include "console/crt/runtime_library.h"
#include "console/exports.h"
#include "game/guest/core/globals.h"
#include "game/guest/core/guest_call.h"
#include "game/guest/image_data.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/function_table.h"

namespace zt::guest::script {
namespace {

namespace addr = console::addr;

// User indices run from 0 to 3; requests with a higher one are refused before the platform is
// asked about the user.
constexpr uint32_t kMaxUsers = 4;
constexpr uint32_t kSessionInfoSize = 60;

LiveSession* S(rex::PPCContext& ctx, uint32_t session) { return ctx.memory->View<LiveSession>(session); }
SessionOp* Op(rex::PPCContext& ctx, uint32_t op) { return ctx.memory->View<SessionOp>(op); }
SessionOpList* List(rex::PPCContext& ctx, uint32_t list) { return ctx.memory->View<SessionOpList>(list); }
uint32_t OpOverlapped(uint32_t op) { return op + uint32_t(offsetof(SessionOp, overlapped)); }

void CloseHandle(rex::PPCContext& ctx, uint32_t handle) { Platform(ctx, addr::kSysCloseHandle, handle); }

// Unlinks the head of `from` and appends it to `to`; the record.
uint32_t MoveHead(rex::PPCContext& ctx, uint32_t from, uint32_t to) {
  const uint32_t head = List(ctx, from)->head;
  if (head == 0) return 0;
  // Removal clears the record's links, kind and in-flight mark and cancels its request, so it
  // arrives on the other list blank apart from its argument and slot fields.
  SessionOpListRemove(ctx, from, head);
  SessionOpListAppend(ctx, to, head);
  return head;
}

// Order is kept, because heads are taken from one list and appended at the tail of the other. The
// loop ends when the source list is empty.
void MoveAll(rex::PPCContext& ctx, uint32_t from, uint32_t to) {
  while (MoveHead(ctx, from, to) != 0) {
  }
}

// A pool of `count` records in array form, each constructed; 0 without memory.
uint32_t NewPool(rex::PPCContext& ctx, uint32_t count) {
  // The array carries its own count, which SessionOpDeletingDtor reads back when it destroys the
  // pool. The new records belong to no list until LiveSessionInit appends them.
  const uint32_t pool = console::NewCountedArray(ctx, count, sizeof(SessionOp));
  if (pool == 0) return 0;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t op = pool + i * uint32_t(sizeof(SessionOp));
    ctx.memory->Fill(op, 0, sizeof(SessionOp));
    SetClassTable(ctx, op, image::kSessionOpClassTable, image::kSessionOpDeletingDtorEntry);
    LiveOverlappedConstruct(ctx, OpOverlapped(op));
  }
  return pool;
}

uint32_t NewList(rex::PPCContext& ctx) {
  const uint32_t list = GuestNew(ctx, sizeof(SessionOpList));
  // All zeros is a valid empty list: no head, no tail and a count of 0.
  if (list != 0) ctx.memory->Fill(list, 0, sizeof(SessionOpList));
  return list;
}

// Emptying the list writes to its records, so a list must be freed before the pool that owns those
// records. The records themselves are not freed here.
void FreeList(rex::PPCContext& ctx, uint32_t list) {
  if (list == 0) return;
  SessionOpListCancelAll(ctx, list);
  GuestDelete(ctx, list);
}

void FreePool(rex::PPCContext& ctx, uint32_t pool) {
  // Slot 0 of the first record's class table is the deleting destructor. Flags 3 combine 2, treat
  // the address as an array, with 1, free the memory.
  if (pool != 0) rex::CallVirtual(ctx, pool, 0, 3u);
}

// Takes the head of free list 1 as a step of `kind` queued on busy list 1.
void QueueStep(rex::PPCContext& ctx, uint32_t session, uint32_t op, uint32_t kind) {
  // The kind has to be set after the removal, which resets it to 0. A cleared in-flight mark tells
  // the update that the step still has to be sent.
  SessionOpListRemove(ctx, S(ctx, session)->freeList1, op);
  Op(ctx, op)->kind = kind;
  Op(ctx, op)->inFlight = 0;
  SessionOpListAppend(ctx, S(ctx, session)->busyList1, op);
}

// Issues the platform request of the step `op`.
uint32_t IssueStep(rex::PPCContext& ctx, uint32_t session, uint32_t op) {
  const LiveSession* s = S(ctx, session);
  const uint32_t block = LiveOverlappedPtr(ctx, OpOverlapped(op));
  switch (uint32_t(Op(ctx, op)->kind)) {
    case kOpCreate: {
      const uint32_t f = s->createFlags;
      // Bits 0 to 5 stay in place and bits 6 to 8 move up by two, to 8 to 10. Flags of 0x41 thus
      // become 0x01 | 0x100 = 0x101.
      const uint32_t flags = (f & 0x3F) | ((f & 0x1C0) << 2);
      // The nonce, information and handle are passed as addresses inside the session, and the
      // later steps use the handle found there. The session must therefore stay where it is while
      // the create is pending.
      return Platform(ctx, addr::kLiveSessionCreate, flags, uint32_t(s->userIndex), uint32_t(s->publicSlots),
                      uint32_t(s->privateSlots), session + uint32_t(offsetof(LiveSession, nonce)),
                      session + uint32_t(offsetof(LiveSession, information)),
                      session + uint32_t(offsetof(LiveSession, handle)), block);
    }
    case kOpAddPlayer:
      // The request covers one player, with the id and the private-slot flag passed by address
      // from the record. The record must stay untouched until the request is done.
      return Platform(ctx, addr::kLiveSessionRequestB0012, uint32_t(s->handle), 1u,
                      op + uint32_t(offsetof(SessionOp, argument)), op + uint32_t(offsetof(SessionOp, privateSlot)),
                      block);
    case kOpStart:
      return Platform(ctx, addr::kLiveSessionRequestB0014, uint32_t(s->handle), 0u, block);
    case kOpEnd:
      return Platform(ctx, addr::kLiveSessionRequestB0015, uint32_t(s->handle), block);
    default:
      return kOnlineNotSent;
  }
}

// Step 4 of the update: false when nothing more happens this frame.
bool CompleteHead(rex::PPCContext& ctx, uint32_t session) {
  // Returns true when the head may be sent or the list is empty, and false while a request is
  // running or after it has failed.
  const uint32_t head = List(ctx, S(ctx, session)->busyList1)->head;
  if (head == 0 || Op(ctx, head)->inFlight == 0) return true;
  if (LiveOverlappedIsDone(ctx, OpOverlapped(head)) == 0) return false;
  const uint32_t result = LiveOverlappedGetResult(ctx, OpOverlapped(head));
  // One failed step discards the whole queue, since the steps behind it depend on the session that
  // the earlier ones set up.
  if (result != kOnlineSuccess) {
    core::DebugPrint(ctx, image::kDebugSessionFailed, result);
    LiveOverlappedCancel(ctx, OpOverlapped(head));
    S(ctx, session)->state = kSessionFailed;
    MoveAll(ctx, S(ctx, session)->busyList1, S(ctx, session)->freeList1);
    return false;
  }
  LiveOverlappedCancel(ctx, OpOverlapped(head));
  // The kind must be read before the record is removed below, because removal clears it. Adding a
  // player leaves the state alone, while an ended session goes back to created and can be started
  // again.
  switch (uint32_t(Op(ctx, head)->kind)) {
    case kOpCreate:
      // This mark is kept apart from the state, which may later change to failed.
      // LiveSessionRequest uses it to choose between a delete request and simply closing the
      // handle.
      S(ctx, session)->created = 1;
      S(ctx, session)->state = kSessionCreated;
      core::DebugPrint(ctx, image::kDebugSessionCreated);
      break;
    case kOpAddPlayer:
      core::DebugPrint(ctx, image::kDebugSessionJoined);
      break;
    case kOpStart:
      S(ctx, session)->state = kSessionStarted;
      core::DebugPrint(ctx, image::kDebugSessionStarted);
      break;
    case kOpEnd:
      S(ctx, session)->state = kSessionCreated;
      core::DebugPrint(ctx, image::kDebugSessionEnded);
      break;
    default:
      break;
  }
  SessionOpListRemove(ctx, S(ctx, session)->busyList1, head);
  SessionOpListAppend(ctx, S(ctx, session)->freeList1, head);
  return true;
}

// Steps 5 and 6: the (new) head's request goes out.
void StartHead(rex::PPCContext& ctx, uint32_t session) {
  const uint32_t head = List(ctx, S(ctx, session)->busyList1)->head;
  if (head == 0 || Op(ctx, head)->inFlight != 0) return;
  const uint32_t kind = Op(ctx, head)->kind;
  // Only a pending answer counts as sent; every other answer fails the session, even one that
  // reports immediate completion.
  if (IssueStep(ctx, session, head) == kOnlinePending) {
    Op(ctx, head)->inFlight = 1;
    return;
  }
  S(ctx, session)->state = kSessionFailed;
  // A failed create empties the queue at once. After another kind fails, the records stay on busy
  // list 1 until LiveSessionRequest moves them back.
  if (kind == kOpCreate) MoveAll(ctx, S(ctx, session)->busyList1, S(ctx, session)->freeList1);
}

// Requests B, C and D: a free record for a step, or state 4 without one.
uint32_t TakeFreeRecord(rex::PPCContext& ctx, uint32_t session) {
  // The record is only looked up here and stays on the free list until QueueStep unlinks it.
  // Running out of records fails the whole session, not just the one request.
  const uint32_t op = List(ctx, S(ctx, session)->freeList1)->head;
  if (op == 0) S(ctx, session)->state = kSessionFailed;
  return op;
}

}  // namespace

// The record must not be on another list, because its links are overwritten without being
// followed. Its kind and in-flight mark are kept, so they may be set beforehand.
void SessionOpListAppend(rex::PPCContext& ctx, uint32_t list, uint32_t op) {
  SessionOpList* l = List(ctx, list);
  SessionOp* o = Op(ctx, op);
  o->next = 0;
  o->previous = uint32_t(l->tail);
  if (l->tail != 0) {
    Op(ctx, l->tail)->next = op;
  } else {
    l->head = op;
  }
  l->tail = op;
  l->count = l->count + 1;
}

// The record must be on this very list, which is not checked: a wrong list would have its head,
// tail or count changed. Callers read the kind and the next link before calling, since both are
// cleared here.
void SessionOpListRemove(rex::PPCContext& ctx, uint32_t list, uint32_t op) {
  SessionOpList* l = List(ctx, list);
  SessionOp* o = Op(ctx, op);
  const uint32_t next = o->next, previous = o->previous;
  if (previous != 0) {
    Op(ctx, previous)->next = next;
  } else {
    l->head = next;
  }
  if (next != 0) {
    Op(ctx, next)->previous = previous;
  } else {
    l->tail = previous;
  }
  o->next = 0;
  o->previous = 0;
  o->kind = 0;
  o->inFlight = 0;
  // A removed record must not keep a running request, as it may be reused for another step right
  // away.
  LiveOverlappedCancel(ctx, OpOverlapped(op));
  l->count = l->count - 1;
}

void SessionOpListCancelAll(rex::PPCContext& ctx, uint32_t list) {
  while (List(ctx, list)->head != 0) SessionOpListRemove(ctx, list, List(ctx, list)->head);
}

uint32_t SessionOpDeletingDtor(rex::PPCContext& ctx, uint32_t op, uint32_t flags) {
  // Flag 2 means that the address is a counted array, and flag 1 that the memory is freed as well.
  // With flags 3 a pool of 32 is destroyed from record 31 down to 0 and then deleted as one block;
  // with flags 0 a single record is destroyed and its memory kept.
  const uint32_t count = (flags & 2) != 0 ? console::CountedArrayCount(ctx, op) : 1;
  for (uint32_t i = count; i-- > 0;) {
    const uint32_t record = op + i * uint32_t(sizeof(SessionOp));
    Op(ctx, record)->classTable = image::Read(image::kSessionOpClassTable);
    LiveOverlappedDestruct(ctx, OpOverlapped(record));
  }
  if (flags & 1) {
    if (flags & 2) {
      console::DeleteCountedArray(ctx, op);
    } else {
      GuestDelete(ctx, op);
    }
  }
  return op;
}

void LiveSessionConstruct(rex::PPCContext& ctx, uint32_t session) {
  // The slot limit is saved first because the fill wipes the whole session; it is the one field
  // that keeps its earlier value.
  const uint32_t maximum = S(ctx, session)->maximumSlots;
  ctx.memory->Fill(session, 0, sizeof(LiveSession));
  SetClassTable(ctx, session, image::kLiveSessionClassTable, image::kLiveSessionDeletingDtorEntry);
  S(ctx, session)->maximumSlots = maximum;
}

uint32_t LiveSessionInit(rex::PPCContext& ctx, uint32_t session, uint32_t maximum_slots, uint32_t first_pool,
                         uint32_t second_pool) {
  // A second initialisation reports success and changes nothing, so new limits or pool sizes are
  // ignored until the session has been released.
  if (S(ctx, session)->initialised != 0) return 1;
  if (maximum_slots == 0) return 0;
  LiveSession* s = S(ctx, session);
  s->maximumSlots = maximum_slots;
  ctx.memory->Fill(session + uint32_t(offsetof(LiveSession, information)), 0, kSessionInfoSize);
  // A size of 0 selects the default: 32 records for steps and 5 for deletes.
  s->firstPoolSize = first_pool != 0 ? first_pool : 32;
  s->secondPoolSize = second_pool != 0 ? second_pool : 5;
  const uint32_t pool1 = NewPool(ctx, S(ctx, session)->firstPoolSize);
  S(ctx, session)->firstPool = pool1;
  const uint32_t free1 = NewList(ctx);
  S(ctx, session)->freeList1 = free1;
  const uint32_t busy1 = NewList(ctx);
  S(ctx, session)->busyList1 = busy1;
  const uint32_t pool2 = NewPool(ctx, S(ctx, session)->secondPoolSize);
  S(ctx, session)->secondPool = pool2;
  const uint32_t free2 = NewList(ctx);
  S(ctx, session)->freeList2 = free2;
  const uint32_t busy2 = NewList(ctx);
  S(ctx, session)->busyList2 = busy2;
  // All six results are stored in the session before this test, so the release can free those that
  // exist and skip those that are 0.
  if (pool1 == 0 || free1 == 0 || busy1 == 0 || pool2 == 0 || free2 == 0 || busy2 == 0) {
    LiveSessionRelease(ctx, session);
    return 0;
  }
  for (uint32_t i = 0; i < S(ctx, session)->firstPoolSize; ++i) {
    SessionOpListAppend(ctx, free1, pool1 + i * uint32_t(sizeof(SessionOp)));
  }
  for (uint32_t i = 0; i < S(ctx, session)->secondPoolSize; ++i) {
    SessionOpListAppend(ctx, free2, pool2 + i * uint32_t(sizeof(SessionOp)));
  }
  // The mark is set last, after both free lists are filled, because the update and the requests do
  // nothing useful without it.
  S(ctx, session)->initialised = 1;
  return 1;
}

// Returns 0 when the session is in the failed state and 1 otherwise, which includes a session that
// was never initialised.
uint32_t LiveSessionUpdate(rex::PPCContext& ctx, uint32_t session) {
  if (S(ctx, session)->initialised == 0) return 1;
  // The delete service: a finished delete closes its session's handle.
  for (uint32_t op = List(ctx, S(ctx, session)->busyList2)->head; op != 0;) {
    // The next link is saved first, because moving the record to the free list overwrites it.
    const uint32_t next = Op(ctx, op)->next;
    if (LiveOverlappedIsDone(ctx, OpOverlapped(op)) != 0) {
      // For a delete, the first word of the argument holds the session handle; for an added
      // player, the same field holds the 64-bit id.
      const uint32_t word = op + uint32_t(offsetof(SessionOp, argument));
      CloseHandle(ctx, ctx.memory->Read<uint32_t>(word));
      ctx.memory->Write<uint32_t>(word, 0);
      SessionOpListRemove(ctx, S(ctx, session)->busyList2, op);
      SessionOpListAppend(ctx, S(ctx, session)->freeList2, op);
    }
    op = next;
  }
  // Steps wait until busy list 2 is empty, so a new session is not created while an old one is
  // still being deleted.
  if (S(ctx, session)->state != kSessionFailed && List(ctx, S(ctx, session)->busyList2)->head == 0) {
    // A step that completes lets the next one go out in the same call, but no two steps are ever
    // in flight together.
    if (CompleteHead(ctx, session)) StartHead(ctx, session);
  }
  return S(ctx, session)->state == kSessionFailed ? 0 : 1;
}

uint32_t LiveSessionRequestA(rex::PPCContext& ctx, uint32_t session, uint32_t user, uint32_t flags, uint32_t settings,
                             uint32_t setting_count, uint32_t public_slots, uint32_t private_slots) {
  const LiveSession* s = S(ctx, session);
  // The slots are summed in 64 bits: two large counts do not wrap to a small sum.
  const uint64_t slots = uint64_t(public_slots) + private_slots;
  // Only the low byte names the user: 0x102 means user 2.
  user &= 0xFF;
  // The index is checked before the sign-in query that uses it. A free delete record is required
  // as well, so that the session can later be torn down through a delete request.
  if (s->initialised == 0 || flags == 0 || slots == 0 || slots > s->maximumSlots || s->state != kSessionNone ||
      List(ctx, s->freeList2)->head == 0 || user >= kMaxUsers ||
      Platform(ctx, addr::kSysUserGetSigninState, user) == 0 || List(ctx, s->freeList1)->head == 0) {
    return 0;
  }
  LiveSession* w = S(ctx, session);
  w->userIndex = uint8_t(user);
  w->publicSlots = public_slots;
  w->privateSlots = private_slots;
  w->createFlags = flags;
  w->handle = 0;
  QueueStep(ctx, session, List(ctx, w->freeList1)->head, kOpCreate);
  S(ctx, session)->state = kSessionCreating;
  // With bit 0 set the session information starts out blank; without it the stored information is
  // kept and handed to the create step as it is.
  if (flags & 1) ctx.memory->Fill(session + uint32_t(offsetof(LiveSession, information)), 0, kSessionInfoSize);
  if (settings != 0 && setting_count != 0) {
    for (uint32_t i = 0; i < setting_count; ++i) {
      // The settings are applied immediately, before the update sends the create. Their results
      // are ignored, so a refused setting does not undo the queued step.
      SessionUserRequest(ctx, session, user, settings + i * uint32_t(sizeof(SessionUserSetting)));
    }
  }
  return 1;
}

uint32_t LiveSessionRequestB(rex::PPCContext& ctx, uint32_t session, uint32_t xuid_address, uint32_t public_slot) {
  const LiveSession* s = S(ctx, session);
  // A null address reads as id 0, which the test below refuses along with a session whose create
  // has not yet completed.
  const uint64_t xuid = xuid_address != 0 ? ctx.memory->Read<uint64_t>(xuid_address) : 0;
  if (s->initialised == 0 || s->state == kSessionNone || s->state == kSessionFailed || s->created == 0 || xuid == 0) {
    core::DebugPrint(ctx, image::kDebugSessionAddRefused);
    return 0;
  }
  const uint32_t op = TakeFreeRecord(ctx, session);
  if (op == 0) {
    core::DebugPrint(ctx, image::kDebugSessionNoRecord);
    return 0;
  }
  QueueStep(ctx, session, op, kOpAddPlayer);
  // The flag is inverted, and only its low byte counts: 0 asks for a private slot, every other
  // value for a public one.
  Op(ctx, op)->privateSlot = (public_slot & 0xFF) == 0 ? 1u : 0u;
  ctx.memory->Write<uint64_t>(op + uint32_t(offsetof(SessionOp, argument)), xuid);
  core::DebugPrint(ctx, image::kDebugSessionAddQueued);
  return 1;
}

namespace {
// Starts and ends share these checks. They may be queued while players are still being added,
// because busy list 1 is worked through in order.
uint32_t QueueSimpleStep(rex::PPCContext& ctx, uint32_t session, uint32_t kind) {
  const LiveSession* s = S(ctx, session);
  if (s->initialised == 0 || s->state == kSessionFailed || s->created == 0) return 0;
  const uint32_t op = TakeFreeRecord(ctx, session);
  if (op == 0) return 0;
  QueueStep(ctx, session, op, kind);
  return 1;
}
}  // namespace

uint32_t LiveSessionRequestC(rex::PPCContext& ctx, uint32_t session) { return QueueSimpleStep(ctx, session, kOpStart); }
uint32_t LiveSessionRequestD(rex::PPCContext& ctx, uint32_t session) { return QueueSimpleStep(ctx, session, kOpEnd); }

// Tears the session down and returns it to the empty state, also after a failure. The pools, lists
// and slot limit remain, so LiveSessionRequestA can create another session without a new
// initialisation.
void LiveSessionRequest(rex::PPCContext& ctx, uint32_t session) {
  if (S(ctx, session)->initialised == 0 || S(ctx, session)->state == kSessionNone) return;
  // Removing a record cancels its request when it is in flight.
  MoveAll(ctx, S(ctx, session)->busyList1, S(ctx, session)->freeList1);
  const uint32_t handle = S(ctx, session)->handle;
  if (S(ctx, session)->created != 0) {
    const uint32_t free2 = S(ctx, session)->freeList2;
    const uint32_t op = List(ctx, free2)->head;
    if (op == 0) {
      // No delete record: the session's handle is closed at once.
      CloseHandle(ctx, handle);
    } else {
      // The record is taken off the free list before the request goes out, because removal cancels
      // the record's request.
      SessionOpListRemove(ctx, free2, op);
      const uint32_t answer =
          Platform(ctx, addr::kLiveSessionRequestB0011, handle, LiveOverlappedPtr(ctx, OpOverlapped(op)));
      if (answer == kOnlinePending) {
        Op(ctx, op)->kind = kOpDelete;
        Op(ctx, op)->inFlight = 1;
        // The handle moves into the record, since the session's own field is cleared below.
        // LiveSessionUpdate closes it when the delete is done.
        ctx.memory->Write<uint32_t>(op + uint32_t(offsetof(SessionOp, argument)), handle);
        SessionOpListAppend(ctx, S(ctx, session)->busyList2, op);
      } else {
        // The delete did not start, so the record is free again and nothing is left to wait for
        // before closing the handle.
        SessionOpListAppend(ctx, free2, op);
        CloseHandle(ctx, handle);
      }
    }
  } else if (handle != 0 && handle != 0xFFFFFFFFu) {
    // The create never completed, so there is no session to delete. Handles of 0 and of all ones
    // stand for no handle and are not closed.
    CloseHandle(ctx, handle);
  }
  LiveSession* s = S(ctx, session);
  s->created = 0;
  s->state = kSessionNone;
  s->handle = 0;
  s->createFlags = 0;
  s->publicSlots = 0;
  s->privateSlots = 0;
  s->userIndex = 0;
}

// Gives back everything that the initialisation allocated. It also serves a half-built session,
// because missing lists and pools are skipped.
void LiveSessionRelease(rex::PPCContext& ctx, uint32_t session) {
  const uint32_t handle = S(ctx, session)->handle;
  if (handle != 0) {
    CloseHandle(ctx, handle);
    S(ctx, session)->handle = 0;
  }
  if (const uint32_t busy2 = S(ctx, session)->busyList2; busy2 != 0) {
    for (uint32_t op = List(ctx, busy2)->head; op != 0;) {
      const uint32_t next = Op(ctx, op)->next;
      // A delete that has finished since the last update still holds a handle in its record, which
      // is closed here before the list goes.
      if (LiveOverlappedIsDone(ctx, OpOverlapped(op)) != 0) {
        LiveOverlappedCancel(ctx, OpOverlapped(op));
        const uint32_t word = op + uint32_t(offsetof(SessionOp, argument));
        CloseHandle(ctx, ctx.memory->Read<uint32_t>(word));
        ctx.memory->Write<uint32_t>(word, 0);
        SessionOpListRemove(ctx, busy2, op);
      }
      op = next;
    }
  }
  // In each group the lists go before their pool, since cancelling a list's records touches memory
  // that the pool owns.
  FreeList(ctx, S(ctx, session)->busyList2);
  FreeList(ctx, S(ctx, session)->freeList2);
  FreePool(ctx, S(ctx, session)->secondPool);
  FreeList(ctx, S(ctx, session)->busyList1);
  FreeList(ctx, S(ctx, session)->freeList1);
  FreePool(ctx, S(ctx, session)->firstPool);
  LiveSession* s = S(ctx, session);
  s->busyList2 = 0;
  s->freeList2 = 0;
  s->secondPool = 0;
  s->busyList1 = 0;
  s->freeList1 = 0;
  s->firstPool = 0;
  s->initialised = 0;
}

uint32_t LiveSessionDeletingDtor(rex::PPCContext& ctx, uint32_t session, uint32_t flags) {
  S(ctx, session)->classTable = image::Read(image::kLiveSessionClassTable);
  LiveSessionRelease(ctx, session);
  // The memory is freed only with flag 1; without it the session is released in place. The
  // returned address is then just the argument handed back.
  if (flags & 1) GuestDelete(ctx, session);
  return session;
}

// Applies one setting to a signed-in user: kind 1 is a property with typed data, every other kind
// a context value. The platform's answer is not looked at, so 1 means that the setting was passed
// on or deliberately skipped.
uint32_t SessionUserRequest(rex::PPCContext& ctx, uint32_t session, uint32_t user, uint32_t setting) {
  user &= 0xFF;
  if (S(ctx, session)->initialised == 0 || user >= kMaxUsers ||
      Platform(ctx, addr::kSysUserGetSigninState, user) == 0) {
    return 0;
  }
  const SessionUserSetting* s = ctx.memory->View<SessionUserSetting>(setting);
  if (s->kind == 1) {
    static constexpr uint32_t kSizes[] = {4, 8, 8, 4};
    const uint32_t type = s->value;
    // Type 0xFF carries no data and counts as success. Other types above 3 are refused, which
    // keeps the size lookup inside its four entries; type 2, for example, sends 8 bytes.
    if (type == 0xFF) return 1;
    if (type > 3) return 0;
    Platform(ctx, addr::kSysUserSetPropertyData, user, uint32_t(s->id), kSizes[type],
             setting + uint32_t(offsetof(SessionUserSetting, data)));
  } else {
    Platform(ctx, addr::kSysUserSetContextValue, user, uint32_t(s->id), uint32_t(s->value));
  }
  return 1;
}

// Binds guest entry addresses to these functions. The record destructor must be among them,
// because FreePool reaches it through the class table and not by a direct call.
void RegisterLiveSession(rex::FunctionTable& table) {
  RegisterEntry<&LiveSessionDeletingDtor>(table, image::kLiveSessionDeletingDtorEntry);
  RegisterEntry<&LiveSessionRequestA>(table, image::kLiveSessionRequestAEntry);
  RegisterEntry<&LiveSessionRequestB>(table, image::kLiveSessionRequestBEntry);
  RegisterEntry<&LiveSessionRequestC>(table, image::kLiveSessionRequestCEntry);
  RegisterEntry<&LiveSessionRequestD>(table, image::kLiveSessionRequestDEntry);
  RegisterEntry<&LiveSessionRequest>(table, image::kLiveSessionRequestEntry);
  RegisterEntry<&SessionOpDeletingDtor>(table, image::kSessionOpDeletingDtorEntry);
}

}  // namespace zt::guest::script
