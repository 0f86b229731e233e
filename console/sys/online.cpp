/*
 * Answers the guest's notification, user, session and friends calls from in-process state.
 * Contexts, properties, the friends list and the pop-up position sit in one static record behind
 * one mutex, while sessions, listeners and enumerators are objects in the kernel's handle table. A
 * session request is packed into a big-endian record on the guest stack, sent through the
 * guest-callable message entry, and decoded again by the session server, which finds the session
 * by its handle. The create call must come first, since it makes the object that the later
 * requests look up.
 */
#include "console/sys/online.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <utility>

#include "console/exports.h"
#include "console/sys/completions.h"
#include "console/sys/content.h"
#include "console/sys/status.h"
#include "console/sys/system.h"
#include "runtime/rex/kernel/notification.h"
#include "runtime/rex/logging.h"
#include "runtime/rex/memory/be.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/call.h"
#include "runtime/rex/ppc/stack.h"
#include "runtime/rex/system/kernel_state.h"

namespace zt::console {
namespace {

using rex::be;
using rex::system::KernelState;

constexpr uint32_t kMaxPropertySize = 1000;
// Bytes cleared at the caller's info address when a session is created.
constexpr uint32_t kSessionInfoSize = 60;

// Both maps are keyed by the pair of user index and context or property id, so the same id set by
// two users gives two entries. The mutex guards each of the other fields; sessions are not covered
// by it.
struct OnlineState {
  std::mutex mutex;
  std::map<std::pair<uint32_t, uint32_t>, uint32_t> contexts;
  std::map<std::pair<uint32_t, uint32_t>, std::vector<uint8_t>> properties;
  std::vector<FriendEntry> friends;
  uint32_t ui_position = 0;
};

// Built on the first call, which C++ makes safe against two threads arriving together.
OnlineState& State() {
  static OnlineState state;
  return state;
}

// The user's sign-in slot; nothing for a user outside 0..3 or signed out.
std::optional<KernelState::User> SignedIn(uint32_t user) {
  // Compared as unsigned before the cast to int below, so a value such as 0xFFFFFFFF is refused
  // here instead of turning into slot -1.
  if (user >= uint32_t(KernelState::kUserSlots)) return std::nullopt;
  KernelState::User u = Kernel().user(int(user));
  if (u.state == KernelState::kNotSignedIn) return std::nullopt;
  return u;
}

// The session requests' argument records.
struct CreateRecord {
  be<uint32_t> session;
  be<uint32_t> flags;
  be<uint32_t> public_slots;
  be<uint32_t> private_slots;
  be<uint32_t> user;
  // Guest addresses, not values: the server writes the session info and the nonce through these
  // two words.
  be<uint32_t> info;
  be<uint32_t> nonce;
};
// The size is part of the protocol: Send passes it along with the record, and ReadRecord refuses a
// message that is shorter.
static_assert(sizeof(CreateRecord) == 28);

struct SessionRecord {
  be<uint32_t> session;
  be<uint32_t> word;  // the start's flags; 0 for delete and end
  uint8_t zero[8];
};
static_assert(sizeof(SessionRecord) == 16);

struct AddPlayersRecord {
  be<uint32_t> session;
  be<uint32_t> count;
  // Guest address of an array of 8-byte XUIDs.
  be<uint32_t> xuids;
  be<uint32_t> zero;
  be<uint32_t> private_flags;
};
static_assert(sizeof(AddPlayersRecord) == 20);

struct FriendsRequestRecord {
  be<uint32_t> user;
  be<uint32_t> first;
  be<uint32_t> wanted;
  be<uint32_t> size_out;
  be<uint32_t> handle_out;
};
static_assert(sizeof(FriendsRequestRecord) == 20);

// Copies the record to the guest stack, because the message entry takes a guest address and not a
// host pointer. The stack record lives until this function returns, and the server has read it by
// then. The call goes through the entry's guest address, so these requests take the same path as a
// message the game sends itself.
template <typename Record>
uint32_t Send(rex::PPCContext& ctx, uint32_t message, const Record& record, uint32_t overlapped) {
  rex::StackRecord<Record> args(ctx);
  *args.get() = record;
  return rex::Call<uint32_t>(ctx, addr::kLiveSystemMessage, kSessionApplication, message, args.address(),
                             uint32_t(sizeof(Record)), overlapped);
}

// Copies a record out of guest memory. A size larger than the record is accepted and the excess
// ignored; on false, the output is left untouched.
template <typename Record>
bool ReadRecord(const rex::Memory& memory, uint32_t address, uint32_t size, Record* out) {
  if (address == 0 || size < sizeof(Record)) return false;
  memory.ReadBytes(address, out, uint32_t(sizeof(Record)));
  return true;
}

// The session's answer to one request by code; 6 for an unknown session.
uint32_t ServeSession(rex::PPCContext& ctx, uint32_t message, uint32_t record, uint32_t size) {
  const rex::Memory& memory = *ctx.memory;
  // Each session record begins with the handle, so the first word can be read before the message
  // code has settled which record this is.
  be<uint32_t> handle_word;
  if (!ReadRecord(memory, record, size, &handle_word)) return kErrorInvalidParameter;
  auto session = Kernel().objects().GetAs<LocalSession>(handle_word);
  // Deleting only marks the object, and its handle can stay open afterwards, so a marked session
  // has to be refused here as if it were unknown.
  if (!session || session->state == LocalSession::State::kDeleted) return kErrorInvalidHandle;
  switch (message) {
    case kMessageSessionCreate: {
      CreateRecord r;
      if (!ReadRecord(memory, record, size, &r)) return kErrorInvalidParameter;
      session->flags = r.flags;
      session->public_slots = r.public_slots;
      session->private_slots = r.private_slots;
      session->user = r.user;
      session->state = LocalSession::State::kCreated;
      // The game never reads these: values of our own.
      memory.Fill(r.info, 0, kSessionInfoSize);
      // The handle becomes the first word of the cleared info block.
      memory.Write<uint32_t>(r.info, handle_word);
      // The handle fills the low half, so sessions open together get different nonces: handle 0x10
      // gives 0x5A54000000000010.
      memory.Write<uint64_t>(r.nonce, 0x5A54000000000000ull | uint32_t(handle_word));
      return kErrorSuccess;
    }
    case kMessageSessionAddPlayers: {
      AddPlayersRecord r;
      if (!ReadRecord(memory, record, size, &r)) return kErrorInvalidParameter;
      // Bounds the guest's count per request: 20 asked for adds the first 16. Players are
      // appended, so a second request adds to the first and a repeated XUID is stored twice.
      const uint32_t count = std::min<uint32_t>(r.count, 16);
      for (uint32_t i = 0; i < count; ++i) session->players.push_back(memory.Read<uint64_t>(r.xuids + 8 * i));
      return kErrorSuccess;
    }
    case kMessageSessionStart:
      session->state = LocalSession::State::kStarted;
      return kErrorSuccess;
    case kMessageSessionEnd:
      session->state = LocalSession::State::kEnded;
      return kErrorSuccess;
    case kMessageSessionDelete:
      // The object stays in the handle table; closing the handle is a separate step that this
      // request does not take.
      session->state = LocalSession::State::kDeleted;
      session->players.clear();
      return kErrorSuccess;
    default:
      return kErrorInvalidParameter;
  }
}

// Builds the record as raw bytes. The be copies put the values into the guest's byte order before
// memcpy places them, so the enumerator can deliver the bytes unchanged.
std::vector<uint8_t> FriendRecord(const FriendEntry& f) {
  std::vector<uint8_t> bytes(kFriendRecordSize, 0);
  const be<uint64_t> xuid = f.xuid;
  const be<uint32_t> state = f.state;
  std::memcpy(bytes.data(), &xuid, 8);
  std::memcpy(bytes.data() + 24, &state, 4);
  return bytes;
}

}  // namespace

// --- notifications -------------------------------------------------------------

uint32_t SysNotifyCreateListener(rex::PPCContext& /*ctx*/, uint64_t area_mask) {
  return Kernel().CreateNotificationListener(area_mask);
}

uint32_t XNotifyGetNext(rex::PPCContext& ctx, uint32_t listener, uint32_t match_id, uint32_t id_out,
                        uint32_t param_out) {
  auto l = Kernel().objects().GetAs<rex::kernel::NotificationListener>(listener);
  if (!l) return 0;
  uint32_t id = 0, data = 0;
  if (!l->Dequeue(match_id, &id, &data)) return 0;
  // Either address may be 0, which drops that value; the notification still counts as taken.
  if (id_out != 0) ctx.memory->Write<uint32_t>(id_out, id);
  if (param_out != 0) ctx.memory->Write<uint32_t>(param_out, data);
  return 1;
}

void XNotifyPositionUI(rex::PPCContext& /*ctx*/, uint32_t position) {
  std::lock_guard lock(State().mutex);
  State().ui_position = position;
}

uint32_t NotifyUiPosition() {
  std::lock_guard lock(State().mutex);
  return State().ui_position;
}

// --- users ------------------------------------------------------------------------

uint32_t SysUserGetSigninState(rex::PPCContext& /*ctx*/, uint32_t user) {
  auto u = SignedIn(user);
  return u ? u->state : KernelState::kNotSignedIn;
}

uint32_t SysUserGetXuid(rex::PPCContext& ctx, uint32_t user, uint32_t xuid_out) {
  auto u = SignedIn(user);
  // The output is written before the error is returned, so a caller that ignores the answer reads
  // 0 and not stale memory.
  if (xuid_out != 0) ctx.memory->Write<uint64_t>(xuid_out, u ? u->xuid : 0);
  return u ? kErrorSuccess : kErrorNotLoggedOn;
}

uint32_t SysUserGetName(rex::PPCContext& ctx, uint32_t user, uint32_t buffer, uint32_t size) {
  auto u = SignedIn(user);
  if (buffer != 0 && size != 0) {
    // The size is known to be non-zero here, so size - 1 cannot wrap. With a size of 16, a longer
    // name is cut to 15 bytes; with a size of 1, only the terminator is written.
    const std::string name = u ? u->gamertag.substr(0, size - 1) : std::string();
    // The extra byte is the terminator that c_str guarantees.
    ctx.memory->WriteBytes(buffer, name.c_str(), uint32_t(name.size() + 1));
  }
  return u ? kErrorSuccess : kErrorNotLoggedOn;
}

uint32_t SysUserCheckPrivilege(rex::PPCContext& ctx, uint32_t user, uint32_t /*privilege*/, uint32_t result_out) {
  auto u = SignedIn(user);
  if (result_out != 0) ctx.memory->Write<uint32_t>(result_out, u ? 1u : 0u);
  return u ? kErrorSuccess : kErrorNotLoggedOn;
}

uint32_t SysUserSetContextValue(rex::PPCContext& /*ctx*/, uint32_t user, uint32_t context, uint32_t value) {
  if (!SignedIn(user)) return kErrorNotLoggedOn;
  std::lock_guard lock(State().mutex);
  State().contexts[{user, context}] = value;
  return kErrorSuccess;
}

uint32_t SysUserSetPropertyData(rex::PPCContext& ctx, uint32_t user, uint32_t property, uint32_t size,
                                uint32_t data) {
  if (!SignedIn(user)) return kErrorNotLoggedOn;
  // An address of 0 is fine for an empty property. That stores an empty vector, which
  // UserPropertyData reports as set, unlike a property that was never given.
  if (size > kMaxPropertySize || (size != 0 && data == 0)) return kErrorInvalidParameter;
  std::vector<uint8_t> bytes(size);
  if (size != 0) ctx.memory->ReadBytes(data, bytes.data(), size);
  // Locked only after the guest bytes are copied, so the mutex is not held during the guest memory
  // read.
  std::lock_guard lock(State().mutex);
  State().properties[{user, property}] = std::move(bytes);
  return kErrorSuccess;
}

std::optional<uint32_t> UserContextValue(uint32_t user, uint32_t context) {
  std::lock_guard lock(State().mutex);
  auto it = State().contexts.find({user, context});
  if (it == State().contexts.end()) return std::nullopt;
  return it->second;
}

std::optional<std::vector<uint8_t>> UserPropertyData(uint32_t user, uint32_t property) {
  std::lock_guard lock(State().mutex);
  auto it = State().properties.find({user, property});
  if (it == State().properties.end()) return std::nullopt;
  // Returns a copy, which stays valid after the lock is released and the entry is replaced.
  return it->second;
}

// --- sessions ---------------------------------------------------------------------

uint32_t LiveSystemMessage(rex::PPCContext& ctx, uint32_t application, uint32_t message, uint32_t record,
                           uint32_t size, uint32_t overlapped) {
  // Refused before the request is served: without a block there is nowhere to put the result, and
  // the session must not change.
  if (application != kSessionApplication || overlapped == 0) return kErrorInvalidParameter;
  const uint32_t result = ServeSession(ctx, message, record, size);
  // The request's own result goes into the block, so even a failed request answers 997 here.
  return AnswerNow(overlapped, result);
}

uint32_t LiveSessionCreate(rex::PPCContext& ctx, uint32_t flags, uint32_t user, uint32_t public_slots,
                           uint32_t private_slots, uint32_t nonce_out, uint32_t info_out, uint32_t handle_out,
                           uint32_t overlapped) {
  if (handle_out == 0) return kErrorInvalidParameter;
  // The object must be in the table before the request is sent, because the server looks it up by
  // the handle in the record.
  const uint32_t handle = Kernel().objects().Add(std::make_shared<LocalSession>());
  ctx.memory->Write<uint32_t>(handle_out, handle);
  uint32_t result = kErrorInvalidParameter;
  if (user <= 3 && nonce_out != 0 && info_out != 0) {
    result = Send(ctx, kMessageSessionCreate,
                  CreateRecord{handle, flags, public_slots, private_slots, user, info_out, nonce_out}, overlapped);
  }
  // Catches requests that never reached the server, such as a user of 4 or an overlapped address
  // of 0. A failure inside the server is not seen here, since it also answers 997; the caller
  // finds it in the block.
  if (result != kErrorIoPending) {
    Kernel().objects().Close(handle);
    ctx.memory->Write<uint32_t>(handle_out, 0);
  }
  return result;
}

uint32_t LiveSessionRequestB0011(rex::PPCContext& ctx, uint32_t session, uint32_t overlapped) {
  return Send(ctx, kMessageSessionDelete, SessionRecord{session, 0, {}}, overlapped);
}

uint32_t LiveSessionRequestB0012(rex::PPCContext& ctx, uint32_t session, uint32_t count, uint32_t xuids,
                                 uint32_t private_flags, uint32_t overlapped) {
  return Send(ctx, kMessageSessionAddPlayers, AddPlayersRecord{session, count, xuids, 0, private_flags},
              overlapped);
}

uint32_t LiveSessionRequestB0014(rex::PPCContext& ctx, uint32_t session, uint32_t flags, uint32_t overlapped) {
  return Send(ctx, kMessageSessionStart, SessionRecord{session, flags, {}}, overlapped);
}

uint32_t LiveSessionRequestB0015(rex::PPCContext& ctx, uint32_t session, uint32_t overlapped) {
  return Send(ctx, kMessageSessionEnd, SessionRecord{session, 0, {}}, overlapped);
}

// --- friends ----------------------------------------------------------------------

uint32_t LiveXamInProcessRequest(rex::PPCContext& ctx, uint32_t application, uint32_t request, uint32_t record,
                                 uint32_t size) {
  FriendsRequestRecord r;
  // The order of these tests matters: the fields of r hold nothing until ReadRecord has succeeded,
  // and the short circuit keeps the later tests from reading them before that.
  if (application != kFriendsApplication || request != kRequestCreateFriendsEnumerator ||
      !ReadRecord(*ctx.memory, record, size, &r) || r.user > 3 || r.wanted == 0 || r.handle_out == 0) {
    return kErrorInvalidParameter;
  }
  if (!SignedIn(r.user)) return kErrorNotLoggedOn;
  const uint32_t wanted = std::min<uint32_t>(r.wanted, kMaxFriends);
  std::vector<std::vector<uint8_t>> items;
  {
    std::lock_guard lock(State().mutex);
    const auto& friends = State().friends;
    // A first index past the end gives no items but still a valid enumerator. With 5 friends,
    // first 3 and wanted 10, friends 3 and 4 are delivered.
    for (size_t i = r.first; i < friends.size() && items.size() < wanted; ++i) items.push_back(FriendRecord(friends[i]));
  }
  // Sized for the number wanted, not the number found: 10 wanted gives 1960 bytes even when two
  // records exist.
  if (r.size_out != 0) ctx.memory->Write<uint32_t>(r.size_out, wanted * kFriendRecordSize);
  auto enumerator = std::make_shared<Enumerator>(kFriendRecordSize, wanted, std::move(items));
  ctx.memory->Write<uint32_t>(r.handle_out, Kernel().objects().Add(std::move(enumerator)));
  return kErrorSuccess;
}

// Replaces the whole list. Enumerators already made keep the records they were built with.
void SetFriendsList(std::vector<FriendEntry> friends) {
  std::lock_guard lock(State().mutex);
  State().friends = std::move(friends);
}

// Sessions, listeners and enumerators are not touched, since they live in the kernel's handle
// table.
void ResetOnlineServices() {
  std::lock_guard lock(State().mutex);
  State().contexts.clear();
  State().properties.clear();
  State().friends.clear();
  State().ui_position = 0;
}

}  // namespace zt::console
