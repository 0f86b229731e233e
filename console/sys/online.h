#pragma once
// The platform's user, notification and online-service calls, answered
// locally: the notification listeners and the four sign-in slots of the
// kernel state; every privilege granted; the users' context and property
// values kept per user; sessions kept in memory for the run (one kernel
// object per handle) behind one message entry; and the friends enumerator,
// empty unless a test has given a list. No request goes to a network: each
// completes its overlapped block before it returns.
#include <cstdint>
#include <optional>
#include <vector>

#include "runtime/rex/kernel/object.h"

namespace rex {
struct PPCContext;
}

namespace zt::console {

// --- notifications -------------------------------------------------------------
uint32_t SysNotifyCreateListener(rex::PPCContext& ctx, uint64_t area_mask);
// Takes the listener's oldest notification (of id `match_id` when it is not
// 0) and writes its id and parameter; 1 when one was taken, else 0.
uint32_t XNotifyGetNext(rex::PPCContext& ctx, uint32_t listener, uint32_t match_id, uint32_t id_out,
                        uint32_t param_out);
// Keeps where the system's pop-ups would be shown; nothing is shown.
void XNotifyPositionUI(rex::PPCContext& ctx, uint32_t position);
uint32_t NotifyUiPosition();

// --- users ------------------------------------------------------------------------
// 0 not signed in (also for a user outside 0..3), 1 locally, 2 online.
uint32_t SysUserGetSigninState(rex::PPCContext& ctx, uint32_t user);
// Each answers 0, or 1245 for a user who is not signed in (writing 0 or an
// empty name then).
uint32_t SysUserGetXuid(rex::PPCContext& ctx, uint32_t user, uint32_t xuid_out);
// At most size - 1 bytes of the name and a terminator.
uint32_t SysUserGetName(rex::PPCContext& ctx, uint32_t user, uint32_t buffer, uint32_t size);
// Every privilege is granted: writes 1.
uint32_t SysUserCheckPrivilege(rex::PPCContext& ctx, uint32_t user, uint32_t privilege, uint32_t result_out);
uint32_t SysUserSetContextValue(rex::PPCContext& ctx, uint32_t user, uint32_t context, uint32_t value);
// At most 1000 bytes are kept; a larger size answers 87.
uint32_t SysUserSetPropertyData(rex::PPCContext& ctx, uint32_t user, uint32_t property, uint32_t size,
                                uint32_t data);
// What was set, for tests.
std::optional<uint32_t> UserContextValue(uint32_t user, uint32_t context);
std::optional<std::vector<uint8_t>> UserPropertyData(uint32_t user, uint32_t property);

// --- sessions ---------------------------------------------------------------------
inline constexpr uint32_t kSessionApplication = 0xFB;
inline constexpr uint32_t kMessageSessionCreate = 0xB0010;
inline constexpr uint32_t kMessageSessionDelete = 0xB0011;
inline constexpr uint32_t kMessageSessionAddPlayers = 0xB0012;
inline constexpr uint32_t kMessageSessionStart = 0xB0014;
inline constexpr uint32_t kMessageSessionEnd = 0xB0015;

// The session as the local service keeps it.
class LocalSession : public rex::kernel::KernelObject {
 public:
  enum class State { kMade, kCreated, kStarted, kEnded, kDeleted };
  LocalSession() : KernelObject(rex::kernel::ObjectType::kOther) {}
  State state = State::kMade;
  uint32_t flags = 0;
  uint32_t public_slots = 0;
  uint32_t private_slots = 0;
  uint32_t user = 0;
  std::vector<uint64_t> players;
};

// One message to an application: the argument record of `size` bytes and
// the overlapped block. The session application answers by code; each
// request completes the block at once (an unknown session with 6) and
// answers 997. Without a block, or to another application, it answers 87.
uint32_t LiveSystemMessage(rex::PPCContext& ctx, uint32_t application, uint32_t message, uint32_t record,
                           uint32_t size, uint32_t overlapped);
// The session requests, each built as its argument record and sent through
// the message entry. The create first makes the session's handle and
// writes it; a user above 3 or a missing address answers 87 at once, and an
// answer other than 997 closes the handle and clears its word.
uint32_t LiveSessionCreate(rex::PPCContext& ctx, uint32_t flags, uint32_t user, uint32_t public_slots,
                           uint32_t private_slots, uint32_t nonce_out, uint32_t info_out, uint32_t handle_out,
                           uint32_t overlapped);
// The other four are named by their message codes: delete (B0011), add
// players (B0012), start (B0014) and end (B0015).
uint32_t LiveSessionRequestB0011(rex::PPCContext& ctx, uint32_t session, uint32_t overlapped);
uint32_t LiveSessionRequestB0012(rex::PPCContext& ctx, uint32_t session, uint32_t count, uint32_t xuids,
                                 uint32_t private_flags, uint32_t overlapped);
uint32_t LiveSessionRequestB0014(rex::PPCContext& ctx, uint32_t session, uint32_t flags, uint32_t overlapped);
uint32_t LiveSessionRequestB0015(rex::PPCContext& ctx, uint32_t session, uint32_t overlapped);

// --- friends ----------------------------------------------------------------------
inline constexpr uint32_t kFriendsApplication = 0xFC;
inline constexpr uint32_t kRequestCreateFriendsEnumerator = 0x58020;
inline constexpr uint32_t kFriendRecordSize = 196;
inline constexpr uint32_t kMaxFriends = 100;

// An in-process request to an application with its argument record. The
// friends enumerator's record (20 bytes): +0 user, +4 first friend, +8
// friends wanted, +12 address of the size word, +16 address of the handle
// word; it makes an enumerator of 196-byte records (at most 100) and
// answers 0; 87 for bad arguments, 1245 for a user who is not signed in.
uint32_t LiveXamInProcessRequest(rex::PPCContext& ctx, uint32_t application, uint32_t request, uint32_t record,
                                 uint32_t size);

// The friends list the enumerator delivers (none unless set): the XUID at
// +0 and the state word at +24 of each record, the rest zero.
struct FriendEntry {
  uint64_t xuid = 0;
  uint32_t state = 0;
};
void SetFriendsList(std::vector<FriendEntry> friends);

// Forgets the friends list, the users' values and the kept position; for
// tests.
void ResetOnlineServices();

}  // namespace zt::console
