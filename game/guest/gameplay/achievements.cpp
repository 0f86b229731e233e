/*
 * Passes player progress on to the platform's user services through system calls.
 * AwardAchievements builds its request on the guest stack and blocks until the write is finished.
 * Presence goes through SetRecordUserPresence, which SetPlayPresence calls for both progress
 * records once the song position has passed a threshold, with a flag to stop repeats.
 */
#include "game/guest/gameplay/achievements.h"

#include "console/exports.h"
#include "game/guest/core/fatal_error.h"
#include "game/guest/core/guest_call.h"
#include "game/guest/core/progress.h"
#include "game/guest/gameplay/gameplay_services.h"
#include "game/guest/gameplay/play_records.h"
#include "runtime/rex/ppc/call.h"
#include "runtime/rex/ppc/stack.h"

namespace zt::guest::gameplay {
namespace {

constexpr uint32_t kNoController = 255;
constexpr uint32_t kSignedInOnline = 2;
constexpr uint32_t kAchievementBits = 12;

struct Achievement {
  be<uint32_t> user;  // +0
  be<uint32_t> id;    // +4
};
static_assert(sizeof(Achievement) == 8);

// The platform's overlapped block; +12 the completion event.
struct Overlapped {
  be<uint32_t> words[7];
};
static_assert(sizeof(Overlapped) == 28);

bool SignedInOnline(const rex::Memory& m, uint32_t game, uint32_t user) {
  // The range test also turns away -1, which is 0xFFFFFFFF as unsigned, before it can index the
  // 64-byte user records.
  return user < 4 && m.Read<uint32_t>(game + offsetof(core::Game, onlineUsers) + 64 * user + 56) == kSignedInOnline;
}

}  // namespace

void AwardAchievements(rex::PPCContext& ctx, uint32_t /*game*/, uint32_t bits) {
  const rex::Memory& m = *ctx.memory;
  const uint8_t user = SetupView(m)->playerFlags[0];
  if (user == kNoController || bits == 0) return;
  const uint32_t event = rex::Call<uint32_t>(ctx, console::addr::kSysCreateEvent, 0u, 0u, 0u, 0u);
  if (event == 0) CallEntry<&core::RaiseFatalError>(ctx, image::kRaiseFatalErrorEntry, image::kFatalAchievementEvent.address);
  rex::StackRecord<Overlapped> overlapped(ctx);
  // Word 3 is byte 12, the event slot; it must be filled before the write starts.
  overlapped.get()->words[3] = event;
  rex::StackRecord<Achievement[kAchievementBits]> entries(ctx);
  uint32_t n = 0;
  for (uint32_t b = 0; b < kAchievementBits; ++b) {
    if ((bits & (1u << b)) == 0) continue;
    // Entries are packed by n, not by bit: bits 0x805 fill entries 0 to 2 with ids 1, 3 and 13.
    Achievement* e = m.View<Achievement>(entries.address() + n * sizeof(Achievement));
    e->user = user;
    e->id = b < 11 ? b + 1 : 13;
    ++n;
  }
  rex::Call<uint32_t>(ctx, console::addr::kSysWriteAchievements, n, entries.address(), overlapped.address());
  // Both records live on this stack frame and the call works on them, so the wait must end before
  // the event is closed and the function returns.
  rex::Call<uint32_t>(ctx, console::addr::kSysGetOverlappedResult, overlapped.address(), 0u, 1u);
  rex::Call<uint32_t>(ctx, console::addr::kSysCloseHandle, event);
}

void SetRecordUserPresence(rex::PPCContext& ctx, uint32_t game, uint32_t record, uint32_t value,
                           int32_t online_record) {
  const int32_t user = ctx.memory->View<core::ProgressRecord>(core::ProgressRecordAddress(record))->userIndex;
  // Chooses only whose sign-in is checked; the presence is still set for the record's own user.
  const int32_t online = online_record >= 0 ? online_record : user;
  if (user == -1 || !SignedInOnline(*ctx.memory, game, uint32_t(online))) return;
  rex::Call<uint32_t>(ctx, console::addr::kSysUserSetContextValue, uint32_t(user), kPlayPresenceContext, value);
}

void SetPlayPresence(rex::PPCContext& ctx, uint32_t game) {
  const rex::Memory& m = *ctx.memory;
  if (!(GameView(m, game)->songPosition > image::Read(m, image::kMinutesToSeconds))) return;
  if (GameView(m, game)->presenceDone != 0) return;
  for (uint32_t k = 0; k < 2; ++k) SetRecordUserPresence(ctx, game, k, 0);
  // Set even when neither user was signed in online, so a later sign-in is not picked up while the
  // flag stands.
  GameView(m, game)->presenceDone = 1;
}

}  // namespace zt::guest::gameplay
