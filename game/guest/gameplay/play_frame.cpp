/*
 * Advances the play list to song time t while music is running: it shifts the press window,
 * updates the rockets, handles stray presses and counts down to a delayed sound. The previous song
 * time is needed for both the window and the elapsed time, so it is overwritten only after the
 * rockets have been updated.
 */
#include "game/guest/gameplay/play_frame.h"

#include "game/guest/core/guest_call.h"
#include "game/guest/fireworks/fireworks_services.h"
#include "game/guest/gameplay/game_sounds.h"
#include "game/guest/gameplay/gameplay_services.h"
#include "game/guest/gameplay/play_records.h"
#include "game/guest/gameplay/song_timing.h"
#include "runtime/rex/ppc/call.h"

namespace zt::guest::gameplay {

void UpdatePlayFrame(rex::PPCContext& ctx, uint32_t holder, float t) {
  const rex::Memory& m = *ctx.memory;
  const uint32_t game = image::Read(image::kGame);
  const uint32_t pass = IsPastLoopPoint(ctx, game);
  if (m.View<PlayHolder>(holder)->musicRunning == 0) return;
  const uint32_t newest = image::Read(image::kNewestSongTimeGlobal);
  const uint32_t end = image::Read(image::kPressWindowEnd);
  // The window trails by a frame, because the newest time is still the previous one here: after
  // frames at 1.00 and 1.02, the frame at 1.04 sets it to 1.00 up to 1.02.
  m.Write<uint32_t>(image::Read(image::kPressWindowStart), m.Read<uint32_t>(end));
  m.Write<uint32_t>(end, m.Read<uint32_t>(newest));
  const float d = t - m.Read<float>(newest);
  for (uint32_t rocket = m.View<PlayHolder>(holder)->firstRocket; rocket != 0;) {
    rex::CallVirtual(ctx, rocket, kRocketUpdateSlot, pass, t);
    // The link is read after the update, so a rocket's record must still be readable when its own
    // update returns.
    rocket = m.View<ScheduledRocket>(rocket)->next;
  }
  // Cleared only after the loop, so the new presses stay in place for every rocket's update.
  m.View<PlayHolder>(holder)->newPresses[0] = 0;
  m.View<PlayHolder>(holder)->newPresses[1] = 0;
  m.Write<float>(newest, t);
  for (uint32_t p = 0; p < 2; ++p) {
    // One speed update per player, however many stray presses were counted.
    if (m.View<PlayHolder>(holder)->strayPresses[p] == 0) continue;
    uint32_t slot = CallEntry<&core::PlayerSlotAt>(ctx, image::kPlayerSlotAtEntry, SetupAddress(), p);
    CallEntry<&UpdatePlayerSpeed>(ctx, image::kUpdatePlayerSpeedEntry, slot);
  }
  m.View<PlayHolder>(holder)->strayPresses[0] = 0;
  m.View<PlayHolder>(holder)->strayPresses[1] = 0;
  const float idle = Rest(m);
  const float countdown = m.View<PlayHolder>(holder)->soundCountdown;
  if (countdown != idle) {
    const float c = countdown - d;
    m.View<PlayHolder>(holder)->soundCountdown = c;
    // The idle value also means that no sound is pending, so it is put back after playing. The
    // choice flips between 0 and 1, which alternates sounds 25 and 26.
    if (!(c > idle)) {
      const int32_t choice = m.View<PlayHolder>(holder)->soundChoice;
      const float volume = ProfileVolume(m) * image::Read(m, image::kSoundVolumeFactor);
      PlayGameSound(ctx, game, 25 + uint32_t(choice), volume, 0, 1, 1);
      m.View<PlayHolder>(holder)->soundCountdown = idle;
      m.View<PlayHolder>(holder)->soundChoice = 1 - choice;
    }
  }
  CallEntry<&fireworks::StepCountdownSlots>(ctx, image::kStepCountdownSlotsEntry);
}

}  // namespace zt::guest::gameplay
