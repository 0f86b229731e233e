/*
 * Tracks which users are signed in, with a name, privilege bits and a serial for each, and turns
 * platform notifications into change marks. NotifyInit allocates the records, opens the platform
 * listener and fills the records once through SigninChangeHandler; after that NotifyPoll takes one
 * notification per call and updates records or marks. Other code holds copies of records, and the
 * sign-in serial tells whether a copy still belongs to the same sign-in. NotifyListenerReset gives
 * up the handle and the array, both after a failed start and on destruction.
 */
#include "game/guest/script/notify_listener.h"

#include <algorithm>

#include "console/exports.h"
#include "game/guest/core/globals.h"
#include "game/guest/core/guest_call.h"
#include "game/guest/image_data.h"
#include "game/guest/script/online_tasks.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/function_table.h"
#include "runtime/rex/ppc/stack.h"

namespace zt::guest::script {
namespace {

namespace addr = console::addr;

constexpr uint32_t kRecordSize = sizeof(OnlineUserRecord);
constexpr uint32_t kPlatformUsers = 4;
constexpr uint32_t kNameBytes = 16;
constexpr uint64_t kNotificationAreas = 3;
constexpr uint32_t kPopupPosition = 10;

NotifyListener* L(rex::PPCContext& ctx, uint32_t listener) { return ctx.memory->View<NotifyListener>(listener); }
OnlineUserRecord* R(rex::PPCContext& ctx, uint32_t record) { return ctx.memory->View<OnlineUserRecord>(record); }

// Does no range check: callers compare the user with userCount first, or loop below it.
uint32_t RecordOf(rex::PPCContext& ctx, uint32_t listener, uint32_t user) {
  return L(ctx, listener)->records + user * kRecordSize;
}

// printf-style formatting through the console runtime into the record's
// 16-bit name: at most 15 characters, widened unit by unit.
template <typename... Args>
void FormatText(rex::PPCContext& ctx, uint32_t record, const image::String& format, Args... args) {
  core::GuestText text(ctx, image::Read(*ctx.memory, format));
  rex::StackRecord<char[kNameBytes]> narrow(ctx);
  // The limit of 15 keeps the last of the 16 bytes out of the text; the loop below writes the end
  // itself and does not rely on the formatter for it.
  rex::Call<int32_t>(ctx, addr::kCrtSnprintf, narrow.address(), kNameBytes - 1, text.address(), args...);
  const char* chars = *narrow.get();
  OnlineUserRecord* r = R(ctx, record);
  bool ended = false;
  for (uint32_t i = 0; i < kNameBytes; ++i) {
    // Once the end is seen, the remaining units become zero, so "Ann" is stored as three units and
    // thirteen zeros and nothing of a longer earlier name remains. The cast through uint8_t keeps
    // a byte such as 0xE9 at 0x00E9 instead of sign-extending it.
    ended = ended || chars[i] == 0 || i == kNameBytes - 1;
    r->name[i] = ended ? uint16_t(0) : uint16_t(uint8_t(chars[i]));
  }
}

// The platform's 8-bit name of `user` into the record's name.
void RefreshName(rex::PPCContext& ctx, uint32_t user, uint32_t record) {
  rex::StackRecord<char[kNameBytes]> name(ctx);
  Platform(ctx, addr::kSysUserGetName, user, name.address(), kNameBytes);
  // Bounds the text before it is passed on to the formatter as a string.
  ctx.memory->Write<uint8_t>(name.address() + kNameBytes - 1, 0);
  FormatText(ctx, record, image::kUserNameFormat, name.address());
}

bool Granted(rex::PPCContext& ctx, uint32_t user, uint32_t privilege) {
  rex::StackRecord<rex::be<uint32_t>> result(ctx);
  Platform(ctx, addr::kSysUserCheckPrivilege, user, privilege, result.address());
  return uint32_t(*result.get()) != 0;
}

uint16_t WithBit(uint16_t flags, uint16_t bit, bool on) { return on ? uint16_t(flags | bit) : uint16_t(flags & ~bit); }

void ReadPrivileges(rex::PPCContext& ctx, uint32_t user, uint32_t record) {
  // The flag words are changed in local copies and stored at the end, so bits that no line here
  // names keep their values. Bit 0x8000 is set whatever the platform answers.
  uint16_t a = uint16_t(R(ctx, record)->flagsA | 0x8000);
  uint16_t b = R(ctx, record)->flagsB;
  uint16_t friends_only = R(ctx, record)->friendsOnly;
  a = WithBit(a, 0x4000, Granted(ctx, user, 254));
  const bool communicate = Granted(ctx, user, 252);
  a = WithBit(a, 0x2000, communicate);
  // The second privilege is asked for only when the first is denied, and the two bits are never
  // both set. If 252 is denied and 251 granted, 0x2000 is clear and 0x1000 set; if 252 is granted,
  // 0x1000 is cleared. The pairs 249 and 248, and 247 and 246, follow the same pattern.
  a = communicate ? uint16_t(a & ~0x1000) : WithBit(a, 0x1000, Granted(ctx, user, 251));
  const bool profiles = Granted(ctx, user, 249);
  a = WithBit(a, 0x0800, profiles);
  friends_only = profiles ? 0 : (Granted(ctx, user, 248) ? 1 : 0);
  const bool content = Granted(ctx, user, 247);
  b = WithBit(b, 0x8000, content);
  b = content ? uint16_t(b & ~0x4000) : WithBit(b, 0x4000, Granted(ctx, user, 246));
  b = WithBit(b, 0x2000, Granted(ctx, user, 245));
  OnlineUserRecord* r = R(ctx, record);
  r->flagsA = a;
  r->flagsB = b;
  r->friendsOnly = friends_only;
}

}  // namespace

void SetDefaultUserRecord(rex::PPCContext& ctx, uint32_t record) {
  OnlineUserRecord* r = R(ctx, record);
  r->xuid = 0;
  for (auto& unit : r->name) unit = 0;
  // Only the bits in the mask are cleared; the rest of the word survives. That is why NotifyInit
  // zeroes the new array before it calls this.
  r->flagsA = uint16_t(r->flagsA & ~kFlagsAFieldBits);
  r->friendsOnly = 0;
  r->flagsB = uint16_t(r->flagsB & ~kFlagsBFieldBits);
  r->signInSerial = 0;
  r->state = 0;
  r->userIndex = 0;
}

uint32_t NotifyInit(rex::PPCContext& ctx, uint32_t listener) {
  SetClassTable(ctx, listener, image::kNotifyListenerClassTable, image::kNotifyListenerDeletingDtorEntry);
  // A repeated call also returns 0, so 0 does not by itself mean that the listener is unusable.
  if (L(ctx, listener)->initialised != 0) return 0;
  // The user count is the listener's initial data; the array holds at least four.
  if (L(ctx, listener)->userCount == 0) {
    L(ctx, listener)->userCount = uint8_t(image::Read(*ctx.memory, image::kNotifyInitialUserCount));
  }
  // Four records are cleared further down whatever the user count, so a count of 2 still allocates
  // four.
  const uint32_t count = std::max<uint32_t>(L(ctx, listener)->userCount, kPlatformUsers);
  const uint32_t records = GuestNewArray(ctx, GuardedSize(count, kRecordSize));
  L(ctx, listener)->records = records;
  if (records == 0) {
    NotifyListenerReset(ctx, listener);
    return 0;
  }
  ctx.memory->Fill(records, 0, count * kRecordSize);
  for (uint32_t i = 0; i < count; ++i) SetDefaultUserRecord(ctx, records + i * kRecordSize);
  const uint32_t handle = Platform(ctx, addr::kSysNotifyCreateListener, kNotificationAreas);
  L(ctx, listener)->handle = handle;
  // Both 0 and all ones count as no handle. The reset makes the same test before closing, and it
  // also frees the array allocated above.
  if (handle == 0 || handle == 0xFFFFFFFFu) {
    NotifyListenerReset(ctx, listener);
    return 0;
  }
  ctx.memory->Fill(records, 0, kPlatformUsers * kRecordSize);
  Platform<void>(ctx, addr::kXNotifyPositionUI, kPopupPosition);
  L(ctx, listener)->initialised = 1;
  rex::StackRecord<uint8_t[8]> scratch(ctx);
  // The first fill writes its change mark into scratch, so users already signed in at start-up are
  // not reported as a change.
  SigninChangeHandler(ctx, listener, scratch.address());
  return 1;
}

// The change block needs at least five bytes: 0 sign-in, 1 profile settings, 2 storage devices, 3
// installed content, 4 input devices. Marks are only set here, so clearing them is up to the
// caller. One call handles at most one notification; further ones wait for later calls.
void NotifyPoll(rex::PPCContext& ctx, uint32_t listener, uint32_t change) {
  if (L(ctx, listener)->initialised == 0) return;
  rex::StackRecord<rex::be<uint32_t>[2]> note(ctx);
  if (Platform(ctx, addr::kXNotifyGetNext, uint32_t(L(ctx, listener)->handle), 0u, note.address(),
               note.address() + 4) == 0) {
    return;
  }
  const uint32_t id = (*note.get())[0];
  const uint32_t parameter = (*note.get())[1];
  const rex::Memory& m = *ctx.memory;
  switch (id) {
    case kNotifyIdSystemUi:
      L(ctx, listener)->systemUiShown = parameter != 0 ? 1 : 0;
      break;
    case kNotifyIdSigninChanged:
      SigninChangeHandler(ctx, listener, change);
      break;
    case kNotifyIdStorageDevices:
      m.Write<uint8_t>(change + 2, 1);
      break;
    case kNotifyIdProfileSettings:
      m.Write<uint8_t>(change + 1, 1);
      // Only the records that exist are written.
      for (uint32_t user = 0; user < std::min<uint32_t>(kPlatformUsers, L(ctx, listener)->userCount); ++user) {
        // A user who is not signed in keeps the default record, without a name.
        if (Platform(ctx, addr::kSysUserGetSigninState, user) != 0) {
          RefreshName(ctx, user, RecordOf(ctx, listener, user));
        }
      }
      break;
    case kNotifyIdInputDevices:
      m.Write<uint8_t>(change + 4, 1);
      break;
    case kNotifyIdContentInstalled:
      m.Write<uint8_t>(change + 3, 1);
      break;
    default:
      break;
  }
}

void SigninChangeHandler(rex::PPCContext& ctx, uint32_t listener, uint32_t change) {
  const uint32_t count = L(ctx, listener)->userCount;
  for (uint32_t user = 0; user < count; ++user) {
    const uint32_t record = RecordOf(ctx, listener, user);
    // Read before the record is rewritten, because both branches below replace the state that this
    // compares against.
    const bool before = R(ctx, record)->state != 0;
    const uint32_t state = Platform(ctx, addr::kSysUserGetSigninState, user);
    if (state == 1 || state == kSignedInOnline) {
      if (!before) {
        // Only a step from signed out to signed in takes a new serial and sets the mark. A move
        // between local and online sign-in keeps the serial, so copies made earlier still match
        // and are refreshed.
        const uint64_t serial = L(ctx, listener)->serial + 1;
        L(ctx, listener)->serial = serial;
        R(ctx, record)->signInSerial = serial;
        ctx.memory->Write<uint8_t>(change, 1);
      }
      R(ctx, record)->state = state;
      R(ctx, record)->userIndex = uint8_t(user);
      Platform(ctx, addr::kSysUserGetXuid, user, record + uint32_t(offsetof(OnlineUserRecord, xuid)));
      RefreshName(ctx, user, record);
      // Must run before the local sign-in case below, which overrides two of the bits this sets
      // from the platform's answers.
      ReadPrivileges(ctx, user, record);
      if (state == 1) {
        // Signed in locally: communication is allowed whatever the privileges say.
        R(ctx, record)->flagsA = uint16_t((R(ctx, record)->flagsA & ~0x1000) | 0x2000);
      }
    } else {
      // Also returns the serial to 0, so a copy taken during the ended sign-in no longer matches.
      SetDefaultUserRecord(ctx, record);
      if (before) ctx.memory->Write<uint8_t>(change, 1);
    }
  }
}

// Brings a captured copy up to date from the live record while the same sign-in lasts, and
// otherwise leaves it untouched. If the copy holds serial 5 and the user has signed out and in
// again, the live record holds a later serial and the old copy stays as it was.
void OnlineUserFrameCheck(rex::PPCContext& ctx, uint32_t listener, uint32_t record) {
  const NotifyListener* l = L(ctx, listener);
  const OnlineUserRecord* captured = R(ctx, record);
  if (l->initialised == 0 || (captured->state != 1 && captured->state != kSignedInOnline)) return;
  const uint32_t user = captured->userIndex;
  // The index comes from the caller's copy, so it is checked before a record address is computed
  // from it.
  if (user >= l->userCount) return;
  const uint32_t live = RecordOf(ctx, listener, user);
  const OnlineUserRecord* r = R(ctx, live);
  if ((r->state != 1 && r->state != kSignedInOnline) || r->signInSerial != captured->signInSerial) return;
  CopyGuestBytes(ctx, record, live, kRecordSize);
}

uint32_t CopyNotifyUserRecord(rex::PPCContext& ctx, uint32_t listener, uint32_t user, uint32_t destination) {
  // Done before the checks, so a refused request leaves default fields in the destination and not
  // those of an earlier user.
  SetDefaultUserRecord(ctx, destination);
  const NotifyListener* l = L(ctx, listener);
  // The user is checked against the records that exist.
  if (l->initialised == 0 || user >= std::min<uint32_t>(l->userCount, kPlatformUsers)) return 0;
  const uint32_t live = RecordOf(ctx, listener, user);
  if (R(ctx, live)->state == 0) return 0;
  CopyGuestBytes(ctx, destination, live, kRecordSize);
  return 1;
}

uint32_t OnlineRecordUpdate(rex::PPCContext& ctx, uint32_t listener, uint32_t user, uint32_t text,
                            uint32_t destination) {
  const NotifyListener* l = L(ctx, listener);
  if (l->initialised == 0 || user >= l->userCount) return 0;
  // Guest records draw on the same counter as real sign-ins, so this serial differs from those
  // already given out. The record is built in the caller's memory alone; the live one for this
  // user is not changed.
  const uint64_t serial = l->serial + 1;
  L(ctx, listener)->serial = serial;
  OnlineUserRecord* d = R(ctx, destination);
  d->xuid = 0;
  d->signInSerial = serial;
  d->state = 3;
  d->userIndex = uint8_t(user);
  // Leaves 0x8000 set and the four bits below it clear, without asking the platform: 0xF801
  // becomes 0x8001.
  d->flagsA = uint16_t((d->flagsA & ~0x7800) | 0x8000);
  d->friendsOnly = 0;
  d->flagsB = uint16_t((d->flagsB & ~0x6000) | 0x8000);
  if (text != 0) {
    // The user is passed counting from 1, so user 0 is formatted as 1. The finished name is cut to
    // 15 characters like the others.
    FormatText(ctx, destination, image::kGuestNameWithText, user + 1, text);
  } else {
    FormatText(ctx, destination, image::kGuestNameWithoutText, user + 1);
  }
  return 1;
}

// Also serves a half-built listener, since the handle is tested before it is closed. Zeroing the
// fields keeps a second reset from closing the same handle again. userCount and serial are kept,
// so a later start uses the same count and its serials carry on from the old ones.
void NotifyListenerReset(rex::PPCContext& ctx, uint32_t listener) {
  const uint32_t handle = L(ctx, listener)->handle;
  if (handle != 0 && handle != 0xFFFFFFFFu) Platform(ctx, addr::kSysCloseHandle, handle);
  GuestDeleteArray(ctx, L(ctx, listener)->records);
  NotifyListener* l = L(ctx, listener);
  l->handle = 0;
  l->records = 0;
  l->initialised = 0;
  l->systemUiShown = 0;
}

void NotifyListenerDestroy(rex::PPCContext& ctx, uint32_t listener) {
  // Puts this class's own table back before the teardown, as a C++ destructor does.
  L(ctx, listener)->classTable = image::Read(image::kNotifyListenerClassTable);
  NotifyListenerReset(ctx, listener);
}

uint32_t NotifyListenerDeletingDtor(rex::PPCContext& ctx, uint32_t listener, uint32_t flags) {
  NotifyListenerDestroy(ctx, listener);
  // Bit 0 asks for the listener's own memory to be freed too; the address returned is then only a
  // value and must not be read through.
  if (flags & 1) GuestDelete(ctx, listener);
  return listener;
}

void RegisterNotifyListener(rex::FunctionTable& table) {
  RegisterEntry<&NotifyListenerDeletingDtor>(table, image::kNotifyListenerDeletingDtorEntry);
  RegisterEntry<&CopyNotifyUserRecord>(table, image::kCopyNotifyUserRecordEntry);
  RegisterEntry<&OnlineRecordUpdate>(table, image::kOnlineRecordUpdateEntry);
}

}  // namespace zt::guest::script
