#pragma once
// The system notifications and the four users' sign-in records: one
// static listener keeps the live records current from the platform's
// notifications (one per frame); the game object's captured records are
// copies refreshed while the same sign-in lasts.
#include <cstddef>
#include <cstdint>

#include "game/guest/script/online_user_record.h"
#include "runtime/rex/memory/be.h"
#include "runtime/rex/ppc/context.h"

namespace rex {
class FunctionTable;
}

namespace zt::guest::script {

struct NotifyListener {
  rex::be<uint32_t> classTable;  // +0
  uint8_t pad4[4];
  rex::be<uint64_t> serial;      // +8: grows with every new sign-in
  uint8_t initialised;           // +16
  uint8_t systemUiShown;         // +17
  uint8_t userCount;             // +18
  uint8_t pad19;
  rex::be<uint32_t> records;     // +20: userCount OnlineUserRecords
  rex::be<uint32_t> handle;      // +24: 0 or -1 = none
  uint8_t pad28[4];
};
static_assert(sizeof(NotifyListener) == 32);
static_assert(offsetof(NotifyListener, records) == 20 && offsetof(NotifyListener, handle) == 24);

// Notification ids the poll handles.
inline constexpr uint32_t kNotifyIdSystemUi = 0x9;
inline constexpr uint32_t kNotifyIdSigninChanged = 0xA;
inline constexpr uint32_t kNotifyIdStorageDevices = 0xB;
inline constexpr uint32_t kNotifyIdProfileSettings = 0xE;
inline constexpr uint32_t kNotifyIdInputDevices = 0x12;
inline constexpr uint32_t kNotifyIdContentInstalled = 0x2000007;

uint32_t NotifyInit(rex::PPCContext& ctx, uint32_t listener);
void NotifyPoll(rex::PPCContext& ctx, uint32_t listener, uint32_t change);
void SigninChangeHandler(rex::PPCContext& ctx, uint32_t listener, uint32_t change);
void OnlineUserFrameCheck(rex::PPCContext& ctx, uint32_t listener, uint32_t record);
uint32_t CopyNotifyUserRecord(rex::PPCContext& ctx, uint32_t listener, uint32_t user, uint32_t destination);
uint32_t OnlineRecordUpdate(rex::PPCContext& ctx, uint32_t listener, uint32_t user, uint32_t text,
                            uint32_t destination);
void NotifyListenerReset(rex::PPCContext& ctx, uint32_t listener);
void NotifyListenerDestroy(rex::PPCContext& ctx, uint32_t listener);
uint32_t NotifyListenerDeletingDtor(rex::PPCContext& ctx, uint32_t listener, uint32_t flags);

// A record as the default: nobody signed in (the bits of no field stay).
void SetDefaultUserRecord(rex::PPCContext& ctx, uint32_t record);

void RegisterNotifyListener(rex::FunctionTable& table);

}  // namespace zt::guest::script
