/*
 * Drives scheduled rockets against the song time and moves the whole play list when that time
 * jumps. UpdateScheduledRocket reports a miss and launches the flying rocket, with the
 * missReported and launched flags keeping each step from repeating until the rocket is reset.
 * CatchPress matches a press against the rocket's node tree and, on a match, ends the flight and
 * removes the button from the owner's stray presses. SeekPlaySession decides which rockets may
 * launch again, and RestartPlaySession adds the clearing of the arrow list.
 */
#include "game/guest/gameplay/rocket_update.h"

#include <cmath>

#include "game/guest/core/globals.h"
#include "game/guest/core/guest_call.h"
#include "game/guest/fireworks/fireworks_services.h"
#include "game/guest/gameplay/gameplay_services.h"
#include "game/guest/gameplay/music_loop.h"
#include "game/guest/gameplay/play_records.h"
#include "game/guest/gameplay/scheduled_rocket.h"
#include "game/guest/gameplay/scores.h"
#include "game/guest/sound/sound_services.h"
#include "game/guest/ui/ui_services.h"
#include "runtime/rex/ppc/call.h"
#include "runtime/rex/ppc/function_table.h"

namespace zt::guest::gameplay {

void UpdateScheduledRocket(rex::PPCContext& ctx, uint32_t rocket, uint32_t music_pass, float song_time) {
  const rex::Memory& m = *ctx.memory;
  const float w = image::Read(m, image::kFlightTime) * image::Read(m, image::kPlayHalf);
  ScheduledRocket* r = m.View<ScheduledRocket>(rocket);
  // Only the low byte of music_pass counts, because the record stores its pass as one byte.
  if (r->musicPass != uint8_t(music_pass)) return;
  if (r->missReported == 0 && song_time > r->dueTime) {
    const float player = float(int32_t(r->player));
    // A button outside the four has no first event; its lane event says 0.
    float lane = 0;
    const image::String* event = nullptr;
    // The lane number is not the button value: buttons 6, 4, 2 and 0 give lanes 0, 1, 2 and 3.
    switch (int32_t(r->buttonValue)) {
      case 6: event = &image::kMissEvent6; lane = 0; break;
      case 2: event = &image::kMissEvent2; lane = 2; break;
      case 4: event = &image::kMissEvent4; lane = 1; break;
      case 0: event = &image::kMissEvent0; lane = 3; break;
      default: break;
    }
    if (event != nullptr) QueueEvent(ctx, *event, player, Rest(m));
    QueueEvent(ctx, image::kMissLaneEvent, player, lane);
    m.View<ScheduledRocket>(rocket)->missReported = 1;
  }
  r = m.View<ScheduledRocket>(rocket);
  if (r->launched == 0 && song_time > r->launchTime) {
    // Set before the candidate is examined, so a rocket that leaves at the return below also
    // counts as launched and is not tried again.
    r->launched = 1;
    uint32_t unlock = 0;
    const int32_t candidate = r->unlockCandidate;
    if (candidate == 1) {
      const float average = m.Read<float>(SetupAddress() + kSetupRunningAverage);
      // The unlock check is called only when the running average is above the threshold; otherwise
      // unlock stays 0.
      unlock = average > image::Read(m, image::kUnlockAverageThreshold) &&
               CallEntry<&IsFireworkUnlocked>(ctx, image::kIsFireworkUnlocked, image::Read(image::kGame)) == 0;
    } else if (candidate != 0) {
      return;
    }
    r = m.View<ScheduledRocket>(rocket);
    const float duration = r->flightDuration;
    // The last two arguments are the flight time and that time plus w, the same half-width the
    // factory puts around the hit time. A duration of 2 with w of 0.5 passes 2 and 2.5.
    CallEntry<&fireworks::SpawnFlyingRocket>(ctx, image::kSpawnFlyingRocketEntry, rocket + offsetof(ScheduledRocket, start),
                                  rocket + offsetof(ScheduledRocket, target), int32_t(r->buttonValue),
                                  uint32_t(r->buttonMask), rocket, unlock, duration, duration + w);
  }
}

// Walks two levels: nodes of type 0 are read as press windows, and their children of type 1 as
// button actions. A window must be open at t before its children are compared with the flying
// rocket.
void CatchPress(rex::PPCContext& ctx, uint32_t rocket, uint32_t press_bits, uint32_t flying, float t) {
  const rex::Memory& m = *ctx.memory;
  const uint32_t game = image::Read(image::kGame);
  const uint32_t stream = MusicStreamOf(m, game);
  for (uint32_t node = m.View<ScheduledRocket>(rocket)->nodes; node != 0; node = m.View<PlayNode>(node)->next) {
    if (rex::CallVirtual<uint32_t>(ctx, node, kNodeGetTypeSlot) != 0) continue;
    const float s = m.View<PressWindow>(node)->start;
    const float e = m.View<PressWindow>(node)->end;
    // The start is included and the end is not: a window from 10.0 to 10.4 takes a press at 10.0
    // but not one at 10.4.
    bool open = s <= t && t < e;
    if (!open && m.Read<uint8_t>(SetupAddress() + kSetupMusicEffectOn) != 0 &&
        CallEntry<&sound::MusicStreamInLoop>(ctx, image::kMusicStreamInLoopEntry, stream) != 0) {
      const float loop_end = MusicLoopEndSeconds(ctx, stream);
      const float len = MusicLoopLengthSeconds(ctx, stream);
      // A window that reaches past the loop end is also tried one loop length earlier, since the
      // song time jumps back there. With a loop from 20 to 50 seconds, a window from 49.8 to 50.2
      // is tested as 19.8 to 20.2, so a press at 20.1 counts.
      const bool after = s >= loop_end;
      const bool straddles = s < loop_end && loop_end < e;
      open = (after || straddles) && s - len <= t && t < e - len;
    }
    if (!open) continue;
    for (uint32_t child = m.View<PressWindow>(node)->firstChild; child != 0; child = m.View<PlayNode>(child)->next) {
      if (rex::CallVirtual<uint32_t>(ctx, child, kNodeGetTypeSlot) != 1) continue;
      const ButtonAction* b = m.View<ButtonAction>(child);
      FlyingRocket* f = m.View<FlyingRocket>(flying);
      // A phase of 1 matches whatever player the action names, and buttonBits of 15 matches
      // whatever was pressed, even nothing.
      const bool player = b->playerMatch == int32_t(f->phase) || f->phase == 1;
      const bool button = b->buttonValue == int32_t(f->noteValue);
      const bool bits = (f->buttonBits & press_bits) != 0 || f->buttonBits == 15;
      if (!(player && button && bits)) continue;
      f->lifeLeft = Rest(m);
      f->launchState = 0;
      const int32_t p = m.View<ScheduledRocket>(rocket)->player;
      // The player indexes the owner's array of words, so it must have been set from the
      // constructor's -1 first. Only this rocket's bits are cleared: a word of 6 with buttonBits 2
      // becomes 4.
      const uint32_t word = m.View<ScheduledRocket>(rocket)->owner + offsetof(PlayHolder, strayPresses) + 4 * uint32_t(p);
      m.Write<uint32_t>(word, m.Read<uint32_t>(word) & ~uint32_t(f->buttonBits));
    }
  }
}

void SeekPlaySession(rex::PPCContext& ctx, uint32_t holder, float t) {
  const rex::Memory& m = *ctx.memory;
  const core::GameSetup* setup = SetupView(m);
  float lead = image::Read(m, image::kSeekLead);
  if (setup->twoPlayerVariant == 0 || setup->singlePlayerVariant == 1) {
    const float power = float(std::pow(ReadDouble(m, image::kPlayPitchBase), double(m.Read<float>(SetupAddress() + kSetupPitch))));
    lead = lead - image::Read(m, image::kSeekLeadPitchTerm) * power;
  }
  const bool loop_mode = m.Read<uint8_t>(SetupAddress() + kSetupMusicEffectOn) != 0;
  const int32_t passes = m.Read<int32_t>(SetupAddress() + kSetupLoopCount);
  const int32_t pass = m.Read<int32_t>(SetupAddress() + kSetupLoopPass);
  const uint32_t stream = MusicStreamOf(m, image::Read(image::kGame));
  for (uint32_t rocket = m.View<PlayHolder>(holder)->firstRocket; rocket != 0;) {
    const ScheduledRocket* r = m.View<ScheduledRocket>(rocket);
    // The link is taken before the virtual call, so the walk does not depend on what reset does to
    // the record.
    const uint32_t next = r->next;
    const float launch = r->launchTime;
    const bool second_pass = r->musicPass != 0;
    auto reset = [&] { rex::CallVirtual(ctx, rocket, kRocketResetSlot); };
    if (r->resetRequest != 0) {
      reset();
    } else if (!loop_mode) {
      // Rockets whose launch time has passed are marked launched so that the next update does not
      // send them all up at once.
      if (launch < t) {
        m.View<ScheduledRocket>(rocket)->launched = 1;
      } else {
        reset();
      }
    } else {
      // With the loop on, a rocket starts as launched and is released only if one of the pass
      // rules below resets it.
      m.View<ScheduledRocket>(rocket)->launched = 1;
      if (!(launch < t)) {
        const float ls = MusicLoopStartSeconds(ctx, stream);
        const float len = MusicLoopLengthSeconds(ctx, stream);
        // The mark divides the loop's rockets between passes. A loop start of 20, a length of 30,
        // a factor of 0.5 and a lead of 1 put it at 36.
        const float mark = (ls + len * image::Read(m, image::kPlayHalf)) + lead;
        // On pass 1, first-pass rockets before the mark and second-pass rockets at or after it are
        // released. With the mark at 36, a first-pass launch at 30 is reset, one at 40 stays
        // marked launched, and a second-pass launch at 40 is reset.
        if (pass == 1 && (mark > launch) == !second_pass) reset();
        // The last pass turns the rule round: first-pass rockets after the mark, second-pass
        // rockets up to and including it.
        if (pass == passes && (launch > mark) == !second_pass) reset();
        // Passes in between release the second-pass rockets only. A loop count of 0 has no last
        // pass, so from pass 2 on this rule keeps applying.
        if (pass >= 2 && (pass < passes || passes == 0) && second_pass) reset();
      }
    }
    rocket = next;
  }
  const float time = t;
  m.Write<float>(image::Read(image::kNewestSongTimeGlobal), time);
  // End and start get the same time, which leaves a press window of no length at the new position.
  m.Write<float>(image::Read(image::kPressWindowEnd), time);
  m.Write<float>(image::Read(image::kPressWindowStart), time);
  m.View<PlayHolder>(holder)->soundCountdown = Rest(m);
  m.Write<uint32_t>(image::Read(image::kLaunchCounterGlobal), 0);
}

void DestroyScheduledRockets(rex::PPCContext& ctx, uint32_t holder) {
  for (uint32_t rocket = ctx.memory->View<PlayHolder>(holder)->firstRocket; rocket != 0;) {
    uint32_t next = ctx.memory->View<ScheduledRocket>(rocket)->next;
    // Flag 1 makes the destructor free the record, so next must be read beforehand.
    rex::CallVirtual(ctx, rocket, kRocketDestroySlot, 1u);
    rocket = next;
  }
  ctx.memory->View<PlayHolder>(holder)->firstRocket = 0;
}

void RestartPlaySession(rex::PPCContext& ctx, uint32_t holder, float song_time) {
  SeekPlaySession(ctx, holder, song_time);
  uint32_t list = ctx.memory->View<PlayHolder>(holder)->arrowList;
  if (list != 0) CallEntry<&ClearPlayList>(ctx, image::kClearPlayListEntry, list);
}

void RegisterRocketUpdateFunctions(rex::FunctionTable& table) {
  // LayGameplayClassTables writes these same two addresses into slots 2 and 3 of the rocket's
  // class table, which is how virtual calls arrive here.
  RegisterEntry<&UpdateScheduledRocket>(table, image::kUpdateScheduledRocket);
  RegisterEntry<&CatchPress>(table, image::kCatchPress);
}

}  // namespace zt::guest::gameplay
