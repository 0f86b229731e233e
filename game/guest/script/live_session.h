#pragma once
// The online session through which a played song's scores are written:
// every platform session call is a queued operation record that the
// per-frame update issues one at a time and polls through its overlapped
// block. States: 0 none, 1 create queued or in flight, 2 created, 3
// started (statistics may be written), 4 failed (until the reset).
#include <cstddef>
#include <cstdint>

#include "game/guest/script/online_tasks.h"
#include "runtime/rex/memory/be.h"
#include "runtime/rex/ppc/context.h"

namespace rex {
class FunctionTable;
}

namespace zt::guest::script {

using rex::be;

inline constexpr uint32_t kSessionNone = 0;
inline constexpr uint32_t kSessionCreating = 1;
inline constexpr uint32_t kSessionCreated = 2;
inline constexpr uint32_t kSessionStarted = 3;
inline constexpr uint32_t kSessionFailed = 4;

// Operation kinds.
inline constexpr uint32_t kOpCreate = 1;
inline constexpr uint32_t kOpAddPlayer = 2;
inline constexpr uint32_t kOpStart = 4;
inline constexpr uint32_t kOpEnd = 5;
inline constexpr uint32_t kOpDelete = 6;

struct SessionOpList {
  be<uint32_t> head;   // +0
  be<uint32_t> tail;   // +4
  be<uint32_t> count;  // +8
  be<uint32_t> pad12;
};
static_assert(sizeof(SessionOpList) == 16);

struct SessionOp {
  be<uint32_t> classTable;     // +0
  be<uint32_t> next;           // +4
  be<uint32_t> previous;       // +8
  LiveOverlapped overlapped;   // +12
  be<uint32_t> kind;           // +44
  uint8_t inFlight;            // +48
  uint8_t pad49[7];
  uint8_t argument[8];         // +56: the XUID (kind 2); word +0 the handle to close (kind 6)
  be<uint32_t> privateSlot;    // +64 (kind 2)
  be<uint32_t> pad68;
};
static_assert(sizeof(SessionOp) == 72);
static_assert(offsetof(SessionOp, overlapped) == 12 && offsetof(SessionOp, argument) == 56);

// One user context or property a create request sets for its user.
struct SessionUserSetting {
  be<uint32_t> kind;   // +0: 1 property, else context
  be<uint32_t> id;     // +4
  be<uint32_t> value;  // +8: a context's value; a property's value type code
  be<uint32_t> pad12;
  uint8_t data[8];     // +16: a property's value
};
static_assert(sizeof(SessionUserSetting) == 24);

struct LiveSession {
  be<uint32_t> classTable;      // +0
  uint8_t initialised;          // +4
  uint8_t pad5[3];
  be<uint32_t> state;           // +8
  be<uint32_t> createFlags;     // +12
  be<uint32_t> maximumSlots;    // +16
  be<uint32_t> publicSlots;     // +20
  be<uint32_t> privateSlots;    // +24
  uint8_t userIndex;            // +28
  uint8_t pad29[3];
  be<uint32_t> firstPoolSize;   // +32
  be<uint32_t> secondPoolSize;  // +36
  uint8_t created;              // +40
  uint8_t pad41[3];
  be<uint32_t> firstPool;       // +44
  be<uint32_t> freeList1;       // +48
  be<uint32_t> busyList1;       // +52
  be<uint32_t> secondPool;      // +56
  be<uint32_t> freeList2;       // +60
  be<uint32_t> busyList2;       // +64
  be<uint32_t> handle;          // +68
  uint8_t information[60];      // +72
  uint8_t pad132[4];
  be<uint64_t> nonce;           // +136
};
static_assert(sizeof(LiveSession) == 144);
static_assert(offsetof(LiveSession, state) == 8 && offsetof(LiveSession, handle) == 68);
static_assert(offsetof(LiveSession, information) == 72 && offsetof(LiveSession, nonce) == 136);

void LiveSessionConstruct(rex::PPCContext& ctx, uint32_t session);
uint32_t LiveSessionInit(rex::PPCContext& ctx, uint32_t session, uint32_t maximum_slots, uint32_t first_pool,
                         uint32_t second_pool);
uint32_t LiveSessionUpdate(rex::PPCContext& ctx, uint32_t session);
uint32_t LiveSessionRequestA(rex::PPCContext& ctx, uint32_t session, uint32_t user, uint32_t flags, uint32_t settings,
                             uint32_t setting_count, uint32_t public_slots, uint32_t private_slots);
uint32_t LiveSessionRequestB(rex::PPCContext& ctx, uint32_t session, uint32_t xuid_address, uint32_t public_slot);
uint32_t LiveSessionRequestC(rex::PPCContext& ctx, uint32_t session);
uint32_t LiveSessionRequestD(rex::PPCContext& ctx, uint32_t session);
void LiveSessionRequest(rex::PPCContext& ctx, uint32_t session);
void LiveSessionRelease(rex::PPCContext& ctx, uint32_t session);
uint32_t LiveSessionDeletingDtor(rex::PPCContext& ctx, uint32_t session, uint32_t flags);
uint32_t SessionUserRequest(rex::PPCContext& ctx, uint32_t session, uint32_t user, uint32_t setting);
uint32_t SessionOpDeletingDtor(rex::PPCContext& ctx, uint32_t op, uint32_t flags);

void SessionOpListAppend(rex::PPCContext& ctx, uint32_t list, uint32_t op);
void SessionOpListRemove(rex::PPCContext& ctx, uint32_t list, uint32_t op);
void SessionOpListCancelAll(rex::PPCContext& ctx, uint32_t list);

void RegisterLiveSession(rex::FunctionTable& table);

}  // namespace zt::guest::script
