#pragma once
// The player's progress as the platform's user services see it: the
// achievements a finished song earned, and the presence of signed-in users.
#include <cstdint>

#include "runtime/rex/ppc/context.h"

namespace zt::guest::gameplay {

// Presence context of the play mode.
inline constexpr uint32_t kPlayPresenceContext = 0x8001;

// Sends one achievement request for every set bit of 0..11 (bit 0x800 is
// achievement 13) for the user at player 0's controller, and waits for it.
void AwardAchievements(rex::PPCContext& ctx, uint32_t game, uint32_t bits);
// Sets `value` as the play presence of the user of progress record
// `record` (0 or 1) when that user is signed in online; with
// `online_record` set, the sign-in is read from that online record
// instead (the one-player start reads the record's own index).
void SetRecordUserPresence(rex::PPCContext& ctx, uint32_t game, uint32_t record, uint32_t value,
                           int32_t online_record = -1);

}  // namespace zt::guest::gameplay
